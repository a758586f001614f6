/*
 * Lists the sounds that pass the filter and loads the one the musician clicks or steps to. The
 * search text, category, tag and favourites button all lead to applyFilter(), which rebuilds
 * `rows`, the indices into the session's sound list that painting, clicks and arrow keys go by.
 * Keys typed in the search field reach the page's keyPressed() first, so arrows step while letters
 * filter. follow() compares the session's generation and current sound with those last seen, then
 * rebuilds, scrolls or repaints. A new reading of the list makes the indices stale, so refilter()
 * has to come after it.
 */
#include "SoundBrowser.h"

#include "VemraFonts.h"

namespace
{
    // Must equal the 976 that scale() divides by in the header, or the controls no longer fill the
    // page's width.
    constexpr float pageWidth = 976.0f;

    namespace colour
    {
        constexpr juce::uint32 page = 0xff191c1f;
        constexpr juce::uint32 outline = 0xff495159;
        constexpr juce::uint32 brightText = 0xffe2e5e7;
        constexpr juce::uint32 dimText = 0xff929ba2;
        constexpr juce::uint32 faintText = 0xff5c646b;
        constexpr juce::uint32 accent = 0xfff05042;
        constexpr juce::uint32 evenRow = 0xff1f2327;
        constexpr juce::uint32 currentRow = 0xff33404a;
    }

    // The page's controls, in design units of the page.
    constexpr float margin = 12.0f;
    constexpr float controlsY = 12.0f, controlsHeight = 28.0f;
    constexpr float headingsY = 48.0f, headingsHeight = 18.0f;
    constexpr float listY = 68.0f, footY = 522.0f, footHeight = 26.0f;
    constexpr float rowHeight = 26.0f;

    // The columns of a row: left edge and width, in design units of the list.
    struct Column
    {
        const char* heading;
        float x, width;
    };
    // The order must match the column constants below. The last column ends at 932 of the list's
    // 952 units, which leaves 20 for the scroll bar.
    constexpr std::array<Column, 5> columns {{ { "", 0.0f, 30.0f },
                                               { "NAME", 34.0f, 290.0f },
                                               { "CATEGORY", 330.0f, 130.0f },
                                               { "TAGS", 466.0f, 330.0f },
                                               { "FROM", 802.0f, 130.0f } }};
    constexpr int starColumn = 0, nameColumn = 1, categoryColumn = 2, tagsColumn = 3, sourceColumn = 4;

    // A five-pointed star filling `area`.
    juce::Path starIn (juce::Rectangle<float> area)
    {
        juce::Path star;
        const auto size = juce::jmin (area.getWidth(), area.getHeight());
        star.addStar (area.getCentre(), 5, size * 0.2f, size * 0.5f, 0.0f);
        return star;
    }

    // Program numbers are stored from 0 and shown from 1, so program 0 reads "Program 1". A user
    // sound leaves the switch and gets the final return.
    juce::String sourceOf (const vemra::Sound& sound)
    {
        switch (sound.kind)
        {
            case vemra::Sound::Kind::program: return "Program " + juce::String (sound.program + 1);
            case vemra::Sound::Kind::factory: return "Factory";
            case vemra::Sound::Kind::user:    break;
        }
        return "User";
    }

    juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }
}

bool SoundBrowser::SearchField::keyPressed (const juce::KeyPress& key)
{
    // A key the browser takes stops here, so Up, Down, Enter and Escape never edit the text or
    // move the caret.
    if (onKey != nullptr && onKey (key))
        return true;
    const bool taken = juce::TextEditor::keyPressed (key);
    // Runs after the editor has handled the key, so applyFilter() reads the new text. It also runs
    // for keys that change no text, which applyFilter() has to cope with.
    if (onEdit != nullptr)
        onEdit();
    return taken;
}

void SoundBrowser::SearchField::mouseDown (const juce::MouseEvent& e)
{
    // The field takes the keys through HostKeyboardFocus (its own grab on a click is off),
    // which knows where to give them back.
    if (onClick != nullptr)
        onClick();
    juce::TextEditor::mouseDown (e);
}

SoundBrowser::SoundBrowser (VemraProcessor& p) : processor (p), session (p.presetSession)
{
    setName ("Browser");
    setWantsKeyboardFocus (true);

    search.setName ("Search");
    search.setTextToShowWhenEmpty ("Search name, category, tag or author", juce::Colour (colour::faintText));
    search.setMouseClickGrabsKeyboardFocus (false);
    search.setSelectAllWhenFocused (false);
    search.setEscapeAndReturnKeysConsumed (true);
    // This calls the browser's own keyPressed(), so the page answers its keys alike whether the
    // field or the page itself has the focus.
    search.onKey = [this] (const juce::KeyPress& key) { return keyPressed (key); };
    search.onEdit = [this] { applyFilter(); };
    // Catches edits that come without a key, such as a paste from the context menu. After a typed
    // key it is a second call that finds the same rows and returns early.
    search.onTextChange = [this] { applyFilter(); };
    search.onClick = [this] { keys.take (search); };
    search.setTooltip ("Type to filter by name, category, tag or author; Up and Down load, Enter or Escape close");
    addAndMakeVisible (search);

    categoryBox.setName ("Category filter");
    tagBox.setName ("Tag filter");
    categoryBox.setTooltip ("Only the sounds of one category");
    tagBox.setTooltip ("Only the sounds with one tag");
    categoryBox.onChange = [this]
    {
        // Item 0 is the "Any category" entry that fillChoices() puts first, so only an index above
        // 0 names a category.
        soundFilter.category = categoryBox.getSelectedItemIndex() > 0 ? categoryBox.getText() : juce::String();
        applyFilter();
    };
    tagBox.onChange = [this]
    {
        soundFilter.tag = tagBox.getSelectedItemIndex() > 0 ? tagBox.getText() : juce::String();
        applyFilter();
    };

    favouritesButton.setName ("Favourites only");
    favouritesButton.setClickingTogglesState (true);
    favouritesButton.setTooltip ("Show only the sounds you starred");
    favouritesButton.onClick = [this]
    {
        soundFilter.favouritesOnly = favouritesButton.getToggleState();
        applyFilter();
    };
    closeButton.setTooltip ("Close the browser (Enter or Escape)");
    closeButton.onClick = [this] { close(); };

    // Ids are the mode plus 1 because a ComboBox keeps id 0 for "nothing selected"; onChange takes
    // the 1 off again, and open() adds it.
    for (auto& [mode, id, label] : vemra::programChangeModes)
        programChangeBox.addItem (label, (int) mode + 1);
    programChangeBox.setName ("Program Change");
    programChangeBox.setTooltip ("What a MIDI Program Change does: nothing, choose a factory program (0-11), "
                                 "or choose a favourite in list order (Bank Select picks pages of 128)");
    programChangeBox.onChange = [this]
    {
        if (const int id = programChangeBox.getSelectedId(); id > 0)
            processor.setProgramChangeMode ((vemra::ProgramChangeMode) (id - 1));
    };
    programChangeLabel.setText ("MIDI", juce::dontSendNotification);
    programChangeLabel.setJustificationType (juce::Justification::centredRight);

    list.setRowHeight (26);
    list.setWantsKeyboardFocus (false);
    list.setMouseClickGrabsKeyboardFocus (false);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);

    // The keys stay with the search field whatever is clicked on the page.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &categoryBox, &tagBox, &favouritesButton, &closeButton, &programChangeBox, &list })
    {
        c->setWantsKeyboardFocus (false);
        c->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (c);
    }
    for (auto* label : { &countLabel, &programChangeLabel, &messageLabel })
    {
        label->setColour (juce::Label::textColourId, juce::Colour (colour::dimText));
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);
    }
    // Has to come after the loop above, which gives all three labels the dim colour.
    messageLabel.setColour (juce::Label::textColourId, juce::Colour (colour::accent));
    messageLabel.setJustificationType (juce::Justification::centred);
}

SoundBrowser::~SoundBrowser()
{
    keys.giveBack();
}

void SoundBrowser::open()
{
    // Sent without notification, so showing the processor's mode does not set it again through
    // onChange.
    programChangeBox.setSelectedId ((int) processor.programChangeMode() + 1, juce::dontSendNotification);
    rescan();
    setVisible (true);
    toFront (false);
    // rescan() has already followed the current sound while the page was still hidden. Resetting
    // the mark makes follow() scroll to it and repaint now that the page is visible.
    markedSound = -2;
    follow();
    // A visible page may still sit in a hidden parent or outside any window; it takes the keys
    // only when it is really on the screen.
    if (isShowing())
        keys.take (search);
}

void SoundBrowser::close()
{
    if (! isVisible())
        return;
    keys.giveBack();
    setVisible (false);
}

// Covers hiding the page by setVisible (false) without close(), which would otherwise leave the
// keys with a field nobody can see.
void SoundBrowser::visibilityChanged()
{
    if (! isVisible())
        keys.giveBack();
}

void SoundBrowser::rescan()
{
    session.sounds().rescan();
    session.favourites().reload();
    // One line has to serve both, so a problem with the library hides one with the favourites.
    // With neither, an earlier message is cleared.
    tell (session.sounds().problem().isNotEmpty() ? session.sounds().problem() : session.favourites().problem());
    refilter();
}

void SoundBrowser::refilter()
{
    // Recorded before applyFilter(), which calls follow(): with the old generation still in place,
    // follow() would call refilter() again without end.
    listedGeneration = session.sounds().generation();
    fillChoices();
    // The same rows may now be other sounds.
    applyFilter (true);
}

void SoundBrowser::fillChoices()
{
    const auto refill = [] (juce::ComboBox& box, const juce::String& any, const juce::StringArray& items, juce::String& chosen)
    {
        // The box is refilled without notifications, since its onChange would otherwise change the
        // filter and rebuild the rows halfway through.
        box.clear (juce::dontSendNotification);
        box.addItem (any, 1);
        box.addItemList (items, 2);
        // With items Bass and Lead and "Lead" chosen, the index is 1 and box item 2 is selected,
        // as "Any" comes first. A choice that has left the library gives -1, so item 0 is selected
        // and the filter's own copy is cleared to agree with the box.
        const int index = items.indexOf (chosen, true);
        if (index < 0)
            chosen.clear();
        box.setSelectedItemIndex (index + 1, juce::dontSendNotification);
    };
    refill (categoryBox, "Any category", session.sounds().categories(), soundFilter.category);
    refill (tagBox, "Any tag", session.sounds().tags(), soundFilter.tag);
}

void SoundBrowser::applyFilter (bool listChanged)
{
    soundFilter.text = search.getText();
    auto kept = vemra::filterSounds (session.sounds(), soundFilter, session.favourites());
    // A key that moved only the caret changes nothing on the page.
    if (kept == rows && ! listChanged)
        return;
    rows = std::move (kept);
    list.updateContent();
    list.repaint();
    // The current sound may now stand in another row, so the mark is dropped to make follow()
    // scroll to it even though the sound itself is the same.
    markedSound = -2;
    follow();
    showCount();
}

void SoundBrowser::showCount()
{
    const auto total = session.sounds().all().size();
    // Reads "140 sounds" when nothing is filtered out and "12 of 140 sounds" otherwise.
    const auto text = rows.size() == total ? juce::String ((int) total) + " sounds"
                                           : juce::String ((int) rows.size()) + " of " + juce::String ((int) total) + " sounds";
    countLabel.setText (text, juce::dontSendNotification);
}

// Gives -1 when the filter hides the current sound; move() and follow() both depend on that.
int SoundBrowser::currentRow() const
{
    const int current = session.currentSound();
    const auto found = std::find (rows.begin(), rows.end(), current);
    return found == rows.end() ? -1 : (int) (found - rows.begin());
}

void SoundBrowser::follow()
{
    // "<", ">" and the Preset menu read the list again too: the rows are made again after each.
    if (session.sounds().generation() != listedGeneration)
    {
        refilter();
        return;
    }
    const int current = session.currentSound();
    if (current == markedSound)
        return;
    markedSound = current;
    if (const int row = currentRow(); row >= 0)
        list.scrollToEnsureRowIsOnscreen (row);
    list.repaint();
}

void SoundBrowser::tell (const juce::String& message)
{
    lastMessage = message;
    messageLabel.setText (message, juce::dontSendNotification);
}

const vemra::Sound* SoundBrowser::soundAt (int row) const
{
    const auto& sounds = session.sounds().all();
    // The last test guards against rows made from an earlier, longer list: index 90 in a list that
    // now holds 80 sounds gives null instead of a read past the end. The pointer returned points
    // into the session's list, so don't keep it across a rescan.
    if (row < 0 || row >= (int) rows.size() || rows[(std::size_t) row] >= (int) sounds.size())
        return nullptr;
    return &sounds[(std::size_t) rows[(std::size_t) row]];
}

void SoundBrowser::loadRow (int row)
{
    const auto* found = soundAt (row);
    if (found == nullptr)
        return;
    const auto& sound = *found;
    if (! sound.readable)
    {
        tell (quoted (sound.name) + " cannot be read: its file is damaged.");
        return;
    }
    // The message is shown before follow(), which may rebuild the rows but never calls tell(), so
    // it stays. onLoad runs whatever the message says.
    const auto message = session.loadSound (sound);
    tell (message);
    follow();
    if (onLoad != nullptr)
        onLoad();
}

void SoundBrowser::toggleStar (int row)
{
    const auto* sound = soundAt (row);
    if (sound == nullptr)
        return;
    // Stars are kept by the sound's key, not its index, so they don't depend on its place in the
    // list.
    const auto key = sound->key();
    auto& favourites = session.favourites();
    tell (favourites.set (key, ! favourites.contains (key)));
    // With favourites only, a sound just unstarred has to leave the list, and `row` may then hold
    // the next sound.
    if (soundFilter.favouritesOnly)
        applyFilter();
    list.repaintRow (row);
}

void SoundBrowser::move (int direction)
{
    if (rows.empty())
        return;
    const int count = (int) rows.size();
    const int row = currentRow();
    // Adding `count` keeps the left side of % from going negative: from row 0 of 5, up gives (0 -
    // 1 + 5) % 5 = 4. With the current sound hidden, down starts at the first row and up at the
    // last.
    const int next = row < 0 ? (direction > 0 ? 0 : count - 1) : (row + direction + count) % count;
    list.scrollToEnsureRowIsOnscreen (next);
    loadRow (next);
}

bool SoundBrowser::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::upKey || key == juce::KeyPress::downKey)
    {
        move (key == juce::KeyPress::upKey ? -1 : 1);
        return true;
    }
    if (key == juce::KeyPress::returnKey || key == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }
    return false;
}

// Measured from the row's left edge, not the page's. At scale 0.5 the name column starts at 17 and
// is 145 wide.
juce::Rectangle<int> SoundBrowser::column (int index, int height) const
{
    const auto& c = columns[(std::size_t) index];
    const float s = scale();
    return { juce::roundToInt (c.x * s), 0, juce::roundToInt (c.width * s), height };
}

juce::String SoundBrowser::getNameForRow (int row)
{
    const auto* sound = soundAt (row);
    return sound != nullptr ? sound->name : juce::String();
}

// The list's own selection is ignored: the highlight follows the session's current sound, so it is
// right even when the sound was loaded from elsewhere. A row past the end paints nothing.
void SoundBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    const auto* found = soundAt (row);
    if (found == nullptr)
        return;
    const int index = rows[(std::size_t) row];
    const auto& sound = *found;
    const float s = scale();
    const bool current = index == session.currentSound();

    if (current)
        g.fillAll (juce::Colour (colour::currentRow));
    else if (row % 2 == 0)
        g.fillAll (juce::Colour (colour::evenRow));
    if (current)
    {
        g.setColour (juce::Colour (colour::accent));
        g.fillRect (0, 0, juce::jmax (2, juce::roundToInt (3.0f * s)), height);
    }

    const bool starred = session.favourites().contains (sound.key());
    // At scale 1 the 30 x 26 cell shrinks to 16 x 16 and moves right by 2, which gives a star with
    // an outer radius of 8 and an inner one of 3.2.
    const auto star = starIn (column (starColumn, height).toFloat().reduced (7.0f * s, 5.0f * s).translated (2.0f * s, 0.0f));
    if (starred)
    {
        g.setColour (juce::Colour (colour::accent));
        g.fillPath (star);
    }
    else
    {
        g.setColour (juce::Colour (colour::faintText));
        g.strokePath (star, juce::PathStrokeType (juce::jmax (1.0f, 1.1f * s)));
    }

    const auto text = juce::Colour (sound.readable ? colour::brightText : colour::faintText);
    const auto dim = juce::Colour (sound.readable ? colour::dimText : colour::faintText);
    const auto inset = [&] (int c) { return column (c, height).reduced (juce::roundToInt (4.0f * s), 0); };

    g.setFont (sat (14.0f * s));
    g.setColour (text);
    g.drawText (sound.name, inset (nameColumn), juce::Justification::centredLeft, true);

    g.setFont (sat (12.5f * s));
    g.setColour (dim);
    g.drawText (sound.category, inset (categoryColumn), juce::Justification::centredLeft, true);
    g.drawText (sound.readable ? sound.tags.joinIntoString (", ") : juce::String ("unreadable: damaged file"),
                inset (tagsColumn), juce::Justification::centredLeft, true);
    // A scroll bar can make the row narrower than the columns. At scale 1 the text starts at 806
    // and may be 122 wide, but in a row of 900 it is cut to 94, so the ellipsis stays in view.
    g.drawText (sourceOf (sound), inset (sourceColumn).withWidth (juce::jmin (inset (sourceColumn).getWidth(), width - inset (sourceColumn).getX())),
                juce::Justification::centredLeft, true);
}

void SoundBrowser::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    // The whole star cell counts, not just the star's outline: at scale 1, x = 29 stars the sound
    // and x = 30 loads it.
    if (column (starColumn, 1).getRight() > e.x)
        toggleStar (row);
    else
        loadRow (row);
    // The keys stay with the page while it is open.
    keys.take (search);
}

void SoundBrowser::listBoxItemDoubleClicked (int row, const juce::MouseEvent& e)
{
    // The first click loaded the sound: the second keeps it and closes the page.
    if (column (starColumn, 1).getRight() <= e.x && soundAt (row) != nullptr && soundAt (row)->readable)
        close();
}

void SoundBrowser::paint (juce::Graphics& g)
{
    const float s = scale();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colour (colour::page));
    g.fillRoundedRectangle (bounds, 6.0f * s);
    g.setColour (juce::Colour (colour::outline));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f * s, 1.0f);

    g.setFont (sat (11.0f * s));
    g.setColour (juce::Colour (colour::dimText));
    const int listX = list.getX();
    // Column positions are scaled first and moved by listX after, because listX is already in
    // pixels. The extra 4 units match the inset of the row texts, so at scale 1 NAME starts at 34
    // + 4 + 12 = 50.
    for (const auto& c : columns)
        g.drawText (c.heading, juce::Rectangle<float> (c.x + 4.0f, headingsY, c.width, headingsHeight) * s + juce::Point<float> ((float) listX, 0.0f),
                    juce::Justification::centredLeft);
    g.drawHorizontalLine (juce::roundToInt ((listY - 1.0f) * s), (float) listX, (float) list.getRight());
    g.drawHorizontalLine (juce::roundToInt ((footY - 6.0f) * s), (float) listX, (float) list.getRight());
}

void SoundBrowser::resized()
{
    const float s = scale();
    const auto at = [s] (float x, float y, float w, float h) { return (juce::Rectangle<float> (x, y, w, h) * s).toNearestInt(); };

    search.setBounds (at (margin, controlsY, 330.0f, controlsHeight));
    search.setFont (sat (14.0f * s));
    // Centres the single line of text by its top indent: a font 14 pixels tall in a field of 28
    // gets 7. It reads the font's height, so it must follow setFont().
    search.setIndents (juce::roundToInt (8.0f * s), juce::jmax (0, juce::roundToInt ((controlsHeight * s - search.getFont().getHeight()) * 0.5f)));
    categoryBox.setBounds (at (354.0f, controlsY, 170.0f, controlsHeight));
    tagBox.setBounds (at (532.0f, controlsY, 150.0f, controlsHeight));
    favouritesButton.setBounds (at (690.0f, controlsY, 150.0f, controlsHeight));
    closeButton.setBounds (at (pageWidth - margin - 80.0f, controlsY, 80.0f, controlsHeight));

    // Seventeen rows of 26 units end at 68 + 442 = 510, just above the line at 516 and the foot at
    // 522.
    list.setBounds (at (margin, listY, pageWidth - 2.0f * margin, 17.0f * rowHeight));
    // The floor of 12 pixels keeps rows usable on a tiny page, where fewer than seventeen then
    // fit: at scale 0.4 a row would be 10 pixels and becomes 12.
    list.setRowHeight (juce::jmax (12, juce::roundToInt (rowHeight * s)));
    list.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (colour::outline));

    for (auto* label : { &countLabel, &programChangeLabel, &messageLabel })
        label->setFont (sat (12.5f * s));
    countLabel.setBounds (at (margin, footY, 160.0f, footHeight));
    messageLabel.setBounds (at (180.0f, footY, 360.0f, footHeight));
    programChangeLabel.setBounds (at (548.0f, footY, 60.0f, footHeight));
    // Takes the width that is left, 976 - 12 - 612 = 352 units, so it ends at 964 like the list
    // and the Close button.
    programChangeBox.setBounds (at (612.0f, footY, pageWidth - margin - 612.0f, footHeight));
}
