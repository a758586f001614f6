#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vemra
{

// The two text files of a tuning, read as the format's documentation defines them.
//
// A scale (.scl): lines starting with '!' are comments; the first other line is the
// description (it may be empty), the next the number of pitches, then one pitch per line:
// cents when the value has a period, else a ratio a/b or a whole number. Anything after the
// value on its line is ignored. Degree 0 (1/1) is implicit; the last pitch is the period.
//
// A keyboard mapping (.kbm): map size, first and last key, middle key (degree 0), reference
// key and its frequency, the degree that acts as the formal octave (0: the scale's period),
// then one scale degree per key of the map from the middle key up, 'x' for an unmapped key;
// entries left out at the end are unmapped. A map size of 0 maps one degree per key.
//
// Both readers pass over a UTF-8 byte-order mark at the start of the file, and refuse a file
// that is not what they expect with a message that names the file and the line, so that a
// musician can find the fault.

struct Scale
{
    std::string description;
    std::vector<double> cents;   // degrees 1 to n; the last is the period
};

struct KeyboardMapping
{
    int size = 0;
    int firstKey = 0;
    int lastKey = 127;
    int middleKey = 60;
    int referenceKey = 60;
    double referenceHz = 261.6255653005986;   // 12-tone equal middle C for A4 = 440 Hz
    int octaveDegree = 0;
    std::vector<int> degrees;                 // one per entry given; -1 for 'x'
    // Where the values that must fit the scale stand, for messages (0 when not from a file).
    int referenceKeyLine = 0;
    int octaveDegreeLine = 0;
    std::vector<int> degreeLines;
};

// Files larger than this are refused before they are read: the largest published scales
// have a few thousand lines.
constexpr std::size_t maxTuningFileBytes = 256 * 1024;
constexpr int maxScaleNotes = 4096;

template <typename Value>
struct Parsed
{
    Value value {};
    std::string error;   // "name, line N: what is wrong", empty when the file was read
    bool ok() const { return error.empty(); }
};

Parsed<Scale> parseScale (std::string_view text, std::string_view fileName);
Parsed<KeyboardMapping> parseKeyboardMapping (std::string_view text, std::string_view fileName);

// A file's bytes as UTF-8 text, for keeping in a saved state: text that is not UTF-8 is
// taken as Latin-1, which older scale files use for their descriptions.
std::string asUtf8 (std::string_view bytes);

// One degree per key, key 60 on degree 0 at 261.6256 Hz: what a scale plays without a mapping.
KeyboardMapping defaultKeyboardMapping();

} // namespace vemra
