#include "VemraKeyboard.h"

namespace
{
    using Colours = juce::MidiKeyboardComponent::ColourIds;

    constexpr int allChannels = 0xffff;
    constexpr int playedChannel = 1;

    // Typing plays the octave from note 72 up: the home row gives the white keys, the row
    // above it the black ones.
    constexpr const char* typingKeys = "awsedftgyhujkolp;";
    constexpr int lowestTypedNote = 72;
}

VemraKeyboard::VemraKeyboard (juce::MidiKeyboardState& s)
    : juce::KeyboardComponentBase (horizontalKeyboard),
      state (s)
{
    setWantsKeyboardFocus (true);
    colourChanged();

    poster = std::thread ([this]
    {
        for (;;)
        {
            wake.acquire();
            if (closing.load())
                return;
            triggerAsyncUpdate();
        }
    });

    // Registered last, once the object is complete: the audio thread may call in at once.
    state.addListener (this);
}

VemraKeyboard::~VemraKeyboard()
{
    // The state calls its listeners under its lock, so once this returns none is running.
    state.removeListener (this);
    releaseAllOwnNotes();

    closing.store (true);
    wake.release();
    poster.join();
    cancelPendingUpdate();
}

bool VemraKeyboard::refresh()
{
    bool anyDown = false;
    for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
    {
        const bool down = state.isNoteOnForChannels (allChannels, note);
        anyDown = anyDown || down;
        if (drawnDown[(size_t) note] != down)
        {
            drawnDown.set ((size_t) note, down);
            repaintKey (note);
        }
    }
    return anyDown;
}

void VemraKeyboard::handleNoteOn (juce::MidiKeyboardState*, int, int, float) { noteChanged(); }
void VemraKeyboard::handleNoteOff (juce::MidiKeyboardState*, int, int, float) { noteChanged(); }

// Any thread. Notes that come while an update is on its way ride along with it.
void VemraKeyboard::noteChanged()
{
    if (! notesChanged.exchange (true))
        wake.release();
}

void VemraKeyboard::handleAsyncUpdate()
{
    // Cleared before looking: a note after this point posts another update.
    notesChanged.store (false);
    refresh();
    if (onNotes != nullptr)
        onNotes();
}

void VemraKeyboard::repaintKey (int note)
{
    if (note >= getRangeStart() && note <= getRangeEnd())
        repaint (getRectangleForKey (note).getSmallestIntegerContainer());
}

//==============================================================================
void VemraKeyboard::followMouse (juce::Point<float> position, bool pressed)
{
    const auto under = getNoteAndVelocityAtPosition (position);

    if (under.note != hoveredNote)
    {
        repaintKey (hoveredNote);
        repaintKey (under.note);
        hoveredNote = under.note;
    }

    const int wanted = pressed ? under.note : -1;
    if (wanted == mouseNote)
        return;

    if (mouseNote >= 0)
        state.noteOff (playedChannel, mouseNote, under.velocity);
    if (wanted >= 0)
        state.noteOn (playedChannel, wanted, under.velocity);
    mouseNote = wanted;
}

void VemraKeyboard::mouseMove (const juce::MouseEvent& e) { followMouse (e.position, false); }
void VemraKeyboard::mouseDown (const juce::MouseEvent& e) { followMouse (e.position, true); }
void VemraKeyboard::mouseUp (const juce::MouseEvent& e) { followMouse (e.position, false); }
void VemraKeyboard::mouseEnter (const juce::MouseEvent& e) { followMouse (e.position, false); }
void VemraKeyboard::mouseExit (const juce::MouseEvent& e) { followMouse (e.position, false); }

void VemraKeyboard::mouseDrag (const juce::MouseEvent& e)
{
    // A drag off the keys keeps the last note sounding until the button comes up.
    if (getNoteAndVelocityAtPosition (e.position).note >= 0)
        followMouse (e.position, true);
}

bool VemraKeyboard::keyStateChanged (bool)
{
    bool used = false;
    for (int i = 0; typingKeys[i] != 0; ++i)
    {
        const int note = lowestTypedNote + i;
        const bool down = juce::KeyPress (typingKeys[i], 0, 0).isCurrentlyDown();
        if (down == typedNotes[(size_t) note])
            continue;

        typedNotes.set ((size_t) note, down);
        if (down)
            state.noteOn (playedChannel, note, 1.0f);
        else
            state.noteOff (playedChannel, note, 0.0f);
        used = true;
    }
    return used;
}

bool VemraKeyboard::keyPressed (const juce::KeyPress& key)
{
    for (int i = 0; typingKeys[i] != 0; ++i)
        if (key == juce::KeyPress (typingKeys[i], 0, 0))
            return true;
    return false;
}

void VemraKeyboard::focusLost (FocusChangeType)
{
    releaseAllOwnNotes();
}

void VemraKeyboard::releaseAllOwnNotes()
{
    for (int note = 0; note < 128; ++note)
        if (typedNotes[(size_t) note])
            state.noteOff (playedChannel, note, 0.0f);
    typedNotes.reset();

    if (mouseNote >= 0)
        state.noteOff (playedChannel, mouseNote, 0.0f);
    mouseNote = -1;
}

void VemraKeyboard::colourChanged()
{
    setOpaque (findColour (Colours::whiteNoteColourId).isOpaque());
    repaint();
}

//==============================================================================
// White keys, a separator at each key's left edge and along the bottom; a key down or under the
// mouse gets its overlay, and every C its name.
void VemraKeyboard::drawKeyboardBackground (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.fillAll (findColour (Colours::whiteNoteColourId));
    g.setColour (findColour (Colours::keySeparatorLineColourId));
    g.fillRect (0.0f, area.getHeight() - 1.0f, getRectangleForKey (getRangeEnd()).getRight(), 1.0f);
}

void VemraKeyboard::drawWhiteKey (int note, juce::Graphics& g, juce::Rectangle<float> area)
{
    auto overlay = juce::Colours::transparentWhite;
    if (drawnDown[(size_t) note])
        overlay = findColour (Colours::keyDownOverlayColourId);
    if (note == hoveredNote)
        overlay = overlay.overlaidWith (findColour (Colours::mouseOverKeyOverlayColourId));
    g.setColour (overlay);
    g.fillRect (area);

    if (note % 12 == 0)
    {
        g.setColour (findColour (Colours::textLabelColourId));
        g.setFont (juce::Font (juce::jmin (12.0f, getKeyWidth() * 0.9f)).withHorizontalScale (0.8f));
        g.drawText (juce::MidiMessage::getMidiNoteName (note, true, true, getOctaveForMiddleC()),
                    area.withTrimmedLeft (1.0f).withTrimmedBottom (2.0f), juce::Justification::centredBottom, false);
    }

    g.setColour (findColour (Colours::keySeparatorLineColourId));
    g.fillRect (area.withWidth (1.0f));
    if (note == getRangeEnd())
        g.fillRect (area.expanded (1.0f, 0.0f).removeFromRight (1.0f));
}

void VemraKeyboard::drawBlackKey (int note, juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto fill = findColour (Colours::blackNoteColourId);
    if (drawnDown[(size_t) note])
        g.setColour (findColour (Colours::keyDownOverlayColourId));
    else if (note == hoveredNote)
        g.setColour (fill.overlaidWith (findColour (Colours::mouseOverKeyOverlayColourId)));
    else
        g.setColour (fill);

    g.fillRect (area);
}
