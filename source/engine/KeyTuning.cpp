#include "KeyTuning.h"

#include <cmath>
#include <optional>

namespace vemra
{
namespace
{
    int floorDivide (int a, int b) { return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0); }

    // Degree d of the scale in cents: whole periods plus the pitch of its place in the period.
    double degreeCents (const Scale& scale, int degree)
    {
        const int n = (int) scale.cents.size();
        const int periods = floorDivide (degree, n);
        const int place = degree - periods * n;
        return periods * scale.cents.back() + (place == 0 ? 0.0 : scale.cents[(std::size_t) place - 1]);
    }

    // A key's cents above the middle key's degree 0, or none for a key mapped to nothing.
    std::optional<double> keyCents (const Scale& scale, const KeyboardMapping& map, int key)
    {
        const int fromMiddle = key - map.middleKey;
        if (map.size == 0)
            return degreeCents (scale, fromMiddle);

        const int maps = floorDivide (fromMiddle, map.size);
        const auto entry = (std::size_t) (fromMiddle - maps * map.size);
        if (entry >= map.degrees.size() || map.degrees[entry] < 0)
            return std::nullopt;
        const int octave = map.octaveDegree == 0 ? (int) scale.cents.size() : map.octaveDegree;
        return degreeCents (scale, map.degrees[entry]) + maps * degreeCents (scale, octave);
    }

    std::string at (std::string_view file, int line, const std::string& what)
    {
        if (file.empty())
            return what;
        return std::string (file) + (line > 0 ? ", line " + std::to_string (line) : std::string()) + ": " + what;
    }
} // namespace

double KeyTuning::hz (int key) const
{
    return 440.0 * std::exp2 ((semitones[(std::size_t) key] - 69.0) / 12.0);
}

Parsed<KeyTuning> tuneKeys (const Scale& scale, const KeyboardMapping& map, std::string_view mappingFile)
{
    Parsed<KeyTuning> result;
    const int notes = (int) scale.cents.size();
    if (notes == 0)
    {
        result.error = "the scale has no pitches";
        return result;
    }

    const std::string past = " is past the scale's " + std::to_string (notes) + " degrees";
    if (map.octaveDegree > notes)
    {
        result.error = at (mappingFile, map.octaveDegreeLine, "the octave degree " + std::to_string (map.octaveDegree) + past);
        return result;
    }
    for (std::size_t i = 0; i < map.degrees.size(); ++i)
        if (map.degrees[i] > notes)
        {
            const int line = i < map.degreeLines.size() ? map.degreeLines[i] : 0;
            result.error = at (mappingFile, line, "degree " + std::to_string (map.degrees[i]) + past);
            return result;
        }

    const auto referenceCents = keyCents (scale, map, map.referenceKey);
    if (! referenceCents)
    {
        result.error = at (mappingFile, map.referenceKeyLine, "the reference key " + std::to_string (map.referenceKey) + " is unmapped");
        return result;
    }

    const double referenceSemitones = 69.0 + 12.0 * std::log2 (map.referenceHz / 440.0);
    for (int key = 0; key < numKeys; ++key)
    {
        const auto cents = keyCents (scale, map, key);
        const bool mapped = cents && key >= map.firstKey && key <= map.lastKey;
        result.value.mapped[(std::size_t) key] = mapped;
        const double semitones = mapped ? referenceSemitones + (*cents - *referenceCents) / 100.0 : 0.0;
        // Pitches so far apart that their difference overflows give no pitch at all.
        if (! std::isfinite (semitones))
        {
            result.error = at (mappingFile, 0, "key " + std::to_string (key) + " gets no finite pitch from this scale");
            return result;
        }
        result.value.semitones[(std::size_t) key] = semitones;
    }
    return result;
}

} // namespace vemra
