#include "RenderToolFixture.h"

#include "StateCheck.h"

// The instrument's CLAP plug-in through the render tool's own CLAP host, against its VST3
// bundle through JUCE's: whatever the tool is asked to play, both write the same file, byte for
// byte, and a state saved from either plays in the other.
namespace
{
    juce::String clapPlugin() { return juce::File (VEMRA_CLAP_PLUGIN).getFullPathName(); }

    juce::File faultyClap (const char* name) { return juce::File (VEMRA_FAULTY_CLAP_DIR).getChildFile (juce::String (name) + ".clap"); }

    juce::MemoryBlock midiFile (const juce::MidiMessageSequence& track)
    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote (480);
        file.addTrack (track);
        juce::MemoryOutputStream out;
        file.writeTo (out);
        return out.getMemoryBlock();
    }

    // A held note whose brightness controller 21 sweeps, under pitch bend and channel pressure:
    // what a MIDI-learn state maps, and the messages JUCE's VST3 host turns into parameter
    // changes while ours sends them as MIDI.
    juce::MemoryBlock controllerSweep()
    {
        juce::MidiMessageSequence track;
        constexpr double ticksPerSecond = 960.0;      // at the file's default 120 bpm, 480 ticks a beat
        track.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0.0);
        track.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 77), 3.0);
        for (int step = 0; step <= 100; ++step)
        {
            const double at = 10.0 + step * 9.6;
            track.addEvent (juce::MidiMessage::controllerEvent (1, 21, (step * 127) / 100), at);
            if (step % 10 == 5)
            {
                track.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + step * 40), at + 1.0);
                track.addEvent (juce::MidiMessage::channelPressureChange (1, step), at + 2.0);
            }
        }
        track.addEvent (juce::MidiMessage::noteOff (1, 57), 1.1 * ticksPerSecond);
        track.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 0), 1.2 * ticksPerSecond);
        track.updateMatchedPairs();
        return midiFile (track);
    }

    // Three MPE notes on member channels 2 to 4 (channel 1 configures the zone), each bent,
    // pressed and slid as a finger does, and one pressed by its key: the messages that reach the
    // voices one by one.
    juce::MemoryBlock mpeChord()
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::controllerEvent (1, 101, 0), 0.0);
        track.addEvent (juce::MidiMessage::controllerEvent (1, 100, 6), 0.0);
        track.addEvent (juce::MidiMessage::controllerEvent (1, 6, 15), 0.0);
        const int keys[] { 60, 64, 67 };
        for (int i = 0; i < 3; ++i)
            track.addEvent (juce::MidiMessage::noteOn (2 + i, keys[i], (juce::uint8) (90 + i)), 10.0 + i);
        for (int step = 0; step < 60; ++step)
            for (int i = 0; i < 3; ++i)
            {
                const double at = 20.0 + step * 12.0 + i;
                track.addEvent (juce::MidiMessage::pitchWheel (2 + i, 8192 + ((step * 37 + i * 500) % 4000) - 2000), at);
                track.addEvent (juce::MidiMessage::channelPressureChange (2 + i, (step * 5) % 128), at);
                track.addEvent (juce::MidiMessage::controllerEvent (2 + i, 74, (step * 3) % 128), at);
                track.addEvent (juce::MidiMessage::aftertouchChange (3, 64, step * 2), at);
            }
        for (int i = 0; i < 3; ++i)
            track.addEvent (juce::MidiMessage::noteOff (2 + i, keys[i], (juce::uint8) 30), 800.0 + i);
        track.updateMatchedPairs();
        return midiFile (track);
    }

    // The instrument's state with controller 21 learned for the cutoff and 22 for the resonance.
    juce::MemoryBlock withMidiMap (const juce::MemoryBlock& instrumentState)
    {
        auto root = juce::AudioProcessor::getXmlFromBinary (instrumentState.getData(), (int) instrumentState.getSize());
        if (root == nullptr)
            return {};
        root->deleteAllChildElementsWithTagName ("MidiMap");
        auto* map = root->createNewChildElement ("MidiMap");
        for (const auto& [number, param] : { std::pair { 21, "cutoff" }, std::pair { 22, "resonance" } })
        {
            auto* controller = map->createNewChildElement ("Controller");
            controller->setAttribute ("number", number);
            controller->setAttribute ("param", param);
        }
        juce::MemoryBlock edited;
        juce::AudioProcessor::copyXmlToBinary (*root, edited);
        return edited;
    }

    std::string asString (const juce::MemoryBlock& bytes) { return { static_cast<const char*> (bytes.getData()), bytes.getSize() }; }
}

// Every factory program, edited values, a user preset, a tuning, a MIDI-learn state, MPE, mono
// at an odd block size and another rate: the CLAP's file is the VST3's, byte for byte.
TEST_F (RenderTool, ClapRendersTheSameBytesAsTheVst3)
{
    // A user preset saved through either format is the same file.
    setenv ("XDG_DATA_HOME", folder.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    for (const auto& [plugin, name] : { std::pair { bundle(), "Shared Lead" }, std::pair { clapPlugin(), "Clap Lead" } })
        ASSERT_EQ (runTool ({ "--plugin", plugin, "--program", "5", "--set", "cutoff=777.7", "--set", "chorus=0.45",
                              "--set", "release=123.45", "--save-preset", juce::String ("Leads/") + name }).status, 0);
    const auto leads = folder.getChildFile ("data/vemra-duru/presets/Leads");
    EXPECT_EQ (leads.getChildFile ("Clap Lead.vdpreset").loadFileAsString().replace ("Clap Lead", "Shared Lead"),
               leads.getChildFile ("Shared Lead.vdpreset").loadFileAsString());

    // Five-limit just intonation on the white keys, A4 at 432 Hz.
    folder.getChildFile ("just.scl").replaceWithText ("! just.scl\nJust\n12\n16/15\n9/8\n6/5\n5/4\n4/3\n45/32\n3/2\n8/5\n5/3\n9/5\n15/8\n2/1\n");
    folder.getChildFile ("a432.kbm").replaceWithText ("12\n0\n127\n60\n69\n432.0\n12\n0\nx\n2\nx\n4\n5\nx\n7\nx\n9\nx\n11\n");
    const auto sweep = write ("sweep.mid", controllerSweep()).getFullPathName();
    const auto mpe = write ("mpe.mid", mpeChord()).getFullPathName();

    // The learned state as the CLAP saves it, which the VST3 takes too.
    ASSERT_EQ (runTool ({ "--plugin", clapPlugin(), "--program", "4", "--save-state", path ("plain.state"), "--tail", "0",
                          phrase.getFullPathName(), path ("unused.wav") }).status, 0);
    write ("learned.state", withMidiMap (bytesOf ("plain.state")));

    struct Case
    {
        juce::StringArray options;
        juce::String song;    // the demo phrase when empty
    };
    std::vector<Case> cases;
    for (int program = 0; program < (int) vemra::presets().size(); ++program)
        cases.push_back ({ { "--program", juce::String (program) }, {} });
    cases.push_back ({ { "--program", "Resonant Sweep", "--set", "cutoff=1234.5", "--set", "resonance=0.37", "--set", "volume=-7.25",
                         "--set", "voiceMode=3", "--set", "unisonDetune=17" }, {} });
    cases.push_back ({ { "--preset", "Leads/Shared Lead" }, {} });
    cases.push_back ({ { "--program", "2", "--scl", path ("just.scl"), "--kbm", path ("a432.kbm") }, {} });
    cases.push_back ({ { "--state", path ("learned.state") }, sweep });
    cases.push_back ({ { "--program", "3", "--mono", "--block", "100", "--format", "32f" }, {} });
    cases.push_back ({ { "--program", "8", "--rate", "44100", "--block", "4096" }, sweep });
    cases.push_back ({ { "--program", "1", "--set", "mpe=1", "--set", "pressureCutoff=1.5", "--set", "slideCutoff=-2" }, mpe });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));
        const auto song = c.song.isEmpty() ? phrase.getFullPathName() : c.song;
        for (const auto& [plugin, output] : { std::pair { bundle(), "vst3.wav" }, std::pair { clapPlugin(), "clap.wav" } })
        {
            juce::StringArray arguments { "--plugin", plugin, "--tail", "0.5" };
            arguments.addArray (c.options);
            arguments.addArray ({ song, path (output) });
            const auto run = runTool (arguments);
            ASSERT_EQ (run.status, 0) << run.errors;
            EXPECT_EQ (run.errors, "");
        }
        const auto vst3 = bytesOf ("vst3.wav");
        EXPECT_GT (vst3.getSize(), 10000u);
        EXPECT_TRUE (vst3 == bytesOf ("clap.wav"));
    }

    // The learned controllers are heard: without the map the sweep renders otherwise.
    for (const auto* state : { "plain.state", "learned.state" })
        ASSERT_EQ (runTool ({ "--plugin", clapPlugin(), "--state", path (state), "--tail", "0.5", sweep,
                              path (state) + ".wav" }).status, 0);
    EXPECT_FALSE (bytesOf ("plain.state.wav") == bytesOf ("learned.state.wav"));
    unsetenv ("XDG_DATA_HOME");
}

// The CLAP saves exactly the instrument's part of the VST3 state; each format restores the
// other's state to the same sound, lists the same programs, and the LV2 and the CLAP refuse each
// other's states by name.
TEST_F (RenderTool, ClapAndVst3StatesAreTheInstrumentsOwnAndCrossOver)
{
    const auto mid = phrase.getFullPathName();
    const juce::StringArray sound { "--program", "9", "--set", "cutoff=900", "--set", "resonance=0.6", "--tail", "0.5" };
    for (const auto& [plugin, name] : { std::pair { bundle(), "vst3" }, std::pair { clapPlugin(), "clap" } })
    {
        auto arguments = juce::StringArray { "--plugin", plugin, "--save-state", path ((juce::String (name) + ".state").toRawUTF8()) };
        arguments.addArray (sound);
        arguments.addArray ({ mid, path ((juce::String (name) + ".wav").toRawUTF8()) });
        const auto run = runTool (arguments);
        ASSERT_EQ (run.status, 0) << run.errors;
    }
    const auto instrumentPart = render::clapStateOfVst3State (asString (bytesOf ("vst3.state")));
    ASSERT_EQ (instrumentPart.error, "");
    EXPECT_TRUE (instrumentPart.data == bytesOf ("clap.state"));
    EXPECT_TRUE (bytesOf ("vst3.wav") == bytesOf ("clap.wav"));

    struct Crossing
    {
        juce::String plugin;
        const char* state;
    };
    for (const auto& c : { Crossing { bundle(), "clap.state" }, Crossing { clapPlugin(), "vst3.state" } })
    {
        SCOPED_TRACE (c.state);
        const auto run = runTool ({ "--plugin", c.plugin, "--state", path (c.state), "--tail", "0.5", mid, path ("crossed.wav") });
        ASSERT_EQ (run.status, 0) << run.errors;
        EXPECT_TRUE (bytesOf ("crossed.wav") == bytesOf ("vst3.wav"));
    }

    ASSERT_EQ (runTool ({ "--plugin", lv2Bundle(), "--program", "1", "--save-state", path ("lv2.state"), "--tail", "0", mid, path ("lv2.wav") }).status, 0);
    struct Refusal
    {
        juce::String plugin;
        const char* state;
        const char* message;
    };
    for (const auto& r : { Refusal { clapPlugin(), "lv2.state", "is a state saved from the LV2 bundle; this is the CLAP plug-in" },
                           Refusal { lv2Bundle(), "clap.state", "is a state saved from the CLAP plug-in; this is the LV2 bundle" } })
    {
        SCOPED_TRACE (r.state);
        const auto run = runTool ({ "--plugin", r.plugin, "--state", path (r.state), mid, path ("refused.wav") });
        EXPECT_EQ (run.status, 1);
        EXPECT_TRUE (run.errors.contains (r.message)) << run.errors;
        EXPECT_FALSE (folder.getChildFile ("refused.wav").exists());
    }

    const auto vst3Programs = runTool ({ "--plugin", bundle(), "--list-programs" });
    const auto clapPrograms = runTool ({ "--plugin", clapPlugin(), "--list-programs" });
    EXPECT_EQ (clapPrograms.status, 0);
    EXPECT_TRUE (clapPrograms.output.startsWith ("0\tDefault Preset\n")) << clapPrograms.output;
    EXPECT_EQ (clapPrograms.output, vst3Programs.output);
}

// A CLAP file that cannot be played, and a CLAP state that cannot be used, end the tool with one
// line saying why, and no file.
TEST_F (RenderTool, RefusesFaultyClapPluginsAndDamagedClapStatesWithOneLine)
{
    write ("Text.clap", juce::MemoryBlock ("not a shared object", 19));
    juce::File ("/lib/x86_64-linux-gnu/libm.so.6").copyFileTo (folder.getChildFile ("Library.clap"));
    folder.getChildFile ("Folder.clap").createDirectory();

    ASSERT_EQ (runTool ({ "--plugin", clapPlugin(), "--program", "3", "--save-state", path ("good.state"), "--tail", "0",
                          phrase.getFullPathName(), path ("good.wav") }).status, 0);
    const auto good = asString (bytesOf ("good.state"));
    write ("half.state", juce::MemoryBlock (good.data(), good.size() / 2));
    juce::MemoryBlock other;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OtherSynthState"), other);
    write ("other.state", other);
    folder.getChildFile ("good.wav").deleteFile();

    struct Case
    {
        juce::String plugin;
        juce::StringArray options;
        juce::String message;
    };
    const Case cases[] {
        { path ("Text.clap"), {}, "cannot load the CLAP plug-in " + path ("Text.clap") + ": file too short" },
        { path ("Folder.clap"), {}, "cannot load the CLAP plug-in " + path ("Folder.clap") },
        { path ("Library.clap"), {}, path ("Library.clap") + " is not a CLAP plug-in (it has no clap_entry)" },
        { path ("Missing.clap"), {}, "no plug-in bundle at " + path ("Missing.clap") },
        { faultyClap ("entryRefuses").getFullPathName(), {}, "refused to start (its entry's init failed)" },
        { faultyClap ("noFactory").getFullPathName(), {}, "has no CLAP plug-in factory" },
        { faultyClap ("emptyFactory").getFullPathName(), {}, "holds no CLAP plug-in" },
        { faultyClap ("notInstrument").getFullPathName(), {}, "is not an instrument (Faulty)" },
        { faultyClap ("noPlugin").getFullPathName(), {}, "the factory gave no plug-in com.vemra-instruments.faulty" },
        { faultyClap ("pluginRefuses").getFullPathName(), {}, "the plug-in refused to initialise" },
        { faultyClap ("activateRefuses").getFullPathName(), {}, "the instrument refuses a stereo output" },
        { clapPlugin(), { "--state", path ("half.state") }, path ("half.state") + " is not a saved plug-in state" },
        { clapPlugin(), { "--state", path ("other.state") }, "holds the state of another plug-in (its root element is <OtherSynthState>)" },
        { bundle(), { "--state", path ("other.state") }, "holds the state of another plug-in (its root element is <OtherSynthState>)" },
    };

    const auto before = filesInFolder();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.plugin + " " + c.options.joinIntoString (" "));
        auto arguments = juce::StringArray { "--plugin", c.plugin };
        arguments.addArray (c.options);
        arguments.addArray ({ phrase.getFullPathName(), path ("out.wav") });
        const auto run = runTool (arguments);
        EXPECT_EQ (run.status, 1);
        EXPECT_TRUE (run.errors.startsWith ("vemra-render: ")) << run.errors;
        EXPECT_TRUE (run.errors.contains (c.message)) << run.errors;
        EXPECT_EQ (run.errors.trimEnd().indexOfChar ('\n'), -1) << run.errors;
        EXPECT_EQ (filesInFolder(), before);
    }
}

// Through our host's side of the instance, the CLAP shows what the VST3 shows: an instrument
// with the instrument's latency and programs, and after a program and edits typed as text the
// same text for every parameter, read back from the plug-in.
TEST (ClapHost, ShowsWhatTheVst3ShowsAfterAProgramAndEdits)
{
    auto vst3 = hostTest::loadPrepared();
    auto clap = render::loadInstrument (juce::File (VEMRA_CLAP_PLUGIN), hostTest::sampleRate, hostTest::blockSize);
    ASSERT_NE (vst3, nullptr);
    ASSERT_NE (clap.instance, nullptr) << clap.error;
    ASSERT_TRUE (render::prepare (*clap.instance, hostTest::sampleRate, hostTest::blockSize, 2));

    EXPECT_EQ (clap.description.pluginFormatName, "CLAP");
    EXPECT_EQ (clap.description.name, "Vemra Duru");
    EXPECT_TRUE (clap.description.isInstrument);
    EXPECT_EQ (clap.instance->getLatencySamples(), vst3->getLatencySamples());
    EXPECT_EQ (clap.instance->getNumPrograms(), vst3->getNumPrograms());
    EXPECT_EQ (clap.instance->getProgramName (7), vst3->getProgramName (7));

    render::Settings settings;
    settings.program = "Resonant Sweep";
    settings.values = { { "cutoff", "1234.5" }, { "voiceMode", "2" }, { "volume", "-7.3" }, { "tune", "-12.5" } };
    for (auto* instance : { vst3.get(), clap.instance.get() })
        ASSERT_EQ (render::applySettings (*instance, settings), "");

    EXPECT_EQ (clap.instance->getCurrentProgram(), 7);
    EXPECT_EQ (hostTest::shownValues (*clap.instance), hostTest::shownValues (*vst3));
    EXPECT_EQ (hostTest::parameter (*clap.instance, "Filter Cutoff").getCurrentValueAsText(),
               hostTest::shownText (vemra::specs[vemra::param::cutoff], 1234.5f));
}
