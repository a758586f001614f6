#pragma once

#include "ParamSpecs.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vemra
{

// The text of a parameter's value, one for every place that shows one: the editor's read-out,
// a host's automation lane and generic view (through the parameter layout), and back from text
// a host lets the musician type. Driven by the rows of ParamSpecs.h: a row that ends at 1 reads
// as a percentage with one decimal, a row with a unit label as the value and its unit (one
// decimal where the step is finer than 1, two below 1 where the step allows), and a row with
// names in `choiceRows` by the name of its step. Plain functions, any thread but the audio one
// (they build strings).

// Names of a stepped row's values from its minimum up, and what each means to the musician
// (the read-out and the selector buttons' tooltips say it beside the name).
struct Choice
{
    const char* name;
    const char* meaning;
};

struct ChoiceRow
{
    int row;
    std::array<Choice, 8> choices;   // the first (maxValue - minValue + 1) are used
};

// A stepped row reads by these names; adding a line here is all a new one needs.
inline constexpr ChoiceRow choiceRows[] {
    { param::octave, {{ { "4\xe2\x80\xb2", "every key sounds an octave higher" },
                        { "8\xe2\x80\xb2", "every key sounds at its own pitch" },
                        { "16\xe2\x80\xb2", "every key sounds an octave lower" } }} },
    { param::keyFollow, {{ { "Off", "the cutoff stays put across the keyboard" },
                           { "1/3", "the cutoff follows a third of each key's pitch" },
                           { "2/3", "the cutoff follows two thirds of each key's pitch" },
                           { "3/3", "the cutoff follows each key's pitch fully" } }} },
    // The ways of playing take their names from the table's rows, where the Play page finds them.
    { param::voiceMode, {{ { voiceModeNames[0], "eight voices, a key each" },
                           { voiceModeNames[1], "one voice; every new key starts its envelope again" },
                           { voiceModeNames[2], "one voice; a key played while another is held only moves the pitch" },
                           { voiceModeNames[3], "all eight voices on one key, detuned against each other" } }} },
    { param::notePriority, {{ { notePriorityNames[0], "the key played last sounds" },
                              { notePriorityNames[1], "the lowest key held sounds" },
                              { notePriorityNames[2], "the highest key held sounds" } }} },
    { param::glideMode, {{ { glideModeNames[0], "every new note glides from the pitch before" },
                           { glideModeNames[1], "only a note played while another key is held glides" } }} },
    { param::mpe, {{ { offOnNames[0], "every channel plays every note alike" },
                     { offOnNames[1], "each member channel's bend, pressure and slide play its own note" } }} },
};

// Every step of a choice row has a name and a meaning.
constexpr bool everyStepNamed()
{
    for (const auto& c : choiceRows)
    {
        const auto& spec = specs[(std::size_t) c.row];
        const auto steps = (std::size_t) (spec.maxValue - spec.minValue) + 1;
        if (spec.interval != 1.0f || steps > c.choices.size())
            return false;
        for (std::size_t i = 0; i < steps; ++i)
            if (c.choices[i].name == nullptr || c.choices[i].meaning == nullptr)
                return false;
    }
    return true;
}
static_assert (everyStepNamed());

// The choices of `row`, or null for a row of numbers.
const ChoiceRow* choicesOf (int row);

// The step of `value` for a choice row: the nearest, within the row's range.
int choiceIndex (int row, float value);

// "33.1 %", "1789.4 Hz", "0.02 Hz", "-60.0 dB", "8′", "2/3".
std::string valueText (int row, float value);

// What the musician should know of the value beyond its text: the meaning of a choice, empty
// for a row of numbers.
std::string valueMeaning (int row, float value);

// The value a text stands for, in the row's range: a number with or without the row's unit
// (or "%"; a bare number is in the row's own units), or a choice's name (or its step number). Nothing for text that is neither.
std::optional<float> parseValueText (int row, std::string_view text);

} // namespace vemra
