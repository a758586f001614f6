#pragma once

#include "PresetFile.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace vemra
{
    // One user preset in the library: its name is its file's name, its category the subfolder
    // it sits in (empty at the top of the folder).
    struct PresetEntry
    {
        juce::String name;
        juce::String category;
        juce::File file;
        bool shipped = false;   // installed with the instrument, read-only (shippedFolders)
    };

    // The user's presets: one file a preset in one folder, categories as subfolders, shared by
    // every format and every instance of one user. Nothing is cached: each scan reads the folder
    // as it is now, so one instance sees what another saved. Every write is atomic, and nothing
    // is ever written or removed outside the folder, whatever names or links it holds: each step
    // goes through descriptors of the library's own folders, opened without following links.
    // Runs on the message thread (or a tool's main thread).
    class PresetLibrary
    {
    public:
        explicit PresetLibrary (juce::File folder = defaultFolder());

        // $XDG_DATA_HOME/vemra-duru/presets, by default ~/.local/share/vemra-duru/presets.
        static juce::File defaultFolder();

        const juce::File& folder() const { return root; }

        // The sounds installed with the instrument ("Factory"), read-only, listed after the
        // user's own: vemra-duru/factory under $XDG_DATA_HOME (~/.local/share, where a per-user
        // installation puts them) and vemra-duru/presets under each of $XDG_DATA_DIRS
        // (/usr/local/share:/usr/share), in that order. Categories are their subfolders, as in
        // the user's folder; a sound in an earlier folder hides one of the same category and
        // name in a later one. Only the library of the user's own folder lists them: one on
        // another folder (a test's) holds only what that folder holds.
        static std::vector<juce::File> shippedFolders();

        // The shipped sound of that category and name (compared regardless of case), if this
        // library lists shipped sounds and one is installed.
        std::optional<PresetEntry> shippedNamed (const juce::String& category, const juce::String& name) const;

        // The presets: those without a category first, then each category, names in natural
        // case-insensitive order; then the shipped sounds, in the same order. Only what can be
        // loaded is listed: regular files (or links to them), never a FIFO, a device or a link
        // to nothing. A category is a folder inside the presets folder, never a link to one
        // elsewhere. Leftover temporary files of crashed writes are removed on the way. A folder
        // that does not exist yet is an empty library; one that cannot be read sets `problem`,
        // and so does anything left out of the list (a category that cannot be read or is a
        // link, a name that is not UTF-8).
        std::vector<PresetEntry> scan (juce::String* problem = nullptr) const;

        // An empty string for a name that can be a preset's (or a category's) file name, else
        // why not. Names are taken as typed, apart from blanks at either end.
        static juce::String checkName (const juce::String& name, const juce::String& what = "name");

        enum class Status { done, exists, refused, failed };
        struct Outcome
        {
            Status status = Status::failed;
            juce::String message;   // what happened, for the user; empty when all went well
            PresetEntry entry;      // the preset written
            bool ok() const { return status == Status::done; }
        };

        // Writes the sound under its name and category. A tag that cannot be stored (checkTag)
        // refuses it, and so do the name and category of a shipped sound, which the user saves
        // under a new name instead. An existing preset of that name is replaced only with
        // `overwrite` (else Status::exists, also when another writer takes the name while this
        // one writes); a name that differs from an existing one only in case is refused, since
        // the two could not live side by side on every disk the folder may be copied to. A
        // category folder this save made is removed again if it fails.
        Outcome save (PresetSound sound, bool overwrite) const;

        // Deletes the preset's file, and its category's folder if nothing else is left in it.
        Outcome remove (const PresetEntry& entry) const;

        // Writes the preset's sound under a new name in the same category, taking the name only
        // if it is free, then removes the old file. A change of case only is refused while a
        // preset of the new spelling exists.
        Outcome rename (const PresetEntry& entry, const juce::String& newName) const;

        // Reads a preset file from anywhere: a regular file only (a FIFO or a device is refused
        // without waiting on it), and no more of it than a preset can hold.
        static PresetReadResult read (const juce::File& file);

        // A preset of the library, named as listed.
        PresetReadResult load (const PresetEntry& entry) const;

        // Copies a preset file in, under the name it stores (else its file's name).
        Outcome importFile (const juce::File& source, bool overwrite) const;

        // Writes the sound to a file of the user's choosing, atomically.
        static juce::String exportFile (const PresetSound& sound, const juce::File& destination);

    private:
        bool locate (const juce::File& file, juce::String& category, juce::String& fileName) const;
        std::vector<PresetEntry> scanUsers (juce::String* problem) const;

        juce::File root;
        bool listsShipped = false;
    };
}
