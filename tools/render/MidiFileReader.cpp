#include "MidiFileReader.h"

#include <algorithm>
#include <cstddef>

namespace render
{
namespace
{
    // A quarter note lasts half a second until the file sets a tempo (120 beats per minute).
    constexpr std::int64_t defaultMicrosecondsPerQuarter = 500000;

    struct TickedMessage
    {
        std::int64_t tick = 0;
        TimedMessage message;
    };

    struct TempoChange
    {
        std::int64_t tick = 0;
        std::int64_t microsecondsPerQuarter = defaultMicrosecondsPerQuarter;
    };

    std::string hex (unsigned value)
    {
        static const char digits[] = "0123456789ABCDEF";
        return std::string ("0x") + digits[(value >> 4) & 15] + digits[value & 15];
    }

    // Walks the bytes of one chunk; every read is checked against the chunk's end.
    class ByteCursor
    {
    public:
        ByteCursor (const std::uint8_t* start, std::size_t size) : data (start), end (size) {}

        bool atEnd() const { return position >= end; }
        std::size_t offset() const { return position; }
        bool has (std::size_t count) const { return end - position >= count; }
        std::uint8_t peek() const { return data[position]; }
        std::uint8_t next() { return data[position++]; }
        void skip (std::size_t count) { position += count; }

        // A variable-length quantity: seven bits per byte, at most four bytes.
        bool readVariableLength (std::uint32_t& value)
        {
            value = 0;
            for (int i = 0; i < 4; ++i)
            {
                if (atEnd())
                    return false;
                const auto byte = next();
                value = (value << 7) | (byte & 0x7fu);
                if ((byte & 0x80u) == 0)
                    return true;
            }
            return false;
        }

    private:
        const std::uint8_t* data;
        std::size_t end;
        std::size_t position = 0;
    };

    std::uint32_t bigEndian (const std::uint8_t* p, int bytes)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | p[i];
        return value;
    }

    // Reads one MTrk chunk into messages and tempo changes; returns an error text or "".
    std::string readTrack (const std::uint8_t* start, std::size_t size, int trackNumber,
                           std::vector<TickedMessage>& messages, std::vector<TempoChange>& tempi,
                           std::int64_t& endTick)
    {
        ByteCursor cursor (start, size);
        std::int64_t tick = 0;
        std::uint8_t runningStatus = 0;
        const std::string where = "track " + std::to_string (trackNumber);

        while (! cursor.atEnd())
        {
            const auto eventOffset = cursor.offset();
            std::uint32_t delta = 0;
            if (! cursor.readVariableLength (delta))
                return where + ": truncated or malformed delta time at byte " + std::to_string (eventOffset);
            tick += delta;
            endTick = std::max (endTick, tick);

            if (cursor.atEnd())
                return where + ": truncated event at byte " + std::to_string (eventOffset);

            std::uint8_t status = cursor.peek();
            if (status >= 0x80)
                cursor.skip (1);
            else if (runningStatus != 0)
                status = runningStatus;
            else
                return where + ": running status without a status byte at byte " + std::to_string (eventOffset);

            if (status < 0xf0)
            {
                const int dataBytes = (status & 0xf0) == 0xc0 || (status & 0xf0) == 0xd0 ? 1 : 2;
                if (! cursor.has ((std::size_t) dataBytes))
                    return where + ": truncated event at byte " + std::to_string (eventOffset);

                TickedMessage ticked;
                ticked.tick = tick;
                ticked.message.size = 1 + dataBytes;
                ticked.message.bytes[0] = status;
                for (int i = 1; i <= dataBytes; ++i)
                {
                    const auto byte = cursor.next();
                    if (byte >= 0x80)
                        return where + ": data byte " + hex (byte) + " above 127 at byte " + std::to_string (eventOffset);
                    ticked.message.bytes[(std::size_t) i] = byte;
                }
                messages.push_back (ticked);
                runningStatus = status;
                continue;
            }

            if (status == 0xff)
            {
                if (! cursor.has (1))
                    return where + ": truncated meta event at byte " + std::to_string (eventOffset);
                const auto type = cursor.next();
                std::uint32_t length = 0;
                if (! cursor.readVariableLength (length) || ! cursor.has (length))
                    return where + ": truncated meta event at byte " + std::to_string (eventOffset);

                if (type == 0x51 && length == 3)
                {
                    std::uint8_t bytes[3] = { cursor.next(), cursor.next(), cursor.next() };
                    const auto perQuarter = (std::int64_t) bigEndian (bytes, 3);
                    if (perQuarter == 0)
                        return where + ": tempo of zero microseconds per quarter note at byte " + std::to_string (eventOffset);
                    tempi.push_back ({ tick, perQuarter });
                }
                else
                    cursor.skip (length);

                if (type == 0x2f)
                    return {};       // End of Track: anything after it is not part of the track
                continue;
            }

            if (status == 0xf0 || status == 0xf7)
            {
                std::uint32_t length = 0;
                if (! cursor.readVariableLength (length) || ! cursor.has (length))
                    return where + ": truncated system exclusive event at byte " + std::to_string (eventOffset);
                cursor.skip (length);
                continue;
            }

            return where + ": status byte " + hex (status) + " is not allowed in a MIDI file, at byte " + std::to_string (eventOffset);
        }
        return {};
    }

    // Converts ticks to seconds through the tempo map (quarter-note division) or the
    // fixed frame rate (SMPTE division, where tempo changes do not apply).
    class TickClock
    {
    public:
        TickClock (std::uint16_t division, std::vector<TempoChange> changes)
        {
            if ((division & 0x8000u) != 0)
            {
                const int framesPerSecond = -(int) (std::int8_t) (division >> 8);
                const int ticksPerFrame = division & 0xff;
                // 29 stands for the 29.97 frames per second of drop-frame time code.
                const double frames = framesPerSecond == 29 ? 30000.0 / 1001.0 : (double) framesPerSecond;
                secondsPerTick = 1.0 / (frames * ticksPerFrame);
            }
            else
                ticksPerQuarter = division;

            std::stable_sort (changes.begin(), changes.end(),
                              [] (const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
            std::int64_t segmentStart = 0, perQuarter = defaultMicrosecondsPerQuarter, elapsed = 0;
            segments.push_back ({ 0, perQuarter, 0 });
            for (const auto& change : changes)
            {
                elapsed += (change.tick - segmentStart) * perQuarter;
                segmentStart = change.tick;
                perQuarter = change.microsecondsPerQuarter;
                segments.push_back ({ segmentStart, perQuarter, elapsed });
            }
        }

        double seconds (std::int64_t tick) const
        {
            if (ticksPerQuarter == 0)
                return (double) tick * secondsPerTick;

            // The last segment starting at or before the tick; time is kept in exact
            // integer units of a microsecond per tick until this final division.
            auto it = std::upper_bound (segments.begin(), segments.end(), tick,
                                        [] (std::int64_t t, const Segment& s) { return t < s.startTick; });
            const Segment& segment = *(it - 1);
            const auto units = segment.elapsedUnits + (tick - segment.startTick) * segment.microsecondsPerQuarter;
            return (double) units / (1.0e6 * ticksPerQuarter);
        }

    private:
        struct Segment
        {
            std::int64_t startTick;
            std::int64_t microsecondsPerQuarter;
            std::int64_t elapsedUnits;      // microseconds times ticks per quarter before startTick
        };

        std::vector<Segment> segments;
        int ticksPerQuarter = 0;
        double secondsPerTick = 0.0;
    };
}

MidiReadResult readMidiFile (const std::vector<std::uint8_t>& data)
{
    MidiReadResult result;
    auto fail = [&result] (std::string text) { result.error = std::move (text); return result; };

    if (data.empty())
        return fail ("the file is empty");
    if (data.size() < 14 || bigEndian (data.data(), 4) != 0x4d546864)      // "MThd"
        return fail ("not a MIDI file (no MThd header)");

    const auto headerLength = bigEndian (data.data() + 4, 4);
    const auto format = bigEndian (data.data() + 8, 2);
    const auto trackCount = bigEndian (data.data() + 10, 2);
    const auto division = (std::uint16_t) bigEndian (data.data() + 12, 2);

    if (headerLength < 6 || headerLength > data.size() - 8)
        return fail ("bad header: length " + std::to_string (headerLength));
    if (format == 2)
        return fail ("format 2 (independent patterns) is not supported; use format 0 or 1");
    if (format > 2)
        return fail ("bad header: unknown format " + std::to_string (format));
    if (trackCount == 0)
        return fail ("the file has no tracks");
    if (division == 0 || ((division & 0x8000u) != 0 && (division & 0xffu) == 0))
        return fail ("bad header: time division of zero");
    if ((division & 0x8000u) != 0)
    {
        const int framesPerSecond = -(int) (std::int8_t) (division >> 8);
        if (framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 && framesPerSecond != 30)
            return fail ("bad header: " + std::to_string (framesPerSecond) + " frames per second");
    }

    std::vector<TickedMessage> messages;
    std::vector<TempoChange> tempi;
    std::int64_t endTick = 0;
    std::size_t position = 8 + headerLength;
    unsigned tracksRead = 0;

    while (position < data.size())
    {
        if (data.size() - position < 8)
            return fail ("truncated chunk header at byte " + std::to_string (position));

        const auto type = bigEndian (data.data() + position, 4);
        const auto length = bigEndian (data.data() + position + 4, 4);
        if (length > data.size() - position - 8)
            return fail ("truncated chunk at byte " + std::to_string (position) + ": it announces "
                         + std::to_string (length) + " bytes, " + std::to_string (data.size() - position - 8) + " remain");

        if (type == 0x4d54726b)        // "MTrk"; other chunk types are skipped
        {
            ++tracksRead;
            auto error = readTrack (data.data() + position + 8, length, (int) tracksRead, messages, tempi, endTick);
            if (! error.empty())
                return fail (error);
        }
        position += 8 + length;
    }

    if (tracksRead < trackCount)
        return fail ("truncated: the header announces " + std::to_string (trackCount) + " tracks, the file holds "
                     + std::to_string (tracksRead));

    // Tracks play together: order by tick, and at one tick by track, then by file order.
    std::stable_sort (messages.begin(), messages.end(),
                      [] (const TickedMessage& a, const TickedMessage& b) { return a.tick < b.tick; });

    const TickClock clock (division, std::move (tempi));
    result.song.messages.reserve (messages.size());
    for (auto& ticked : messages)
    {
        ticked.message.seconds = clock.seconds (ticked.tick);
        result.song.messages.push_back (ticked.message);
    }
    result.song.endSeconds = clock.seconds (endTick);
    return result;
}

} // namespace render
