#include "StateReader.h"
#include "Utf8.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <cstdint>
#include <string>

namespace vemra
{
namespace
{
    // A saved state nests two levels; the limit leaves room for what a host or a later version
    // may add, and bounds the reader's recursion whatever the text holds.
    constexpr int maxDepth = 32;

    // AudioProcessor::copyXmlToBinary's framing: "VC2!" as a little-endian number.
    constexpr std::uint32_t magicXmlNumber = 0x21324356;

    std::uint32_t littleEndian32 (const unsigned char* bytes)
    {
        return (std::uint32_t) bytes[0] | ((std::uint32_t) bytes[1] << 8)
             | ((std::uint32_t) bytes[2] << 16) | ((std::uint32_t) bytes[3] << 24);
    }

    bool isSpace (char c)
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    // XML 1.0's name characters. A name outside them is no XML, and JUCE's writer would save
    // it in a form that cannot be read back.
    bool isNameStart (char32_t c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'
            || (c >= 0xc0 && c <= 0xd6) || (c >= 0xd8 && c <= 0xf6) || (c >= 0xf8 && c <= 0x2ff)
            || (c >= 0x370 && c <= 0x37d) || (c >= 0x37f && c <= 0x1fff) || c == 0x200c || c == 0x200d
            || (c >= 0x2070 && c <= 0x218f) || (c >= 0x2c00 && c <= 0x2fef) || (c >= 0x3001 && c <= 0xd7ff)
            || (c >= 0xf900 && c <= 0xfdcf) || (c >= 0xfdf0 && c <= 0xfffd) || (c >= 0x10000 && c <= 0xeffff);
    }

    bool isNameChar (char32_t c)
    {
        return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xb7
            || (c >= 0x300 && c <= 0x36f) || c == 0x203f || c == 0x2040;
    }

    void appendUtf8 (std::string& out, std::uint32_t code)
    {
        if (code < 0x80)
            out += (char) code;
        else if (code < 0x800)
        {
            out += (char) (0xc0 | (code >> 6));
            out += (char) (0x80 | (code & 0x3f));
        }
        else if (code < 0x10000)
        {
            out += (char) (0xe0 | (code >> 12));
            out += (char) (0x80 | ((code >> 6) & 0x3f));
            out += (char) (0x80 | (code & 0x3f));
        }
        else
        {
            out += (char) (0xf0 | (code >> 18));
            out += (char) (0x80 | ((code >> 12) & 0x3f));
            out += (char) (0x80 | ((code >> 6) & 0x3f));
            out += (char) (0x80 | (code & 0x3f));
        }
    }

    class Reader
    {
    public:
        explicit Reader (std::string_view textToRead) : text (textToRead) {}

        juce::ValueTree document()
        {
            if (! skipMarkupOutsideRoot() || ! startsWith ("<"))
                return {};

            // What follows the root element is not read, as JUCE's own reader does not read it.
            return element (0);
        }

    private:
        bool startsWith (std::string_view prefix) const
        {
            return text.substr (pos, prefix.size()) == prefix;
        }

        void skipSpace()
        {
            while (pos < text.size() && isSpace (text[pos]))
                ++pos;
        }

        // Moves past the next `terminator`; false if the text ends first.
        bool skipPast (std::string_view terminator)
        {
            const auto end = text.find (terminator, pos);
            if (end == std::string_view::npos)
                return false;
            pos = end + terminator.size();
            return true;
        }

        // Comments and processing instructions (the XML declaration among them) are skipped
        // wherever they stand; a document type declaration is refused.
        bool skipCommentOrInstruction (bool& skipped)
        {
            skipped = true;
            if (startsWith ("<!--"))
                return skipPast ("-->");
            if (startsWith ("<?"))
                return skipPast ("?>");
            skipped = false;
            return true;
        }

        bool skipMarkupOutsideRoot()
        {
            for (;;)
            {
                skipSpace();
                bool skipped = false;
                if (! skipCommentOrInstruction (skipped))
                    return false;
                if (! skipped)
                    return ! startsWith ("<!");
            }
        }

        // The name at the reading position, or an empty one when the characters there are no
        // name; the position moves past the name's last character.
        std::string_view name()
        {
            const auto start = pos;
            for (auto at = pos; at < text.size();)
            {
                const auto c = nextUtf8Character (text, at);
                if (! c || ! (pos == start ? isNameStart (*c) : isNameChar (*c)))
                    break;
                pos = at;
            }
            return text.substr (start, pos - start);
        }

        // Replaces the references in an attribute's value: the five predefined entities and
        // decimal or hexadecimal character references. Any other entity is an error, as no
        // document type can declare one.
        static bool decode (std::string_view raw, std::string& out)
        {
            out.clear();
            for (std::size_t i = 0; i < raw.size(); ++i)
            {
                if (raw[i] != '&')
                {
                    out += raw[i];
                    continue;
                }

                const auto end = raw.find (';', i);
                if (end == std::string_view::npos)
                    return false;
                const auto entity = raw.substr (i + 1, end - i - 1);
                i = end;

                if (entity == "amp")       out += '&';
                else if (entity == "lt")   out += '<';
                else if (entity == "gt")   out += '>';
                else if (entity == "quot") out += '"';
                else if (entity == "apos") out += '\'';
                else if (entity.size() > 1 && entity[0] == '#')
                {
                    // The writer prints a character's number as a signed int.
                    const bool hex = entity[1] == 'x';
                    const bool negative = ! hex && entity[1] == '-';
                    const auto digits = entity.substr (hex || negative ? 2 : 1);
                    if (digits.empty() || digits.size() > 10)
                        return false;

                    std::uint64_t code = 0;
                    for (const char c : digits)
                    {
                        int digit = -1;
                        if (c >= '0' && c <= '9')                digit = c - '0';
                        else if (hex && c >= 'a' && c <= 'f')    digit = c - 'a' + 10;
                        else if (hex && c >= 'A' && c <= 'F')    digit = c - 'A' + 10;
                        if (digit < 0)
                            return false;
                        code = code * (hex ? 16u : 10u) + (std::uint64_t) digit;
                    }
                    if (code == 0)
                        return false;

                    // JUCE's writer turns any character of a string into a reference, also one
                    // that is no character (a string made from bytes that were not UTF-8); such
                    // a reference reads as the replacement character.
                    const bool isCharacter = ! negative && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff);
                    appendUtf8 (out, isCharacter ? (std::uint32_t) code : 0xfffdu);
                }
                else
                    return false;
            }
            return true;
        }

        static juce::String toJuce (std::string_view s)
        {
            return juce::String::fromUTF8 (s.data(), (int) s.size());
        }

        // Attributes up to the end of the start tag; `selfClosing` tells how the tag ended. An
        // attribute named twice keeps its first value: that is what reading and writing it again
        // give, so the state saves as it was read.
        bool attributes (juce::ValueTree& tree, bool& selfClosing)
        {
            std::string value;
            for (;;)
            {
                const bool spaced = pos < text.size() && isSpace (text[pos]);
                skipSpace();
                if (startsWith ("/>") || startsWith (">"))
                {
                    selfClosing = text[pos] == '/';
                    pos += selfClosing ? 2 : 1;
                    return true;
                }

                const auto attributeName = name();
                if (attributeName.empty() || ! spaced)
                    return false;
                skipSpace();
                if (! startsWith ("="))
                    return false;
                ++pos;
                skipSpace();
                if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\''))
                    return false;

                const char quote = text[pos++];
                const auto end = text.find (quote, pos);
                if (end == std::string_view::npos)
                    return false;
                const auto raw = text.substr (pos, end - pos);
                pos = end + 1;
                if (raw.find ('<') != std::string_view::npos || ! decode (raw, value))
                    return false;

                const juce::Identifier id (toJuce (attributeName));
                if (! tree.hasProperty (id))
                    tree.setProperty (id, toJuce (value), nullptr);
            }
        }

        juce::ValueTree element (int depth)
        {
            if (depth >= maxDepth)
                return {};

            ++pos;   // '<'
            const auto tag = name();
            if (tag.empty())
                return {};

            juce::ValueTree tree { juce::Identifier (toJuce (tag)) };
            bool selfClosing = false;
            if (! attributes (tree, selfClosing))
                return {};
            if (selfClosing)
                return tree;

            // Content: child elements in order; text, comments, instructions and CDATA are passed over.
            for (;;)
            {
                const auto next = text.find ('<', pos);
                if (next == std::string_view::npos)
                    return {};
                pos = next;

                if (startsWith ("</"))
                {
                    pos += 2;
                    if (name() != tag)
                        return {};
                    skipSpace();
                    if (! startsWith (">"))
                        return {};
                    ++pos;
                    return tree;
                }

                bool skipped = false;
                if (! skipCommentOrInstruction (skipped))
                    return {};
                if (skipped)
                    continue;

                if (startsWith ("<![CDATA["))
                {
                    if (! skipPast ("]]>"))
                        return {};
                    continue;
                }
                if (startsWith ("<!"))
                    return {};

                auto child = element (depth + 1);
                if (! child.isValid())
                    return {};
                tree.appendChild (child, nullptr);
            }
        }

        std::string_view text;
        std::size_t pos = 0;
    };
}

juce::ValueTree readStateDocument (std::string_view text)
{
    // The framing stores the terminating zero; the text ends there, as it does for JUCE's reader.
    text = text.substr (0, text.find ('\0'));
    if (! isStrictUtf8 (text))
        return {};
    return Reader (text).document();
}

juce::ValueTree readStateBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const unsigned char*> (data);
    if (littleEndian32 (bytes) != magicXmlNumber)
        return {};

    // The stored length is signed in JUCE's framing: a negative one means no text.
    const auto storedLength = (std::int32_t) littleEndian32 (bytes + 4);
    if (storedLength <= 0)
        return {};

    const auto length = std::min ((std::size_t) storedLength, (std::size_t) sizeInBytes - 8);
    return readStateDocument (std::string_view (reinterpret_cast<const char*> (bytes + 8), length));
}

std::optional<double> storedNumber (const juce::String& stored)
{
    const std::string text = stored.toStdString();
    const char* first = text.data();
    const char* const last = first + text.size();
    while (first != last && juce::CharacterFunctions::isWhitespace (*first))
        ++first;
    if (first != last && *first == '+')
        ++first;

    double value = 0.0;
    const auto [end, error] = std::from_chars (first, last, value);
    if (end == first)
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
    {
        // from_chars leaves the value alone; which way the number went is in its exponent.
        const std::string_view number (first, (std::size_t) (end - first));
        const auto exponent = number.find_first_of ("eE");
        const bool tiny = exponent != std::string_view::npos && number.substr (exponent + 1, 1) == "-";
        const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return number.front() == '-' ? -magnitude : magnitude;
    }
    return value;
}
}
