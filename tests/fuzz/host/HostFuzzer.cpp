// A host that does everything it may and some things it should not, in any order: blocks of 0
// to 4096 samples whose MIDI holds arbitrary bytes at arbitrary positions (before, inside and
// after the block), notes from the on-screen keyboard, parameter values including NaN and the
// infinities, program changes in and out of the bank, the editor's panic button, and
// preparation again at rates from 1 Hz to 384 kHz (and NaN) with a mono or stereo output.
// Every block must leave every sample finite and within [-1, 1], hand back no MIDI and
// allocate nothing.

#include "AllocationCounter.h"
#include "FuzzCheck.h"
#include "VemraProcessor.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
    constexpr int maxBlockSize = 4096;
    constexpr int maxOperations = 48;
    // Rendering dominates the cost of an input; this many samples per input keep the run at
    // tens of inputs a second under the sanitizers while any one block may still be the largest.
    constexpr int samplesPerInput = 4096;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    // What the host sets a parameter to, in the normalised form hosts use.
    float normalisedValue (FuzzedDataProvider& input)
    {
        static constexpr std::array<float, 10> special { nan, inf, -inf, -1.0f, 2.0f, 1.0e30f, -1.0e30f, 1.0e-40f, 0.0f, 1.0f };
        if (input.ConsumeBool())
            return special[input.ConsumeIntegralInRange<std::size_t> (0, special.size() - 1)];
        return input.ConsumeProbability<float>();
    }

    double sampleRate (FuzzedDataProvider& input)
    {
        static constexpr std::array<double, 8> special { 1.0, 8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0,
                                                         std::numeric_limits<double>::quiet_NaN() };
        if (input.ConsumeBool())
            return special[input.ConsumeIntegralInRange<std::size_t> (0, special.size() - 1)];
        return input.ConsumeFloatingPointInRange (1.0, 384000.0);
    }

    int eventPosition (FuzzedDataProvider& input, int numSamples)
    {
        switch (input.ConsumeIntegralInRange (0, 3))
        {
            case 0:  return input.ConsumeIntegral<int>();
            case 1:  return input.ConsumeIntegralInRange (-16, numSamples + 16);
            default: return input.ConsumeIntegralInRange (0, std::max (0, numSamples - 1));
        }
    }

    // Channel messages mostly, with a status byte in front; now and then a raw run of bytes
    // (data bytes alone, system exclusive, meta events).
    void addEvent (FuzzedDataProvider& input, juce::MidiBuffer& midi, int numSamples)
    {
        std::array<std::uint8_t, 16> bytes {};
        int length = 3;
        if (input.ConsumeIntegralInRange (0, 7) == 0)
        {
            length = input.ConsumeIntegralInRange (1, (int) bytes.size());
            for (int i = 0; i < length; ++i)
                bytes[(std::size_t) i] = input.ConsumeIntegral<std::uint8_t>();
        }
        else
        {
            static constexpr std::array<std::uint8_t, 7> kinds { 0x80, 0x90, 0xa0, 0xb0, 0xc0, 0xd0, 0xe0 };
            bytes[0] = (std::uint8_t) (kinds[input.ConsumeIntegralInRange<std::size_t> (0, kinds.size() - 1)]
                                       | input.ConsumeIntegralInRange (0, 15));
            bytes[1] = input.ConsumeIntegral<std::uint8_t>() & 0x7f;
            bytes[2] = input.ConsumeIntegral<std::uint8_t>() & 0x7f;
        }
        midi.addEvent (bytes.data(), length, eventPosition (input, numSamples));
    }

    struct Host
    {
        VemraProcessor processor;
        juce::AudioBuffer<float> buffer { 2, maxBlockSize };
        juce::MidiBuffer midi;
        int channels = 2;
        int samplesLeft = samplesPerInput;

        // What a host does before it activates the plug-in again: release it, set the layout,
        // prepare it. The buffer is sized here, as hosts do, never inside a block.
        void prepare (FuzzedDataProvider& input)
        {
            processor.releaseResources();
            channels = input.ConsumeBool() ? 2 : 1;
            auto layout = processor.getBusesLayout();
            layout.getChannelSet (false, 0) = channels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
            fuzzCheck (processor.setBusesLayout (layout), "a mono or stereo layout is refused", "channels", (float) channels);
            buffer.setSize (channels, maxBlockSize);
            processor.prepareToPlay (sampleRate (input), input.ConsumeIntegralInRange (0, maxBlockSize));
        }

        void block (FuzzedDataProvider& input)
        {
            const int numSamples = std::min (input.ConsumeIntegralInRange (0, maxBlockSize), samplesLeft);
            samplesLeft -= numSamples;
            const int events = input.ConsumeIntegralInRange (0, 24);
            for (int i = 0; i < events && input.remaining_bytes() > 0; ++i)
                addEvent (input, midi, numSamples);

            buffer.setSize (channels, numSamples, false, false, true);
            // Something no rendered sample can be, so that a sample left unwritten shows.
            for (int channel = 0; channel < channels; ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 2.0f, numSamples);

            int allocations = 0;
            {
                testSupport::ScopedAllocationCount count;
                processor.processBlock (buffer, midi);
                allocations = count.count();
            }
            fuzzCheck (allocations == 0, "processBlock allocated", "allocations", (float) allocations);
            fuzzCheck (midi.isEmpty(), "processBlock handed MIDI back", "events", (float) midi.getNumEvents());

            for (int channel = 0; channel < channels; ++channel)
                for (int j = 0; j < numSamples; ++j)
                {
                    const float sample = buffer.getSample (channel, j);
                    fuzzCheck (std::isfinite (sample) && std::abs (sample) <= 1.0f, "a sample is not finite or outside [-1, 1]", "output", sample);
                }
        }

        void setParameter (FuzzedDataProvider& input)
        {
            const auto& parameters = processor.getParameters();
            auto* parameter = parameters[input.ConsumeIntegralInRange (0, parameters.size() - 1)];
            parameter->setValueNotifyingHost (normalisedValue (input));
        }

        void keyboardNote (FuzzedDataProvider& input)
        {
            const int channel = input.ConsumeIntegralInRange (1, 16);
            const int note = input.ConsumeIntegralInRange (0, 127);
            if (input.ConsumeBool())
                processor.keyboardState.noteOn (channel, note, input.ConsumeProbability<float>());
            else
                processor.keyboardState.noteOff (channel, note, 0.0f);
        }
    };
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzSupport::startJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input (data, size);
    Host host;
    // Room for the block's events and the keyboard's, as JUCE's VST3 wrapper gives its buffer.
    host.midi.ensureSize (2048);
    host.prepare (input);

    for (int operation = 0; operation < maxOperations && input.remaining_bytes() > 0; ++operation)
    {
        switch (input.ConsumeIntegralInRange (0, 7))
        {
            case 0:
            case 1:  host.block (input); break;
            case 2:  host.setParameter (input); break;
            case 3:  host.processor.setCurrentProgram (input.ConsumeBool() ? input.ConsumeIntegralInRange (-2, 13) : input.ConsumeIntegral<int>()); break;
            case 4:  host.processor.panicRequested = true; break;
            case 5:  host.keyboardNote (input); break;
            case 6:  host.prepare (input); break;
            default: host.block (input); break;
        }
    }
    return 0;
}
