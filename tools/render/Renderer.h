#pragma once

#include "MidiFileReader.h"
#include "ParamSpecs.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Playing a MIDI song through a hosted instrument instance, on the message thread.
namespace render
{

// What the instrument plays with. Applied in this order, each later one winning: the saved
// state, the factory program, the user preset, then the single values.
struct Settings
{
    juce::File stateFile;                   // a state saved by --save-state; none if default
    juce::String program;                   // a program number or name; empty keeps the current one
    std::vector<std::pair<juce::String, juce::String>> values;     // parameter id and value text
    std::optional<std::array<float, vemra::numParams>> preset;     // a user preset's values (--preset)
};

// Applies the settings to a prepared instance and lets each step reach the processor.
// Returns a one-line error, or an empty string.
juce::String applySettings (juce::AudioPluginInstance& instance, const Settings& settings);

// The ids a value can be set by, in parameter order, joined for messages.
juce::String parameterIds();

struct RenderOptions
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    int outputChannels = 2;
    // Fixed time after the last event; without it the render goes on until the output has
    // stayed below -90 dBFS for half a second, for at most maxAutomaticTailSeconds.
    std::optional<double> tailSeconds;
};

// The instrument's own reported tail: its slowest release plus the chorus line.
inline constexpr double maxAutomaticTailSeconds = 20.2;

// Receives the finished output in order: samples [start, start + count) of the buffer.
// Returning false stops the render.
using Sink = std::function<bool (const juce::AudioBuffer<float>& buffer, int start, int count)>;

// Told the output seconds done so far and the most the render can take.
using Progress = std::function<void (double doneSeconds, double mostSeconds)>;

struct RenderResult
{
    juce::int64 samples = 0;
    juce::String error;
};

// Prepares the instance afresh, so that the render starts from settled values with the voices
// silent, then plays the song block by block with every message at its own sample. The output
// is shifted by the latency the instrument reports, so that sample n of the output belongs to
// time n of the song, as a host that compensates latency would align it.
RenderResult renderSong (juce::AudioPluginInstance& instance, const MidiSong& song, const RenderOptions& options,
                         const Sink& sink, const Progress& progress = {});

// renderSong into one buffer; for tests and short songs.
juce::AudioBuffer<float> renderToBuffer (juce::AudioPluginInstance& instance, const MidiSong& song,
                                         const RenderOptions& options);

} // namespace render
