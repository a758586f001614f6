#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// Hosting of the instrument's VST3 or LV2 bundle through JUCE's own hosts, or of its CLAP
// plug-in through our own (ClapInstance.h), shared by the renderer and the integration tests.
// Every call runs on the message thread, which is the thread that created the
// juce::ScopedJuceInitialiser_GUI; no display is needed.
namespace render
{

inline constexpr const char* bundleName = "Vemra Duru.vst3";
inline constexpr const char* lv2BundleName = "Vemra Duru.lv2";

// The bundle this build produced (the renderer sits beside the build's VST3 folder), else the
// installed one from ~/.vst3, /usr/local/lib/vst3 or /usr/lib/vst3, first found. When there is
// none the result is the one in ~/.vst3, which does not exist.
juce::File defaultBundle();

struct LoadedInstrument
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;
    juce::String error;     // one line, empty on success
};

// Loads the first instrument of a bundle, VST3 (.vst3) or LV2 (.lv2), or of a CLAP plug-in
// (.clap). A missing path, a bundle that does not load and one that holds no instrument all
// give an error instead of an instance.
LoadedInstrument loadInstrument (const juce::File& bundle, double sampleRate, int blockSize);

bool isLv2 (const juce::AudioPluginInstance& instance);

// The host's program indices in the instrument's own order, so that program N is the same in
// every format. A VST3 host numbers the programs as the plug-in does; JUCE's LV2 host lists the
// presets in the order lilv happens to find them, so they are put back in the order of the
// factory bank by name, any others after them.
std::vector<int> programOrder (juce::AudioPluginInstance& instance);

// The parameters a host lists: the plug-in's own, its bypass and its program parameter,
// without the 2080 "MIDI CC n|ch" parameters through which VST3 carries controllers.
std::vector<juce::AudioProcessorParameter*> visibleParameters (juce::AudioProcessor& processor);

// The visible parameter with this display name, or null.
juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& processor, const juce::String& name);

// Puts the instance into a fresh active state: the output bus stereo or mono, offline
// processing, and prepareToPlay after releaseResources, which a VST3 instance needs before it
// prepares again at an unchanged rate and block size. An LV2 instance is created anew by
// prepareToPlay from its saved state, so values set on it must have reached the plug-in
// (deliverPendingChanges) before; it is prepared twice, around one silent block, so that its
// latency is known as a VST3 instance's is. False if the layout is refused, or if a CLAP
// plug-in refuses to activate.
bool prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize, int outputChannels);

// Parameter and program changes made on the host side reach the plug-in's processor inside the
// next processBlock; this runs silent blocks so that they have arrived.
void deliverPendingChanges (juce::AudioPluginInstance& instance);

// Chooses a program the way a host does and waits until the host shows its values: a VST3
// instance has the host read all its values again from the plug-in's message thread, after the
// host's call has returned, and that news reaches the host through its own message loop, which
// this runs meanwhile (for up to ten seconds on a loaded machine). False if it never came.
bool chooseProgram (juce::AudioPluginInstance& instance, int index);

} // namespace render
