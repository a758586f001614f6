/*
 * Builds a short two-note MIDI song with or without MPE messages, has the render tool play it
 * through the VST3 and the LV2 bundle, and compares the resulting WAV files byte for byte. The
 * plain song is the control: it shows that the expression changes the sound, which agreement
 * between the formats alone would not.
 */
#include "HostFixture.h"
#include "TemporaryFolder.h"

// An MPE controller's playing, written to a MIDI file and rendered by vemra-render through both
// bundles: the configuration message, member channels with their own bends, channel and key
// pressure and slide, and the master channel's bend over all.
namespace
{
    juce::MidiFile expressionFile (bool withExpression)
    {
        // 960 ticks per quarter at 120 bpm: 1920 ticks a second.
        juce::MidiMessageSequence track;
        const auto at = [&track] (double seconds, const juce::MidiMessage& m) { track.addEvent (m, 1920.0 * seconds); };
        if (withExpression)
        {
            // Controllers 101 and 100 select the registered parameter before controller 6 gives
            // its value, so these three must stay in this order.
            at (0.0, juce::MidiMessage::controllerEvent (1, 101, 0));   // the lower zone over 15 channels
            at (0.0, juce::MidiMessage::controllerEvent (1, 100, 6));
            at (0.0, juce::MidiMessage::controllerEvent (1, 6, 15));
            // The bends precede the notes, so both start already bent: an eighth of the range up
            // on channel 2, a quarter down on channel 3.
            at (0.01, juce::MidiMessage::pitchWheel (2, 8192 + 1024));
            at (0.01, juce::MidiMessage::pitchWheel (3, 8192 - 2048));
        }
        at (0.02, juce::MidiMessage::noteOn (2, 57, (juce::uint8) 100));
        at (0.02, juce::MidiMessage::noteOn (3, 64, (juce::uint8) 70));
        if (withExpression)
            for (int i = 1; i <= 20; ++i)
            {
                // The last step, i = 20, starts at 0.82 s with pressures 120 and 7, slide 124 and
                // wheel 14192, all within MIDI's limits and before the note-offs.
                const double t = 0.02 + 0.04 * i;
                at (t, juce::MidiMessage::channelPressureChange (2, 6 * i));
                at (t + 0.01, juce::MidiMessage::aftertouchChange (3, 64, 127 - 6 * i));
                at (t + 0.02, juce::MidiMessage::controllerEvent (3, 74, 64 + 3 * i));
                at (t + 0.03, juce::MidiMessage::pitchWheel (1, 8192 + 300 * i));
            }
        at (1.0, juce::MidiMessage::noteOff (2, 57));
        at (1.0, juce::MidiMessage::noteOff (3, 64));
        juce::MidiFile file;
        // No tempo event is written, so MIDI's default of 120 bpm applies; this number and the
        // 1920 above must change together.
        file.setTicksPerQuarterNote (960);
        file.addTrack (track);
        return file;
    }

    juce::MemoryBlock rendered (const juce::File& bundle, const juce::File& mid, const juce::File& wav)
    {
        juce::ChildProcess process;
        const juce::StringArray command { VEMRA_RENDER, "--plugin", bundle.getFullPathName(), "--program", "1",
                                          "--set", "pressureCutoff=2", "--set", "slideCutoff=1.5", "--set", "pressureVibrato=0.5",
                                          "--format", "32f", "--tail", "0.5", mid.getFullPathName(), wav.getFullPathName() };
        EXPECT_TRUE (process.start (command, juce::ChildProcess::wantStdErr));
        // Reading drains the pipe until the tool closes it, so a long error text cannot block the
        // tool.
        const auto errors = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        EXPECT_EQ (process.getExitCode(), 0u) << errors;
        juce::MemoryBlock bytes;
        wav.loadFileAsData (bytes);
        return bytes;
    }
}

TEST (Expression, MpePressureAndSlideRenderTheSameBytesThroughBothFormats)
{
    const auto folder = TemporaryFolder::make();
    std::vector<juce::MemoryBlock> renders;
    for (const bool withExpression : { true, false })
    {
        // The scope closes the stream, so the MIDI file is complete before the tool opens it.
        const auto mid = folder.getChildFile (withExpression ? "mpe.mid" : "plain.mid");
        {
            juce::FileOutputStream out (mid);
            ASSERT_TRUE (expressionFile (withExpression).writeTo (out));
        }
        renders.push_back (rendered (hostTest::builtBundle(), mid, folder.getChildFile ("vst3.wav")));
        renders.push_back (rendered (juce::File (VEMRA_LV2_BUNDLE), mid, folder.getChildFile ("lv2.wav")));
    }
    // Two empty blocks would also compare equal, so the size is checked first.
    EXPECT_GT (renders[0].getSize(), 100000u);
    EXPECT_TRUE (renders[0] == renders[1]) << "VST3 and LV2 with expression";
    EXPECT_TRUE (renders[2] == renders[3]) << "VST3 and LV2 without";
    EXPECT_FALSE (renders[0] == renders[2]) << "the expression is played";
    folder.deleteRecursively();
}
