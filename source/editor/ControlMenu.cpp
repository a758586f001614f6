#include "ControlMenu.h"

bool isMenuClick (const juce::MouseEvent& e)
{
    return e.mods.isPopupMenu() || (e.mods.isCtrlDown() && e.mods.isLeftButtonDown());
}

juce::PopupMenu controlMenu (const vemra::MidiLearn& learn, int row)
{
    juce::PopupMenu menu;
    menu.addSectionHeader (vemra::specs[(std::size_t) row].name);
    menu.addItem (learnItem, "Learn MIDI controller");
    for (const int controller : learn.controllersOf (row))
        menu.addItem (forgetItemBase + controller, "Forget controller " + juce::String (controller));
    return menu;
}

namespace
{
    // What the fixed controllers are, for the read-out.
    juce::String fixedMeaning (int controller)
    {
        switch (controller)
        {
            case 0: case 32: return "bank select";
            case 1: return "the modulation wheel";
            case 6: case 38: return "data entry";
            case 64: return "the sustain pedal";
            case 96: case 97: return "data increment or decrement";
            case 98: case 99: return "an NRPN number";
            case 100: case 101: return "an RPN number";
            default: return "a channel-mode message";
        }
    }
}

juce::String learningText (int row)
{
    return "Move a MIDI controller for " + juce::String (vemra::specs[(std::size_t) row].name)
           + juce::String::fromUTF8 (" \u2026 (Esc cancels)");
}

juce::String mappingText (int controller, int row)
{
    return "Controller " + juce::String (controller) + juce::String::fromUTF8 (" \u2192 ") + vemra::specs[(std::size_t) row].name;
}

juce::String learnOutcomeText (const vemra::MidiLearn::Outcome& outcome)
{
    if (outcome.kind == vemra::MidiLearn::Outcome::learned)
        return mappingText (outcome.controller, outcome.row);
    return "Controller " + juce::String (outcome.controller) + " is " + fixedMeaning (outcome.controller)
           + " and keeps its meaning; still waiting";
}
