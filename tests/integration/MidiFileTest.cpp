#include "MidiFileReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
    using Bytes = std::vector<std::uint8_t>;

    Bytes operator+ (Bytes a, const Bytes& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    Bytes header (int format, int tracks, int division)
    {
        return { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, (std::uint8_t) format, 0, (std::uint8_t) tracks,
                 (std::uint8_t) (division >> 8), (std::uint8_t) division };
    }

    Bytes chunk (const char* type, const Bytes& body)
    {
        const auto n = body.size();
        return Bytes { (std::uint8_t) type[0], (std::uint8_t) type[1], (std::uint8_t) type[2], (std::uint8_t) type[3],
                       (std::uint8_t) (n >> 24), (std::uint8_t) (n >> 16), (std::uint8_t) (n >> 8), (std::uint8_t) n }
               + body;
    }

    const Bytes endOfTrack { 0x00, 0xff, 0x2f, 0x00 };

    // 480 ticks per quarter: half a second per quarter, then from tick 960 a quarter of one.
    const Bytes tempoTrack = chunk ("MTrk", Bytes { 0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20,
                                                    0x87, 0x40, 0xff, 0x51, 0x03, 0x03, 0xd0, 0x90 } + endOfTrack);

    struct Expected
    {
        double seconds;
        Bytes bytes;
    };

    void expectMessages (const render::MidiReadResult& result, const std::vector<Expected>& expected)
    {
        ASSERT_EQ (result.error, "");
        ASSERT_EQ (result.song.messages.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE (i);
            const auto& m = result.song.messages[i];
            EXPECT_NEAR (m.seconds, expected[i].seconds, 1.0e-12);
            EXPECT_EQ (Bytes (m.bytes.begin(), m.bytes.begin() + m.size), expected[i].bytes);
        }
    }
}

TEST (MidiFile, TempoChangesOfTheTempoTrackTimeTheOtherTracks)
{
    // Track 2 uses running status, a system exclusive message and a text event; track 3 plays
    // on channel 16. An unknown chunk between the tracks is skipped.
    const auto file = header (1, 3, 480) + tempoTrack
                      + chunk ("XFIH", { 1, 2, 3 })
                      + chunk ("MTrk", Bytes { 0x00, 0x90, 60, 100,
                                               0x83, 0x60, 62, 100,                 // +480, running status
                                               0x00, 0xf0, 0x03, 0x7e, 0x01, 0xf7,  // system exclusive
                                               0x00, 0xff, 0x01, 0x02, 'h', 'i',    // text
                                               0x83, 0x60, 0x80, 60, 0,             // +480: tick 960
                                               0x83, 0x60, 0xe0, 0x00, 0x60 }       // +480: tick 1440
                                       + endOfTrack)
                      + chunk ("MTrk", Bytes { 0x87, 0x40, 0xbf, 64, 127,           // tick 960
                                               0x87, 0x40, 0xcf, 5 }                // +960: tick 1920
                                       + endOfTrack);

    const auto result = render::readMidiFile (file);
    expectMessages (result, { { 0.0, { 0x90, 60, 100 } },
                              { 0.5, { 0x90, 62, 100 } },
                              { 1.0, { 0x80, 60, 0 } },          // at one tick, the earlier track first
                              { 1.0, { 0xbf, 64, 127 } },
                              { 1.25, { 0xe0, 0x00, 0x60 } },
                              { 1.5, { 0xcf, 5 } } });
    EXPECT_NEAR (result.song.endSeconds, 1.5, 1.0e-12);
}

TEST (MidiFile, FormatZeroAndFrameBasedTime)
{
    // 25 frames per second of 40 ticks: a millisecond per tick; tempo does not apply.
    const auto frames = header (0, 1, 0xe728) + chunk ("MTrk", Bytes { 0x00, 0xff, 0x51, 0x03, 0x03, 0xd0, 0x90,
                                                                       0x8b, 0x5c, 0x91, 64, 90 } + endOfTrack);
    expectMessages (render::readMidiFile (frames), { { 1.5, { 0x91, 64, 90 } } });

    // Without a tempo event a quarter lasts half a second; the End of Track sets the end.
    const auto plain = header (0, 1, 96) + chunk ("MTrk", Bytes { 0x60, 0x92, 40, 1, 0x60, 0xff, 0x2f, 0x00 });
    const auto result = render::readMidiFile (plain);
    expectMessages (result, { { 0.5, { 0x92, 40, 1 } } });
    EXPECT_NEAR (result.song.endSeconds, 1.0, 1.0e-12);
}

TEST (MidiFile, DamagedFilesAreRefusedWithTheReason)
{
    const auto track = chunk ("MTrk", Bytes { 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0 } + endOfTrack);
    auto cut = header (1, 1, 480) + track;
    cut.resize (cut.size() - 3);

    struct Case { const char* what; Bytes file; const char* reason; };
    const Case cases[] = {
        { "empty", {}, "empty" },
        { "not a MIDI file", Bytes { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0 }, "not a MIDI file" },
        { "format 2", header (2, 1, 480) + track, "format 2" },
        { "unknown format", header (7, 1, 480) + track, "bad header" },
        { "no tracks", header (0, 0, 480), "no tracks" },
        { "division of zero", header (0, 1, 0) + track, "bad header" },
        { "chunk cut short", cut, "truncated chunk" },
        { "fewer tracks than announced", header (1, 2, 480) + track, "truncated" },
        { "data byte first", header (0, 1, 480) + chunk ("MTrk", Bytes { 0x00, 60, 100 } + endOfTrack),
          "running status without a status byte" },
        { "event cut at the chunk's end", header (0, 1, 480) + chunk ("MTrk", Bytes { 0x00, 0x90, 60 }), "truncated event" },
        { "delta time of five bytes", header (0, 1, 480) + chunk ("MTrk", Bytes { 0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1 }),
          "delta time" },
        { "meta event longer than its chunk", header (0, 1, 480) + chunk ("MTrk", Bytes { 0x00, 0xff, 0x01, 0x09, 'a' }),
          "truncated meta event" },
        { "system common status", header (0, 1, 480) + chunk ("MTrk", Bytes { 0x00, 0xf2, 0, 0 }), "0xF2" },
        { "data byte above 127", header (0, 1, 480) + chunk ("MTrk", Bytes { 0x00, 0x90, 60, 0x90 }), "above 127" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = render::readMidiFile (c.file);
        EXPECT_NE (result.error.find (c.reason), std::string::npos) << result.error;
    }
}
