#include "RenderToolFixture.h"

TEST_F (RenderTool, RefusesBadInputWithOneLineAndLeavesNoFile)
{
    juce::MemoryBlock demo;
    phrase.loadFileAsData (demo);
    write ("empty.mid", {});
    write ("cut.mid", juce::MemoryBlock (demo.getData(), 60));
    const unsigned char statusless[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xe0,
                                         'M', 'T', 'r', 'k', 0, 0, 0, 7, 0x00, 0x3c, 0x40, 0x00, 0xff, 0x2f, 0x00 };
    write ("statusless.mid", juce::MemoryBlock (statusless, sizeof (statusless)));
    write ("junk.state", juce::MemoryBlock ("not a state", 11));
    auto broken = folder.getChildFile ("Broken.vst3").getChildFile ("Contents/x86_64-linux/Broken.so");
    broken.create();
    broken.replaceWithText ("not a shared library");

    // Present before the failing renders; none of them may touch it.
    write ("kept.wav", juce::MemoryBlock ("earlier render", 14));

    const auto mid = phrase.getFullPathName();
    const auto out = path ("out.wav");
    struct Case { juce::StringArray arguments; const char* message; int status = 1; };
    const Case cases[] = {
        { { "--format", "8", mid, out }, "--format wants 16, 24 or 32f, not \"8\" (see --help)", 2 },
        { { "--plugin", path ("Missing.vst3"), mid, out }, "no plug-in bundle at" },
        { { "--plugin", path ("Broken.vst3"), mid, out }, "cannot load the VST3 bundle" },
        { { path ("missing.mid"), out }, "no MIDI file at" },
        { { path ("empty.mid"), out }, "empty.mid: the file is empty" },
        { { path ("cut.mid"), out }, "cut.mid: truncated chunk" },
        { { path ("statusless.mid"), out }, "running status without a status byte" },
        { { path ("junk.state"), out }, "not a MIDI file" },
        { { "--program", "12", mid, out }, "unknown program \"12\"; the programs are 0 \"Default Preset\"" },
        { { "--program", "Loud Lead", mid, out }, "unknown program \"Loud Lead\"" },
        { { "--set", "wave=0.5", mid, out }, "unknown parameter \"wave\"; the parameters are cutoff, resonance" },
        { { "--set", "cutoff=bright", mid, out }, "must be a number" },
        { { "--set", "cutoff=30000", mid, out }, "cutoff=30000 is out of range: 20 to 20000 Hz" },
        { { "--state", path ("junk.state"), mid, out }, "is not a saved plug-in state" },
        { { "--state", path ("junk.state"), mid, path ("kept.wav") }, "is not a saved plug-in state" },
        { { mid, path ("no-such-folder/out.wav") }, "cannot write" },
    };

    const auto before = filesInFolder();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        juce::StringArray arguments;
        if (! c.arguments.contains ("--plugin"))
            arguments.addArray ({ "--plugin", bundle() });
        arguments.addArray (c.arguments);

        const auto run = runTool (arguments);
        EXPECT_EQ (run.status, c.status);
        EXPECT_TRUE (run.errors.startsWith ("vemra-render: ")) << run.errors;
        EXPECT_TRUE (run.errors.contains (c.message)) << run.errors;
        EXPECT_EQ (run.errors.trimEnd().indexOfChar ('\n'), -1) << run.errors;
        EXPECT_EQ (filesInFolder(), before);
    }
    EXPECT_EQ (folder.getChildFile ("kept.wav").loadFileAsString(), "earlier render");
}

TEST_F (RenderTool, WritesTheRequestedFormatRateChannelsAndLength)
{
    // The first case finds the bundle of its own build, beside which the renderer is built.
    struct Case { juce::StringArray options; unsigned channels; unsigned bits; bool isFloat; double rate; };
    const Case cases[] = {
        { {}, 2, 24, false, 48000 },
        { { "--plugin", bundle(), "--format", "16", "--mono" }, 1, 16, false, 48000 },
        { { "--plugin", bundle(), "--format", "32f", "--rate", "44100", "--block", "100" }, 2, 32, true, 44100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));
        juce::StringArray arguments { "--tail", "0.25" };
        arguments.addArray (c.options);
        arguments.addArray ({ phrase.getFullPathName(), path ("out.wav") });

        const auto run = runTool (arguments);
        ASSERT_EQ (run.status, 0) << run.errors;
        EXPECT_EQ (run.errors, "");

        auto reader = openWav (folder.getChildFile ("out.wav"));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, c.channels);
        EXPECT_EQ (reader->bitsPerSample, c.bits);
        EXPECT_EQ (reader->usesFloatingPointData, c.isFloat);
        EXPECT_EQ (reader->sampleRate, c.rate);

        // The phrase ends with its last note-off, 12 quarters at 96 per minute and then
        // 3.8 quarters at 80 per minute; the fixed tail follows it.
        const double songSeconds = 12 * 0.625 + 3.8 * 0.75;
        EXPECT_EQ (reader->lengthInSamples, std::llround ((songSeconds + 0.25) * c.rate));
    }
}

TEST_F (RenderTool, SetValuesOverrideTheProgramAndTheStateStartsTheRender)
{
    // Program 7 first, then two of its values replaced; the saved state shows what the render
    // started from.
    const auto run = runTool ({ "--plugin", bundle(), "--program", "Resonant Sweep", "--set", "cutoff=1000",
                                "--set", "volume=-12.5", "--save-state", path ("sweep.state"), "--tail", "0",
                                phrase.getFullPathName(), path ("out.wav") });
    ASSERT_EQ (run.status, 0) << run.errors;

    juce::MemoryBlock saved;
    ASSERT_TRUE (folder.getChildFile ("sweep.state").loadFileAsData (saved));
    auto expected = hostTest::presetTexts (7, 1000.0f);
    expected.set (vemra::param::volume, hostTest::textOf (vemra::specs[vemra::param::volume], -12.5f));
    EXPECT_EQ (hostTest::savedState (saved).program, 7);
    EXPECT_EQ (hostTest::savedState (saved).values, expected);

    // Restoring it and choosing the same program again applies the program's own values.
    const auto again = runTool ({ "--plugin", bundle(), "--state", path ("sweep.state"), "--program", "7",
                                  "--save-state", path ("program7.state"), "--tail", "0",
                                  phrase.getFullPathName(), path ("out.wav") });
    ASSERT_EQ (again.status, 0) << again.errors;
    juce::MemoryBlock savedAgain;
    ASSERT_TRUE (folder.getChildFile ("program7.state").loadFileAsData (savedAgain));
    EXPECT_EQ (hostTest::savedState (savedAgain).values, hostTest::presetTexts (7));
}

TEST_F (RenderTool, SameInputsGiveIdenticalFiles)
{
    const juce::StringArray settings { "--plugin", bundle(), "--program", "10", "--set", "chorus=0.8" };
    auto first = settings, second = settings;
    first.addArray ({ phrase.getFullPathName(), path ("first.wav") });
    second.addArray ({ phrase.getFullPathName(), path ("second.wav") });
    ASSERT_EQ (runTool (first).status, 0);
    ASSERT_EQ (runTool (second).status, 0);

    auto reader = openWav (folder.getChildFile ("first.wav"));
    ASSERT_NE (reader, nullptr);
    juce::Range<float> levels[2];
    reader->readMaxLevels (0, reader->lengthInSamples, levels, 2);
    const float level = juce::jmax (-levels[0].getStart(), levels[0].getEnd());
    EXPECT_GT (level, 1.0e-3f) << "the phrase is heard";

    juce::MemoryBlock a, b;
    folder.getChildFile ("first.wav").loadFileAsData (a);
    folder.getChildFile ("second.wav").loadFileAsData (b);
    EXPECT_TRUE (a == b);
}

// --save-preset stores what the other options chose, --list-presets shows it and --preset plays
// it: the same samples as the options it was made from. Bad names and a folder that cannot be
// written fail with a message and write nothing.
TEST_F (RenderTool, SavesListsAndRendersUserPresets)
{
    const auto data = folder.getChildFile ("data");
    setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
    const auto presets = data.getChildFile ("vemra-duru/presets");

    const auto saved = runTool ({ "--plugin", bundle(), "--program", "Analog Bass", "--set", "cutoff=450.5",
                                  "--save-preset", "Basses/Dark Bass" });
    ASSERT_EQ (saved.status, 0) << saved.errors;
    EXPECT_TRUE (presets.getChildFile ("Basses/Dark Bass.vdpreset").existsAsFile());

    juce::ChildProcess lister;
    ASSERT_TRUE (lister.start (juce::StringArray { VEMRA_RENDER, "--list-presets" }));
    const auto listing = lister.readAllProcessOutput();
    EXPECT_TRUE (listing.startsWith ("0\tDefault Preset\tBass\t"));
    EXPECT_TRUE (listing.contains ("\nuser\tBasses/Dark Bass\tBasses\n")) << listing;

    ASSERT_EQ (runTool ({ "--plugin", bundle(), "--program", "3", "--set", "cutoff=450.5", "--tail", "0.5",
                          phrase.getFullPathName(), path ("options.wav") }).status, 0);
    const auto rendered = runTool ({ "--plugin", bundle(), "--preset", "dark bass", "--tail", "0.5",
                                     phrase.getFullPathName(), path ("preset.wav") });
    ASSERT_EQ (rendered.status, 0) << rendered.errors;
    EXPECT_TRUE (folder.getChildFile ("options.wav").hasIdenticalContentTo (folder.getChildFile ("preset.wav")));
    const auto byFile = runTool ({ "--plugin", bundle(), "--preset", presets.getChildFile ("Basses/Dark Bass.vdpreset").getFullPathName(),
                                   "--tail", "0.5", phrase.getFullPathName(), path ("file.wav") });
    ASSERT_EQ (byFile.status, 0) << byFile.errors;
    EXPECT_TRUE (folder.getChildFile ("options.wav").hasIdenticalContentTo (folder.getChildFile ("file.wav")));

    struct Case
    {
        juce::StringArray arguments;
        const char* message;
    };
    const Case cases[] {
        { { "--save-preset", "a/b/c" }, "slash" },
        { { "--save-preset", "../escape" }, "dot" },
        { { "--save-preset", ".hidden" }, "dot" },
        { { "--save-preset", "Basses/Dark Bass" }, "exists already" },
        { { "--save-preset", "basses/dark bass" }, "differs only in case" },
        { { "--preset", "No Such Sound", phrase.getFullPathName(), path ("none.wav") }, "no user preset or shipped sound" },
    };
    const auto before = filesInFolder();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        auto arguments = juce::StringArray { "--plugin", bundle() };
        arguments.addArray (c.arguments);
        const auto run = runTool (arguments);
        EXPECT_NE (run.status, 0);
        EXPECT_TRUE (run.errors.contains (c.message)) << run.errors;
        EXPECT_EQ (filesInFolder(), before);
    }

    // A file where the folder should be.
    const auto blocked = folder.getChildFile ("blocked");
    blocked.getChildFile ("vemra-duru").createDirectory();
    blocked.getChildFile ("vemra-duru/presets").replaceWithText ("in the way");
    setenv ("XDG_DATA_HOME", blocked.getFullPathName().toRawUTF8(), 1);
    const auto refused = runTool ({ "--plugin", bundle(), "--save-preset", "Anything" });
    EXPECT_NE (refused.status, 0);
    EXPECT_TRUE (refused.errors.contains ("is a file")) << refused.errors;
    EXPECT_EQ (blocked.getChildFile ("vemra-duru/presets").loadFileAsString(), "in the way");
    unsetenv ("XDG_DATA_HOME");
}

// --list-presets reads the one list: programs, the shipped library, the user's presets, each
// row its kind, name, category and tags; --search, --tag and --favourites filter it as the
// editor's browser does; --preset finds a shipped sound by the name listed. A damaged shipped
// file is left out with a note and the rest is listed.
TEST_F (RenderTool, ListsFiltersAndFindsSoundsOfTheOneList)
{
    const auto data = folder.getChildFile ("data"), system = folder.getChildFile ("system");
    setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_DIRS", system.getFullPathName().toRawUTF8(), 1);
    const auto shipped = system.getChildFile ("vemra-duru/presets");
    ASSERT_TRUE (shipped.getChildFile ("Pad").createDirectory());
    shipped.getChildFile ("Pad/Broken.vdpreset").replaceWithText ("<VemraDuruPreset version=\"1\"");
    shipped.getChildFile (juce::String::fromUTF8 ("Pad/Crème Pad.vdpreset"))
        .replaceWithText (juce::String::fromUTF8 ("<VemraDuruPreset version=\"1\" name=\"Crème Pad\" category=\"Pad\" author=\"Vemra Instruments\">"
                                                  "<TAG value=\"soft attack\"/><TAG value=\"Airy\"/><PARAM id=\"cutoff\" value=\"450.5\"/>"
                                                  "</VemraDuruPreset>"));
    ASSERT_EQ (runTool ({ "--plugin", bundle(), "--program", "3", "--save-preset", "Mine" }).status, 0);
    data.getChildFile ("vemra-duru/favourites.xml")
        .replaceWithText ("<VemraDuruFavourites version=\"1\">\n  <STAR key=\"program:9\"/>\n  <STAR key=\"user:Mine\"/>\n"
                          "  <STAR key=\"user:Deleted\"/>\n</VemraDuruFavourites>\n");

    const auto all = runTool ({ "--list-presets" });
    ASSERT_EQ (all.status, 0) << all.errors;
    auto lines = juce::StringArray::fromLines (all.output);
    lines.removeEmptyStrings (false);
    ASSERT_EQ (lines.size(), 14) << all.output;
    EXPECT_EQ (lines[0], "0\tDefault Preset\tBass\tdark\thard attack\tshort\tpoly");
    EXPECT_EQ (lines[12], juce::String::fromUTF8 ("factory\tPad/Crème Pad\tPad\tsoft attack\tAiry"));
    EXPECT_EQ (lines[13], "user\tMine\t");
    EXPECT_TRUE (all.errors.startsWith ("vemra-render: left out " + shipped.getFullPathName() + "/Pad/Broken.vdpreset, which cannot be loaded"))
        << all.errors;

    struct Case
    {
        juce::StringArray filter;
        juce::StringArray firstColumns;   // kind and name
    };
    const Case cases[] {
        { { "--search", "creme" }, { juce::String::fromUTF8 ("factory\tPad/Crème Pad") } },
        { { "--search", "VEMRA airy" }, { juce::String::fromUTF8 ("factory\tPad/Crème Pad") } },
        { { "--search", "analog bass" }, { "3\tAnalog Bass" } },
        { { "--search", "no such sound" }, {} },
        { { "--tag", "airy" }, { juce::String::fromUTF8 ("factory\tPad/Crème Pad") } },
        { { "--tag", "driven", "--search", "lead" }, { "9\tDriven Lead" } },
        { { "--favourites" }, { "9\tDriven Lead", "user\tMine" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.filter.joinIntoString (" "));
        auto arguments = juce::StringArray { "--list-presets" };
        arguments.addArray (c.filter);
        const auto run = runTool (arguments);
        EXPECT_EQ (run.status, 0) << run.errors;
        juce::StringArray firstColumns;
        for (const auto& line : juce::StringArray::fromLines (run.output))
            if (line.isNotEmpty())
                firstColumns.add (line.upToFirstOccurrenceOf ("\t", true, false) + line.fromFirstOccurrenceOf ("\t", false, false).upToFirstOccurrenceOf ("\t", false, false));
        EXPECT_EQ (firstColumns, c.firstColumns);
    }
    const auto stray = runTool ({ "--tag", "dark", phrase.getFullPathName(), path ("stray.wav") });
    EXPECT_EQ (stray.status, 2);
    EXPECT_TRUE (stray.errors.contains ("go with --list-presets")) << stray.errors;

    // The shipped sound by its listed name (any case) plays as its file does.
    const auto mid = phrase.getFullPathName();
    const auto byName = runTool ({ "--plugin", bundle(), "--preset", juce::String::fromUTF8 ("pad/crème pad"), "--tail", "0.5", mid, path ("name.wav") });
    ASSERT_EQ (byName.status, 0) << byName.errors;
    const auto byFile = runTool ({ "--plugin", bundle(), "--preset", shipped.getChildFile (juce::String::fromUTF8 ("Pad/Crème Pad.vdpreset")).getFullPathName(),
                                   "--tail", "0.5", mid, path ("file.wav") });
    ASSERT_EQ (byFile.status, 0) << byFile.errors;
    EXPECT_GT (bytesOf ("name.wav").getSize(), 1000u);
    EXPECT_TRUE (bytesOf ("name.wav") == bytesOf ("file.wav"));
    const auto broken = runTool ({ "--plugin", bundle(), "--preset", "Pad/Broken", "--tail", "0.5", mid, path ("broken.wav") });
    EXPECT_EQ (broken.status, 1);
    EXPECT_TRUE (broken.errors.contains ("Broken.vdpreset is unreadable")) << broken.errors;

    unsetenv ("XDG_DATA_DIRS");
    unsetenv ("XDG_DATA_HOME");
}

TEST_F (RenderTool, EachFormatRestoresTheStatesItSavesAndRefusesTheOtherFormats)
{
    struct Format { const char* name; juce::String bundle; const char* otherName; };
    const Format formats[] = { { "VST3", bundle(), "LV2" }, { "LV2", juce::File (VEMRA_LV2_BUNDLE).getFullPathName(), "VST3" } };
    const auto mid = phrase.getFullPathName();

    for (const auto& format : formats)
    {
        SCOPED_TRACE (format.name);
        const auto state = path ("saved.state");
        const auto saving = runTool ({ "--plugin", format.bundle, "--program", "9", "--set", "cutoff=900", "--set", "resonance=0.6",
                                       "--save-state", state, "--tail", "0.5", mid, path ("saving.wav") });
        ASSERT_EQ (saving.status, 0) << saving.errors;
        const auto restoring = runTool ({ "--plugin", format.bundle, "--state", state, "--tail", "0.5", mid, path ("restoring.wav") });
        ASSERT_EQ (restoring.status, 0) << restoring.errors;
        EXPECT_GT (bytesOf ("saving.wav").getSize(), 1000u);
        EXPECT_TRUE (bytesOf ("saving.wav") == bytesOf ("restoring.wav"));

        const auto other = format.bundle == bundle() ? formats[1].bundle : bundle();
        const auto refused = runTool ({ "--plugin", other, "--state", state, mid, path ("refused.wav") });
        EXPECT_EQ (refused.status, 1);
        EXPECT_TRUE (refused.errors.contains (juce::String ("is a state saved from the ") + format.name + " bundle; this is the "
                                              + format.otherName + " bundle"))
            << refused.errors;
        EXPECT_FALSE (folder.getChildFile ("refused.wav").exists());
        for (const auto* name : { "saving.wav", "restoring.wav", "saved.state" })
            folder.getChildFile (name).deleteFile();
    }
}

// An LV2 state as the tool of version 1.0.3 wrote it, from program 9 with cutoff=900 and
// resonance=0.6: it opens with the sound it was saved with.
TEST_F (RenderTool, RestoresAnLv2StateOfAnEarlierVersion)
{
    const auto lv2 = juce::File (VEMRA_LV2_BUNDLE).getFullPathName();
    const auto mid = phrase.getFullPathName();
    const auto stored = juce::File (VEMRA_TEST_DATA).getChildFile ("program9-cutoff900-resonance0.6.lv2.state").getFullPathName();

    const auto restoring = runTool ({ "--plugin", lv2, "--state", stored, "--tail", "0.5", mid, path ("restoring.wav") });
    ASSERT_EQ (restoring.status, 0) << restoring.errors;
    const auto direct = runTool ({ "--plugin", lv2, "--program", "9", "--set", "cutoff=900", "--set", "resonance=0.6",
                                   "--tail", "0.5", mid, path ("direct.wav") });
    ASSERT_EQ (direct.status, 0) << direct.errors;
    EXPECT_GT (bytesOf ("direct.wav").getSize(), 1000u);
    EXPECT_TRUE (bytesOf ("restoring.wav") == bytesOf ("direct.wav"));
}
