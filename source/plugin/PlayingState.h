#pragma once

#include "MidiLearn.h"
#include "TuningSlot.h"

#include <juce_data_structures/juce_data_structures.h>

// How the instrument is played, beside its sound: the controller mappings and the tuning. They
// travel in the saved state as two child elements of its root, <MidiMap> and <Tuning>, beside
// the parameters; a build that does not know them passes over them.
namespace vemra
{
    // Adds <MidiMap> and <Tuning> to the state's root.
    void writePlayingState (juce::ValueTree& root, const MidiLearn& learn, const TuningSlot& tuning);

    // Takes <MidiMap> and <Tuning> out of a state being restored and applies them. A state
    // without a <MidiMap> keeps the mappings the instance has; one without a <Tuning> plays in
    // 12-tone equal temperament, as it was saved. What cannot be read is passed over.
    void readPlayingState (juce::ValueTree& root, MidiLearn& learn, TuningSlot& tuning);

    // The mappings new instances start with: $XDG_CONFIG_HOME/vemra-duru/midi-map.xml
    // (~/.config/vemra-duru/ without the variable).
    juce::File defaultMappingsFile();

    // Writes the mappings there atomically: an empty string, or what went wrong. A failed write
    // leaves the file as it was. saveDefaultMappings says only whether it worked.
    juce::String writeDefaultMappings (const MidiLearn& learn);
    bool saveDefaultMappings (const MidiLearn& learn);

    // Reads them, if the file is there and is a regular file no larger than this; anything
    // else gives no mappings, at once.
    inline constexpr std::size_t maxMappingsFileBytes = 1024 * 1024;
    void loadDefaultMappings (MidiLearn& learn);
}
