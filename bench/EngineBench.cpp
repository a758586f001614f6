#include "Engine.h"
#include "Presets.h"
#include "ReferenceEngine.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The engine beside the plain reference engine of the tests, in the same run. The engine
// renders in blocks of 256 ticks, as the processor calls it between MIDI events (one
// benchmark cycles through blocks of many sizes instead, as events split a host's blocks);
// the reference ticks one sample at a time, as it only can.

namespace
{
    constexpr double benchRate = 48000.0;
    constexpr int ticksPerSecond = 48000;
    constexpr int blockTicks = 1024;   // the largest block
    constexpr int plainBlockTicks = 256;

    // Block sizes from 1 tick up, in no order, as MIDI events would cut a host's blocks.
    constexpr std::array<int, 12> variedBlockTicks { 1, 17, 256, 3, 64, 128, 5, 480, 32, 2, 1024, 11 };
    constexpr int stringsProgram = 1;   // "Soft Duru Strings": saw, square, triangle and sub, vibrato, chorus

    // A wide chord over three octaves, one note per voice.
    constexpr std::array<int, vemra::numVoices> wideChord { 36, 43, 48, 55, 60, 64, 67, 72 };

    struct Optimised
    {
        std::unique_ptr<vemra::Engine> engine = std::make_unique<vemra::Engine>();
        std::array<float, blockTicks> left {}, right {};

        void prepare()
        {
            engine->params = vemra::presets()[stringsProgram].values;
            for (const auto& [row, value] : playingRows)
                engine->params[(std::size_t) row] = value;
            engine->prepare (benchRate);
            if (mpe)
                configureMpe();
        }
        void noteOn (int note) { engine->noteOn (note, 0.8f, mpe ? 1 + nextChannel++ % 15 : 0); }
        void reset() { engine->reset(); nextChannel = 0; if (mpe) configureMpe(); }
        bool variedBlocks = false;
        int ticksPerBlock = plainBlockTicks;
        std::vector<std::pair<int, float>> playingRows;   // rows of the ways of playing, set over the program
        bool mpe = false;                                 // each note on a member channel of its own
        int nextChannel = 0;

        void configureMpe()
        {
            engine->controller (0, 101, 0);
            engine->controller (0, 100, 6);
            engine->controller (0, 6, 15);
        }

        // Every member channel's bend, pressure and slide move before each block, as under the
        // fingers on an MPE controller.
        void expressionMoves (std::size_t block)
        {
            for (int ch = 1; ch <= vemra::numVoices; ++ch)
            {
                const float x = (float) ((block * 7 + (std::size_t) ch * 13) % 100) / 100.0f;
                engine->setBend (ch, x - 0.5f);
                engine->channelPressure (ch, x);
                engine->controller (ch, 74, (int) (127.0f * x));
            }
        }

        void second()
        {
            std::size_t next = 0;
            for (int done = 0; done < ticksPerSecond;)
            {
                if (mpe)
                    expressionMoves (next);
                const int block = variedBlocks ? variedBlockTicks[next++ % variedBlockTicks.size()] : ticksPerBlock;
                const int n = std::min (block, ticksPerSecond - done);
                done += n;
                engine->render (left.data(), right.data(), n);
                benchmark::DoNotOptimize (left.data());
                benchmark::DoNotOptimize (right.data());
            }
        }
    };

    struct Plain
    {
        std::unique_ptr<reference::Engine> engine = std::make_unique<reference::Engine>();

        void prepare()
        {
            engine->params = vemra::presets()[stringsProgram].values;
            engine->prepare (benchRate);
        }
        void noteOn (int note) { engine->noteOn (note, 0.8f, 0); }
        void reset() { engine->allSoundOff(); }
        void second()
        {
            for (int i = 0; i < ticksPerSecond; ++i)
                benchmark::DoNotOptimize (engine->tick());
        }
    };

    void reportRealtime (benchmark::State& state)
    {
        state.counters["xRealtime"] = benchmark::Counter (ticksPerSecond / benchRate, benchmark::Counter::kIsIterationInvariantRate);
    }

    // Notes held past their attack (0.7 s) and decay (1.4 s): one second of the sustained chord,
    // on an engine set up as the caller wants it.
    template <typename E>
    void heldNotes (benchmark::State& state, E& e, int voiceCount)
    {
        e.prepare();
        for (int i = 0; i < voiceCount; ++i)
            e.noteOn (wideChord[(std::size_t) i]);
        for (int s = 0; s < 3; ++s)
            e.second();
        for (auto _ : state)
            e.second();
        reportRealtime (state);
    }

    template <typename E>
    void heldNotes (benchmark::State& state, int voiceCount)
    {
        E e;
        heldNotes (state, e, voiceCount);
    }

    // The first second after the note-ons, through the attack and into the decay, where the
    // envelope moves the cutoff at every tick.
    template <typename E>
    void fromNoteOn (benchmark::State& state, E& e)
    {
        e.prepare();
        for (auto _ : state)
        {
            e.reset();
            for (int note : wideChord)
                e.noteOn (note);
            e.second();
        }
        reportRealtime (state);
    }

    template <typename E>
    void fromNoteOn (benchmark::State& state)
    {
        E e;
        fromNoteOn (state, e);
    }

    // What a second costs without a note: parameter glide, LFO and chorus sweep.
    template <typename E>
    void withoutNotes (benchmark::State& state, E& e)
    {
        e.prepare();
        for (auto _ : state)
            e.second();
        reportRealtime (state);
    }

    template <typename E>
    void withoutNotes (benchmark::State& state)
    {
        E e;
        withoutNotes (state, e);
    }

    void engineEightVoices (benchmark::State& state) { heldNotes<Optimised> (state, vemra::numVoices); }

    // Every load on each instruction set this processor runs (Targets.h), in blocks of 256 and of
    // 64 ticks: rows named engineOnPath/<load>/<path>/<block>.
    struct Load
    {
        const char* name;
        void (*run) (benchmark::State&, Optimised&);
    };
    constexpr Load onPathLoads[] {
        { "eightVoices", [] (benchmark::State& s, Optimised& e) { heldNotes (s, e, vemra::numVoices); } },
        { "eightVoicesFromNoteOn", [] (benchmark::State& s, Optimised& e) { fromNoteOn (s, e); } },
        { "oneVoice", [] (benchmark::State& s, Optimised& e) { heldNotes (s, e, 1); } },
        { "withoutNotes", [] (benchmark::State& s, Optimised& e) { withoutNotes (s, e); } },
    };

    void engineOnPath (benchmark::State& state, const Load& load, vemra::simd::Path path, int block)
    {
        if (! vemra::pathSupported (path))
        {
            state.SkipWithError ("not supported here");
            return;
        }
        Optimised e;
        e.engine->useSimdPath (path);
        e.ticksPerBlock = block;
        load.run (state, e);
    }

    const bool onPathRegistered = []
    {
        for (const Load& load : onPathLoads)
            for (const auto& target : vemra::simd::targets)
            {
                if (! vemra::simd::built (target))
                    continue;
                for (const int block : { 256, 64 })
                    benchmark::RegisterBenchmark ((std::string ("engineOnPath/") + load.name + "/" + target.name + "/" + std::to_string (block)).c_str(),
                                                  [&load, path = target.path, block] (benchmark::State& state) { engineOnPath (state, load, path, block); })
                        ->Unit (benchmark::kMillisecond);
            }
        return true;
    }();

    void referenceEightVoices (benchmark::State& state) { heldNotes<Plain> (state, vemra::numVoices); }

    // The held chord rendered in blocks of varied size.
    void engineEightVoicesVariedBlocks (benchmark::State& state)
    {
        Optimised e;
        e.variedBlocks = true;
        heldNotes (state, e, vemra::numVoices);
    }
    void engineOneVoice (benchmark::State& state) { heldNotes<Optimised> (state, 1); }

    // One held note on all eight voices in Unison, gliding in from the note before.
    void engineUnison (benchmark::State& state)
    {
        Optimised e;
        e.playingRows = { { vemra::param::voiceMode, (float) vemra::voiceMode::unison }, { vemra::param::unisonDetune, 25.0f } };
        heldNotes (state, e, 1);
    }

    // Eight notes on eight MPE member channels, each bending, pressing and sliding at every
    // block, with pressure and slide routed to the cutoff and the vibrato.
    void engineMpeEightNotes (benchmark::State& state)
    {
        Optimised e;
        e.mpe = true;
        e.playingRows = { { vemra::param::pressureCutoff, 1.5f }, { vemra::param::pressureVibrato, 0.4f }, { vemra::param::slideCutoff, 1.0f } };
        heldNotes (state, e, vemra::numVoices);
    }
    void referenceOneVoice (benchmark::State& state) { heldNotes<Plain> (state, 1); }
    void engineEightVoicesFromNoteOn (benchmark::State& state) { fromNoteOn<Optimised> (state); }
    void referenceEightVoicesFromNoteOn (benchmark::State& state) { fromNoteOn<Plain> (state); }
    void engineWithoutNotes (benchmark::State& state) { withoutNotes<Optimised> (state); }
    void referenceWithoutNotes (benchmark::State& state) { withoutNotes<Plain> (state); }
} // namespace

BENCHMARK (engineEightVoices)->Unit (benchmark::kMillisecond);
BENCHMARK (referenceEightVoices)->Unit (benchmark::kMillisecond);
BENCHMARK (engineEightVoicesVariedBlocks)->Unit (benchmark::kMillisecond);
BENCHMARK (engineOneVoice)->Unit (benchmark::kMillisecond);
BENCHMARK (engineUnison)->Unit (benchmark::kMillisecond);
BENCHMARK (engineMpeEightNotes)->Unit (benchmark::kMillisecond);
BENCHMARK (referenceOneVoice)->Unit (benchmark::kMillisecond);
BENCHMARK (engineEightVoicesFromNoteOn)->Unit (benchmark::kMillisecond);
BENCHMARK (referenceEightVoicesFromNoteOn)->Unit (benchmark::kMillisecond);
BENCHMARK (engineWithoutNotes)->Unit (benchmark::kMillisecond);
BENCHMARK (referenceWithoutNotes)->Unit (benchmark::kMillisecond);
