// An instrument that does nothing: 35 automatable parameters, MIDI in, a stereo output that
// stays silent. Hosted beside the real instrument, it shows what the VST3 wrapper and the host
// cost on their own. Audio thread: clears the buffer, no allocation.

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    constexpr int numParameters = 35;
}

class EmptyInstrument : public juce::AudioProcessor
{
public:
    EmptyInstrument()
        : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        for (int i = 0; i < numParameters; ++i)
        {
            const auto id = "p" + juce::String (i + 1);
            addParameter (new juce::AudioParameterFloat (juce::ParameterID (id, 1), "Parameter " + juce::String (i + 1),
                                                         0.0f, 1.0f, 0.5f));
        }
    }

    const juce::String getName() const override { return "Vemra Bench Empty"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        const auto out = layouts.getMainOutputChannelSet();
        return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
    }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        buffer.clear();
    }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Empty"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmptyInstrument)
};

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new EmptyInstrument();
}
