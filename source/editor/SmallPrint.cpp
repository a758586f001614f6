/*
 * Turns the smallest height allowed on the screen into one growth factor, applied to font and box
 * alike.
 */
#include "SmallPrint.h"

PrintPlace placePrint (const vemra::PanelPrint& print, float scale)
{
    // At scale 0.5 a 10-unit font becomes 8 / 0.5 = 16 units, so `grow` is 1.6; a 20-unit font
    // stays.
    const float height = scale < 1.0f ? juce::jmax (print.fontHeight, smallestPrintPixels / scale) : print.fontHeight;
    const float grow = height / print.fontHeight;

    const juce::Rectangle<float> laidOut (print.x, print.y, print.width, print.height);
    const float anchor = print.anchor < 0 ? laidOut.getX() : print.anchor > 0 ? laidOut.getRight() : laidOut.getCentreX();
    const float width = laidOut.getWidth() * grow;
    const float x = print.anchor < 0 ? anchor : print.anchor > 0 ? anchor - width : anchor - width * 0.5f;
    const float boxHeight = laidOut.getHeight() * grow;
    return { { x, laidOut.getCentreY() - boxHeight * 0.5f, width, boxHeight }, height };
}
