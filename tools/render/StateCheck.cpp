#include "StateCheck.h"
#include "MessageText.h"

#include "StateReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <serd/serd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace render
{
namespace
{
    // The root element of the instrument's own state, as its processor writes it.
    constexpr const char* instrumentStateType = "VemraZivoState";

    // JUCE's VST3 wrapper ends the component state with data of its own: eight zero bytes, a
    // ValueTree in JUCE's binary form, the tree's size as a 64-bit number, and this name.
    constexpr std::string_view privateDataMarker = "JUCEPrivateData";

    // JUCE's MemoryBlock text form: "<byte count>.<six bits a character>" in this alphabet.
    constexpr std::string_view blockAlphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    CheckedState failure (const juce::String& error)
    {
        return { {}, error };
    }

    // The bytes of a MemoryBlock's text form, or none unless the count is a plain number that
    // the characters hold exactly: JUCE's own decoder allocates whatever the count says (a
    // count of -1 asks for every byte there is, one of two billion for two gigabytes).
    std::optional<std::string> decodeBlockText (std::string_view text)
    {
        const auto dot = text.find ('.');
        if (dot == 0 || dot > 9)      // no count, or one far beyond any state file
            return std::nullopt;

        std::size_t count = 0;
        for (const char c : text.substr (0, dot))
        {
            if (c < '0' || c > '9')
                return std::nullopt;
            count = count * 10 + (std::size_t) (c - '0');
        }
        const auto characters = text.substr (dot + 1);
        if (characters.size() != (count * 8 + 5) / 6 || characters.find_first_not_of (blockAlphabet) != std::string_view::npos)
            return std::nullopt;

        juce::MemoryBlock block;
        block.fromBase64Encoding (juce::String (text.data(), text.size()));
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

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

    // The instrument's own state, as the plug-in's processor reads it. Empty if it can use it.
    juce::String checkInstrumentState (std::string_view bytes)
    {
        if (bytes.empty())
            return "holds no state of the instrument";
        const auto state = vemra::readStateBlob (bytes.data(), (int) bytes.size());
        if (! state.isValid())
            return "is damaged: the instrument's state in it is cut short or unreadable";
        if (! state.hasType (instrumentStateType))
            return "holds the state of another plug-in (its root element is <" + shortened (state.getType().toString()) + ">)";
        return {};
    }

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

    // URIs to numbers, as a host's map feature gives them to lilv.
    class UriMap
    {
    public:
        LV2_URID_Map* feature() { return &map; }

        LV2_URID id (const std::string& uri)
        {
            const auto found = ids.find (uri);
            return found != ids.end() ? found->second : ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
        }

    private:
        static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
        {
            return static_cast<UriMap*> (handle)->id (uri);
        }

        std::map<std::string, LV2_URID> ids;
        LV2_URID_Map map { this, mapUri };
    };

    // lilv hands a state's properties only to an instance's state interface: this stands in
    // for the plug-in and keeps the two properties JUCE's wrapper restores from.
    struct Property
    {
        bool found = false;
        std::string value;
        std::uint32_t type = 0;
    };

    struct PropertyCatcher
    {
        LV2_URID programKey, stateKey;
        Property program, state;
    };

    LV2_State_Status catchProperties (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                                      std::uint32_t, const LV2_Feature* const*)
    {
        auto& catcher = *static_cast<PropertyCatcher*> (handle);
        for (auto [key, property] : { std::pair { catcher.programKey, &catcher.program }, std::pair { catcher.stateKey, &catcher.state } })
        {
            std::size_t size = 0;
            std::uint32_t type = 0, flags = 0;
            if (const auto* value = retrieve (state, key, &size, &type, &flags))
                *property = { true, std::string (static_cast<const char*> (value), size), type };
        }
        return LV2_STATE_SUCCESS;
    }

    const void* stateInterfaceOnly (const char* uri)
    {
        static const LV2_State_Interface stateInterface { nullptr, catchProperties };
        return std::strcmp (uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr;
    }

    // What the LV2 library prints to the standard error while it reads a state (a port without
    // a symbol, a URI it cannot map): it reads on past such faults, so they are caught here and
    // the state refused with the first of them.
    class CapturedErrors
    {
    public:
        CapturedErrors()
        {
            std::fflush (stderr);
            if (file != nullptr && saved >= 0)
                ::dup2 (::fileno (file), STDERR_FILENO);
        }

        ~CapturedErrors()
        {
            restore();
            if (file != nullptr)
                std::fclose (file);
        }

        // The first line printed, or an empty string.
        juce::String firstLine()
        {
            restore();
            if (file == nullptr)
                return {};
            std::rewind (file);
            char line[300] = {};
            if (std::fgets (line, sizeof (line), file) == nullptr)
                return {};
            // The library's lines read "function(): error: what".
            auto text = juce::String::fromUTF8 (line).trim();
            if (text.contains ("error: "))
                text = text.fromFirstOccurrenceOf ("error: ", false, false);
            return printable (text.length() > 160 ? text.substring (0, 160) + "..." : text);
        }

    private:
        void restore()
        {
            if (saved < 0)
                return;
            std::fflush (stderr);
            ::dup2 (saved, STDERR_FILENO);
            ::close (saved);
            saved = -1;
        }

        std::FILE* file = std::tmpfile();
        int saved = ::dup (STDERR_FILENO);
    };

    // Reads a Turtle document as the LV2 library's reader will: its syntax, and each prefixed
    // name expanded with the prefixes the document declares and those the library knows in
    // advance. The library reads on past an error and keeps what it found before it, which would
    // restore half a document; here the first error is kept.
    class TurtleCheck
    {
    public:
        // Where the text stops being Turtle that an LV2 host reads whole, or an empty string.
        static juce::String firstError (const char* text)
        {
            TurtleCheck check;
            auto* reader = serd_reader_new (SERD_TURTLE, &check, nullptr, setBase, setPrefix, expandNames, nullptr);
            serd_reader_set_error_sink (reader, keepError, &check);
            const auto status = serd_reader_read_string (reader, reinterpret_cast<const std::uint8_t*> (text));
            serd_reader_free (reader);
            if (status != SERD_SUCCESS && check.error.isEmpty())
                check.error = "not Turtle";
            return check.error;
        }

    private:
        TurtleCheck()
        {
            for (const auto& [name, uri] : { std::pair { "atom", LV2_ATOM_PREFIX }, { "lv2", LV2_CORE_PREFIX }, { "pset", LV2_PRESETS_PREFIX },
                                             { "rdf", LILV_NS_RDF }, { "rdfs", LILV_NS_RDFS }, { "state", LV2_STATE_PREFIX }, { "xsd", LILV_NS_XSD } })
                serd_env_set_prefix_from_strings (env, reinterpret_cast<const std::uint8_t*> (name), reinterpret_cast<const std::uint8_t*> (uri));
        }

        ~TurtleCheck() { serd_env_free (env); }

        static SerdStatus setBase (void* handle, const SerdNode* uri)
        {
            return serd_env_set_base_uri (static_cast<TurtleCheck*> (handle)->env, uri);
        }

        static SerdStatus setPrefix (void* handle, const SerdNode* name, const SerdNode* uri)
        {
            return serd_env_set_prefix (static_cast<TurtleCheck*> (handle)->env, name, uri);
        }

        static SerdStatus expandNames (void* handle, SerdStatementFlags, const SerdNode*, const SerdNode* subject,
                                       const SerdNode* predicate, const SerdNode* object, const SerdNode* datatype, const SerdNode*)
        {
            auto& check = *static_cast<TurtleCheck*> (handle);
            for (const auto* node : { subject, predicate, object, datatype })
            {
                SerdChunk prefix {}, suffix {};
                if (node != nullptr && node->type == SERD_CURIE && serd_env_expand (check.env, node, &prefix, &suffix) != SERD_SUCCESS)
                {
                    if (check.error.isEmpty())
                        check.error = "an undeclared prefix in " + shortened (juce::String::fromUTF8 (reinterpret_cast<const char*> (node->buf), (int) node->n_bytes));
                    return SERD_ERR_BAD_CURIE;
                }
            }
            return SERD_SUCCESS;
        }

        static SerdStatus keepError (void* handle, const SerdError* error)
        {
            char text[200];
            va_list arguments;
            va_copy (arguments, *error->args);
            std::vsnprintf (text, sizeof (text), error->fmt, arguments);
            va_end (arguments);
            auto& check = *static_cast<TurtleCheck*> (handle);
            if (check.error.isEmpty())
                check.error = "line " + juce::String (error->line) + ", column " + juce::String (error->col) + ": "
                              + juce::String (text).trim();
            return SERD_SUCCESS;
        }

        SerdEnv* env = serd_env_new (nullptr);
        juce::String error;
    };
}

CheckedState checkVst3State (const std::string& bytes)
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
        }
        fresh.createNewChildElement (part)->addTextElement (juce::MemoryBlock (data->data(), data->size()).toBase64Encoding());
    }

    CheckedState checked;
    juce::AudioProcessor::copyXmlToBinary (fresh, checked.data);
    return checked;
}

CheckedState checkLv2State (const std::string& text, const juce::String& plugin, int numPrograms)
{
    // The host hands lilv the text up to its first zero byte.
    const std::string document (text.c_str());
    if (auto error = TurtleCheck::firstError (document.c_str()); error.isNotEmpty())
        return failure ("is not Turtle that an LV2 host can read (" + error + ")");

    UriMap uris;
    CapturedErrors libraryErrors;
    auto* world = lilv_world_new();
    auto* state = lilv_state_new_from_string (world, uris.feature(), document.c_str());
    PropertyCatcher catcher { uris.id ((plugin + ":Program").toStdString()), uris.id ((plugin + ":StateString").toStdString()), {}, {} };
    juce::String appliesTo;
    if (state != nullptr)
    {
        appliesTo = lilv_node_as_uri (lilv_state_get_plugin_uri (state));
        if (appliesTo == plugin)
        {
            LV2_Descriptor standIn {};
            standIn.URI = "urn:vemra-render:state-check";
            standIn.extension_data = stateInterfaceOnly;
            LilvInstance instance { &standIn, &catcher, nullptr };
            lilv_state_restore (state, &instance, nullptr, nullptr, 0, nullptr);
        }
        lilv_state_free (state);
    }
    lilv_world_free (world);

    if (const auto complaint = libraryErrors.firstLine(); complaint.isNotEmpty())
        return failure ("is not a state that an LV2 host reads whole (" + complaint + ")");
    if (state == nullptr)
        return failure ("is not a state that an LV2 host can read (the LV2 library finds no preset in it)");
    if (appliesTo != plugin)
        return failure ("is a state of the LV2 plug-in <" + shortened (appliesTo) + ">, not of <" + plugin + ">");

    // JUCE's wrapper takes a program number first, when there is one of the right type, and then
    // ignores the rest; otherwise the state string.
    const auto intType = uris.id (LV2_ATOM__Int), stringType = uris.id (LV2_ATOM__String);
    if (catcher.program.found && catcher.program.type == intType && catcher.program.value.size() == sizeof (std::int32_t))
    {
        std::int32_t program = 0;
        std::memcpy (&program, catcher.program.value.data(), sizeof (program));
        if (program < 0 || program >= numPrograms)
            return failure ("names program " + juce::String (program) + "; the instrument's programs are 0 to " + juce::String (numPrograms - 1));
        return { juce::MemoryBlock (text.data(), text.size()), {} };
    }

    if (! catcher.state.found)
        return failure ("holds no state of the instrument");
    if (catcher.state.type != stringType)
        return failure ("is damaged: the instrument's state in it is not a string");
    const auto& stored = catcher.state.value;
    const auto data = decodeBlockText (std::string_view (stored).substr (0, stored.find ('\0')));
    if (! data)
        return failure ("is damaged: the length of the instrument's state does not match its data");
    if (auto error = checkInstrumentState (*data); error.isNotEmpty())
        return failure (error);
    return { juce::MemoryBlock (text.data(), text.size()), {} };
}

} // namespace render
