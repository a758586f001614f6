// The instrument's built VST3 bundle, hosted through the render tool's VST3 host, processing
// blocks of 256 and of 64 samples at 48 kHz under the engine benchmark's loads, once for each
// instruction set this processor runs (an instance loaded with VEMRA_SIMD naming it); its CLAP
// plug-in the same way through the render tool's CLAP host (rows clap-<set>), so that what an
// instance costs in either format stands side by side; beside them, under the same loads and in
// the same run, an empty instrument of the same shape, so that what the host and the VST3
// wrapper cost on their own stands next to what the instrument costs, and a peer: an
// open-source polysynth hosted as LV2, the yardstick our performance goal is stated against.
// Rows are named <load>/<block>/<instance>. Each iteration processes just over a second of
// audio; xRealtime is seconds of audio per second of CPU.
//
//     vemra_host_bench [--vemra=<bundle>] [--clap=<plug-in>] [--empty=<bundle>]
//                      [--peer=<LV2 bundle or URI>] [Google Benchmark options]
//
// Without the first three options the bundles of this build are loaded; `--clap=` with nothing
// after it leaves the CLAP's rows out. The peer is by default the installed synthv1 LV2 (Debian
// package synthv1-lv2, which `make bench` installs); where it is missing the peer's rows are
// left out with a note on stderr. `--peer=` with nothing after it leaves them out too.

#include "PluginHost.h"
#include "Renderer.h"
#include "VoiceKernel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSizes[] { 256, 64 };
    constexpr int largestBlock = blockSizes[0];
    constexpr int samplesPerIteration = 48128;              // 188 blocks of 256, just over a second
    constexpr int samplesOfWarmUp = 3 * samplesPerIteration; // past the attack (0.7 s) and decay (1.4 s)
    constexpr const char* stringsProgram = "1";             // the engine benchmark's program
    constexpr double silentRms = 1.0e-6;                    // -120 dBFS

    // The engine benchmark's chord: three octaves, one note per voice.
    constexpr std::array<int, 8> wideChord { 36, 43, 48, 55, 60, 64, 67, 72 };

    // The peer plays the same notes at the same velocity, in its default patch: it has no program
    // 1 of ours and its bundle brings no presets, so every port stays at the default its Turtle
    // file gives. In synthv1 0.9.29 that is both synth sections sounding for every note (the
    // second two octaves down), each with two sawtooth oscillators, a 12 dB/octave low-pass filter
    // under its envelope and an amplifier at full sustain; the LFOs run with no depth, every
    // effect (chorus, flanger, phaser, delay, reverb) is dry and the limiter is on. It has no
    // oversampling to switch off.
    constexpr const char* defaultPeer = "http://synthv1.sourceforge.net/lv2";

    // One hosted instance, prepared afresh for a benchmark run, and the buffers it plays into.
    class Session
    {
    public:
        Session (juce::AudioPluginInstance& hosted, int samplesPerBlock)
            : instance (hosted), blockSize (samplesPerBlock), blocksPerIteration (samplesPerIteration / samplesPerBlock)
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

        // The chord on eight MPE member channels (2 to 9), after the configuration message that
        // makes channels 2 to 16 the lower zone; from then on every block bends, presses and
        // slides each note, as fingers on an MPE controller do.
        void mpeNoteOns()
        {
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 101, 0), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 100, 6), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 6, 15), 0);
            for (int i = 0; i < (int) wideChord.size(); ++i)
                midi.addEvent (juce::MidiMessage::noteOn (2 + i, wideChord[(size_t) i], (juce::uint8) 102), 0);
            expressive = true;
        }

        // Releases the chord and plays on until the output is silent (a second at most). All
        // sound off alone is not enough: synthv1 ignores the message, so without the note-offs its
        // old chord would still be sounding when the new one starts.
        void silence()
        {
            midi.addEvent (juce::MidiMessage::allSoundOff (1), 0);
            for (const auto note : wideChord)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            for (int b = 0; b < blocksPerIteration; ++b)
                if (outputRms (1) <= silentRms)
                    break;
        }

        // Root mean square of both channels over the next `blocks` blocks.
        double outputRms (int blocks)
        {
            double sum = 0.0;
            for (int b = 0; b < blocks; ++b)
            {
                buffer.clear();
                instance.processBlock (buffer, midi);
                midi.clear();
                for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
            }
            return std::sqrt (sum / (blocks * blockSize * buffer.getNumChannels()));
        }

        void play (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                if (expressive)
                    expressionMoves (b);
                buffer.clear();
                instance.processBlock (buffer, midi);
                midi.clear();
            }
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[blockSize - 1]);
        }

        // One timed iteration: just over a second of audio, in this session's blocks.
        void playIteration() { play (blocksPerIteration); }
        double secondsPerIteration() const { return blocksPerIteration * blockSize / sampleRate; }

    private:
        void expressionMoves (int block)
        {
            for (int i = 0; i < (int) wideChord.size(); ++i)
            {
                const int x = (block * 7 + i * 13) % 100;
                midi.addEvent (juce::MidiMessage::pitchWheel (2 + i, 8192 + (x - 50) * 80), 0);
                midi.addEvent (juce::MidiMessage::channelPressureChange (2 + i, x), 0);
                midi.addEvent (juce::MidiMessage::controllerEvent (2 + i, 74, x), 0);
            }
        }

        bool expressive = false;
        juce::AudioPluginInstance& instance;
        const int blockSize;
        const int blocksPerIteration;
        juce::AudioBuffer<float> buffer { 2, blockSize };
        juce::MidiBuffer midi;
    };

    void reportRealtime (benchmark::State& state, const Session& session)
    {
        state.counters["xRealtime"] = benchmark::Counter (session.secondsPerIteration(), benchmark::Counter::kIsIterationInvariantRate);
    }

    // Notes held past their attack and decay: the sustained chord.
    void heldNotes (benchmark::State& state, juce::AudioPluginInstance& instance, int blockSize, int voiceCount)
    {
        Session session (instance, blockSize);
        session.noteOns (voiceCount);
        session.play (samplesOfWarmUp / blockSize);
        for (auto _ : state)
            session.playIteration();
        reportRealtime (state, session);
    }

    // The first second after the note-ons, through the attack and into the decay, from silence.
    // The voices are silenced outside the measured time.
    // One held note in Unison, on all eight voices; the instance goes back to Poly afterwards.
    // The empty instrument has no such parameters and plays its note as it plays any.
    void unison (benchmark::State& state, juce::AudioPluginInstance& instance, int blockSize)
    {
        render::Settings settings;
        settings.values = { { "voiceMode", "3" }, { "unisonDetune", "25" } };
        render::applySettings (instance, settings);
        heldNotes (state, instance, blockSize, 1);
        settings.values = { { "voiceMode", "0" } };
        render::applySettings (instance, settings);
    }

    // Eight MPE notes, each bending, pressing and sliding at every block.
    void mpeEightNotes (benchmark::State& state, juce::AudioPluginInstance& instance, int blockSize)
    {
        Session session (instance, blockSize);
        session.mpeNoteOns();
        session.play (samplesOfWarmUp / blockSize);
        for (auto _ : state)
            session.playIteration();
        reportRealtime (state, session);
    }

    void eightVoicesFromNoteOn (benchmark::State& state, juce::AudioPluginInstance& instance, int blockSize)
    {
        Session session (instance, blockSize);
        for (auto _ : state)
        {
            state.PauseTiming();
            session.silence();
            state.ResumeTiming();

            session.noteOns ((int) wideChord.size());
            session.playIteration();
        }
        reportRealtime (state, session);
    }

    void withoutNotes (benchmark::State& state, juce::AudioPluginInstance& instance, int blockSize)
    {
        heldNotes (state, instance, blockSize, 0);
    }

    struct Hosted
    {
        std::string label;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        const char* path = nullptr;   // the instrument's instruction set; none for the others
    };

    // What the eight held voices put out, measured once outside the timed runs, so that a silent
    // instance (a peer that did not take its notes, say) shows before its figures are trusted.
    double eightVoicesRms (juce::AudioPluginInstance& instance)
    {
        Session session (instance, largestBlock);
        session.noteOns ((int) wideChord.size());
        session.play (samplesOfWarmUp / largestBlock);
        const auto rms = session.outputRms (samplesPerIteration / largestBlock);
        session.silence();
        return rms;
    }

    // The peer through JUCE's LV2 host: a bundle as the render tool loads it (the first instrument
    // its manifest names), a URI among the plug-ins installed in the standard LV2 folders (~/.lv2,
    // /usr/lib/lv2, /usr/local/lib/lv2), which is also how one of several in a bundle is chosen.
    render::LoadedInstrument loadPeer (const juce::String& peer)
    {
        // synthv1 starts a Qt application of its own inside the host's process as it is created,
        // and Qt ends the process when it cannot reach a display; off screen it needs none.
        setenv ("QT_QPA_PLATFORM", "offscreen", 0);

        if (const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (peer); bundle.isDirectory())
            return render::loadInstrument (bundle, sampleRate, largestBlock);

        juce::LV2PluginFormat format;
        if (! format.fileMightContainThisPluginType (peer))
            return { nullptr, {}, "no LV2 bundle or URI " + peer };

        juce::OwnedArray<juce::PluginDescription> classes;
        format.findAllTypesForFile (classes, peer);
        if (classes.isEmpty() || ! classes.getFirst()->isInstrument)
            return { nullptr, {}, "no LV2 instrument " + peer + " installed" };

        render::LoadedInstrument result;
        juce::String message;
        result.instance = format.createInstanceFromDescription (*classes.getFirst(), sampleRate, largestBlock, message);
        if (result.instance == nullptr)
            return { nullptr, {}, "cannot create " + peer + (message.isEmpty() ? juce::String() : ": " + message) };
        result.description = *classes.getFirst();
        return result;
    }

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
    const auto clap = takeOption (argc, argv, "clap", VEMRA_CLAP);
    // A peer named on the command line must load; the default one is optional.
    const bool peerNamed = std::any_of (argv + 1, argv + argc, [] (const char* a) { return juce::String (a).startsWith ("--peer="); });
    const auto peer = takeOption (argc, argv, "peer", defaultPeer);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 2;

    // The instrument once for each instruction set this processor runs, as a VST3 and as a CLAP:
    // its engine takes the one VEMRA_SIMD names when the instance is created. Then the empty
    // instrument (no path).
    std::vector<Hosted> hosted;
    const char* const chosenBefore = std::getenv ("VEMRA_SIMD");
    const std::string restore = chosenBefore != nullptr ? chosenBefore : "";
    struct Instance
    {
        const char* path;
        juce::File bundle;
        const char* format;
    };
    std::vector<Instance> instances;
    for (const auto& target : vemra::simd::targets)
        if (vemra::pathSupported (target.path))
        {
            instances.push_back ({ target.name, bundles[0], "vemra-" });
            if (clap.isNotEmpty())
                instances.push_back ({ target.name, juce::File::getCurrentWorkingDirectory().getChildFile (clap), "clap-" });
        }
    instances.push_back ({ nullptr, bundles[1], "" });
    if (clap.isEmpty())
        std::cerr << "clap: none asked for, its rows are left out" << std::endl;
    for (const auto& [path, bundle, format] : instances)
    {
        const std::string label = path != nullptr ? std::string (format) + path : "empty";
        if (path != nullptr)
            setenv ("VEMRA_SIMD", path, 1);
        auto loaded = render::loadInstrument (bundle, sampleRate, largestBlock);
        if (loaded.instance == nullptr)
        {
            std::cerr << loaded.error << std::endl;
            return 1;
        }
        std::cerr << label << ": " << loaded.description.name << " (" << loaded.description.pluginFormatName << ") from "
                  << bundle.getFullPathName() << std::endl;
        hosted.push_back ({ label, std::move (loaded.instance), path });
    }
    if (chosenBefore != nullptr)
        setenv ("VEMRA_SIMD", restore.c_str(), 1);
    else
        unsetenv ("VEMRA_SIMD");

    if (peer.isEmpty())
        std::cerr << "peer: none asked for, its rows are left out" << std::endl;
    else if (auto loaded = loadPeer (peer); loaded.instance != nullptr)
    {
        std::cerr << "peer: " << loaded.description.name << " (" << loaded.description.fileOrIdentifier << ")" << std::endl;
        hosted.push_back ({ "peer", std::move (loaded.instance) });
    }
    else if (peerNamed)
    {
        std::cerr << loaded.error << std::endl;
        return 1;
    }
    else
        std::cerr << "peer: " << loaded.error << "; its rows are left out (Debian package synthv1-lv2 brings it)" << std::endl;

    // The instrument plays the engine benchmark's program; the empty one has none to choose.
    for (auto& h : hosted)
    {
        if (h.path == nullptr)
            continue;
        auto& vemra = *h.instance;
        render::prepare (vemra, sampleRate, largestBlock, 2);
        render::Settings settings;
        settings.program = stringsProgram;
        if (const auto error = render::applySettings (vemra, settings); error.isNotEmpty())
        {
            std::cerr << error << std::endl;
            return 1;
        }
    }

    // Each instance's level over a second of the eight held voices, once, before any timing.
    for (auto& h : hosted)
    {
        const auto rms = eightVoicesRms (*h.instance);
        std::cerr << h.label << ": eight held voices, output RMS ";
        if (rms > silentRms)
            std::cerr << rms << " (" << juce::String (juce::Decibels::gainToDecibels (rms), 1) << " dBFS)" << std::endl;
        else
            std::cerr << rms << ", silent" << (h.label == "empty" ? " as it should be" : ": its figures mean nothing") << std::endl;
    }

    struct Load
    {
        const char* name;
        void (*run) (benchmark::State&, juce::AudioPluginInstance&, int blockSize);
    };
    const Load loads[] {
        { "hostEightVoices", [] (benchmark::State& s, juce::AudioPluginInstance& i, int block) { heldNotes (s, i, block, 8); } },
        { "hostOneVoice", [] (benchmark::State& s, juce::AudioPluginInstance& i, int block) { heldNotes (s, i, block, 1); } },
        { "hostEightVoicesFromNoteOn", eightVoicesFromNoteOn },
        { "hostUnison", unison },
        { "hostMpeEightNotes", mpeEightNotes },
        { "hostWithoutNotes", withoutNotes },
    };

    for (const auto& load : loads)
        for (const int block : blockSizes)
            for (auto& h : hosted)
                benchmark::RegisterBenchmark ((std::string (load.name) + "/" + std::to_string (block) + "/" + h.label).c_str(),
                                              [run = load.run, instance = h.instance.get(), block] (benchmark::State& s) { run (s, *instance, block); })
                    ->Unit (benchmark::kMillisecond);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    hosted.clear();
    return 0;
}
