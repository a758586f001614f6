#pragma once

#include <juce_core/juce_core.h>

#include <set>

namespace vemra
{
    // The user's starred sounds, by Sound::key(), in one small file shared by every instance and
    // format: <VemraDuruFavourites version="1"> with one <STAR key=".."/> element a line. Each
    // star stands on its own line so that a file cut short or damaged still gives every star
    // that can be read, and one written by a newer build gives its stars and keeps what this
    // build does not know when it writes the file again. A star whose sound is gone stays in the
    // file (the sound may come back, say with a reinstalled library); lists just leave it out.
    // Message thread (or a tool's main thread).
    class Favourites
    {
    public:
        explicit Favourites (juce::File file = defaultFile());

        // $XDG_DATA_HOME/vemra-duru/favourites.xml, by default ~/.local/share/vemra-duru/favourites.xml.
        static juce::File defaultFile();

        const juce::File& file() const { return path; }

        // Reads the file afresh (another instance may have starred something). A missing file
        // is no stars; what could not be read is in problem().
        void reload();

        bool contains (const juce::String& key) const { return stars.count (key) > 0; }
        const std::set<juce::String>& keys() const { return stars; }

        // Stars or unstars the sound: the file is read again, changed and written atomically,
        // so that stars another instance set meanwhile stay. Returns an empty string, or what
        // went wrong (then the star is as it was in the file).
        juce::String set (const juce::String& key, bool starred);

        // What the last read could not take, for the user; empty when the file read cleanly.
        const juce::String& problem() const { return readProblem; }

    private:
        juce::File path;
        std::set<juce::String> stars;
        juce::StringArray unknownLines;   // elements of a newer build, written back as read
        juce::String readProblem;
        bool unreadable = false;          // a file that is there but gave nothing: never written over
    };
}
