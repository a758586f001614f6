#include "DemoPhrase.h"

#include <algorithm>
#include <initializer_list>

namespace render
{
namespace
{
    constexpr int ticksPerQuarter = 480;

    struct Note
    {
        double startBeat;
        double beats;
        int key;
        int velocity;
    };

    // Am | F | G | Am, chords held for the bar, a melody above them.
    constexpr Note phrase[] = {
        { 0, 4, 57, 70 }, { 0, 4, 60, 70 }, { 0, 4, 64, 70 },
        { 0, 1, 69, 96 }, { 1, 1, 72, 88 }, { 2, 1, 76, 92 }, { 3, 1, 74, 84 },
        { 4, 4, 53, 70 }, { 4, 4, 57, 70 }, { 4, 4, 60, 70 },
        { 4, 1.5, 72, 96 }, { 5.5, 0.5, 69, 80 }, { 6, 2, 77, 100 },
        { 8, 4, 55, 70 }, { 8, 4, 59, 70 }, { 8, 4, 62, 70 },
        { 8, 1, 74, 90 }, { 9, 1, 71, 84 }, { 10, 2, 79, 104 },
        { 12, 4, 45, 80 }, { 12, 4, 57, 72 }, { 12, 4, 60, 72 }, { 12, 4, 64, 72 }, { 12, 4, 76, 96 },
    };

    // Quarter notes at 96 beats per minute, 80 for the last bar.
    constexpr std::uint32_t openingTempo = 625000;
    constexpr std::uint32_t closingTempo = 750000;
    constexpr double closingBeat = 12;

    // Shortens every note a little so that repeated keys are heard as new notes.
    constexpr double articulation = 0.95;

    void put32 (std::vector<std::uint8_t>& out, std::uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back ((std::uint8_t) (value >> shift));
    }

    void putVariableLength (std::vector<std::uint8_t>& out, std::uint32_t value)
    {
        std::uint8_t bytes[4];
        int count = 0;
        do
        {
            bytes[count++] = (std::uint8_t) (value & 0x7f);
            value >>= 7;
        } while (value != 0);

        while (count > 1)
            out.push_back ((std::uint8_t) (bytes[--count] | 0x80));
        out.push_back (bytes[0]);
    }

    struct Event
    {
        std::uint32_t tick;
        std::vector<std::uint8_t> bytes;
    };

    std::vector<std::uint8_t> trackChunk (std::vector<Event> events)
    {
        // At one tick, note-offs go first so that a key struck again is released before it sounds.
        std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.tick < b.tick; });

        std::vector<std::uint8_t> body;
        std::uint32_t now = 0;
        for (const auto& event : events)
        {
            putVariableLength (body, event.tick - now);
            body.insert (body.end(), event.bytes.begin(), event.bytes.end());
            now = event.tick;
        }
        putVariableLength (body, 0);
        body.insert (body.end(), { 0xff, 0x2f, 0x00 });

        std::vector<std::uint8_t> chunk { 'M', 'T', 'r', 'k' };
        put32 (chunk, (std::uint32_t) body.size());
        chunk.insert (chunk.end(), body.begin(), body.end());
        return chunk;
    }

    std::vector<std::uint8_t> tempo (std::uint32_t microsecondsPerQuarter)
    {
        return { 0xff, 0x51, 0x03, (std::uint8_t) (microsecondsPerQuarter >> 16),
                 (std::uint8_t) (microsecondsPerQuarter >> 8), (std::uint8_t) microsecondsPerQuarter };
    }

    std::uint32_t tickOf (double beat) { return (std::uint32_t) (beat * ticksPerQuarter + 0.5); }
}

std::vector<std::uint8_t> demoPhraseMidi()
{
    std::vector<Event> offs, ons;
    for (const auto& note : phrase)
    {
        ons.push_back ({ tickOf (note.startBeat), { 0x90, (std::uint8_t) note.key, (std::uint8_t) note.velocity } });
        offs.push_back ({ tickOf (note.startBeat + note.beats * articulation), { 0x80, (std::uint8_t) note.key, 0x40 } });
    }
    offs.insert (offs.end(), ons.begin(), ons.end());

    std::vector<std::uint8_t> file { 'M', 'T', 'h', 'd' };
    put32 (file, 6);
    file.insert (file.end(), { 0x00, 0x01, 0x00, 0x02, (std::uint8_t) (ticksPerQuarter >> 8), (std::uint8_t) ticksPerQuarter });

    const auto tempoTrack = trackChunk ({ { 0, tempo (openingTempo) }, { tickOf (closingBeat), tempo (closingTempo) } });
    const auto noteTrack = trackChunk (offs);
    file.insert (file.end(), tempoTrack.begin(), tempoTrack.end());
    file.insert (file.end(), noteTrack.begin(), noteTrack.end());
    return file;
}

} // namespace render
