#include "DemoPhrase.h"
#include "HostFixture.h"
#include "TemporaryFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

// The instrument as an LV2 host sees it: the built LV2 bundle through JUCE's LV2 host, which
// reads the Turtle files the build wrote and loads the plug-in by its URI.
namespace
{
    constexpr const char* publishedUri = "https://vemra-instruments.com/plugins/vemra-duru";

    juce::File lv2Bundle() { return juce::File (VEMRA_LV2_BUNDLE); }

    std::unique_ptr<juce::AudioPluginInstance> loadLv2()
    {
        auto loaded = render::loadInstrument (lv2Bundle(), hostTest::sampleRate, hostTest::blockSize);
        EXPECT_TRUE (loaded.instance != nullptr) << loaded.error;
        return std::move (loaded.instance);
    }

    // The value the LV2 host holds for a row, in the row's units: the host maps the range the
    // Turtle files declare linearly onto 0..1.
    float hostValue (juce::AudioProcessor& processor, const vemra::ParamSpec& spec)
    {
        const float normalised = hostTest::parameter (processor, spec.name).getValue();
        return spec.minValue + normalised * (spec.maxValue - spec.minValue);
    }

    render::MidiSong demoSong()
    {
        auto read = render::readMidiFile (render::demoPhraseMidi());
        EXPECT_TRUE (read.error.empty()) << read.error;
        return read.song;
    }

    int runTool (const juce::StringArray& arguments)
    {
        juce::StringArray command { VEMRA_RENDER };
        command.addArray (arguments);
        juce::ChildProcess process;
        if (! process.start (command, juce::ChildProcess::wantStdErr))
            return -1;
        const auto errors = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        const auto status = (int) process.getExitCode();
        EXPECT_EQ (status, 0) << command.joinIntoString (" ") << "\n" << errors;
        return status;
    }

    float wavPeak (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        if (reader == nullptr)
            return -1.0f;
        juce::Range<float> ranges[2];
        reader->readMaxLevels (0, reader->lengthInSamples, ranges, 2);
        return juce::jmax (ranges[0].getEnd(), -ranges[0].getStart(), ranges[1].getEnd(), -ranges[1].getStart());
    }
}

TEST (Lv2Bundle, IsTheStereoInstrumentWithMidiInputLatencyAndTheFactoryPrograms)
{
    auto instance = loadLv2();
    ASSERT_NE (instance, nullptr);

    const auto description = instance->getPluginDescription();
    EXPECT_EQ (description.fileOrIdentifier, publishedUri);
    EXPECT_EQ (description.name, "Vemra Duru");
    EXPECT_EQ (description.manufacturerName, "Vemra Instruments");
    EXPECT_TRUE (description.isInstrument);

    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_EQ (instance->getTotalNumInputChannels(), 0);
    EXPECT_EQ (instance->getBusesLayout().getMainOutputChannelSet(), juce::AudioChannelSet::stereo());

    ASSERT_TRUE (render::prepare (*instance, hostTest::sampleRate, hostTest::blockSize, 2));
    EXPECT_EQ (instance->getLatencySamples(), 8);

    // The host lists the presets in its own order; the render tool numbers them as the bank does.
    ASSERT_EQ (instance->getNumPrograms(), (int) vemra::numPresets);
    const auto order = render::programOrder (*instance);
    for (std::size_t i = 0; i < vemra::numPresets; ++i)
        EXPECT_EQ (instance->getProgramName (order[i]), juce::String (vemra::presets()[i].name)) << "program " << i;
}

TEST (Lv2Bundle, TheBundleGivenIsPlayedEvenWithAnInstalledCopy)
{
    // A copy of the plug-in in the user's folder, told apart by its name: JUCE's LV2 host loads
    // that folder first, and of two bundles with one URI it plays the first it loaded.
    const juce::TemporaryFile home;
    const auto copy = home.getFile().getChildFile (".lv2").getChildFile (lv2Bundle().getFileName());
    ASSERT_TRUE (copy.createDirectory());
    ASSERT_TRUE (lv2Bundle().copyDirectoryTo (copy));
    const auto dsp = copy.getChildFile ("dsp.ttl");
    ASSERT_TRUE (dsp.replaceWithText (dsp.loadFileAsString().replace ("doap:name \"Vemra Duru\"", "doap:name \"Installed Copy\"")));

    const juce::String savedHome (std::getenv ("HOME"));
    setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
    auto instance = loadLv2();
    setenv ("HOME", savedHome.toRawUTF8(), 1);
    home.getFile().deleteRecursively();

    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getPluginDescription().name, "Vemra Duru");
}

TEST (Lv2Bundle, ShowsEveryAutomatableParameterWithItsRangeAndDefault)
{
    auto instance = loadLv2();
    ASSERT_NE (instance, nullptr);

    juce::StringArray expectedNames { "Bypass" };
    for (const auto& spec : vemra::specs)
    {
        if (! spec.exposed)
            continue;
        SCOPED_TRACE (spec.id);
        expectedNames.add (spec.name);
        auto& parameter = hostTest::parameter (*instance, spec.name);
        const float span = spec.maxValue - spec.minValue;

        // The host's range is the row's range: its ends are 0 and 1.
        EXPECT_NEAR (parameter.getValueForText (juce::String (spec.minValue)), 0.0f, 1e-6f);
        EXPECT_NEAR (parameter.getValueForText (juce::String (spec.maxValue)), 1.0f, 1e-6f);
        // The Turtle file gives the default on the row's step (0.331 for 0.3307); a float
        // normalised value adds about 1e-7 of the span.
        EXPECT_NEAR (spec.minValue + parameter.getDefaultValue() * span, spec.defaultValue, spec.interval * 0.5f + 1e-6f * span);
        EXPECT_TRUE (parameter.isAutomatable());
    }

    juce::StringArray shownNames;
    for (auto* parameter : render::visibleParameters (*instance))
        shownNames.add (parameter->getName (128));
    shownNames.sort (false);
    expectedNames.sort (false);
    EXPECT_EQ (shownNames, expectedNames);
}

// The two formats wrap one processor: the same song and program, rendered by the tool through
// each bundle, give the same file.
class Lv2AgainstVst3 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = TemporaryFolder::make();
        phrase = folder.getChildFile ("phrase.mid");
        const auto bytes = render::demoPhraseMidi();
        ASSERT_TRUE (phrase.replaceWithData (bytes.data(), bytes.size()));
    }

    void TearDown() override { folder.deleteRecursively(); }

    void expectSameRender (int program)
    {
        SCOPED_TRACE ("program " + juce::String (program));
        const auto vst3 = folder.getChildFile ("vst3.wav"), lv2 = folder.getChildFile ("lv2.wav");
        for (const auto& [bundle, output] : { std::pair { hostTest::builtBundle(), vst3 }, std::pair { lv2Bundle(), lv2 } })
            runTool ({ "--plugin", bundle.getFullPathName(), "--program", juce::String (program), "--format", "32f",
                       "--tail", "1", phrase.getFullPathName(), output.getFullPathName() });

        juce::MemoryBlock a, b;
        ASSERT_TRUE (vst3.loadFileAsData (a) && lv2.loadFileAsData (b));
        EXPECT_GT (a.getSize(), (size_t) (11 * hostTest::sampleRate * 8));      // 11.5 s of two float channels
        EXPECT_TRUE (a == b);
        EXPECT_GT (wavPeak (vst3), 0.01f);     // two silent files would match too
    }

    juce::File folder, phrase;
};

TEST_F (Lv2AgainstVst3, RendersTheSameSamplesForTheDefaultProgram)
{
    expectSameRender (0);
}

// JUCE's LV2 host prepares a plug-in by creating it anew and restoring its state afterwards,
// so the processor is prepared with its default values; it must take the restored program at
// once rather than glide to it, or the first milliseconds (and the LFO phase) differ.
TEST_F (Lv2AgainstVst3, RendersTheSameSamplesForEveryFactoryProgram)
{
    for (int program = 0; program < (int) vemra::numPresets; ++program)
        expectSameRender (program);
}

TEST (Lv2Bundle, StateSavedThroughTheHostRestoresTheSameValuesAndSound)
{
    auto original = loadLv2();
    ASSERT_NE (original, nullptr);
    ASSERT_TRUE (render::prepare (*original, hostTest::sampleRate, hostTest::blockSize, 2));

    struct Value { const char* id; const char* text; float value; };
    const Value chosen[] { { "cutoff", "1234.56", 1234.56f }, { "resonance", "0.777", 0.777f }, { "release", "0.3", 0.3f },
                           { "octave", "2", 2.0f }, { "tune", "-37.5", -37.5f }, { "keyFollow", "1", 1.0f },
                           { "volume", "-12.3", -12.3f }, { "chorus", "1", 1.0f } };

    render::Settings settings;
    settings.program = "7";
    for (const auto& v : chosen)
        settings.values.emplace_back (v.id, v.text);
    ASSERT_EQ (render::applySettings (*original, settings), "");

    juce::MemoryBlock state;
    original->getStateInformation (state);

    auto restored = loadLv2();
    ASSERT_NE (restored, nullptr);
    ASSERT_TRUE (render::prepare (*restored, hostTest::sampleRate, hostTest::blockSize, 2));
    restored->setStateInformation (state.getData(), (int) state.getSize());
    render::deliverPendingChanges (*restored);

    // The chosen values, and program 7's values everywhere else.
    const auto& preset = vemra::presets()[7];
    for (std::size_t row = 0; row < vemra::numParams; ++row)
    {
        const auto& spec = vemra::specs[row];
        if (! spec.exposed)
            continue;
        SCOPED_TRACE (spec.id);
        float expected = preset.values[row];
        for (const auto& v : chosen)
            if (juce::String (v.id) == spec.id)
                expected = v.value;
        // Within half a step of the row's own precision: the value sits on its step.
        EXPECT_NEAR (hostValue (*restored, spec), expected, spec.interval * 0.5f);
        EXPECT_EQ (hostTest::parameter (*restored, spec.name).getCurrentValueAsText(),
                   hostTest::parameter (*original, spec.name).getCurrentValueAsText());
    }

    const auto song = demoSong();
    render::RenderOptions options;
    options.tailSeconds = 1.0;
    const auto a = render::renderToBuffer (*original, song, options);
    const auto b = render::renderToBuffer (*restored, song, options);
    EXPECT_GT (hostTest::peak (a, 0.0, 10.0), 0.01f);
    EXPECT_EQ (hostTest::firstDifference (a, b), -1);
}

TEST (Lv2Bundle, StateStringsWithImpossibleLengthsAreRefusedAndTheSoundKept)
{
    // The LV2 state string is "<length>.<base64>"; the wrapper used to allocate whatever the
    // length said before decoding: "-1." aborted the host on std::bad_alloc, a length of two
    // thousand million took gigabytes. Such a state is refused through lilv's restore, and the
    // instance keeps its sound.
    auto source = loadLv2();
    ASSERT_NE (source, nullptr);
    ASSERT_TRUE (render::prepare (*source, hostTest::sampleRate, hostTest::blockSize, 2));
    juce::MemoryBlock saved;
    source->getStateInformation (saved);
    const auto turtle = saved.toString();
    const auto key = juce::String (":StateString> \"");
    const auto start = turtle.indexOf (key) + key.length();
    ASSERT_GT (start, key.length());
    const auto end = turtle.indexOfChar (start, '"');
    const auto encoded = turtle.substring (start, end).fromFirstOccurrenceOf (".", false, false);

    struct Case { const char* what; juce::String string; };
    const Case cases[] = {
        { "a negative length", "-1." + encoded },
        { "two thousand million bytes", "2000000000." + encoded },
        { "a length longer than the text holds", juce::String (encoded.length()) + "." + encoded },
        { "a length with a sign", "+12." + encoded },
        { "no length", "." + encoded },
        { "no dot", encoded },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto instance = loadLv2();
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (render::prepare (*instance, hostTest::sampleRate, hostTest::blockSize, 2));
        instance->setCurrentProgram (4);
        render::deliverPendingChanges (*instance);
        const auto before = hostTest::shownValues (*instance);

        const auto damaged = turtle.substring (0, start) + c.string + turtle.substring (end);
        instance->setStateInformation (damaged.toRawUTF8(), (int) damaged.getNumBytesAsUTF8());
        render::deliverPendingChanges (*instance);

        EXPECT_EQ (hostTest::shownValues (*instance), before);
    }
}
