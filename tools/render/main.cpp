// vemra-render: plays a Standard MIDI File through the instrument's VST3 or LV2 bundle or its
// CLAP plug-in and writes a WAV file, so that the instrument can be heard without a DAW.

#include "DemoPhrase.h"
#include "MessageText.h"
#include "MidiFileReader.h"
#include "PluginHost.h"
#include "PresetOptions.h"
#include "Renderer.h"
#include "TuningOption.h"
#include "WavOutput.h"

#include "AtomicWrite.h"
#include "UserFile.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace
{
    constexpr const char* usage = R"(Usage: vemra-render [options] INPUT.mid OUTPUT.wav
       vemra-render --list-programs [--plugin PATH]
       vemra-render --write-demo-midi FILE.mid
       vemra-render --list-presets
       vemra-render [--program ..] [--state ..] [--preset ..] [--set ..] --save-preset NAME

Plays a Standard MIDI File (format 0 or 1, all channels, tempo changes included)
through the instrument's VST3 or LV2 bundle or its CLAP plug-in and writes a WAV
file. The file starts at the song's time 0, with the latency the instrument reports
taken off, and appears only once the render is complete.

Options:
  --plugin PATH         the .vst3 or .lv2 bundle or the .clap plug-in (default:
                        the VST3 bundle this build produced, else the installed
                        one, searched for in ~/.vst3, /usr/local/lib/vst3 and
                        /usr/lib/vst3)
  --program N|NAME      start from factory program N or the program of that name
  --set ID=VALUE        set a parameter in its own units before the first sample,
                        e.g. --set cutoff=1200 (repeatable; applied after --program)
  --state FILE          restore a state saved with --save-state first
  --preset NAME|FILE    start from a user preset: a name ("Name" or
                        "Category/Name") in the presets folder, or a preset file
                        (applied after --program, before --set)
  --save-preset NAME    save the sound the other options chose as the user
                        preset NAME ("Name" or "Category/Name") and exit without
                        rendering; an existing preset of that name is kept
  --list-presets        print the factory programs and the user presets and exit
  --save-state FILE     save the state the render starts from (a state belongs
                        to the format it was saved from; the VST3 and the CLAP
                        take each other's)
  --scl FILE            play in the tuning of this Scala scale file
  --kbm FILE            with --scl: its keyboard mapping (default: one degree per
                        key, key 60 at 261.6256 Hz)
  --rate HZ             sample rate (default 48000)
  --block N             block size in samples (default 512)
  --tail SECONDS        render this long after the last event (default: until the
                        output has stayed below -90 dBFS for half a second, at most 20.2 s)
  --format 16|24|32f    sample format of the WAV file (default 24)
  --mono                render one channel instead of two
  --list-programs       print the factory programs and exit
  --write-demo-midi FILE  write the demo phrase as a MIDI file and exit
  --help                print this help
  --version             print the version
)";

    struct Arguments
    {
        juce::File plugin;
        render::Settings settings;
        juce::File saveState;
        render::TuningFiles tuning;
        render::RenderOptions options;
        render::SampleFormat format = render::SampleFormat::int24;
        juce::File input, output, demoMidi;
        bool listPrograms = false;
        bool help = false;
        bool version = false;
        juce::String preset, savePreset;
        bool listPresets = false;
    };

    struct UsageError
    {
        juce::String message;
    };

    // Set by Ctrl-C or a termination request: the render stops at the next block and removes
    // its temporary file, like any other failed render.
    std::atomic<bool> interrupted { false };

    void requestStop (int) { interrupted = true; }

    int fail (const juce::String& message, int status = 1)
    {
        std::fprintf (stderr, "vemra-render: %s\n", message.toRawUTF8());
        return status;
    }

    juce::File fileArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    double numberArgument (const juce::String& option, const juce::String& text, double low, double high)
    {
        char* end = nullptr;
        const double value = std::strtod (text.toRawUTF8(), &end);
        if (text.isEmpty() || *end != 0 || ! std::isfinite (value) || value < low || value > high)
            throw UsageError { option + " wants a number from " + juce::String (low) + " to " + juce::String (high)
                               + ", not " + render::echoed (text) };
        return value;
    }

    int wholeNumberArgument (const juce::String& option, const juce::String& text, int low, int high)
    {
        const double value = numberArgument (option, text, low, high);
        if (value != std::floor (value))
            throw UsageError { option + " wants a whole number, not " + render::echoed (text) };
        return (int) value;
    }

    Arguments parse (int argc, char** argv)
    {
        Arguments args;
        juce::StringArray positional;

        for (int i = 1; i < argc; ++i)
        {
            juce::String option = juce::String::fromUTF8 (argv[i]);
            std::optional<juce::String> attached;
            if (option.startsWith ("--") && option.contains ("="))
            {
                attached = option.fromFirstOccurrenceOf ("=", false, false);
                option = option.upToFirstOccurrenceOf ("=", false, false);
            }

            auto value = [&]() -> juce::String
            {
                if (attached)
                    return *attached;
                if (i + 1 >= argc)
                    throw UsageError { render::shortened (option) + " needs a value" };
                return juce::String::fromUTF8 (argv[++i]);
            };

            if (option == "--help" || option == "-h")
                args.help = true;
            else if (option == "--version")
                args.version = true;
            else if (option == "--plugin")
                args.plugin = fileArgument (value());
            else if (option == "--program")
                args.settings.program = value();
            else if (option == "--set")
            {
                const auto assignment = value();
                if (! assignment.contains ("="))
                    throw UsageError { "--set wants ID=VALUE, not " + render::echoed (assignment) };
                args.settings.values.emplace_back (assignment.upToFirstOccurrenceOf ("=", false, false).trim(),
                                                   assignment.fromFirstOccurrenceOf ("=", false, false));
            }
            else if (option == "--state")
                args.settings.stateFile = fileArgument (value());
            else if (option == "--save-state")
                args.saveState = fileArgument (value());
            // Tunings.
            else if (option == "--scl")
                args.tuning.scale = fileArgument (value());
            else if (option == "--kbm")
                args.tuning.mapping = fileArgument (value());
            else if (option == "--rate")
                args.options.sampleRate = wholeNumberArgument (option, value(), 8000, 768000);
            else if (option == "--block")
                args.options.blockSize = wholeNumberArgument (option, value(), 1, 65536);
            else if (option == "--tail")
                args.options.tailSeconds = numberArgument (option, value(), 0, 3600);
            else if (option == "--format")
            {
                const auto text = value();
                if (text == "16")       args.format = render::SampleFormat::int16;
                else if (text == "24")  args.format = render::SampleFormat::int24;
                else if (text == "32f") args.format = render::SampleFormat::float32;
                else throw UsageError { "--format wants 16, 24 or 32f, not " + render::echoed (text) };
            }
            else if (option == "--mono")
                args.options.outputChannels = 1;
            else if (option == "--list-programs")
                args.listPrograms = true;
            else if (option == "--preset")
                args.preset = value();
            else if (option == "--save-preset")
                args.savePreset = value();
            else if (option == "--list-presets")
                args.listPresets = true;
            else if (option == "--write-demo-midi")
                args.demoMidi = fileArgument (value());
            else if (option.startsWith ("-") && option != "-")
                throw UsageError { "unknown option " + render::shortened (option) };
            else
                positional.add (option);
        }

        const bool standalone = args.help || args.version || args.listPrograms || args.demoMidi != juce::File()
                                || args.listPresets || args.savePreset.isNotEmpty();
        if (! standalone && positional.size() != 2)
            throw UsageError { positional.size() < 2 ? juce::String ("needs INPUT.mid and OUTPUT.wav")
                                                     : "too many arguments: " + render::shortened (positional.joinIntoString (" ")) };
        if (positional.size() == 2)
        {
            args.input = fileArgument (positional[0]);
            args.output = fileArgument (positional[1]);
        }
        if (args.plugin == juce::File())
            args.plugin = render::defaultBundle();
        return args;
    }

    // A bar on stderr once the render has taken a second, redrawn at most ten times a second.
    class ProgressBar
    {
    public:
        ProgressBar() : enabled (isatty (STDERR_FILENO) != 0) {}

        void update (double doneSeconds, double mostSeconds)
        {
            const auto now = Clock::now();
            if (! enabled || now - started < std::chrono::seconds (1) || now - lastDrawn < std::chrono::milliseconds (100))
                return;

            lastDrawn = now;
            drawn = true;
            constexpr int width = 30;
            const double fraction = mostSeconds > 0.0 ? juce::jlimit (0.0, 1.0, doneSeconds / mostSeconds) : 1.0;
            const int filled = (int) (fraction * width);
            std::fprintf (stderr, "\rrendering [%s%s] %5.1f s",
                          std::string ((size_t) filled, '#').c_str(), std::string ((size_t) (width - filled), '.').c_str(),
                          doneSeconds);
            std::fflush (stderr);
        }

        void clear()
        {
            if (drawn)
                std::fprintf (stderr, "\r%60s\r", "");
        }

    private:
        using Clock = std::chrono::steady_clock;
        const bool enabled;
        const Clock::time_point started = Clock::now();
        Clock::time_point lastDrawn {};
        bool drawn = false;
    };

    int writeDemoMidi (const juce::File& file)
    {
        const auto bytes = render::demoPhraseMidi();
        if (auto error = vemra::writeFileAtomically (file, { reinterpret_cast<const char*> (bytes.data()), bytes.size() });
            error.isNotEmpty())
            return fail (error);
        return 0;
    }

    int listPrograms (const juce::File& plugin)
    {
        auto loaded = render::loadInstrument (plugin, 48000.0, 512);
        if (loaded.instance == nullptr)
            return fail (loaded.error);

        const auto order = render::programOrder (*loaded.instance);
        for (std::size_t number = 0; number < order.size(); ++number)
            std::printf ("%d\t%s\n", (int) number, loaded.instance->getProgramName (order[number]).toRawUTF8());
        return 0;
    }

    // --save-preset: the sound the settings give, stored in the library instead of rendered.
    int saveUserPreset (const Arguments& args, const vemra::PresetLibrary& library)
    {
        auto loaded = render::loadInstrument (args.plugin, args.options.sampleRate, args.options.blockSize);
        if (loaded.instance == nullptr)
            return fail (loaded.error);
        if (! render::prepare (*loaded.instance, args.options.sampleRate, args.options.blockSize, args.options.outputChannels))
            return fail ("the instrument refuses the output");
        if (auto error = render::applySettings (*loaded.instance, args.settings); error.isNotEmpty())
            return fail (error);
        if (auto error = render::savePreset (library, *loaded.instance, args.savePreset); error.isNotEmpty())
            return fail (error);
        return 0;
    }

    // The largest MIDI file read: hours of dense playing fit in a few megabytes.
    constexpr std::size_t maxMidiFileBytes = 32 * 1024 * 1024;

    juce::String readSong (const juce::File& input, render::MidiSong& song)
    {
        if (! input.exists())
            return "no MIDI file at " + input.getFullPathName();
        const auto read = vemra::readUserFile (input, maxMidiFileBytes);
        if (! read.ok())
            return read.error;

        const auto* begin = reinterpret_cast<const std::uint8_t*> (read.bytes.data());
        auto result = render::readMidiFile ({ begin, begin + read.bytes.size() });
        if (! result.error.empty())
            return input.getFileName() + ": " + juce::String (result.error);

        song = std::move (result.song);
        return {};
    }

    int renderFile (const Arguments& args)
    {
        render::MidiSong song;
        if (auto error = readSong (args.input, song); error.isNotEmpty())
            return fail (error);

        render::WavOutput output;
        if (auto error = output.open (args.output, args.options.sampleRate, args.options.outputChannels, args.format);
            error.isNotEmpty())
            return fail (error);

        auto loaded = render::loadInstrument (args.plugin, args.options.sampleRate, args.options.blockSize);
        if (loaded.instance == nullptr)
            return fail (loaded.error);
        auto& instance = *loaded.instance;

        if (! render::prepare (instance, args.options.sampleRate, args.options.blockSize, args.options.outputChannels))
            return fail ("the instrument refuses a " + juce::String (args.options.outputChannels == 1 ? "mono" : "stereo") + " output");

        if (auto error = render::applySettings (instance, args.settings); error.isNotEmpty())
            return fail (error);
        if (auto error = render::applyTuning (instance, args.tuning); error.isNotEmpty())
            return fail (error);

        if (args.saveState != juce::File())
        {
            // The old state stays whole until the new one is on the disk.
            juce::MemoryBlock state;
            instance.getStateInformation (state);
            if (auto error = vemra::writeFileAtomically (args.saveState, { static_cast<const char*> (state.getData()), state.getSize() });
                error.isNotEmpty())
                return fail (error);
        }

        std::signal (SIGINT, requestStop);
        std::signal (SIGTERM, requestStop);

        ProgressBar bar;
        const auto result = render::renderSong (instance, song, args.options,
                                                [&output] (const juce::AudioBuffer<float>& buffer, int start, int count)
                                                { return ! interrupted && output.write (buffer, start, count); },
                                                [&bar] (double done, double most) { bar.update (done, most); });
        bar.clear();

        if (interrupted)
            return fail ("interrupted; " + args.output.getFullPathName() + " is not written", 130);
        if (result.error.isNotEmpty())
            return fail (result.error + " to " + args.output.getFullPathName());
        if (auto error = output.finish(); error.isNotEmpty())
            return fail (error);
        return 0;
    }
}

int main (int argc, char** argv)
{
    // JUCE's hosting runs on a message thread; this thread is it. Nothing opens a window.
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    Arguments args;
    try
    {
        args = parse (argc, argv);
    }
    catch (const UsageError& error)
    {
        return fail (error.message + " (see --help)", 2);
    }

    if (args.help)
    {
        std::fputs (usage, stdout);
        return 0;
    }
    if (args.version)
    {
        std::printf ("vemra-render %s\n", VEMRA_VERSION);
        return 0;
    }
    if (args.demoMidi != juce::File())
        return writeDemoMidi (args.demoMidi);
    if (args.listPrograms)
        return listPrograms (args.plugin);

    const vemra::PresetLibrary library;
    if (args.listPresets)
        return render::listPresets (library);
    if (args.preset.isNotEmpty())
    {
        vemra::PresetSound sound;
        if (auto error = render::findPreset (library, args.preset, sound); error.isNotEmpty())
            return fail (error);
        args.settings.preset = sound.values;
    }
    if (args.savePreset.isNotEmpty())
    {
        if (auto error = render::checkPresetName (args.savePreset); error.isNotEmpty())
            return fail (error);
        return saveUserPreset (args, library);
    }
    return renderFile (args);
}
