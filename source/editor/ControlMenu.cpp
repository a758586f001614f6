#include "ControlMenu.h"

#include "Controllers.h"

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
    return "Controller " + juce::String (outcome.controller) + " is " + juce::String (vemra::fixedMeaning (outcome.controller))
           + " and keeps its meaning; still waiting";
}
