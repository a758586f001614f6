#include "HostFixture.h"

// Whole renders through the bundle. They need the sound engine: each first checks that the
// instrument is heard, so that equal silence cannot pass for equal output.
namespace
{
    using juce::MidiMessage;

    // "Soft Duru Strings": a wide chorus, so left and right differ.
    constexpr int softStrings = 1;

    // Notes, a chord, pitch bend, the modulation wheel and the pedal on two channels: every
    // kind of message the renderer passes on, several of them inside one 512-sample block.
    render::MidiSong phrase()
    {
        return hostTest::song ({ { 0.0, MidiMessage::noteOn (1, 57, (juce::uint8) 90) },
                                 { 0.0, MidiMessage::noteOn (1, 64, (juce::uint8) 80) },
                                 { 0.003, MidiMessage::noteOn (2, 69, (juce::uint8) 110) },
                                 { 0.004, MidiMessage::controllerEvent (1, 1, 90) },
                                 { 0.25, MidiMessage::controllerEvent (1, 64, 127) },
                                 { 0.3, MidiMessage::pitchWheel (2, 12000) },
                                 { 0.4, MidiMessage::noteOff (1, 57) },
                                 { 0.45, MidiMessage::noteOff (2, 69) },
                                 { 0.7, MidiMessage::controllerEvent (1, 64, 0) },
                                 { 0.8, MidiMessage::noteOff (1, 64) } }, 1.0);
    }

    juce::AudioBuffer<float> renderPhrase (int blockSize, int outputChannels)
    {
        auto instance = hostTest::loadPrepared();
        render::Settings settings;
        settings.program = juce::String (softStrings);
        EXPECT_EQ (render::applySettings (*instance, settings), "");

        render::RenderOptions options;
        options.blockSize = blockSize;
        options.outputChannels = outputChannels;
        options.tailSeconds = 0.5;
        return render::renderToBuffer (*instance, phrase(), options);
    }
}

TEST (Render, BlockSizeDoesNotChangeASample)
{
    const auto reference = renderPhrase (hostTest::blockSize, 2);
    SKIP_IF_SILENT (hostTest::peak (reference, 0.0, 1.5));
    ASSERT_GT (hostTest::peak (reference, 0.0, 1.5), 1.0e-3f) << "the phrase is heard";

    for (const int blockSize : { 1, 4096 })
    {
        SCOPED_TRACE (blockSize);
        EXPECT_EQ (hostTest::firstDifference (renderPhrase (blockSize, 2), reference), -1);
    }
}

TEST (Render, MonoOutputIsTheAverageOfLeftAndRight)
{
    const auto stereo = renderPhrase (hostTest::blockSize, 2);
    const auto mono = renderPhrase (hostTest::blockSize, 1);
    SKIP_IF_SILENT (hostTest::peak (stereo, 0.0, 1.5));
    ASSERT_EQ (mono.getNumChannels(), 1);
    ASSERT_EQ (mono.getNumSamples(), stereo.getNumSamples());

    // Otherwise taking one channel would pass for the average.
    bool sidesDiffer = false;
    for (int i = 0; i < stereo.getNumSamples(); ++i)
        sidesDiffer = sidesDiffer || stereo.getSample (0, i) != stereo.getSample (1, i);
    ASSERT_TRUE (sidesDiffer) << "the chorus makes left and right differ";

    juce::AudioBuffer<float> average (1, stereo.getNumSamples());
    for (int i = 0; i < stereo.getNumSamples(); ++i)
        average.setSample (0, i, (stereo.getSample (0, i) + stereo.getSample (1, i)) * 0.5f);
    EXPECT_EQ (hostTest::firstDifference (mono, average), -1);
}
