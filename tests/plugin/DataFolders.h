#pragma once

#include "PresetFile.h"
#include "TemporaryFolder.h"

#include <cstdlib>

// XDG_DATA_HOME and XDG_DATA_DIRS pointed at folders of the test for its lifetime, so that the
// library of the user's own folder and its shipped sounds are the test's.
struct DataFolders
{
    TemporaryFolder home, system;
    juce::String savedHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    juce::String savedDirs = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_DIRS", {});

    DataFolders()
    {
        setenv ("XDG_DATA_HOME", home.folder.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DATA_DIRS", system.folder.getFullPathName().toRawUTF8(), 1);
    }
    ~DataFolders()
    {
        setenv ("XDG_DATA_HOME", savedHome.toRawUTF8(), 1);
        if (savedDirs.isEmpty())
            unsetenv ("XDG_DATA_DIRS");
        else
            setenv ("XDG_DATA_DIRS", savedDirs.toRawUTF8(), 1);
    }

    juce::File users() const { return home.folder.getChildFile ("vemra-duru/presets"); }
    juce::File installedForUser() const { return home.folder.getChildFile ("vemra-duru/factory"); }
    juce::File installed() const { return system.folder.getChildFile ("vemra-duru/presets"); }

    // A preset file written plainly (no atomic write: the test's own fixture).
    static void write (const juce::File& file, const juce::String& name, const juce::StringArray& tags = {}, const juce::String& author = {})
    {
        vemra::PresetSound sound;
        sound.name = name;
        sound.tags = tags;
        sound.author = author;
        sound.values[0] = 200.0f + (float) (name.hashCode() & 4095);   // a cutoff in whole hertz, its own for each name
        file.getParentDirectory().createDirectory();
        file.replaceWithText (vemra::writePresetText (sound));
    }
};
