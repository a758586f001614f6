#pragma once

#include "FileDialog.h"
#include "TagPicker.h"
#include "VemraProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The program box: it names the current sound, and a click on it (or the keys that would open
// its list) opens the browser instead of a list of its own.
class PresetBox : public juce::ComboBox
{
public:
    std::function<void()> onOpen;
    void showPopup() override
    {
        if (onOpen != nullptr)
            onOpen();
    }
};

// The preset controls of the top strip: the program box (owned by the editor; it names the
// sound here), the "Preset" menu (Save, Save As, Rename, Delete, Import, Export, copy between the
// compare slots), Undo, Redo and the A/B switch. The library is read afresh whenever the menu
// opens or "<" / ">" step, so a preset another instance saved shows up. Preset files dropped on
// the editor are imported. A shipped sound is never written: Save asks for a name in the user's
// folder instead.
class PresetStrip : public juce::Component,
                    public juce::FileDragAndDropTarget,
                    private juce::ChangeListener
{
public:
    PresetStrip (VemraProcessor& processor, PresetBox& programBox);
    ~PresetStrip() override;

    void resized() override;

    // Steps through the sounds the filter lets through, wrapping around. Returns what went
    // wrong (an unreadable file, nothing left by the filter), for the editor's read-out.
    juce::String step (int direction, const vemra::SoundFilter& filter);

    // Shows the current sound's name (with "*" once changed) and the buttons' states.
    void refresh();

    // Ctrl+Z and Ctrl+Shift+Z (Ctrl+Y too) from the editor.
    bool handleKey (const juce::KeyPress& key);

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // Asks whether to put the first factory program in place of the sound (Options > Reset in
    // the standalone program), and on Reset does resetSound().
    void askToReset();
    // The first factory program in place of the sound, as one step of the history.
    void resetSound();

    // Why `newName` cannot be the new name of `entry` beside the factory programs and the
    // presets of other categories, or an empty string.
    juce::String nameTaken (const vemra::PresetEntry& entry, const juce::String& newName) const;

    // The items of the "Preset" menu, and what choosing one does (tests choose directly).
    enum class MenuItem { save = 1, saveAs, rename, remove, import, exportFile, undo, redo, copySlot };
    void menuChosen (MenuItem item);

    // What the last action said, for tests; the user sees it in a message box.
    juce::String lastMessage;

    // Runs after a save, rename, delete or import changed the library.
    std::function<void()> onLibraryChanged;

    // The save dialog while it is open, for tests.
    juce::AlertWindow* saveDialog() const { return dialog.get(); }

private:
    void libraryChanged();
    void showMenu();
    void askToSave (const juce::String& suggestedName, const juce::String& suggestedCategory,
                    const juce::StringArray& suggestedTags, const juce::String& why = {});
    void save (const juce::String& name, const juce::String& category, const juce::StringArray& tags, bool overwrite);
    void askToRename (const juce::String& suggestedName = {});
    void rename (const vemra::PresetEntry& entry, const juce::String& newName);
    void askToDelete();
    void importFiles (const juce::StringArray& paths);
    void exportCurrent();
    // Shows the message over the editor; `then` runs once it is dismissed.
    void tell (const juce::String& message, std::function<void()> then = nullptr);
    juce::Component* dialogParent();
    // The current sound's entry when it is one of the user's presets, or of the shipped library.
    std::optional<vemra::PresetEntry> currentEntry (vemra::Sound::Kind kind) const;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    VemraProcessor& processor;
    PresetSession& session;
    PresetBox& box;
    juce::TextButton menuButton { "Preset" };
    juce::TextButton undoButton { "Undo" };
    juce::TextButton redoButton { "Redo" };
    juce::TextButton compareButton { "A" };
    std::unique_ptr<TagPicker> tagPicker;       // in the save dialog
    FileDialog fileDialog;
    std::unique_ptr<juce::AlertWindow> dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetStrip)
};
