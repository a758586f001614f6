/*
 * Tests the bank of factory programs and the cleaning of single parameter values, both measured
 * against the parameter table that gives each row its limits.
 */
#include "Presets.h"

#include <gtest/gtest.h>

#include <cstring>

TEST (Presets, BankHoldsTwelveProgramsWithinTheParameterRanges)
{
    const auto& bank = vemra::presets();
    // An assertion that ends the test, because front() and back() below are undefined on an empty
    // bank.
    ASSERT_EQ (bank.size(), 12u);
    EXPECT_STREQ (bank.front().name, "Default Preset");
    EXPECT_STREQ (bank.back().name, "Init Duru");

    for (const auto& preset : bank)
    {
        SCOPED_TRACE (preset.name);
        for (std::size_t row = 0; row < vemra::numParams; ++row)
        {
            SCOPED_TRACE (vemra::specs[row].id);
            EXPECT_GE (preset.values[row], vemra::specs[row].minValue);
            EXPECT_LE (preset.values[row], vemra::specs[row].maxValue);
        }
    }
}

TEST (ParamSpecs, CleanValueReplacesNonFiniteAndClamps)
{
    struct Case { std::size_t row; float raw; float expected; };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Finite values clamp to the row's limits, so a cutoff of 5 becomes 20. Non-finite ones take a
    // replacement instead of the nearer limit: volume gives 0 for both infinities.
    for (const Case c : { Case { vemra::param::cutoff, 30000.0f, 20000.0f },
                          Case { vemra::param::cutoff, 5.0f, 20.0f },
                          Case { vemra::param::cutoff, nan, 92.197296f },
                          Case { vemra::param::volume, inf, 0.0f },
                          Case { vemra::param::volume, -inf, 0.0f },
                          Case { vemra::param::decay, 0.0f, 0.3f },
                          Case { vemra::param::bend, 7.0f, 7.0f } })
    {
        SCOPED_TRACE (vemra::specs[c.row].id);
        EXPECT_EQ (vemra::cleanValue (c.row, c.raw), c.expected);
    }
}
