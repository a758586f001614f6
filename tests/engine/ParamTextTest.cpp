#include "ParamText.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vemra;

// What a host's text field may hand back: the shown text, the same with other spacing or
// without its unit, a percentage without its sign, an apostrophe for the footage's prime, a
// choice by its step number. Text that is none of these is refused, and every value lands in
// the row's range.
TEST (ParamText, ReadsWhatAHostsTextFieldGives)
{
    struct Case { int row; const char* text; std::optional<float> value; };
    const Case cases[] {
        { param::resonance, "33.1 %", 0.331f },
        { param::resonance, "33.1%", 0.331f },
        { param::resonance, "0.5", 0.5f },          // a bare number within the range is the row's own value
        { param::resonance, "50", 0.5f },           // outside it and within 100, a percentage
        { param::resonance, "250", 1.0f },
        { param::lfo, "-50", -0.5f },
        { param::cutoff, " 1789.4 Hz ", 1789.4f },
        { param::cutoff, "1789.4 hz", 1789.4f },
        { param::cutoff, "1789.4", 1789.4f },
        { param::cutoff, "5", 20.0f },
        { param::cutoff, "+300", 300.0f },
        { param::cutoff, "300 dB", std::nullopt },
        { param::cutoff, "loud", std::nullopt },
        { param::cutoff, "", std::nullopt },
        { param::octave, "16\xe2\x80\xb2", 2.0f },
        { param::octave, "16'", 2.0f },
        { param::octave, "1", 1.0f },
        { param::octave, "8 ft", std::nullopt },
        { param::keyFollow, "off", 0.0f },
        { param::keyFollow, "2/3", 2.0f },
        { param::keyFollow, "7", 3.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (specs[(std::size_t) c.row].id) + " \"" + c.text + "\"");
        const auto parsed = parseValueText (c.row, c.text);
        ASSERT_EQ (parsed.has_value(), c.value.has_value());
        if (c.value.has_value())
            EXPECT_NEAR (*parsed, *c.value, 1e-5f);
    }
}

// Every value of every row, stepped across its range, reads back to a value with the same text.
TEST (ParamText, TextOfEveryRowReadsBackToItself)
{
    for (int row = 0; row < (int) numParams; ++row)
    {
        const auto& spec = specs[(std::size_t) row];
        for (int i = 0; i <= 64; ++i)
        {
            const float value = spec.minValue + (spec.maxValue - spec.minValue) * (float) i / 64.0f;
            const auto text = valueText (row, value);
            SCOPED_TRACE (std::string (spec.id) + " " + text);
            const auto parsed = parseValueText (row, text);
            ASSERT_TRUE (parsed.has_value());
            EXPECT_EQ (valueText (row, *parsed), text);
        }
    }
}
