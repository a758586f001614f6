#include "HostFixture.h"

// Whole renders through the bundle. Each first checks that the instrument is heard, so that
// equal silence cannot pass for equal output.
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
    ASSERT_GT (hostTest::peak (reference, 0.0, 1.5), 1.0e-3f) << "the phrase is heard";

    for (const int blockSize : { 1, 4096 })
    {
        SCOPED_TRACE (blockSize);
        EXPECT_EQ (hostTest::firstDifference (renderPhrase (blockSize, 2), reference), -1);
    }
}

TEST (Render, SettingsAreInPlaceAtTheFirstSample)
{
    // A held note with the main level far below its default. In blocks of 32 samples the
    // settings reach the processor less than a millisecond before the render, so a render that
    // glided in from the defaults would start tens of decibels louder than it goes on.
    constexpr int smallBlock = 32;
    auto instance = hostTest::load();
    ASSERT_TRUE (render::prepare (*instance, hostTest::sampleRate, smallBlock, 2));
    render::Settings settings;
    settings.program = "Init Duru";
    settings.values = { { "volume", "-40" } };
    ASSERT_EQ (render::applySettings (*instance, settings), "");

    render::RenderOptions options;
    options.blockSize = smallBlock;
    options.tailSeconds = 0.0;
    const auto output = render::renderToBuffer (*instance,
                                                hostTest::song ({ { 0.0, MidiMessage::noteOn (1, 57, (juce::uint8) 100) } }, 0.5),
                                                options);

    const float steady = hostTest::peak (output, 0.2, 0.5);
    ASSERT_GT (steady, 1.0e-4f) << "the note is heard";
    EXPECT_LT (hostTest::peak (output, 0.0, 0.03), 1.5f * steady);
}

TEST (Render, MonoOutputIsTheAverageOfLeftAndRight)
{
    const auto stereo = renderPhrase (hostTest::blockSize, 2);
    const auto mono = renderPhrase (hostTest::blockSize, 1);
    ASSERT_GT (hostTest::peak (stereo, 0.0, 1.5), 1.0e-3f) << "the phrase is heard";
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
