#include "HostFixture.h"
#include "TuningOption.h"
#include "../support/Spectrum.h"
#include "TemporaryFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

// Mapped controllers and tunings through the real bundles: each format hosted as the renderer
// hosts it, and the vemra-render program with --scl and --kbm.
namespace
{
    juce::File bundleOf (bool lv2) { return lv2 ? juce::File (VEMRA_LV2_BUNDLE) : hostTest::builtBundle(); }

    std::unique_ptr<juce::AudioPluginInstance> loadFormat (bool lv2)
    {
        auto loaded = render::loadInstrument (bundleOf (lv2), hostTest::sampleRate, hostTest::blockSize);
        EXPECT_TRUE (loaded.instance != nullptr) << loaded.error;
        return std::move (loaded.instance);
    }

    // A plain tone whose pitch the zero crossings read: one triangle, the filter open, no
    // modulation or effects, full level while the key is down.
    const std::vector<std::pair<const char*, const char*>> plainTone {
        { "triangle", "0.5" }, { "saw", "0" }, { "square", "0" }, { "sub1", "0" }, { "sub2", "0" }, { "noise", "0" },
        { "octave", "1" }, { "cutoff", "20000" }, { "resonance", "0" }, { "envAmount", "0" }, { "keyFollow", "0" }, { "lfo", "0" },
        { "attack", "0" }, { "sustain", "1" }, { "release", "1" }, { "chorus", "0" }, { "drive", "0" }, { "ampVelocity", "0" },
    };

    constexpr const char* justScale = "! just.scl\n5-limit just intonation\n12\n16/15\n9/8\n6/5\n5/4\n4/3\n45/32\n3/2\n8/5\n5/3\n9/5\n15/8\n2/1\n";
    // White keys only, A4 (key 69, degree 9 = 5/3 above key 60) at 432 Hz.
    constexpr const char* whiteKeys432 = "12\n0\n127\n60\n69\n432.0\n12\n0\nx\n2\nx\n4\n5\nx\n7\nx\n9\nx\n11\n";

    // Key, start second; each note lasts 0.5 s.
    struct Note
    {
        int key;
        double hz;   // 0: the key is silent
    };
    const std::vector<Note> tunedNotes { { 69, 432.0 }, { 64, 432.0 * 0.6 * 1.25 }, { 61, 0.0 }, { 72, 432.0 * 0.6 * 2.0 } };

    juce::MidiFile songFile()
    {
        juce::MidiMessageSequence track;
        for (std::size_t i = 0; i < tunedNotes.size(); ++i)
        {
            // 960 ticks per quarter at 120 bpm: 1920 ticks a second.
            track.addEvent (juce::MidiMessage::noteOn (1, tunedNotes[i].key, (juce::uint8) 100), 960.0 * (double) i);
            track.addEvent (juce::MidiMessage::noteOff (1, tunedNotes[i].key), 960.0 * (double) i + 900.0);
        }
        juce::MidiFile file;
        file.setTicksPerQuarterNote (960);
        file.addTrack (track);
        return file;
    }

    double hzOfNote (const std::vector<float>& samples, std::size_t note)
    {
        const auto start = (std::size_t) ((0.5 * (double) note + 0.1) * hostTest::sampleRate);
        const auto end = (std::size_t) ((0.5 * (double) note + 0.45) * hostTest::sampleRate);
        float peak = 0.0f;
        for (auto i = start; i < end; ++i)
            peak = std::max (peak, std::abs (samples[i]));
        return peak < 1e-4f ? 0.0 : testSupport::zeroCrossingHz (samples, hostTest::sampleRate, start, end);
    }
}

TEST (Playing, ATuningGivenToTheRenderToolPlaysItsFrequenciesInBothFormats)
{
    const auto folder = TemporaryFolder::make();
    const auto scl = folder.getChildFile ("just.scl"), kbm = folder.getChildFile ("white 432.kbm");
    scl.replaceWithText (justScale);
    kbm.replaceWithText (whiteKeys432);
    const auto mid = folder.getChildFile ("notes.mid");
    {
        juce::FileOutputStream out (mid);
        ASSERT_TRUE (songFile().writeTo (out));
    }

    for (const bool lv2 : { false, true })
    {
        SCOPED_TRACE (lv2 ? "LV2" : "VST3");
        const auto wav = folder.getChildFile (lv2 ? "lv2.wav" : "vst3.wav");
        juce::StringArray command { VEMRA_RENDER, "--plugin", bundleOf (lv2).getFullPathName(), "--scl", scl.getFullPathName(),
                                    "--kbm", kbm.getFullPathName(), "--format", "32f", "--tail", "0.5" };
        for (const auto& [id, value] : plainTone)
            command.addArray ({ "--set", juce::String (id) + "=" + value });
        command.addArray ({ mid.getFullPathName(), wav.getFullPathName() });
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (command, juce::ChildProcess::wantStdErr));
        const auto errors = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        ASSERT_EQ (process.getExitCode(), 0u) << errors;

        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
        const std::vector<float> samples (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
        for (std::size_t i = 0; i < tunedNotes.size(); ++i)
            EXPECT_NEAR (hzOfNote (samples, i), tunedNotes[i].hz, 0.02) << "key " << tunedNotes[i].key;
    }

    // A bad file stops the render with the file and the line.
    juce::ChildProcess bad;
    const auto broken = folder.getChildFile ("broken.scl");
    broken.replaceWithText ("broken\n2\n3/0\n2/1\n");
    ASSERT_TRUE (bad.start (juce::StringArray { VEMRA_RENDER, "--plugin", bundleOf (false).getFullPathName(), "--scl",
                                                broken.getFullPathName(), mid.getFullPathName(), folder.getChildFile ("bad.wav").getFullPathName() },
                            juce::ChildProcess::wantStdErr));
    const auto message = bad.readAllProcessOutput();
    bad.waitForProcessToFinish (60000);
    EXPECT_NE (bad.getExitCode(), 0u);
    EXPECT_TRUE (message.contains ("broken.scl, line 3: the ratio 3/0 is not a positive number")) << message;
    EXPECT_FALSE (folder.getChildFile ("bad.wav").exists());

    folder.deleteRecursively();
}

TEST (Playing, AMappedControllerMovesItsControlInBothFormats)
{
    // Controller 21 mapped to the cutoff through the saved state, as a project brings it; the
    // controller closes the filter half a second into a held note.
    const double moveSeconds = 0.5;
    const auto song = hostTest::song ({ { 0.0, juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100) },
                                        { moveSeconds, juce::MidiMessage::controllerEvent (1, 21, 0) },
                                        { 1.0, juce::MidiMessage::noteOff (1, 48) } }, 1.0);
    render::RenderOptions options;
    options.tailSeconds = 0.0;

    for (const bool lv2 : { false, true })
    {
        SCOPED_TRACE (lv2 ? "LV2" : "VST3");
        auto mapped = loadFormat (lv2);
        auto plain = loadFormat (lv2);
        ASSERT_TRUE (mapped != nullptr && plain != nullptr);
        ASSERT_TRUE (render::editPluginState (*mapped, [] (juce::XmlElement& root)
        {
            root.deleteAllChildElementsWithTagName ("MidiMap");
            auto* map = root.createNewChildElement ("MidiMap");
            auto* entry = map->createNewChildElement ("Controller");
            entry->setAttribute ("number", 21);
            entry->setAttribute ("param", "cutoff");
        }));

        const auto a = render::renderToBuffer (*mapped, song, options);
        const auto b = render::renderToBuffer (*plain, song, options);
        const int first = hostTest::firstDifference (a, b);
        // From the controller's sample on, give or take the decimation filter's reach.
        const int at = (int) (moveSeconds * hostTest::sampleRate);
        EXPECT_GE (first, at - 32);
        EXPECT_LE (first, at + 32);
        // Closed, the filter leaves little of the note.
        EXPECT_LT (hostTest::peak (a, 0.54, 0.58), 0.5f * hostTest::peak (b, 0.54, 0.58));
    }
}
