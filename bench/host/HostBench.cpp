// The instrument's built VST3 bundle, hosted through the render tool's VST3 host, processing
// 256-sample blocks at 48 kHz under the engine benchmark's loads; beside it, under the same
// loads and in the same run, an empty instrument of the same shape, so that what the host and
// the VST3 wrapper cost on their own stands next to what the instrument costs. Each iteration
// processes one second of audio; xRealtime is seconds of audio per second of CPU.
//
//     vemra_host_bench [--vemra=<bundle>] [--empty=<bundle>] [Google Benchmark options]
//
// Without the two options the bundles of this build are loaded.

#include "PluginHost.h"
#include "Renderer.h"

#include <benchmark/benchmark.h>

#include <array>
#include <iostream>
#include <string>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int blocksPerIteration = 188;                 // 48128 samples, just over a second
    constexpr int blocksOfWarmUp = 3 * 188;                 // past the attack (0.7 s) and decay (1.4 s)
    constexpr const char* stringsProgram = "1";             // the engine benchmark's program

    // The engine benchmark's chord: three octaves, one note per voice.
    constexpr std::array<int, 8> wideChord { 36, 43, 48, 55, 60, 64, 67, 72 };

    // One hosted instance, prepared afresh for a benchmark run, and the buffers it plays into.
    class Session
    {
    public:
        explicit Session (juce::AudioPluginInstance& hosted) : instance (hosted)
        {
            // A host plays in real time: the instance is prepared in that mode, stereo out.
            instance.releaseResources();
            auto layout = instance.getBusesLayout();
            layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
            instance.setBusesLayout (layout);
            instance.setNonRealtime (false);
            instance.prepareToPlay (sampleRate, blockSize);
            midi.ensureSize (2048);
        }

        ~Session() { instance.releaseResources(); }

        // Queues the first `count` notes of the chord for the next block.
        void noteOns (int count)
        {
            for (int i = 0; i < count; ++i)
                midi.addEvent (juce::MidiMessage::noteOn (1, wideChord[(size_t) i], (juce::uint8) 102), 0);
        }

        void allSoundOff() { midi.addEvent (juce::MidiMessage::allSoundOff (1), 0); }

        void play (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                buffer.clear();
                instance.processBlock (buffer, midi);
                midi.clear();
            }
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[blockSize - 1]);
        }

    private:
        juce::AudioPluginInstance& instance;
        juce::AudioBuffer<float> buffer { 2, blockSize };
        juce::MidiBuffer midi;
    };

    void reportRealtime (benchmark::State& state)
    {
        state.counters["xRealtime"] = benchmark::Counter (blocksPerIteration * blockSize / sampleRate,
                                                          benchmark::Counter::kIsIterationInvariantRate);
    }

    // Notes held past their attack and decay: the sustained chord.
    void heldNotes (benchmark::State& state, juce::AudioPluginInstance& instance, int voiceCount)
    {
        Session session (instance);
        session.noteOns (voiceCount);
        session.play (blocksOfWarmUp);
        for (auto _ : state)
            session.play (blocksPerIteration);
        reportRealtime (state);
    }

    // The first second after the note-ons, through the attack and into the decay. The voices
    // are silenced in a block of their own, outside the measured time.
    void eightVoicesFromNoteOn (benchmark::State& state, juce::AudioPluginInstance& instance)
    {
        Session session (instance);
        for (auto _ : state)
        {
            state.PauseTiming();
            session.allSoundOff();
            session.play (1);
            state.ResumeTiming();

            session.noteOns ((int) wideChord.size());
            session.play (blocksPerIteration);
        }
        reportRealtime (state);
    }

    void withoutNotes (benchmark::State& state, juce::AudioPluginInstance& instance)
    {
        heldNotes (state, instance, 0);
    }

    struct Hosted
    {
        std::string label;
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };

    // Takes --name=<value> out of the arguments, leaving the rest for Google Benchmark.
    juce::String takeOption (int& argc, char** argv, const juce::String& name, const juce::String& fallback)
    {
        const auto prefix = "--" + name + "=";
        for (int i = 1; i < argc; ++i)
            if (juce::String (argv[i]).startsWith (prefix))
            {
                const auto value = juce::String (argv[i]).fromFirstOccurrenceOf (prefix, false, false);
                std::copy (argv + i + 1, argv + argc, argv + i);
                --argc;
                return value;
            }
        return fallback;
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const juce::File bundles[] { takeOption (argc, argv, "vemra", VEMRA_BUNDLE), takeOption (argc, argv, "empty", EMPTY_BUNDLE) };
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 2;

    std::vector<Hosted> hosted;
    for (const auto& [label, bundle] : { std::pair { "vemra", bundles[0] }, std::pair { "empty", bundles[1] } })
    {
        auto loaded = render::loadInstrument (bundle, sampleRate, blockSize);
        if (loaded.instance == nullptr)
        {
            std::cerr << loaded.error << std::endl;
            return 1;
        }
        std::cerr << label << ": " << bundle.getFullPathName() << std::endl;
        hosted.push_back ({ label, std::move (loaded.instance) });
    }

    // The instrument plays the engine benchmark's program; the empty one has none to choose.
    {
        auto& vemra = *hosted.front().instance;
        render::prepare (vemra, sampleRate, blockSize, 2);
        render::Settings settings;
        settings.program = stringsProgram;
        if (const auto error = render::applySettings (vemra, settings); error.isNotEmpty())
        {
            std::cerr << error << std::endl;
            return 1;
        }
    }

    struct Load
    {
        const char* name;
        void (*run) (benchmark::State&, juce::AudioPluginInstance&);
    };
    const Load loads[] {
        { "hostEightVoices", [] (benchmark::State& s, juce::AudioPluginInstance& i) { heldNotes (s, i, 8); } },
        { "hostOneVoice", [] (benchmark::State& s, juce::AudioPluginInstance& i) { heldNotes (s, i, 1); } },
        { "hostEightVoicesFromNoteOn", eightVoicesFromNoteOn },
        { "hostWithoutNotes", withoutNotes },
    };

    for (const auto& load : loads)
        for (auto& h : hosted)
            benchmark::RegisterBenchmark ((std::string (load.name) + "/" + h.label).c_str(),
                                          [run = load.run, instance = h.instance.get()] (benchmark::State& s) { run (s, *instance); })
                ->Unit (benchmark::kMillisecond);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    hosted.clear();
    return 0;
}
