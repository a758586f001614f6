#pragma once

#include "PluginHost.h"

// A CLAP plug-in hosted as a juce::AudioPluginInstance, so that everything the render tool and
// the tests do to a VST3 or LV2 instance (programs, parameters, states, presets, tunings, MIDI
// files) they do to it unchanged. Our host over the CLAP 1.1 headers: it loads the shared
// object, initialises its entry once for all its instances, creates the first plug-in of its
// factory, and plays it with MIDI turned into CLAP events at their samples and parameter changes
// as CLAP parameter events. Main-thread calls come from the thread that loaded it; processBlock
// is the audio thread's call, and the host tells the plug-in so (thread-check) even where one
// thread makes both, as the render tool's does.
namespace render
{

inline constexpr const char* clapFileName = "Vemra Duru.clap";
inline constexpr const char* clapFormatName = "CLAP";

// A file that does not load, has no clap_entry, no plug-in factory or no plug-in, or whose
// plug-in is no instrument or fails to start, gives an error instead of an instance.
LoadedInstrument loadClapInstrument (const juce::File& file, double sampleRate, int blockSize);

// Its parameters are normalised linearly between the plug-in's limits, as JUCE's LV2 host does.
bool isClap (const juce::AudioPluginInstance& instance);

// False for a CLAP instance whose plug-in refused to activate or to start processing at its last
// prepareToPlay (it would play silence); true for any other.
bool isPlaying (const juce::AudioPluginInstance& instance);

} // namespace render
