#include "ProcessorFixture.h"

TEST (BusLayout, OnlyMonoOrStereoOutputWithoutInput)
{
    using Set = juce::AudioChannelSet;
    struct Case { const char* name; Set input; Set output; bool accepted; };
    const Case cases[] = {
        { "stereo out", Set::disabled(), Set::stereo(), true },
        { "mono out", Set::disabled(), Set::mono(), true },
        { "stereo in", Set::stereo(), Set::stereo(), false },
        { "mono in", Set::mono(), Set::mono(), false },
        { "5.1 out", Set::disabled(), Set::create5point1(), false },
        { "no out", Set::disabled(), Set::disabled(), false },
    };

    VemraProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted);
    }

    juce::AudioProcessor::BusesLayout withoutInputBus;
    withoutInputBus.outputBuses.add (Set::stereo());
    EXPECT_TRUE (processor.isBusesLayoutSupported (withoutInputBus));
}

TEST (BusLayout, LatencyAndTailAtEveryRate)
{
    VemraProcessor processor;
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);

    for (double rate : { 4000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        processor.prepareToPlay (rate, 512);
        EXPECT_EQ (processor.getLatencySamples(), 8);
        EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 20.2);
    }
}
