#include "Engine.h"
#include "Presets.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
    constexpr double benchRate = 48000.0;
    constexpr int ticksPerSecond = 48000;
    constexpr int stringsProgram = 1;   // "Soft Duru Strings": saw, square, triangle and sub, vibrato, chorus

    // A wide chord over three octaves, one note per voice.
    constexpr std::array<int, vemra::numVoices> wideChord { 36, 43, 48, 55, 60, 64, 67, 72 };

    std::unique_ptr<vemra::Engine> stringsWithNotes (int voiceCount)
    {
        auto engine = std::make_unique<vemra::Engine>();
        engine->params = vemra::presets()[stringsProgram].values;
        engine->prepare (benchRate);
        for (int i = 0; i < voiceCount; ++i)
            engine->noteOn (wideChord[(std::size_t) i], 0.8f, 0);
        return engine;
    }

    void reportRealtime (benchmark::State& state)
    {
        state.counters["xRealtime"] = benchmark::Counter (ticksPerSecond / benchRate, benchmark::Counter::kIsIterationInvariantRate);
    }

    // Notes held past their attack (0.7 s) and decay (1.4 s): one second of the sustained chord.
    void heldNotes (benchmark::State& state, int voiceCount)
    {
        auto engine = stringsWithNotes (voiceCount);
        for (int i = 0; i < 3 * ticksPerSecond; ++i)
            engine->tick();
        for (auto _ : state)
            for (int i = 0; i < ticksPerSecond; ++i)
                benchmark::DoNotOptimize (engine->tick());
        reportRealtime (state);
    }

    void engineEightVoices (benchmark::State& state) { heldNotes (state, vemra::numVoices); }
    void engineOneVoice (benchmark::State& state) { heldNotes (state, 1); }

    // The first second after the note-ons, through the attack and into the decay, where the
    // envelope moves the cutoff at every tick.
    void engineEightVoicesFromNoteOn (benchmark::State& state)
    {
        auto engine = stringsWithNotes (0);
        for (auto _ : state)
        {
            engine->allSoundOff();
            for (int note : wideChord)
                engine->noteOn (note, 0.8f, 0);
            for (int i = 0; i < ticksPerSecond; ++i)
                benchmark::DoNotOptimize (engine->tick());
        }
        reportRealtime (state);
    }

    // What every tick costs without a note: parameter glide, LFO, decimator, chorus, limiter.
    void engineWithoutNotes (benchmark::State& state)
    {
        auto engine = stringsWithNotes (0);
        for (auto _ : state)
            for (int i = 0; i < ticksPerSecond; ++i)
                benchmark::DoNotOptimize (engine->tick());
        reportRealtime (state);
    }
} // namespace

BENCHMARK (engineEightVoices)->Unit (benchmark::kMillisecond);
BENCHMARK (engineOneVoice)->Unit (benchmark::kMillisecond);
BENCHMARK (engineEightVoicesFromNoteOn)->Unit (benchmark::kMillisecond);
BENCHMARK (engineWithoutNotes)->Unit (benchmark::kMillisecond);
