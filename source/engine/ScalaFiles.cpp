#include "ScalaFiles.h"
#include "Utf8.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace vemra
{
namespace
{
    constexpr int highestKey = 127;

    // The lines of a file, each with its number (from 1), without comments.
    struct Line
    {
        std::string_view text;
        int number = 0;
    };

    class Lines
    {
    public:
        explicit Lines (std::string_view t) : text (t) {}

        // The next line that is not a comment, or none at the end of the file.
        std::optional<Line> next()
        {
            while (position <= text.size() && ! (position == text.size() && endsWithNewline()))
            {
                const auto end = std::min (text.find ('\n', position), text.size());
                std::string_view line = text.substr (position, end - position);
                position = end + 1;
                ++number;
                if (! line.empty() && line.back() == '\r')
                    line.remove_suffix (1);
                if (! line.empty() && line.front() == '!')
                    continue;
                return Line { line, number };
            }
            return std::nullopt;
        }

        int lastLine() const { return number; }

    private:
        bool endsWithNewline() const { return ! text.empty() && text.back() == '\n'; }

        std::string_view text;
        std::size_t position = 0;
        int number = 0;
    };

    std::string at (std::string_view file, int line, const std::string& what)
    {
        return std::string (file) + ", line " + std::to_string (line) + ": " + what;
    }

    std::string quoted (std::string_view word)
    {
        std::string text (1, '"');
        text.append (word);
        text += '"';
        return text;
    }

    std::string_view trimmed (std::string_view s)
    {
        while (! s.empty() && (s.front() == ' ' || s.front() == '\t'))
            s.remove_prefix (1);
        while (! s.empty() && (s.back() == ' ' || s.back() == '\t'))
            s.remove_suffix (1);
        return s;
    }

    // The value at the start of a line: everything up to the first blank.
    std::string_view firstWord (std::string_view line)
    {
        line = trimmed (line);
        return line.substr (0, line.find_first_of (" \t"));
    }

    // A file that is too large or holds control characters is refused before its lines are read.
    std::string notText (std::string_view text, std::string_view file)
    {
        if (text.size() > maxTuningFileBytes)
            return std::string (file) + ": the file is larger than " + std::to_string (maxTuningFileBytes / 1024) + " KiB";
        int line = 1;
        for (const char c : text)
        {
            const auto byte = (unsigned char) c;
            if (byte == '\n')
                ++line;
            else if ((byte < 0x20 && byte != '\t' && byte != '\r') || byte == 0x7f)
                return at (file, line, "this is not a text file");
        }
        return {};
    }

    // Some editors start a UTF-8 file with a byte-order mark; it is no part of the first line.
    std::string_view withoutByteOrderMark (std::string_view text)
    {
        constexpr std::string_view mark = "\xEF\xBB\xBF";
        return text.substr (0, mark.size()) == mark ? text.substr (mark.size()) : text;
    }

    std::optional<double> wholeNumber (std::string_view word)
    {
        if (word.empty() || word.find_first_not_of ("0123456789") != std::string_view::npos)
            return std::nullopt;
        double value = 0.0;
        std::from_chars (word.data(), word.data() + word.size(), value);
        return value;
    }

    std::optional<int> integer (std::string_view word)
    {
        int value = 0;
        if (! word.empty() && word.front() == '+')
            word.remove_prefix (1);
        const auto [end, error] = std::from_chars (word.data(), word.data() + word.size(), value);
        if (word.empty() || error != std::errc() || end != word.data() + word.size())
            return std::nullopt;
        return value;
    }

    // A pitch in cents, or the reason it is not one.
    std::optional<double> pitchCents (std::string_view word, std::string& error)
    {
        if (word.find ('.') != std::string_view::npos)
        {
            if (! word.empty() && word.front() == '+')
                word.remove_prefix (1);
            double cents = 0.0;
            const auto [end, failure] = std::from_chars (word.data(), word.data() + word.size(), cents);
            if (word.empty() || failure != std::errc() || end != word.data() + word.size() || ! std::isfinite (cents))
            {
                error = quoted (word) + " is not a pitch in cents";
                return std::nullopt;
            }
            return cents;
        }

        const auto slash = word.find ('/');
        const auto numerator = wholeNumber (word.substr (0, slash));
        const auto denominator = slash == std::string_view::npos ? std::optional<double> (1.0) : wholeNumber (word.substr (slash + 1));
        if (! numerator || ! denominator)
        {
            const bool signedRatio = ! word.empty() && word.front() == '-' && word.find_first_not_of ("-0123456789/") == std::string_view::npos;
            error = signedRatio ? "the ratio " + std::string (word) + " is negative"
                                : quoted (word) + " is not a pitch (cents with a period, a ratio a/b or a whole number)";
            return std::nullopt;
        }
        if (*numerator <= 0.0 || *denominator <= 0.0 || ! std::isfinite (*numerator / *denominator))
        {
            error = "the ratio " + std::string (word) + " is not a positive number";
            return std::nullopt;
        }
        return 1200.0 * std::log2 (*numerator / *denominator);
    }
} // namespace

Parsed<Scale> parseScale (std::string_view text, std::string_view file)
{
    Parsed<Scale> result;
    text = withoutByteOrderMark (text);
    if (result.error = notText (text, file); ! result.ok())
        return result;

    Lines lines (text);
    const auto description = lines.next();
    if (! description)
    {
        result.error = at (file, lines.lastLine(), "the file ends before the scale's description");
        return result;
    }
    result.value.description = std::string (trimmed (description->text));

    const auto countLine = lines.next();
    if (! countLine)
    {
        result.error = at (file, lines.lastLine(), "the file ends before the number of pitches");
        return result;
    }
    const auto count = integer (firstWord (countLine->text));
    if (! count || *count < 1 || *count > maxScaleNotes)
    {
        result.error = at (file, countLine->number, quoted (trimmed (countLine->text))
                                                        + " is not a number of pitches from 1 to " + std::to_string (maxScaleNotes));
        return result;
    }

    for (int i = 0; i < *count; ++i)
    {
        const auto line = lines.next();
        if (! line)
        {
            result.error = at (file, lines.lastLine(), "the scale announces " + std::to_string (*count) + " pitches but has "
                                                           + std::to_string (i));
            return result;
        }
        std::string error;
        const auto cents = pitchCents (firstWord (line->text), error);
        if (! cents)
        {
            result.error = at (file, line->number, error);
            return result;
        }
        result.value.cents.push_back (*cents);
    }

    // Blank lines may follow the pitches; another pitch means the count is wrong.
    while (const auto line = lines.next())
        if (! trimmed (line->text).empty())
        {
            result.error = at (file, line->number, "the scale announces " + std::to_string (*count) + " pitches but has more");
            return result;
        }
    return result;
}

Parsed<KeyboardMapping> parseKeyboardMapping (std::string_view text, std::string_view file)
{
    Parsed<KeyboardMapping> result;
    text = withoutByteOrderMark (text);
    if (result.error = notText (text, file); ! result.ok())
        return result;

    KeyboardMapping& map = result.value;
    Lines lines (text);
    struct Field
    {
        const char* name;
        int* value;
        int low, high;
    };
    const Field header[] = {
        { "map size", &map.size, 0, maxScaleNotes },
        { "first key", &map.firstKey, 0, highestKey },
        { "last key", &map.lastKey, 0, highestKey },
        { "middle key", &map.middleKey, 0, highestKey },
        { "reference key", &map.referenceKey, 0, highestKey },
    };

    auto required = [&] (const char* what) -> std::optional<Line>
    {
        auto line = lines.next();
        if (! line)
            result.error = at (file, lines.lastLine(), std::string ("the file ends before the ") + what);
        return line;
    };

    int headerLines[std::size (header)] {};
    for (std::size_t i = 0; i < std::size (header); ++i)
    {
        const auto& field = header[i];
        const auto line = required (field.name);
        if (! line)
            return result;
        const auto value = integer (firstWord (line->text));
        if (! value || *value < field.low || *value > field.high)
        {
            result.error = at (file, line->number, std::string ("the ") + field.name + " must be a whole number from "
                                                       + std::to_string (field.low) + " to " + std::to_string (field.high));
            return result;
        }
        *field.value = *value;
        headerLines[i] = line->number;
    }
    map.referenceKeyLine = headerLines[4];
    if (map.firstKey > map.lastKey)
    {
        result.error = at (file, headerLines[2], "the last key is below the first key");
        return result;
    }

    const auto frequencyLine = required ("reference frequency");
    if (! frequencyLine)
        return result;
    const auto word = firstWord (frequencyLine->text);
    double hz = 0.0;
    const auto [end, failure] = std::from_chars (word.data(), word.data() + word.size(), hz);
    if (word.empty() || failure != std::errc() || end != word.data() + word.size() || ! std::isfinite (hz) || hz <= 0.0)
    {
        result.error = at (file, frequencyLine->number, "the reference frequency must be a positive number of Hz");
        return result;
    }
    map.referenceHz = hz;

    const auto octaveLine = required ("octave degree");
    if (! octaveLine)
        return result;
    const auto octave = integer (firstWord (octaveLine->text));
    if (! octave || *octave < 0 || *octave > maxScaleNotes)
    {
        result.error = at (file, octaveLine->number, "the octave degree must be a whole number from 0 to " + std::to_string (maxScaleNotes));
        return result;
    }
    map.octaveDegree = *octave;
    map.octaveDegreeLine = octaveLine->number;

    while (const auto line = lines.next())
    {
        const auto entry = firstWord (line->text);
        if (entry.empty())
            continue;
        if ((int) map.degrees.size() == map.size)
        {
            result.error = at (file, line->number, "the map has " + std::to_string (map.size) + " keys but more entries");
            return result;
        }
        const auto degree = entry == "x" || entry == "X" ? std::optional<int> (-1) : integer (entry);
        if (! degree || *degree < -1 || *degree > maxScaleNotes)
        {
            result.error = at (file, line->number, quoted (entry) + " is not a scale degree or x");
            return result;
        }
        map.degrees.push_back (*degree);
        map.degreeLines.push_back (line->number);
    }
    return result;
}

std::string asUtf8 (std::string_view bytes)
{
    if (isStrictUtf8 (bytes))
        return std::string (bytes);

    std::string text;
    for (const char c : bytes)
    {
        const auto byte = (unsigned char) c;
        if (byte < 0x80)
            text += c;
        else
        {
            text += (char) (0xc0 | (byte >> 6));
            text += (char) (0x80 | (byte & 0x3f));
        }
    }
    return text;
}

KeyboardMapping defaultKeyboardMapping()
{
    return {};
}

} // namespace vemra
