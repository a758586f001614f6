/*
 * Compares saved states and holds a processor's parameters, program number and sound to their
 * limits. States are compared as raw bytes; their XML text is brought out just for the message
 * when they differ. Rendering plays notes and controllers into the processor, so a caller that
 * still has states to compare does that first.
 */
#include "StateChecks.h"

#include "FuzzCheck.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace stateChecks
{
    juce::MemoryBlock saved (VemraProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    juce::String documentText (const juce::MemoryBlock& block)
    {
        // JUCE's framing starts with two 4-byte integers, the magic number and the length, so the
        // XML begins at byte 8. A block no longer than that has no text to show.
        return block.getSize() > 8 ? juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 8)
                                   : juce::String();
    }

    bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
    {
        return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
    }

    void checkSameState (const juce::MemoryBlock& expected, const juce::MemoryBlock& actual, const char* what)
    {
        if (sameBytes (expected, actual))
            return;
        // Printed before the check, since a failed check ends the run.
        std::fprintf (stderr, "\nexpected: %s\nactual:   %s\n", documentText (expected).toRawUTF8(), documentText (actual).toRawUTF8());
        fuzzCheck (false, what, "state", 0.0f);
    }

    void checkParameters (VemraProcessor& processor)
    {
        for (const auto& spec : vemra::specs)
        {
            if (! spec.exposed)
                continue;
            // The raw value is in the parameter's own units and getValue() below is the normalised
            // one; both are tested. The pointers are used unchecked, so every exposed id has to
            // exist in the tree.
            const float value = processor.parameterTree.getRawParameterValue (spec.id)->load();
            fuzzCheck (std::isfinite (value) && value >= spec.minValue && value <= spec.maxValue,
                       "a restored parameter lies outside its range", spec.id, value);
            const float normalised = processor.parameterTree.getParameter (spec.id)->getValue();
            fuzzCheck (normalised >= 0.0f && normalised <= 1.0f, "a normalised value lies outside [0, 1]", spec.id, normalised);
        }
        const int program = processor.getCurrentProgram();
        fuzzCheck (program >= 0 && program < processor.getNumPrograms(), "the program number lies outside the bank", "program", (float) program);
    }

    void checkRendersFinite (VemraProcessor& processor)
    {
        processor.prepareToPlay (48000.0, 64);
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        for (int block = 0; block < 3; ++block)
        {
            if (block == 0)
                for (int note : { 36, 48, 60, 67, 72, 84, 96, 108, 120 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), note % 64);
            // Controllers come a block after the notes, each with its own number as its value: 74
            // is sent as 74 at sample 10, 127 as 127 at sample 63.
            if (block == 1)
                for (int controller : { 21, 74, 7, 127 })
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, controller), controller % 64);
            processor.processBlock (buffer, midi);
            for (int channel = 0; channel < 2; ++channel)
                for (int j = 0; j < buffer.getNumSamples(); ++j)
                {
                    const float sample = buffer.getSample (channel, j);
                    fuzzCheck (std::isfinite (sample) && std::abs (sample) <= 1.0f, "a sample is not finite or outside [-1, 1]", "output", sample);
                }
        }
    }
}
