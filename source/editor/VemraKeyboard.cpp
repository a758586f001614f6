#include "VemraKeyboard.h"

void VemraKeyboard::drawBlackNote (int, juce::Graphics& g, juce::Rectangle<float> area,
                                   bool isDown, bool isOver, juce::Colour noteFillColour)
{
    if (isDown)
        g.setColour (findColour (keyDownOverlayColourId));
    else if (isOver)
        g.setColour (noteFillColour.overlaidWith (findColour (mouseOverKeyOverlayColourId)));
    else
        g.setColour (noteFillColour);

    g.fillRect (area);
}
