#include "HostFixture.h"

TEST (Factory, DescribesAStereoSynthInstrumentOfVemraInstruments)
{
    auto loaded = render::loadInstrument (hostTest::builtBundle(), hostTest::sampleRate, hostTest::blockSize);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;

    const auto& d = loaded.description;
    EXPECT_EQ (d.name, "Vemra Duru");
    EXPECT_EQ (d.manufacturerName, "Vemra Instruments");
    EXPECT_EQ (d.version, "1.0.3");
    EXPECT_EQ (d.category, "Instrument|Synth");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST (Factory, BusesMidiLatencyAndTail)
{
    auto instance = hostTest::load();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getBusCount (true), 0);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());

    // An inactive instance asks the plug-in itself whether it takes a layout.
    auto layoutWith = [&] (const juce::AudioChannelSet& output)
    {
        auto layout = instance->getBusesLayout();
        layout.outputBuses.getReference (0) = output;
        return layout;
    };
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::mono())));
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::create5point1())));

    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels);
        ASSERT_TRUE (render::prepare (*instance, hostTest::sampleRate, hostTest::blockSize, channels));
        EXPECT_EQ (instance->getTotalNumOutputChannels(), channels);

        // The decimation filter's delay, and the slowest release plus the chorus line.
        EXPECT_EQ (instance->getLatencySamples(), 8);
        EXPECT_NEAR (instance->getTailLengthSeconds(), 20.2, 1.0 / hostTest::sampleRate);
    }
}
