#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// --scl FILE [--kbm FILE]: plays the render in a tuning from a scale and a keyboard-mapping
// file. The tuning goes to the instrument as the saved state carries it (the files' text in
// its <Tuning> element), which reaches the plug-in the same way in both formats.
namespace render
{

struct TuningFiles
{
    juce::File scale;      // none: the instrument's own tuning
    juce::File mapping;    // none: one degree per key, key 60 at 261.6256 Hz
};

// Reads and checks the files, then puts the tuning into the instance's state. Returns a
// one-line error naming the file (and the line), or an empty string.
juce::String applyTuning (juce::AudioPluginInstance& instance, const TuningFiles& files);

// The plug-in's own state document inside the host's framing of either format: `edit` changes
// it and the instance restores the result. False if the state is not in a form it knows.
bool editPluginState (juce::AudioPluginInstance& instance, const std::function<void (juce::XmlElement&)>& edit);

} // namespace render
