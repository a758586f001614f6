// Renders a short phrase of every factory program through the engine alone into WAV files,
// for listening and for looking at with sox. Plain C++, no JUCE; build from the checkout with
//   g++ -O2 -std=c++20 -Isource/engine tools/preview/Preview.cpp source/engine/*.cpp -o preview
// and run `./preview OUTPUT_FOLDER [SAMPLE_RATE]`.

#include "Engine.h"
#include "Presets.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
    struct Event
    {
        double seconds;
        int kind;   // 0 note-on, 1 note-off, 2 bend, 3 controller
        int a;
        float b;
    };

    // A chord held and released, a melody that makes the voices steal, a bend, the wheel,
    // a pedal passage and a last low note that rings out.
    std::vector<Event> phrase()
    {
        std::vector<Event> events;
        for (int note : { 48, 55, 60, 64, 67 })
            events.push_back ({ 0.0, 0, note, 0.8f });
        for (int note : { 48, 55, 60, 64, 67 })
            events.push_back ({ 1.5, 1, note, 0.0f });
        const int melody[] { 72, 74, 76, 79, 81, 79, 76, 74, 72, 71, 67, 69 };
        for (int i = 0; i < 12; ++i)
        {
            events.push_back ({ 2.0 + 0.15 * i, 0, melody[i], 0.5f + 0.04f * (float) i });
            events.push_back ({ 2.0 + 0.15 * i + 0.6, 1, melody[i], 0.0f });
        }
        events.push_back ({ 4.0, 0, 62, 0.9f });
        events.push_back ({ 4.2, 2, 0, 0.5f });
        events.push_back ({ 4.6, 2, 0, 0.0f });
        events.push_back ({ 4.6, 3, 1, 100.0f });
        events.push_back ({ 5.2, 3, 1, 0.0f });
        events.push_back ({ 5.3, 1, 62, 0.0f });
        events.push_back ({ 5.5, 3, 64, 127.0f });
        for (int note : { 57, 60, 64 })
        {
            events.push_back ({ 5.6, 0, note, 0.7f });
            events.push_back ({ 5.8, 1, note, 0.0f });
        }
        events.push_back ({ 6.8, 3, 64, 0.0f });
        events.push_back ({ 7.0, 0, 36, 1.0f });
        events.push_back ({ 8.0, 1, 36, 0.0f });
        return events;
    }

    void writeLittleEndian (std::ofstream& out, std::uint32_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.put ((char) ((value >> (8 * i)) & 0xff));
    }

    // 32-bit float stereo WAV.
    void writeWav (const std::string& path, const std::vector<float>& interleaved, int rate)
    {
        std::ofstream out (path, std::ios::binary);
        const auto dataBytes = (std::uint32_t) (interleaved.size() * sizeof (float));
        out.write ("RIFF", 4);
        writeLittleEndian (out, 36 + dataBytes, 4);
        out.write ("WAVEfmt ", 8);
        writeLittleEndian (out, 16, 4);
        writeLittleEndian (out, 3, 2);   // IEEE float
        writeLittleEndian (out, 2, 2);
        writeLittleEndian (out, (std::uint32_t) rate, 4);
        writeLittleEndian (out, (std::uint32_t) rate * 8, 4);
        writeLittleEndian (out, 8, 2);
        writeLittleEndian (out, 32, 2);
        out.write ("data", 4);
        writeLittleEndian (out, dataBytes, 4);
        out.write (reinterpret_cast<const char*> (interleaved.data()), (std::streamsize) dataBytes);
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s OUTPUT_FOLDER [SAMPLE_RATE]\n", argv[0]);
        return 1;
    }
    const std::string folder = argv[1];
    const int rate = argc > 2 ? std::atoi (argv[2]) : 48000;
    const double seconds = 10.0;

    const auto& bank = vemra::presets();
    for (std::size_t program = 0; program < bank.size(); ++program)
    {
        auto engine = std::make_unique<vemra::Engine>();
        engine->params = bank[program].values;
        engine->prepare (rate);

        std::vector<float> samples;
        const auto events = phrase();
        std::size_t next = 0;
        const auto total = (std::size_t) (seconds * rate);
        for (std::size_t tick = 0; tick < total; ++tick)
        {
            for (; next < events.size() && events[next].seconds * rate <= (double) tick; ++next)
            {
                const Event& e = events[next];
                if (e.kind == 0)
                    engine->noteOn (e.a, e.b, 0);
                else if (e.kind == 1)
                    engine->noteOff (e.a, 0);
                else if (e.kind == 2)
                    engine->bend[0] = e.b;
                else
                    engine->controller (0, e.a, (int) e.b);
            }
            const auto s = engine->tick();
            samples.push_back (s.left);
            samples.push_back (s.right);
        }

        char name[256];
        std::snprintf (name, sizeof name, "%s/%02zu %s.wav", folder.c_str(), program, bank[program].name);
        writeWav (name, samples, rate);
        std::printf ("%s\n", name);
    }
    return 0;
}
