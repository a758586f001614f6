#pragma once

#include "MidiLearn.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The context menu of the panel's controls (right-click, or Ctrl-click): learning a MIDI
// controller for the control and forgetting the ones mapped to it.

// A control that hands the editor its menu clicks instead of acting on them. `onMenuClick` is
// asked at every mouse-down; when it takes the click (a menu click, or any click that cancels
// learning), the control ignores the rest of that click.
template <typename Base>
class WithControlMenu : public Base
{
public:
    using Base::Base;

    std::function<bool (const juce::MouseEvent&)> onMenuClick;

    void mouseDown (const juce::MouseEvent& e) override
    {
        clickTaken = onMenuClick && onMenuClick (e);
        if (! clickTaken)
            Base::mouseDown (e);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! clickTaken)
            Base::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! clickTaken)
            Base::mouseUp (e);
        clickTaken = false;
    }

    void mouseDoubleClick (const juce::MouseEvent& e) override
    {
        if (! clickTaken)
            Base::mouseDoubleClick (e);
    }

private:
    bool clickTaken = false;
};

// Right button, or the left one with Ctrl.
bool isMenuClick (const juce::MouseEvent& e);

// The menu for the control of parameter row `row`: item ids are learnItem, or
// forgetItemBase + the controller number.
constexpr int learnItem = 1;
constexpr int forgetItemBase = 1000;
juce::PopupMenu controlMenu (const vemra::MidiLearn& learn, int row);

// The read-out's lines for learning: while it waits, what it got, a fixed controller refused.
juce::String learningText (int row);
juce::String learnOutcomeText (const vemra::MidiLearn::Outcome& outcome);
juce::String mappingText (int controller, int row);
