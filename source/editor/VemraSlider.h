#pragma once

#include "ControlMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A slider that tells the editor when the mouse enters it, so the read-out can follow the
// control under the mouse, and hands it its menu clicks. Message thread.
class VemraSlider : public WithControlMenu<juce::Slider>
{
public:
    void mouseEnter (const juce::MouseEvent& event) override
    {
        WithControlMenu<juce::Slider>::mouseEnter (event);
        if (onMouseEnter)
            onMouseEnter();
    }

    std::function<void()> onMouseEnter;
};
