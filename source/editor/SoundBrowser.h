#pragma once

#include "HostKeyboardFocus.h"
#include "VemraProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The sound browser: a page over the front panel, below the top strip, that lists every sound
// (the factory programs, the shipped library as "Factory", the user's presets) as the filter
// lets them through. A search field filters as you type; a category, a tag and "favourites
// only" narrow it further; every row has a star. A click on a row loads it (a double click
// also closes the page), the arrow keys move and load, Enter or Escape closes; the page stays open while the musician plays, so that they
// can audition one sound after another. The filter outlives the page: "<" and ">" step through
// what it lets through. The MIDI Program Change mode is set at the page's foot.
//
// Positions are design units of a 976 x 560 page, scaled by width / 976. Message thread.
class SoundBrowser : public juce::Component,
                     private juce::ListBoxModel
{
public:
    explicit SoundBrowser (VemraProcessor&);
    ~SoundBrowser() override;

    // Shows the page with the list read afresh and the current sound in view, and gives the
    // search field the keys.
    void open();
    // Hides the page and gives the keys back to the host.
    void close();
    bool isOpen() const { return isVisible(); }

    // Reads the list and the stars afresh and shows them through the filter (as the page opens).
    void rescan();

    // Shows the list as it is now through the filter, without reading it again.
    void refilter();

    // Brings the marked row up to date with the current sound, however it was loaded; a cheap
    // no-op when nothing changed, so the editor's timer calls it.
    void follow();

    const vemra::SoundFilter& filter() const { return soundFilter; }

    // The mouse came into the editor: which host window has the keys now (HostKeyboardFocus).
    void mouseCameIn (juce::Component& editor) { keys.noteHostFocus (editor); }

    // The rows as shown: indices into the session's sounds().all().
    const std::vector<int>& shown() const { return rows; }

    // Loads the sound of row `row`; an unreadable one is told, never loaded.
    void loadRow (int row);
    // Stars or unstars the sound of row `row`.
    void toggleStar (int row);
    // The row after or before the current sound's (wrapping), loaded; the first or last row
    // when the current sound is not shown.
    void move (int direction);

    // Runs after the page loaded a sound.
    std::function<void()> onLoad;

    // What the page told last (a sound that cannot be loaded, a star that cannot be saved).
    juce::String lastMessage;

    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

private:
    // The search field: it hands the browser its keys first (arrows, Enter, Escape) and tells
    // of every change of its text at once, not on a later turn of the message loop.
    struct SearchField : juce::TextEditor
    {
        std::function<bool (const juce::KeyPress&)> onKey;
        std::function<void()> onEdit;
        bool keyPressed (const juce::KeyPress& key) override;
        void mouseDown (const juce::MouseEvent& e) override;
        std::function<void()> onClick;
    };

    int getNumRows() override { return (int) rows.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    juce::String getNameForRow (int row) override;

    void applyFilter (bool listChanged = false);
    const vemra::Sound* soundAt (int row) const;
    void fillChoices();
    void showCount();
    void tell (const juce::String& message);
    int currentRow() const;
    float scale() const { return (float) getWidth() / 976.0f; }
    // The x of a column's left edge and its width in a row, in pixels.
    juce::Rectangle<int> column (int index, int height) const;

    VemraProcessor& processor;
    PresetSession& session;
    vemra::SoundFilter soundFilter;
    std::vector<int> rows;
    int markedSound = -2;   // the current sound as the list last showed it
    int listedGeneration = -1;      // the list's rescan the rows were filtered from

    SearchField search;
    juce::ComboBox categoryBox;
    juce::ComboBox tagBox;
    juce::TextButton favouritesButton { "Favourites only" };
    juce::TextButton closeButton { "Close" };
    juce::ListBox list { "Sounds", this };
    juce::Label countLabel;
    juce::Label programChangeLabel;
    juce::ComboBox programChangeBox;
    juce::Label messageLabel;
    HostKeyboardFocus keys { processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundBrowser)
};
