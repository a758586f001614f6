#pragma once

#include <cstdint>
#include <vector>

// What the X server shows in a rectangle of the screen: the host's window together with the
// window the plug-in embeds into it, which a component snapshot of the host's side cannot see.
// Kept apart from JUCE's headers because Xlib's macros clash with JUCE's names.
namespace screenCapture
{
    struct Picture
    {
        int width = 0, height = 0;
        std::vector<std::uint32_t> rgb;   // 0xRRGGBB, row by row; empty if the grab failed

        std::uint32_t at (int x, int y) const { return rgb[(std::size_t) (y * width + x)]; }
    };

    // Grabs from the root window of $DISPLAY, in screen pixels.
    Picture grab (int x, int y, int width, int height);

    // A display without a window manager lacks the window-manager atoms, which JUCE only looks
    // up (it does not create them) and then uses as 0, and the X server ends the program with
    // BadAtom. Creating them first makes such a display work; call it before JUCE opens it.
    // It keeps its own connection open until the program ends, which keeps the atoms alive.
    bool declareWindowManagerAtoms();
}
