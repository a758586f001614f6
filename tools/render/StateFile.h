#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

// What a state file that --save-state wrote holds, told from its content alone: a state belongs
// to the format it was saved from, and the renderer says so instead of handing a foreign or
// broken file to the plug-in.
namespace render
{

struct SavedStateKind
{
    // instrument: the instrument's own framed document, bare, as its CLAP plug-in saves it.
    enum class Format { none, vst3, lv2, instrument };

    Format format = Format::none;

    // For an LV2 state, the plug-in it applies to.
    juce::String lv2Plugin;
};

// A VST3 state is JUCE's binary framing around a "VST3PluginState" XML document; the same
// framing around any other document is an instrument's own state (whose, the state check
// tells). An LV2 state
// is a Turtle document of a preset (a resource of type pset:Preset that lv2:appliesTo a
// plug-in), however its prefixes are spelled: LV2 hosts read such documents with the prefixes
// atom, lv2, pset, rdf, rdfs, state and xsd known in advance, and the document that JUCE's host
// writes relies on that and declares none.
SavedStateKind identifySavedState (std::string_view data);

// The preset's plug-in in a Turtle document, or an empty string when the text is not Turtle or
// describes no preset.
juce::String presetPluginInTurtle (std::string_view text);

} // namespace render
