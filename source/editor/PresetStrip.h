#pragma once

#include "FileDialog.h"
#include "VemraProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The program box: it tells the strip before its list opens, so that the list is read afresh.
class PresetBox : public juce::ComboBox
{
public:
    std::function<void()> onOpen;
    void showPopup() override
    {
        if (onOpen != nullptr)
            onOpen();
        juce::ComboBox::showPopup();
    }
};

// The preset controls of the top strip: the program box (owned by the editor, filled here with the
// factory programs and then the user's presets), the "Preset" menu (Save, Save As, Rename,
// Delete, Import, Export, copy between the compare slots), Undo, Redo and the A/B switch. The
// library is read afresh whenever the box's list opens or "<" / ">" step, so a preset another
// instance saved shows up. Preset files dropped on the editor are imported.
class PresetStrip : public juce::Component,
                    public juce::FileDragAndDropTarget,
                    private juce::ChangeListener
{
public:
    PresetStrip (VemraProcessor& processor, PresetBox& programBox);
    ~PresetStrip() override;

    void resized() override;

    // Steps through the factory programs and the user's presets, wrapping around.
    void step (int direction);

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

    // What the last action said, for tests; the user sees it in a message box.
    juce::String lastMessage;

private:
    void fillList();
    void chooseFromBox();
    void showMenu();
    void askToSave (const juce::String& suggestedName, const juce::String& suggestedCategory);
    void save (const juce::String& name, const juce::String& category, bool overwrite);
    void askToRename (const juce::String& suggestedName = {});
    void rename (const vemra::PresetEntry& entry, const juce::String& newName);
    void askToDelete();
    void importFiles (const juce::StringArray& paths);
    void exportCurrent();
    // Shows the message over the editor; `then` runs once it is dismissed.
    void tell (const juce::String& message, std::function<void()> then = nullptr);
    juce::Component* dialogParent();
    const vemra::PresetEntry* currentEntry() const;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    VemraProcessor& processor;
    PresetSession& session;
    PresetBox& box;
    juce::TextButton menuButton { "Preset" };
    juce::TextButton undoButton { "Undo" };
    juce::TextButton redoButton { "Redo" };
    juce::TextButton compareButton { "A" };
    std::vector<vemra::PresetEntry> entries;    // the user presets the box lists, by item id - firstUserId
    FileDialog fileDialog;
    std::unique_ptr<juce::AlertWindow> dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetStrip)
};
