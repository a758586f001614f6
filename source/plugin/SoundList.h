#pragma once

#include "Favourites.h"
#include "PresetLibrary.h"
#include "SoundSearch.h"
#include "SoundTags.h"

#include <juce_core/juce_core.h>

#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace vemra
{
    // One sound the musician can load: a factory program, a sound of the shipped library
    // ("Factory") or one of the user's presets.
    struct Sound
    {
        enum class Kind { program, factory, user };
        Kind kind = Kind::program;
        int program = -1;                 // factory program number (Kind::program)
        juce::String name, category, author;
        juce::StringArray tags;
        juce::File file;                  // the shipped or user preset file
        bool readable = true;             // a damaged file is listed, never loaded

        // Identity for favourites, stable across restarts: "program:3", "factory:Bass/Round Bass",
        // "user:Name" or "user:Category/Name" (names never hold a slash).
        juce::String key() const;
        // The library's entry of a shipped or user sound.
        PresetEntry entry() const;
    };

    // Every sound in one order: the twelve factory programs by number, then the shipped library,
    // then the user's presets, each of the two by category and name as the library lists them.
    // The editor's browser, its "<" ">" steps, the host's program view (the programs alone) and
    // the render tool read this one list; filters are views over it (filterSounds).
    //
    // rescan reads the library afresh and each preset file's tags and author; a file that did
    // not change since the last rescan (same size and time) is not read again. Message thread
    // (or a tool's main thread); programs() alone may be read on any thread.
    class SoundList
    {
    public:
        explicit SoundList (const PresetLibrary& library);

        // Until the first rescan the list holds the programs alone. A rescan moves sounds to
        // other indices: views of the list (filterSounds) are made again after it, which
        // generation() tells (it counts the rescans).
        void rescan();
        bool scanned() const { return hasScanned; }
        int generation() const { return rescans; }

        const std::vector<Sound>& all() const { return sounds; }

        // The index of a sound in all(), or -1. Names and categories compare exactly; a program
        // is found by its name (its category is not compared).
        int indexOf (Sound::Kind kind, const juce::String& category, const juce::String& name) const;
        int indexOfKey (const juce::String& key) const;

        // The categories in list order, no duplicates (compared regardless of case).
        juce::StringArray categories() const;
        // The character tags first, then the free tags in use, in list order, no duplicates.
        juce::StringArray tags() const;

        // What the last rescan could not list (a folder that cannot be read, ...), for the user.
        const juce::String& problem() const { return scanProblem; }

        // A sound's name, category, tags and author folded for the search, one per line.
        const std::string& searchText (std::size_t index) const { return folded[index]; }
        // all()[index].key(), made once a rescan.
        const juce::String& keyOf (std::size_t index) const { return keys[index]; }

        // The factory programs as sounds, in number order: the start of all(), built once.
        static std::span<const Sound> programs();

    private:
        void index();

        struct Cached
        {
            juce::int64 size = -1;
            juce::int64 modifiedNanoseconds = 0;
            bool readable = false;
            juce::String author;
            juce::StringArray tags;
        };

        const PresetLibrary& library;
        std::vector<Sound> sounds;
        std::vector<std::string> folded;
        std::vector<juce::String> keys;
        std::map<juce::String, int> indexByKey;
        std::unordered_map<std::string, Cached> fileCache;   // by full path
        juce::String scanProblem;
        bool hasScanned = false;
        int rescans = 0;
    };
}
