#include "PresetLibrary.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    // XDG_DATA_HOME and XDG_DATA_DIRS pointed at folders of the test for its lifetime.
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
            setenv ("XDG_DATA_DIRS", savedDirs.toRawUTF8(), 1);
        }

        static void write (const juce::File& file, const juce::String& name)
        {
            vemra::PresetSound sound;
            sound.name = name;
            file.getParentDirectory().createDirectory();
            file.replaceWithText (vemra::writePresetText (sound));
        }
    };
}

// The sounds installed beside the instrument are listed after the user's own, marked shipped;
// the user's installation hides the system's of the same category and name, and none of them
// can be renamed or deleted through the library.
TEST (ShippedSounds, AreListedAfterTheUsersOwnAndCannotBeChanged)
{
    DataFolders data;
    const auto users = data.home.folder.getChildFile ("vemra-duru/presets");
    const auto installed = data.home.folder.getChildFile ("vemra-duru/sounds");
    const auto system = data.system.folder.getChildFile ("vemra-duru/sounds");
    DataFolders::write (users.getChildFile ("Mine.vdpreset"), "Mine");
    DataFolders::write (installed.getChildFile ("Playing/Legato Lead.vdpreset"), "Legato Lead");
    DataFolders::write (system.getChildFile ("Playing/Legato Lead.vdpreset"), "Legato Lead");
    DataFolders::write (system.getChildFile ("Playing/Gliding Mono Bass.vdpreset"), "Gliding Mono Bass");

    const vemra::PresetLibrary library;
    ASSERT_EQ (library.folder(), users);
    const auto entries = library.scan();
    ASSERT_EQ (entries.size(), 3u);
    EXPECT_EQ (entries[0].name, "Mine");
    EXPECT_FALSE (entries[0].shipped);
    EXPECT_EQ (entries[1].name, "Gliding Mono Bass");
    EXPECT_EQ (entries[1].category, "Playing");
    EXPECT_EQ (entries[2].file, installed.getChildFile ("Playing/Legato Lead.vdpreset"));
    EXPECT_TRUE (entries[1].shipped && entries[2].shipped);
    EXPECT_TRUE (library.load (entries[1]).ok);

    EXPECT_EQ (library.remove (entries[1]).status, vemra::PresetLibrary::Status::refused);
    EXPECT_EQ (library.rename (entries[1], "Other").status, vemra::PresetLibrary::Status::refused);
    EXPECT_TRUE (entries[1].file.existsAsFile());
    EXPECT_FALSE (users.getChildFile ("Playing").exists());

    // A library on a folder of its own lists only that folder.
    const auto elsewhere = data.home.folder.getChildFile ("elsewhere");
    DataFolders::write (elsewhere.getChildFile ("Theirs.vdpreset"), "Theirs");
    EXPECT_EQ (vemra::PresetLibrary (elsewhere).scan().size(), 1u);
}

// The four sounds that come with the instrument read as presets and set the ways of playing
// they are there to show.
TEST (ShippedSounds, TheInstrumentsOwnShowTheirWaysOfPlaying)
{
    namespace param = vemra::param;
    struct Case
    {
        const char* file;
        int row;
        float value;
    };
    for (const Case c : { Case { "Playing/Gliding Mono Bass.vdpreset", param::voiceMode, 1.0f },
                          Case { "Playing/Legato Lead.vdpreset", param::voiceMode, 2.0f },
                          Case { "Playing/Unison Lead.vdpreset", param::voiceMode, 3.0f },
                          Case { "Playing/MPE Pad.vdpreset", param::mpe, 1.0f } })
    {
        SCOPED_TRACE (c.file);
        const auto read = vemra::PresetLibrary::read (juce::File (VEMRA_SOUNDS_DIR).getChildFile (c.file));
        ASSERT_TRUE (read.ok) << read.error;
        EXPECT_EQ (read.sound.values[(std::size_t) c.row], c.value);
    }
    const auto pad = vemra::PresetLibrary::read (juce::File (VEMRA_SOUNDS_DIR).getChildFile ("Playing/MPE Pad.vdpreset"));
    EXPECT_GT (pad.sound.values[param::pressureCutoff], 0.0f);
    EXPECT_GT (pad.sound.values[param::slideCutoff], 0.0f);
    const auto bass = vemra::PresetLibrary::read (juce::File (VEMRA_SOUNDS_DIR).getChildFile ("Playing/Gliding Mono Bass.vdpreset"));
    EXPECT_GT (bass.sound.values[param::glide], 0.0f);
}
