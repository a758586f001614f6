#include "PresetFile.h"
#include "SoundTags.h"
#include "StateReader.h"
#include "UserFile.h"

#include <charconv>
#include <cmath>

namespace vemra
{
namespace
{
    void appendEscaped (std::string& out, const juce::String& text)
    {
        for (const char c : text.toStdString())
        {
            switch (c)
            {
                case '&':  out += "&amp;"; break;
                case '<':  out += "&lt;"; break;
                case '>':  out += "&gt;"; break;
                case '"':  out += "&quot;"; break;
                default:
                    // Names never hold control characters; any that reached here stay readable.
                    if ((unsigned char) c < 0x20)
                        out += "&#" + std::to_string ((int) (unsigned char) c) + ";";
                    else
                        out += c;
            }
        }
    }

    std::string shortestFloat (float value)
    {
        char buffer[32];
        const auto [end, error] = std::to_chars (buffer, buffer + sizeof (buffer), value);
        return error == std::errc() ? std::string (buffer, end) : std::string ("0");
    }

    int rowOf (const juce::String& id)
    {
        for (std::size_t row = 0; row < numParams; ++row)
            if (specs[row].exposed && id == specs[row].id)
                return (int) row;
        return -1;
    }
}

std::string writePresetText (const PresetSound& sound)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<";
    text += presetRootTag;
    text += " version=\"" + std::to_string (presetFormatVersion) + "\" name=\"";
    appendEscaped (text, sound.name);
    text += "\" category=\"";
    appendEscaped (text, sound.category);
    text += "\"";
    if (sound.author.isNotEmpty())
    {
        text += " author=\"";
        appendEscaped (text, sound.author);
        text += "\"";
    }
    text += ">\n";

    for (const auto& tag : cleanTags (sound.tags))
        if (checkTag (tag).isEmpty())
        {
            text += "  <TAG value=\"";
            appendEscaped (text, tag);
            text += "\"/>\n";
        }

    for (std::size_t row = 0; row < numParams; ++row)
        if (specs[row].exposed)
            text += std::string ("  <PARAM id=\"") + specs[row].id + "\" value=\"" + shortestFloat (sound.values[row]) + "\"/>\n";

    text += std::string ("</") + presetRootTag + ">\n";
    return text;
}

PresetReadResult readPresetText (std::string_view text)
{
    PresetReadResult result;
    text = withoutByteOrderMark (text);
    if (text.find_first_not_of (" \t\r\n") == std::string_view::npos)
    {
        result.error = "the file is empty";
        return result;
    }

    const auto document = readStateDocument (text);
    if (! document.isValid())
    {
        result.error = "the file is not well-formed XML (damaged or cut short)";
        return result;
    }
    if (! document.hasType (juce::Identifier (presetRootTag)))
    {
        result.error = "the file is not a preset (its root element is <" + document.getType().toString() + ">)";
        return result;
    }

    result.sound.name = document.getProperty ("name").toString();
    result.sound.category = document.getProperty ("category").toString();
    result.sound.author = document.getProperty ("author").toString();

    for (const auto& child : document)
    {
        if (child.hasType ("TAG"))
        {
            if (const auto tag = child.getProperty ("value").toString().trim(); checkTag (tag).isEmpty() && ! result.sound.tags.contains (tag, true))
                result.sound.tags.add (tag);
            continue;
        }
        if (! child.hasType ("PARAM"))
            continue;
        const int row = rowOf (child.getProperty ("id").toString());
        if (row < 0)
            continue;

        // As in a saved state: a value that is no number is missing, any other is clamped.
        const auto& spec = specs[(std::size_t) row];
        const auto number = storedNumber (child.getProperty ("value").toString());
        result.sound.values[(std::size_t) row] = ! number || std::isnan (*number)
                                                     ? spec.defaultValue
                                                     : (float) juce::jlimit ((double) spec.minValue, (double) spec.maxValue, *number);
    }

    result.ok = true;
    return result;
}
}
