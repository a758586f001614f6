#include "ParamText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vemra
{

namespace
{
    bool isPercentRow (const ParamSpec& spec) { return spec.maxValue == 1.0f; }

    int decimalsFor (const ParamSpec& spec, float value)
    {
        if (spec.interval >= 1.0f)
            return 0;
        // A rate of 0.02 Hz or a decay of 0.3 ms would read as zero with one decimal.
        return std::abs (value) < 1.0f && spec.interval < 0.1f ? 2 : 1;
    }

    std::string fixed (double value, int decimals)
    {
        // Locale-free, so that a host in a language with a decimal comma parses what it shows.
        std::array<char, 64> buffer {};
        const auto end = std::to_chars (buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals).ptr;
        std::string text (buffer.data(), end);
        // "-0.0" reads as a sign without a value.
        if (text.find_first_not_of ("-0.") == std::string::npos && text.front() == '-')
            text.erase (0, 1);
        return text;
    }

    std::string_view trimmed (std::string_view text)
    {
        const auto first = text.find_first_not_of (" \t");
        if (first == std::string_view::npos)
            return {};
        const auto last = text.find_last_not_of (" \t");
        return text.substr (first, last - first + 1);
    }

    bool sameIgnoringCase (std::string_view a, std::string_view b)
    {
        return a.size() == b.size()
               && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y)
                              { return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y); });
    }

    // The footage's prime typed as an apostrophe reads as the prime.
    bool sameChoiceName (std::string_view typed, std::string_view name)
    {
        if (sameIgnoringCase (typed, name))
            return true;
        constexpr std::string_view prime = "\xe2\x80\xb2";
        if (name.size() > prime.size() && name.substr (name.size() - prime.size()) == prime)
            return typed.size() == name.size() - prime.size() + 1 && typed.back() == '\''
                   && typed.substr (0, typed.size() - 1) == name.substr (0, name.size() - prime.size());
        return false;
    }

    int choiceCount (const ParamSpec& spec) { return (int) std::lround (spec.maxValue - spec.minValue) + 1; }

    std::optional<double> leadingNumber (std::string_view text, std::string_view& rest)
    {
        double number = 0.0;
        const char* begin = text.data();
        if (! text.empty() && text.front() == '+')
            ++begin;
        const auto [end, error] = std::from_chars (begin, text.data() + text.size(), number);
        if (error != std::errc() || ! std::isfinite (number))
            return std::nullopt;
        rest = trimmed (text.substr ((std::size_t) (end - text.data())));
        return number;
    }
}

const ChoiceRow* choicesOf (int row)
{
    for (const auto& c : choiceRows)
        if (c.row == row)
            return &c;
    return nullptr;
}

int choiceIndex (int row, float value)
{
    const auto& spec = specs[(std::size_t) row];
    const auto step = (int) std::lround (cleanValue ((std::size_t) row, value) - spec.minValue);
    return std::clamp (step, 0, choiceCount (spec) - 1);
}

std::string valueText (int row, float value)
{
    const auto& spec = specs[(std::size_t) row];
    if (const auto* c = choicesOf (row))
        return c->choices[(std::size_t) choiceIndex (row, value)].name;

    if (isPercentRow (spec))
        return fixed ((double) value * 100.0, 1) + " %";

    auto text = fixed ((double) value, decimalsFor (spec, value));
    if (*spec.label != 0)
        text += std::string (" ") + spec.label;
    return text;
}

std::string valueMeaning (int row, float value)
{
    if (const auto* c = choicesOf (row))
        return c->choices[(std::size_t) choiceIndex (row, value)].meaning;
    return {};
}

std::optional<float> parseValueText (int row, std::string_view text)
{
    const auto& spec = specs[(std::size_t) row];
    text = trimmed (text);

    if (const auto* c = choicesOf (row))
        for (int i = 0; i < choiceCount (spec); ++i)
            if (sameChoiceName (text, c->choices[(std::size_t) i].name))
                return spec.minValue + (float) i;

    std::string_view unit;
    const auto number = leadingNumber (text, unit);
    if (! number.has_value())
        return std::nullopt;

    double value = *number;
    if (choicesOf (row) != nullptr)
    {
        // A step number as a host's generic view may offer it.
        if (! unit.empty())
            return std::nullopt;
    }
    else if (isPercentRow (spec))
    {
        // "%" marks the percentage the row reads as. A bare number is the row's own value, as
        // saved states and the render tool write it, unless it is outside the row's range and
        // within a percentage's, where it can only be one ("50" for half).
        if (! unit.empty() && unit != "%")
            return std::nullopt;
        const bool inRange = value >= spec.minValue && value <= spec.maxValue;
        if (unit == "%" || (! inRange && std::abs (value) <= 100.0))
            value /= 100.0;
    }
    else if (! unit.empty() && ! sameIgnoringCase (unit, spec.label))
        return std::nullopt;

    return cleanValue ((std::size_t) row, (float) value);
}

} // namespace vemra
