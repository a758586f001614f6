#include "Favourites.h"

#include "AtomicWrite.h"
#include "PresetLibrary.h"
#include "StateReader.h"
#include "UserFile.h"

namespace vemra
{
namespace
{
    constexpr const char* rootTag = "VemraDuruFavourites";
    constexpr const char* starTag = "STAR";
    constexpr int formatVersion = 1;

    // Far more than any musician stars (a line is some 60 bytes); a larger file is refused unread.
    constexpr std::size_t maxFileBytes = 4 * 1024 * 1024;

    juce::String elementText (const juce::ValueTree& tree)
    {
        const auto xml = tree.createXml();
        return xml == nullptr ? juce::String() : xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }

    juce::String starLine (const juce::String& key)
    {
        juce::XmlElement star (starTag);
        star.setAttribute ("key", key);
        return star.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }

    // A file that is no well-formed document as a whole: every line that is a star by itself.
    int salvageStars (const std::string& text, std::set<juce::String>& stars)
    {
        int found = 0;
        juce::StringArray lines;
        lines.addLines (juce::String::fromUTF8 (text.data(), (int) text.size()));
        for (const auto& line : lines)
        {
            const auto element = line.trim();
            if (! element.startsWith (juce::String ("<") + starTag))
                continue;
            const auto star = readStateDocument (element.toStdString());
            if (star.hasType (starTag) && star.getProperty ("key").toString().isNotEmpty())
            {
                stars.insert (star.getProperty ("key").toString());
                ++found;
            }
        }
        return found;
    }
}

Favourites::Favourites (juce::File file) : path (std::move (file))
{
    reload();
}

juce::File Favourites::defaultFile()
{
    // Beside the presets folder, in the same user data folder.
    return PresetLibrary::defaultFolder().getParentDirectory().getChildFile ("favourites.xml");
}

void Favourites::reload()
{
    stars.clear();
    unknownLines.clear();
    readProblem.clear();
    unreadable = false;

    const auto read = readUserFile (path, maxFileBytes);
    if (read.missing)
        return;
    if (! read.ok())
    {
        readProblem = read.error;
        unreadable = true;
        return;
    }

    const auto text = withoutByteOrderMark (read.bytes);
    const auto document = readStateDocument (text);
    if (document.isValid() && document.hasType (rootTag))
    {
        // Any version: stars are what this build knows; the rest is kept for the build that wrote it.
        for (const auto& child : document)
        {
            if (child.hasType (starTag) && child.getProperty ("key").toString().isNotEmpty())
                stars.insert (child.getProperty ("key").toString());
            else if (! child.hasType (starTag))
                unknownLines.add (elementText (child));
        }
        return;
    }
    if (document.isValid())
    {
        readProblem = path.getFullPathName() + " is not a favourites file";
        unreadable = true;
        return;
    }
    const int found = salvageStars (std::string (text), stars);
    readProblem = path.getFullPathName() + " is damaged; " + juce::String (found) + (found == 1 ? " star" : " stars") + " could be read";
}

juce::String Favourites::set (const juce::String& key, bool starred)
{
    reload();
    if (unreadable)
        return "Not changed: " + readProblem + ".";
    if (contains (key) == starred && readProblem.isEmpty())
        return {};

    auto changed = stars;
    if (starred)
        changed.insert (key);
    else
        changed.erase (key);

    juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + juce::String (rootTag) + " version=\""
                        + juce::String (formatVersion) + "\">\n";
    for (const auto& star : changed)
        text << "  " << starLine (star) << "\n";
    for (const auto& line : unknownLines)
        text << "  " << line << "\n";
    text << "</" << rootTag << ">\n";

    if (const auto made = path.getParentDirectory().createDirectory(); made.failed())
        return "Not changed: cannot make the folder " + path.getParentDirectory().getFullPathName() + ": " + made.getErrorMessage() + ".";
    if (auto error = writeFileAtomically (path, text.toStdString()); error.isNotEmpty())
        return "Not changed: " + error + ".";
    stars = std::move (changed);
    readProblem.clear();
    return {};
}
}
