#include "ProcessorFixture.h"
#include "Presets.h"

TEST (Programs, BankNamesAndOutOfRangeNames)
{
    VemraProcessor processor;
    const char* names[] = { "Default Preset", "Soft Duru Strings", "Square Pluck", "Analog Bass",
                            "Hollow Keys", "Triangle Bell", "Sub Organ", "Resonant Sweep",
                            "Noise Wash", "Driven Lead", "Chorus Pulse", "Init Duru" };

    ASSERT_EQ (processor.getNumPrograms(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (processor.getProgramName (i), juce::String (names[i]));

    for (int outside : { -1, 12, 1000 })
        EXPECT_TRUE (processor.getProgramName (outside).isEmpty()) << outside;
}

TEST (Programs, OutOfRangeIndexChangesNothing)
{
    VemraProcessor processor;
    processor.setCurrentProgram (5);
    testSupport::setValue (processor, "cutoff", 777.0f);
    const auto before = testSupport::exposedValues (processor);

    for (int outside : { -1, 12, std::numeric_limits<int>::min() })
    {
        SCOPED_TRACE (outside);
        processor.setCurrentProgram (outside);
        EXPECT_EQ (processor.getCurrentProgram(), 5);
        EXPECT_EQ (testSupport::exposedValues (processor), before);
    }
}

TEST (Programs, SelectingAProgramSetsEveryExposedValue)
{
    VemraProcessor processor;
    for (int program : { 3, 7, 11, 0 })
    {
        SCOPED_TRACE (program);
        processor.setCurrentProgram (program);
        EXPECT_EQ (processor.getCurrentProgram(), program);

        const auto& preset = vemra::presets()[(size_t) program];
        for (std::size_t row = 0; row < vemra::numParams; ++row)
        {
            const auto& spec = vemra::specs[row];
            if (! spec.exposed)
                continue;
            SCOPED_TRACE (spec.id);
            EXPECT_NEAR (processor.rawValues[row]->load(), preset.values[row], testSupport::roundTripTolerance (spec));
        }
    }

    // Program 3 by its documented values, independent of the bank table.
    processor.setCurrentProgram (3);
    EXPECT_NEAR (processor.rawValues[vemra::param::cutoff]->load(), 320.0f, 0.005f);
    EXPECT_EQ (processor.rawValues[vemra::param::octave]->load(), 2.0f);
    EXPECT_NEAR (processor.rawValues[vemra::param::drive]->load(), 0.2f, 0.0005f);
}

TEST (Programs, ProgramZeroRestoresTheTableDefaults)
{
    VemraProcessor processor;
    processor.setCurrentProgram (9);
    processor.setCurrentProgram (0);
    for (std::size_t row = 0; row < vemra::numParams; ++row)
    {
        const auto& spec = vemra::specs[row];
        if (! spec.exposed)
            continue;
        SCOPED_TRACE (spec.id);
        EXPECT_NEAR (processor.rawValues[row]->load(), spec.defaultValue, testSupport::roundTripTolerance (spec));
    }
}
