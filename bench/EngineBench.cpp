#include "Engine.h"
#include "Presets.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
    constexpr double benchRate = 48000.0;
    constexpr int ticksPerSecond = 48000;
    constexpr int stringsProgram = 1;   // "Soft Duru Strings": saw, square and triangle, vibrato, chorus

    // A wide chord over four octaves, one note per voice.
    constexpr std::array<int, vemra::numVoices> wideChord { 36, 43, 48, 55, 60, 64, 67, 72 };

    std::unique_ptr<vemra::Engine> preparedEngine()
    {
        auto engine = std::make_unique<vemra::Engine>();
        engine->params = vemra::presets()[stringsProgram].values;
        engine->prepare (benchRate);
        return engine;
    }

    // Every iteration starts the notes afresh and renders the first second after the note-ons,
    // through the attack and into the decay, the stages where the envelope costs most.
    void renderHeldNotes (benchmark::State& state, int voiceCount)
    {
        auto engine = preparedEngine();
        for (auto _ : state)
        {
            engine->allSoundOff();
            for (int i = 0; i < voiceCount; ++i)
                engine->noteOn (wideChord[(std::size_t) i], 0.8f, 0);
            for (int i = 0; i < ticksPerSecond; ++i)
                benchmark::DoNotOptimize (engine->tick());
        }
        state.counters["xRealtime"] = benchmark::Counter (ticksPerSecond / benchRate, benchmark::Counter::kIsIterationInvariantRate);
    }

    void engineEightVoices (benchmark::State& state) { renderHeldNotes (state, vemra::numVoices); }
    void engineOneVoice (benchmark::State& state) { renderHeldNotes (state, 1); }
    void engineNoVoice (benchmark::State& state) { renderHeldNotes (state, 0); }
} // namespace

BENCHMARK (engineEightVoices)->Unit (benchmark::kMillisecond);
BENCHMARK (engineOneVoice)->Unit (benchmark::kMillisecond);
BENCHMARK (engineNoVoice)->Unit (benchmark::kMillisecond);
