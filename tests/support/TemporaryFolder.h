#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
// Tests that touch the presets folder work in one, as other programs may run beside them.
struct TemporaryFolder
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("vemra-test-", "", false);

    TemporaryFolder() { folder.createDirectory(); }
    ~TemporaryFolder() { folder.deleteRecursively(); }

    // Every file below the folder, as paths relative to it, sorted.
    juce::StringArray contents() const
    {
        juce::StringArray paths;
        for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            paths.add (file.getRelativePathFrom (folder));
        paths.sort (false);
        return paths;
    }
};

// Points XDG_DATA_HOME at a temporary folder for the whole test program, so that every processor
// a test makes finds its presets there and never in the user's own folder.
struct TemporaryDataHome
{
    TemporaryFolder home;
    TemporaryDataHome() { setenv ("XDG_DATA_HOME", home.folder.getFullPathName().toRawUTF8(), 1); }
};

// The same for XDG_CONFIG_HOME, where every new instance reads the controller mappings saved as
// default.
struct TemporaryConfigHome
{
    TemporaryFolder home;
    TemporaryConfigHome() { setenv ("XDG_CONFIG_HOME", home.folder.getFullPathName().toRawUTF8(), 1); }
};

// Both user folders of a test program.
struct TemporaryUserFolders
{
    TemporaryDataHome data;
    TemporaryConfigHome config;
};
