#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The keyboard for a text field of an editor that a host embeds in a window of its own, on X11.
// JUCE's window takes the X input focus on every button press and keeps it, so the host's
// shortcuts stop working after the first click; and a host may keep the focus in a window of
// its own, passing on only what it wants to. Taking the focus sets the X input focus to the
// editor's window explicitly and remembers the host's window that held it (noted when the mouse
// came into the editor, since the click that opens the field has moved it already); giving it
// back returns it there, so the host's shortcuts work again once the field is closed. In the
// standalone program, and without an X display, only JUCE's own keyboard focus moves. libX11 is
// opened at run time, as JUCE opens it, so the plug-in needs no display to load. Message thread.
class HostKeyboardFocus
{
public:
    // `embedded`: the editor's window sits in a host's window (a plug-in), rather than being a
    // program's own top-level window (the standalone program), whose focus the window manager
    // and JUCE look after.
    explicit HostKeyboardFocus (bool embedded) : inHost (embedded) {}
    ~HostKeyboardFocus() { giveBack(); }

    // Gives `field` the keys: the X input focus for its window, then JUCE's keyboard focus.
    void take (juce::Component& field);

    // Notes which of the host's windows holds the X input focus, if one does; the editor calls it
    // when the mouse comes in, before a click can take the focus (JUCE's window takes it on
    // every button press), so that take() knows where to give it back to.
    void noteHostFocus (juce::Component& editor);

    // Returns the X input focus to the window that held it before take(), if it is still there
    // and the focus is still ours, and lets JUCE's keyboard focus go from `field`'s window.
    void giveBack();

    // Whether take() moved the X input focus and giveBack() has not returned it yet.
    bool isHeld() const { return previousWindow != 0; }

private:
    const bool inHost;
    juce::Component::SafePointer<juce::Component> holder;
    unsigned long ownWindow = 0;        // the editor's X window while the focus is ours
    unsigned long previousWindow = 0;   // where the focus was before; 0 when it was ours already
    unsigned long hostWindow = 0;       // the host's window that held it when the mouse came in

    JUCE_DECLARE_NON_COPYABLE (HostKeyboardFocus)
};
