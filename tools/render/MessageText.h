#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

// Text from the command line or from a file's name, made fit to stand in one of the tool's
// one-line messages or listings.
namespace render
{

// The character that starts at `i` in UTF-8 text: its code and its length in bytes, or false
// for a byte that starts none (an overlong form or a surrogate is no character either).
inline bool utf8Character (const std::string& bytes, std::size_t i, std::uint32_t& code, std::size_t& length)
{
    const auto lead = (unsigned char) bytes[i];
    length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > bytes.size())
        return false;
    code = length == 1 ? lead : (lead & (0x7fu >> length));
    for (std::size_t k = 1; k < length; ++k)
    {
        const auto next = (unsigned char) bytes[i + k];
        if ((next >> 6) != 2)
            return false;
        code = (code << 6) | (next & 0x3fu);
    }
    constexpr std::uint32_t least[] = { 0, 0, 0x80, 0x800, 0x10000 };
    return code >= least[length] && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff);
}

inline bool isUtf8 (const juce::String& text)
{
    const std::string bytes = text.toStdString();
    std::uint32_t code = 0;
    std::size_t length = 0;
    for (std::size_t i = 0; i < bytes.size(); i += length)
        if (! utf8Character (bytes, i, code, length))
            return false;
    return true;
}

// Control characters (a tab or a newline would split a line, an escape sequence would reach the
// terminal) and bytes that are not UTF-8 as \xNN, visibly; every other character as it is.
inline juce::String printable (const juce::String& text)
{
    const auto hex = [] (unsigned value) { return "\\x" + juce::String::toHexString ((int) value).paddedLeft ('0', 2).toStdString(); };
    const std::string bytes = text.toStdString();
    std::string shown;
    for (std::size_t i = 0; i < bytes.size();)
    {
        std::uint32_t code = 0;
        std::size_t length = 0;
        if (! utf8Character (bytes, i, code, length))
        {
            shown += hex ((unsigned char) bytes[i]);
            length = 1;
        }
        else if (code < 0x20 || (code >= 0x7f && code < 0xa0))
            shown += hex (code);
        else
            shown.append (bytes, i, length);
        i += length;
    }
    return juce::String::fromUTF8 (shown.data(), (int) shown.size());
}

// What the user typed, cut to a length a message can hold: a value of 200,000 digits is not
// echoed back whole.
inline juce::String shortened (const juce::String& text)
{
    constexpr int most = 60;
    return printable (text.length() > most ? text.substring (0, most) + "..." : text);
}

inline juce::String echoed (const juce::String& text)
{
    return "\"" + shortened (text) + "\"";
}

// An outcome of the plug-in's preset library, written as a sentence for the plug-in's window
// ("Not saved: the name is empty."), in the tool's own form: lower case first and no full stop,
// as every other message of the tool.
inline juce::String inToolsForm (const juce::String& outcome)
{
    auto text = outcome.trim();
    if (! text.startsWith ("Not "))
        return text;
    if (text.endsWithChar ('.'))
        text = text.dropLastCharacters (1);
    return "not " + text.substring (4);
}

} // namespace render
