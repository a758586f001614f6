#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
// Tests that touch the presets folder work in one, as other programs may run beside them. The
// name is chosen and the folder made in one step (mkdtemp): test programs that start at the
// same moment, as CTest runs them, never take the same folder and delete each other's files.
struct TemporaryFolder
{
    juce::File folder = make();

    ~TemporaryFolder() { folder.deleteRecursively(); }

    static juce::File make()
    {
        std::string path = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vemra-test-XXXXXX").getFullPathName().toStdString();
        if (mkdtemp (path.data()) == nullptr)
            throw std::runtime_error ("cannot make a temporary folder: " + path);
        return juce::File (path);
    }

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
