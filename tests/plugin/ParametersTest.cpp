#include "ProcessorFixture.h"

#include <cmath>
#include <limits>

TEST (Parameters, TreeHoldsTheExposedRowsInTableOrder)
{
    VemraProcessor processor;
    const auto& parameters = processor.getParameters();

    std::vector<juce::String> expectedIds;
    for (const auto& spec : vemra::specs)
        if (spec.exposed)
            expectedIds.push_back (spec.id);

    ASSERT_EQ (parameters.size(), 35);
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, expectedIds[(size_t) i]);
    }

    // The ways of playing come after the 24 of the sound, so that hosts' indices of those stay.
    const char* playing[] { "voiceMode", "notePriority", "glide", "glideMode", "unisonDetune", "velocityCurve",
                            "pressureCutoff", "pressureVibrato", "slideCutoff", "mpe", "mpeBendRange" };
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[24 + i])->paramID, playing[i]);

    EXPECT_EQ (processor.parameterTree.getParameter ("wave"), nullptr);
    EXPECT_EQ (processor.parameterTree.getParameter ("effect"), nullptr);
    EXPECT_EQ (processor.rawValues[vemra::param::wave], nullptr);
    EXPECT_EQ (processor.rawValues[vemra::param::effect], nullptr);
}

TEST (Parameters, MiddleOfTheNormalisedRangeFollowsTheSkew)
{
    VemraProcessor processor;
    struct Case { const char* id; float expected; };
    for (const Case c : { Case { "cutoff", 1200.0f }, Case { "rate", 2.0f }, Case { "attack", 500.0f },
                          Case { "decay", 500.0f }, Case { "release", 500.0f }, Case { "volume", -27.0f },
                          Case { "resonance", 0.5f }, Case { "tune", 0.0f } })
    {
        SCOPED_TRACE (c.id);
        auto* parameter = processor.parameterTree.getParameter (c.id);
        EXPECT_NEAR (parameter->convertFrom0to1 (0.5f), c.expected, 1.0e-4f * std::abs (c.expected) + 0.006f);
    }
}

TEST (Parameters, SteppedParametersTakeWholeValuesOnly)
{
    VemraProcessor processor;
    for (const char* id : { "octave", "keyFollow", "bend" })
    {
        SCOPED_TRACE (id);
        auto* parameter = processor.parameterTree.getParameter (id);
        for (float normalised = 0.0f; normalised <= 1.0f; normalised += 0.037f)
        {
            const float value = parameter->convertFrom0to1 (normalised);
            EXPECT_EQ (value, std::round (value)) << "at " << normalised;
        }
    }
}

TEST (Parameters, FreshProcessorSitsOnTheDefaults)
{
    VemraProcessor processor;
    std::size_t exposedIndex = 0;
    const auto values = testSupport::exposedValues (processor);
    for (const auto& spec : vemra::specs)
    {
        if (! spec.exposed)
            continue;
        SCOPED_TRACE (spec.id);
        EXPECT_NEAR (values[exposedIndex++], spec.defaultValue, testSupport::roundTripTolerance (spec));
    }
}

TEST (Parameters, SnapshotCleansRawValuesBeforeTheEngineSeesThem)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case { int row; float raw; float expected; };
    const Case cases[] = {
        { vemra::param::cutoff, 25000.0f, 20000.0f },
        { vemra::param::resonance, -0.5f, 0.0f },
        { vemra::param::volume, nan, 0.0f },
        { vemra::param::decay, inf, 568.0f },
        { vemra::param::tune, -inf, 0.0f },
        { vemra::param::bend, 30.0f, 24.0f },
        { vemra::param::release, 0.0f, 0.3f },
        { vemra::param::lfo, -0.25f, -0.25f },
    };

    VemraProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    for (const auto& c : cases)
        processor.rawValues[(size_t) c.row]->store (c.raw);

    juce::AudioBuffer<float> buffer (2, 16);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (vemra::specs[(size_t) c.row].id);
        EXPECT_EQ (processor.engine.params[(size_t) c.row], c.expected);
    }
    EXPECT_EQ (processor.engine.params[vemra::param::wave], 0.0f);
    EXPECT_EQ (processor.engine.params[vemra::param::effect], 1.0f);
}
