#include "StateCheck.h"
#include "StateParts.h"

#include "StateReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <limits>

// A VST3 state as JUCE's host saves it: its framing ("VC2!", a length, an XML document) around
// the component's (and the controller's) state, each in MemoryBlock text form. The component
// state is the instrument's own framed XML followed by the data JUCE's wrapper adds; the
// instrument's part alone is what its CLAP plug-in saves.
namespace render
{
using namespace stateParts;

namespace
{
    // JUCE's VST3 wrapper ends the component state with data of its own: eight zero bytes, a
    // ValueTree in JUCE's binary form, the tree's size as a 64-bit number, and this name.
    constexpr std::string_view privateDataMarker = "JUCEPrivateData";

    // Follows JUCE's binary form of a ValueTree exactly as ValueTree::readFromStream and
    // var::readFromStream will read it, and says whether every count and size in it fits the
    // bytes there are: JUCE's reader reserves room for as many children or bytes as a count
    // says and recurses as deep as the data nests.
    class TreeBytes
    {
    public:
        explicit TreeBytes (std::string_view bytesToRead) : bytes (bytesToRead) {}

        bool tree (int depth = 0)
        {
            std::string_view type;
            int properties = 0, children = 0;
            if (depth > maxDepth || ! string (type) || type.empty() || ! count (properties))
                return false;
            for (int i = 0; i < properties; ++i)
            {
                // JUCE reads no value after an empty name, so such data reads out of step.
                std::string_view name;
                if (! string (name) || name.empty() || ! value (depth))
                    return false;
            }
            if (! count (children))
                return false;
            for (int i = 0; i < children; ++i)
                if (! tree (depth + 1))
                    return false;
            return true;
        }

    private:
        static constexpr int maxDepth = 16;

        enum Marker { intMarker = 1, trueMarker, falseMarker, doubleMarker, stringMarker, int64Marker, arrayMarker, binaryMarker };

        std::size_t left() const { return bytes.size() - pos; }

        bool string (std::string_view& text)
        {
            const auto end = bytes.find ('\0', pos);
            if (end == std::string_view::npos)
                return false;
            text = bytes.substr (pos, end - pos);
            pos = end + 1;
            return true;
        }

        // OutputStream::writeCompressedInt: a byte with the sign and the number of bytes that
        // follow, then those bytes, least significant first.
        bool compressedInt (int& number)
        {
            if (left() == 0)
                return false;
            const auto head = (unsigned char) bytes[pos++];
            const std::size_t length = head & 0x7f;
            if (length > 4 || length > left())
                return false;
            std::uint32_t magnitude = 0;
            for (std::size_t i = 0; i < length; ++i)
                magnitude |= (std::uint32_t) (unsigned char) bytes[pos + i] << (8 * i);
            pos += length;
            if (magnitude > (std::uint32_t) std::numeric_limits<int>::max())
                return false;
            number = (head & 0x80) != 0 ? -(int) magnitude : (int) magnitude;
            return true;
        }

        // A number of things still to come, each of which takes at least one byte.
        bool count (int& number)
        {
            return compressedInt (number) && number >= 0 && (std::size_t) number <= left();
        }

        bool value (int depth)
        {
            int length = 0;
            if (! compressedInt (length) || length < 0 || (std::size_t) length > left())
                return false;
            if (length == 0)
                return true;

            const auto marker = (unsigned char) bytes[pos++];
            // The numbers are read at their own size, whatever the length says.
            const auto fixed = [&] (int size) { return length == size + 1 && (pos += (std::size_t) size, true); };
            switch (marker)
            {
                case intMarker:     return fixed (4);
                case int64Marker:
                case doubleMarker:  return fixed (8);
                case trueMarker:
                case falseMarker:   return fixed (0);
                case arrayMarker:
                {
                    int items = 0;
                    if (depth > maxDepth || ! count (items))
                        return false;
                    for (int i = 0; i < items; ++i)
                        if (! value (depth + 1))
                            return false;
                    return true;
                }
                default:
                    pos += (std::size_t) length - 1;
                    return true;
            }
        }

        std::string_view bytes;
        std::size_t pos = 0;
    };

    // JUCE's VST3 wrapper takes the data at the end of the component state apart by the size
    // stored there, before any check; the instrument's part is what comes before it.
    std::optional<std::string_view> instrumentPartOfComponent (std::string_view component)
    {
        constexpr std::size_t sizeField = 8, zeros = 8;
        if (component.size() < privateDataMarker.size() + sizeField
            || component.substr (component.size() - privateDataMarker.size()) != privateDataMarker)
            return component;

        const auto sizeAt = component.size() - privateDataMarker.size() - sizeField;
        std::uint64_t privateSize = 0;
        for (std::size_t i = 0; i < sizeField; ++i)
            privateSize |= (std::uint64_t) (unsigned char) component[sizeAt + i] << (8 * i);
        if (privateSize > sizeAt || sizeAt - privateSize < zeros)
            return std::nullopt;

        const auto privateStart = sizeAt - (std::size_t) privateSize;
        if (privateSize > 0 && ! TreeBytes (component.substr (privateStart, (std::size_t) privateSize)).tree())
            return std::nullopt;
        return component.substr (0, privateStart - zeros);
    }

    // The text of the first element of this name in a document that the state reader has read:
    // JUCE's writer puts the encoded data as the element's only content.
    std::optional<std::string_view> elementText (std::string_view document, const std::string& tag)
    {
        const auto open = "<" + tag + ">", close = "</" + tag + ">";
        const auto start = document.find (open);
        if (start == std::string_view::npos)
            return document.find ("<" + tag + "/>") != std::string_view::npos ? std::optional<std::string_view> ("")
                                                                            : std::nullopt;
        const auto end = document.find (close, start);
        if (end == std::string_view::npos)
            return std::nullopt;
        return document.substr (start + open.size(), end - start - open.size());
    }

    // Checks the whole state; `instrumentBytes` receives the instrument's part of the component
    // state.
    CheckedState checkVst3 (const std::string& bytes, std::string& instrumentBytes)
    {
        const auto host = vemra::readStateBlob (bytes.data(), (int) bytes.size());
        if (! host.isValid() || ! host.hasType ("VST3PluginState"))
            return failure ("is not a saved plug-in state");

        // The document as the state reader read it: the framing's text, to its terminating zero.
        std::int32_t storedLength = 0;
        std::memcpy (&storedLength, bytes.data() + 4, sizeof (storedLength));
        auto document = std::string_view (bytes).substr (8, (std::size_t) storedLength);
        document = document.substr (0, document.find ('\0'));

        juce::XmlElement fresh ("VST3PluginState");
        for (const char* part : { "IComponent", "IEditController" })
        {
            if (! host.getChildWithName (part).isValid())
            {
                if (std::strcmp (part, "IComponent") == 0)
                    return failure ("holds no state of the instrument");
                continue;
            }
            const auto text = elementText (document, part);
            const auto data = text ? decodeBlockText (*text) : std::nullopt;
            if (! data)
                return failure (juce::String ("is damaged: the length of its ") + (part[1] == 'C' ? "component" : "controller")
                                + " state does not match its data");

            if (std::strcmp (part, "IComponent") == 0)
            {
                const auto instrument = instrumentPartOfComponent (*data);
                if (! instrument)
                    return failure ("is damaged: the data that JUCE keeps at the end of the component state does not fit in it");
                if (auto error = checkInstrumentState (*instrument); error.isNotEmpty())
                    return failure (error);
                instrumentBytes = std::string (*instrument);
            }
            fresh.createNewChildElement (part)->addTextElement (juce::MemoryBlock (data->data(), data->size()).toBase64Encoding());
        }

        CheckedState checked;
        juce::AudioProcessor::copyXmlToBinary (fresh, checked.data);
        return checked;
    }
}

CheckedState checkVst3State (const std::string& bytes)
{
    std::string instrument;
    return checkVst3 (bytes, instrument);
}

CheckedState clapStateOfVst3State (const std::string& bytes)
{
    std::string instrument;
    auto checked = checkVst3 (bytes, instrument);
    if (checked.error.isEmpty())
        checked.data = juce::MemoryBlock (instrument.data(), instrument.size());
    return checked;
}

CheckedState checkClapState (const std::string& bytes)
{
    if (auto error = checkInstrumentState (bytes); error.isNotEmpty())
        return failure (error);
    return { juce::MemoryBlock (bytes.data(), bytes.size()), {} };
}

CheckedState vst3StateOfClapState (const std::string& bytes)
{
    auto checked = checkClapState (bytes);
    if (checked.error.isNotEmpty())
        return checked;
    // Without the wrapper's trailer the component takes every byte as the instrument's.
    juce::XmlElement framed ("VST3PluginState");
    framed.createNewChildElement ("IComponent")->addTextElement (checked.data.toBase64Encoding());
    checked.data.reset();
    juce::AudioProcessor::copyXmlToBinary (framed, checked.data);
    return checked;
}

} // namespace render
