#include "DataFolders.h"
#include "PresetLibrary.h"
#include "Presets.h"
#include "ProcessorFixture.h"
#include "SoundList.h"

#include <gtest/gtest.h>

// The sounds installed beside the instrument are listed after the user's own, marked shipped;
// the user's installation hides the system's of the same category and name, and none of them
// can be saved over, renamed or deleted through the library.
TEST (ShippedSounds, AreListedAfterTheUsersOwnAndCannotBeChanged)
{
    DataFolders data;
    DataFolders::write (data.users().getChildFile ("Mine.vdpreset"), "Mine");
    DataFolders::write (data.installedForUser().getChildFile ("Lead/Legato Lead.vdpreset"), "Legato Lead");
    DataFolders::write (data.installed().getChildFile ("Lead/Legato Lead.vdpreset"), "Legato Lead");
    DataFolders::write (data.installed().getChildFile ("Bass/Gliding Mono Bass.vdpreset"), "Gliding Mono Bass");
    // The user's own folder is never read as shipped sounds, wherever it sits.
    DataFolders::write (data.home.folder.getChildFile ("vemra-duru/sounds/Old.vdpreset"), "Old");

    const vemra::PresetLibrary library;
    ASSERT_EQ (library.folder(), data.users());
    const auto entries = library.scan();
    ASSERT_EQ (entries.size(), 3u);
    EXPECT_EQ (entries[0].name, "Mine");
    EXPECT_FALSE (entries[0].shipped);
    EXPECT_EQ (entries[1].name, "Gliding Mono Bass");
    EXPECT_EQ (entries[1].category, "Bass");
    EXPECT_EQ (entries[2].file, data.installedForUser().getChildFile ("Lead/Legato Lead.vdpreset"));
    EXPECT_TRUE (entries[1].shipped && entries[2].shipped);
    EXPECT_TRUE (library.load (entries[1]).ok);

    EXPECT_EQ (library.remove (entries[1]).status, vemra::PresetLibrary::Status::refused);
    EXPECT_EQ (library.rename (entries[1], "Other").status, vemra::PresetLibrary::Status::refused);
    // Saving under a shipped sound's name asks for another (in any case).
    vemra::PresetSound over;
    over.name = "gliding mono bass";
    over.category = "Bass";
    const auto saved = library.save (over, true);
    EXPECT_EQ (saved.status, vemra::PresetLibrary::Status::refused);
    EXPECT_TRUE (saved.message.contains ("new name")) << saved.message;
    EXPECT_TRUE (entries[1].file.existsAsFile());
    EXPECT_FALSE (data.users().getChildFile ("Bass").exists());

    // A library on a folder of its own lists only that folder, and saves anything there.
    const auto elsewhere = data.home.folder.getChildFile ("elsewhere");
    DataFolders::write (elsewhere.getChildFile ("Theirs.vdpreset"), "Theirs");
    EXPECT_EQ (vemra::PresetLibrary (elsewhere).scan().size(), 1u);
    EXPECT_TRUE (vemra::PresetLibrary (elsewhere).save (over, false).ok());
}

// In the one list the shipped library ("Factory") comes between the programs and the user's
// presets; a damaged file is listed as unreadable and the rest load; the session loads a shipped
// sound as a step, remembers it in the state as shipped, and a Save over it is refused.
TEST (ShippedSounds, TheListHoldsThemUnreadableOnesIncludedAndTheSessionLoadsThem)
{
    DataFolders data;
    DataFolders::write (data.users().getChildFile ("Mine.vdpreset"), "Mine");
    DataFolders::write (data.installed().getChildFile ("Pad/Glass Pad.vdpreset"), "Glass Pad", { "soft attack" }, "Vemra Instruments");
    data.installed().getChildFile ("Pad/Broken.vdpreset").replaceWithText ("<VemraDuruPreset version=\"1\" name=\"Bro");

    VemraProcessor processor;
    auto& session = processor.presetSession;
    auto& list = session.sounds();
    const auto& all = list.all();
    const auto programs = (int) vemra::numPresets;
    ASSERT_EQ ((int) all.size(), programs + 3);
    EXPECT_EQ (all[(std::size_t) programs].name, "Broken");
    EXPECT_FALSE (all[(std::size_t) programs].readable);
    const auto& glass = all[(std::size_t) programs + 1];
    EXPECT_EQ (glass.kind, vemra::Sound::Kind::factory);
    EXPECT_TRUE (glass.readable);
    EXPECT_EQ (glass.author, "Vemra Instruments");
    EXPECT_EQ (glass.tags, juce::StringArray ("soft attack"));
    EXPECT_EQ (glass.key(), "factory:Pad/Glass Pad");
    EXPECT_EQ (all[(std::size_t) programs + 2].kind, vemra::Sound::Kind::user);

    EXPECT_TRUE (session.loadSound (all[(std::size_t) programs]).startsWith ("Not loaded"));
    EXPECT_EQ (session.currentSound(), 0);
    ASSERT_EQ (session.loadSound (glass), "");
    EXPECT_EQ (session.currentSound(), programs + 1);
    EXPECT_TRUE (session.origin().shipped);
    EXPECT_EQ (processor.parameterTree.getRawParameterValue ("cutoff")->load(), vemra::PresetLibrary::read (glass.file).sound.values[0]);
    EXPECT_TRUE (session.canUndo());

    // The state remembers it as shipped; a restored instance finds it in its own list.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    VemraProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    restored.presetSession.sounds();
    EXPECT_EQ (restored.presetSession.currentSound(), programs + 1);

    EXPECT_EQ (session.saveAs ("Glass Pad", "Pad", true).status, vemra::PresetLibrary::Status::refused);
    ASSERT_TRUE (session.saveAs ("My Glass", "Pad", true).ok());
    EXPECT_EQ (session.currentSound(), session.sounds().indexOf (vemra::Sound::Kind::user, "Pad", "My Glass"));
    EXPECT_EQ (session.currentPreset().tags, juce::StringArray ("soft attack"));   // kept from the shipped sound
    EXPECT_EQ (session.currentPreset().author, "");
}

namespace
{
    // A sound of the repository's library by its name, in whichever category folder it is filed.
    vemra::PresetReadResult shippedSound (const juce::String& name)
    {
        const auto files = juce::File (VEMRA_RESOURCES_DIR).findChildFiles (juce::File::findFiles, true, name + vemra::presetExtension);
        if (! files.isEmpty())
            return vemra::PresetLibrary::read (files.getFirst());
        vemra::PresetReadResult none;
        none.error = "no shipped sound " + name;
        return none;
    }
}

// The four sounds that show the ways of playing read as presets and set the ways they show.
TEST (ShippedSounds, TheInstrumentsOwnShowTheirWaysOfPlaying)
{
    namespace param = vemra::param;
    struct Case
    {
        const char* name;
        int row;
        float value;
    };
    for (const Case c : { Case { "Gliding Mono Bass", param::voiceMode, 1.0f },
                          Case { "Legato Lead", param::voiceMode, 2.0f },
                          Case { "Unison Lead", param::voiceMode, 3.0f },
                          Case { "MPE Pad", param::mpe, 1.0f } })
    {
        SCOPED_TRACE (c.name);
        const auto read = shippedSound (c.name);
        ASSERT_TRUE (read.ok) << read.error;
        EXPECT_EQ (read.sound.values[(std::size_t) c.row], c.value);
    }
    const auto pad = shippedSound ("MPE Pad");
    EXPECT_GT (pad.sound.values[param::pressureCutoff], 0.0f);
    EXPECT_GT (pad.sound.values[param::slideCutoff], 0.0f);
    const auto bass = shippedSound ("Gliding Mono Bass");
    EXPECT_GT (bass.sound.values[param::glide], 0.0f);
}
