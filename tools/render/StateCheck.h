#pragma once

#include <juce_core/juce_core.h>

#include <string>

// A state file's content checked before any of it reaches JUCE's hosting or the plug-in: JUCE's
// VST3 host and the wrappers inside the plug-in trust the lengths a state holds (a damaged one
// makes them allocate gigabytes, read past their buffers or recurse until the stack is gone), and
// a state the plug-in cannot use is ignored without a word, so that the render would play the
// default sound. Every length is checked against the bytes there are, and the instrument's own
// part is read with the plug-in's bounded reader, as the plug-in will read it.
namespace render
{

// The largest state file read. The instrument's state is a few kilobytes; tunings, mappings and
// presets held in it add tens of kilobytes at most.
inline constexpr std::size_t maxStateFileBytes = 16 * 1024 * 1024;

struct CheckedState
{
    // What to hand to the instance's setStateInformation: for a VST3 state the host's framing
    // written afresh around the checked data, so that JUCE's XML reader only ever reads a
    // document JUCE's writer wrote; for an LV2 state the text as it was.
    juce::MemoryBlock data;
    juce::String error;      // what is wrong, without the file's name; empty if the state is sound
};

// A state that JUCE's VST3 host saved (the instrument's component state inside its framing).
CheckedState checkVst3State (const std::string& bytes);

// A state that our CLAP host saved: the instrument's own bytes, handed on as they are.
CheckedState checkClapState (const std::string& bytes);

// The instrument's state is the same in the CLAP plug-in and in the VST3 component, so a state
// of either format plays in the other: for the CLAP plug-in the instrument's part of a VST3
// state (without JUCE's framing and the wrapper's trailer), for the VST3 a CLAP state framed as
// JUCE's VST3 host frames a component state.
CheckedState clapStateOfVst3State (const std::string& bytes);
CheckedState vst3StateOfClapState (const std::string& bytes);

// A state that JUCE's LV2 host saved, read by the LV2 library the host itself uses; `plugin` is
// the URI of the instance it is for and `numPrograms` its number of programs.
CheckedState checkLv2State (const std::string& text, const juce::String& plugin, int numPrograms);

} // namespace render
