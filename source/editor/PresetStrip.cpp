#include "PresetStrip.h"

#include <optional>

namespace
{
    juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }

}

PresetStrip::PresetStrip (VemraProcessor& p, PresetBox& programBox)
    : processor (p), session (p.presetSession), box (programBox)
{
    for (auto* button : { &menuButton, &undoButton, &redoButton, &compareButton })
        addAndMakeVisible (button);

    menuButton.setTooltip ("Save, rename, delete, import or export presets");
    undoButton.setTooltip ("Undo the last edit (Ctrl+Z)");
    redoButton.setTooltip ("Redo (Ctrl+Shift+Z)");
    compareButton.setTooltip ("Compare: switch between sound A and sound B");
    compareButton.setName ("A/B");
    box.setTooltip ("The sound: click to browse, search and star every sound. \"*\" marks a changed sound");

    menuButton.onClick = [this] { showMenu(); };
    undoButton.onClick = [this] { session.undo(); refresh(); };
    redoButton.onClick = [this] { session.redo(); refresh(); };
    compareButton.onClick = [this] { session.switchSlot(); refresh(); };

    session.history().addChangeListener (this);
    refresh();
}

PresetStrip::~PresetStrip()
{
    session.history().removeChangeListener (this);
}

void PresetStrip::resized()
{
    // Design widths of the four buttons and the gaps between them, scaled to the strip's width.
    const float s = (float) getWidth() / 197.0f;
    const auto h = getHeight();
    auto place = [&] (juce::Component& c, float x, float w) { c.setBounds (juce::roundToInt (x * s), 0, juce::roundToInt (w * s), h); };
    place (menuButton, 0.0f, 64.0f);
    place (undoButton, 70.0f, 42.0f);
    place (redoButton, 116.0f, 42.0f);
    place (compareButton, 164.0f, 33.0f);
}

void PresetStrip::libraryChanged()
{
    session.sounds().rescan();
    if (onLibraryChanged != nullptr)
        onLibraryChanged();
    refresh();
}

std::optional<vemra::PresetEntry> PresetStrip::currentEntry (vemra::Sound::Kind kind) const
{
    const int index = session.currentSound();
    const auto& sounds = session.sounds().all();
    if (index < 0 || index >= (int) sounds.size() || sounds[(std::size_t) index].kind != kind)
        return std::nullopt;
    return sounds[(std::size_t) index].entry();
}

void PresetStrip::refresh()
{
    // Called at every tick of the editor's timer: only a difference is drawn.
    const auto text = session.origin().name + (session.isChanged() ? " *" : "");
    if (box.getText() != text)
        box.setText (text, juce::dontSendNotification);

    undoButton.setEnabled (session.canUndo());
    redoButton.setEnabled (session.canRedo());
    compareButton.setButtonText (session.activeSlot() == 0 ? "A" : "B");
}

juce::String PresetStrip::step (int direction, const vemra::SoundFilter& filter)
{
    session.sounds().rescan();
    auto message = session.step (direction, filter);
    lastMessage = message;
    refresh();
    return message;
}

bool PresetStrip::handleKey (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    if (! modifiers.isCtrlDown())
        return false;
    const auto code = (int) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
    if (code == 'z' && ! modifiers.isShiftDown())
        session.undo();
    else if ((code == 'z' && modifiers.isShiftDown()) || code == 'y')
        session.redo();
    else
        return false;
    refresh();
    return true;
}

void PresetStrip::showMenu()
{
    session.sounds().rescan();
    const auto origin = session.origin();
    const bool user = currentEntry (vemra::Sound::Kind::user).has_value();
    const juce::String other = session.activeSlot() == 0 ? "B" : "A";
    const juce::String active = session.activeSlot() == 0 ? "A" : "B";

    juce::PopupMenu menu;
    menu.addItem ((int) MenuItem::save, user ? "Save " + quoted (origin.name) : juce::String ("Save..."));
    menu.addItem ((int) MenuItem::saveAs, "Save As...");
    menu.addItem ((int) MenuItem::rename, "Rename...", user);
    menu.addItem ((int) MenuItem::remove, "Delete...", user);
    menu.addSeparator();
    menu.addItem ((int) MenuItem::import, "Import...");
    menu.addItem ((int) MenuItem::exportFile, "Export...");
    menu.addSeparator();
    menu.addItem ((int) MenuItem::undo, "Undo", session.canUndo());
    menu.addItem ((int) MenuItem::redo, "Redo", session.canRedo());
    menu.addItem ((int) MenuItem::copySlot, "Copy " + active + " to " + other);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton),
                        [safe = juce::Component::SafePointer<PresetStrip> (this)] (int result)
    {
        if (safe != nullptr && result != 0)
            safe->menuChosen ((MenuItem) result);
    });
}

void PresetStrip::menuChosen (MenuItem item)
{
    const auto origin = session.origin();
    const bool user = currentEntry (vemra::Sound::Kind::user).has_value();
    const bool shipped = currentEntry (vemra::Sound::Kind::factory).has_value();
    switch (item)
    {
        case MenuItem::save:
            if (user)
                save (origin.name, origin.category, session.currentPreset().tags, true);
            else if (shipped)
                // A shipped sound stays as installed: the changes go to a preset of the user's own.
                askToSave (origin.name, origin.category, session.currentPreset().tags,
                           quoted (origin.name) + " came with the instrument and stays as it is: "
                           "name the sound to keep it among your presets.");
            else
                askToSave ({}, {}, {});
            break;
        case MenuItem::saveAs:
            askToSave (user || shipped ? origin.name : juce::String(), origin.category, session.currentPreset().tags);
            break;
        case MenuItem::rename:     askToRename(); break;
        case MenuItem::remove:     askToDelete(); break;
        case MenuItem::import:
            fileDialog.launch ("Import presets", juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                               juce::String ("*") + vemra::presetExtension,
                               juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                   | juce::FileBrowserComponent::canSelectMultipleItems,
                               *dialogParent(),
                               [safe = juce::Component::SafePointer<PresetStrip> (this)] (const juce::Array<juce::File>& picked)
                               {
                                   juce::StringArray paths;
                                   for (const auto& f : picked)
                                       paths.add (f.getFullPathName());
                                   if (safe != nullptr && ! paths.isEmpty())
                                       safe->importFiles (paths);
                               });
            break;
        case MenuItem::exportFile: exportCurrent(); break;
        case MenuItem::undo:       session.undo(); break;
        case MenuItem::redo:       session.redo(); break;
        case MenuItem::copySlot:   session.copyToOtherSlot(); break;
    }
    refresh();
}

void PresetStrip::askToSave (const juce::String& suggestedName, const juce::String& suggestedCategory,
                             const juce::StringArray& suggestedTags, const juce::String& why)
{
    const auto text = why.isNotEmpty() ? why : juce::String ("Name the sound; a category files it in a group of its own.");
    dialog = std::make_unique<juce::AlertWindow> ("Save preset", text, juce::MessageBoxIconType::NoIcon, dialogParent());
    dialog->addTextEditor ("name", suggestedName, "Name:");
    dialog->addTextEditor ("category", suggestedCategory, "Category (optional):");
    tagPicker = std::make_unique<TagPicker> (suggestedTags);
    dialog->addCustomComponent (tagPicker.get());
    dialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<PresetStrip> (this)] (int result)
    {
        if (safe == nullptr || safe->dialog == nullptr)
            return;
        const auto name = safe->dialog->getTextEditorContents ("name");
        const auto category = safe->dialog->getTextEditorContents ("category");
        const auto tags = safe->tagPicker->tags();
        const auto problem = safe->tagPicker->problem();
        safe->dialog.reset();
        safe->tagPicker.reset();
        if (result != 1)
            return;
        if (problem.isNotEmpty())
        {
            // As with a refused name: the dialog comes back with everything typed still there.
            safe->tell (problem, [safe, name, category, tags]
            {
                if (safe != nullptr)
                    safe->askToSave (name, category, tags);
            });
            return;
        }
        safe->save (name, category, tags, false);
    }), false);
    // Typing goes straight into the name.
    dialog->getTextEditor ("name")->grabKeyboardFocus();
}

void PresetStrip::save (const juce::String& name, const juce::String& category, const juce::StringArray& tags, bool overwrite)
{
    const auto outcome = session.saveAs (name, category, tags, overwrite);
    if (outcome.status == vemra::PresetLibrary::Status::exists)
    {
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Replace preset?",
                                            outcome.message + " Replace it with the current sound?", "Replace", "Cancel", dialogParent(),
                                            juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<PresetStrip> (this), name, category, tags] (int result)
        {
            if (safe != nullptr && result == 1)
                safe->save (name, category, tags, true);
        }));
        return;
    }
    if (outcome.status == vemra::PresetLibrary::Status::refused)
    {
        // The musician corrects the name in the dialog, with everything typed still there.
        tell (outcome.message, [safe = juce::Component::SafePointer<PresetStrip> (this), name, category, tags]
        {
            if (safe != nullptr)
                safe->askToSave (name, category, tags);
        });
    }
    else if (! outcome.ok())
        tell (outcome.message);
    else
        lastMessage = "Saved " + quoted (outcome.entry.name) + ".";
    libraryChanged();
}

void PresetStrip::askToRename (const juce::String& suggestedName)
{
    const auto entry = currentEntry (vemra::Sound::Kind::user);
    if (! entry.has_value())
        return;
    dialog = std::make_unique<juce::AlertWindow> ("Rename preset", "New name for " + quoted (entry->name) + ":",
                                                  juce::MessageBoxIconType::NoIcon, dialogParent());
    dialog->addTextEditor ("name", suggestedName.isEmpty() ? entry->name : suggestedName, "Name:");
    dialog->addButton ("Rename", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<PresetStrip> (this), e = *entry] (int result)
    {
        if (safe == nullptr || safe->dialog == nullptr)
            return;
        const auto name = safe->dialog->getTextEditorContents ("name");
        safe->dialog.reset();
        if (result != 1)
            return;
        safe->rename (e, name);
    }), false);
    dialog->getTextEditor ("name")->grabKeyboardFocus();
}

juce::String PresetStrip::nameTaken (const vemra::PresetEntry& entry, const juce::String& newName) const
{
    const auto name = newName.trim();
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        if (processor.getProgramName (i).equalsIgnoreCase (name))
            return "Not renamed: " + quoted (name) + " is the name of a factory program.";
    for (const auto& other : session.library().scan())
        if (other.name.equalsIgnoreCase (name) && other.category != entry.category)
            return "Not renamed: a preset " + quoted (other.name) + " exists already in "
                   + (other.category.isEmpty() ? juce::String ("User") : quoted (other.category)) + ".";
    return {};
}

void PresetStrip::rename (const vemra::PresetEntry& entry, const juce::String& newName)
{
    // A rename is for telling sounds apart: a name the program box already shows elsewhere is
    // refused here, one in the same category by the library.
    auto message = nameTaken (entry, newName);
    if (message.isEmpty())
    {
        const auto outcome = session.rename (entry, newName);
        message = outcome.message;
        if (outcome.ok())
            lastMessage = "Renamed to " + quoted (outcome.entry.name) + ".";
        else if (outcome.status != vemra::PresetLibrary::Status::refused)
        {
            tell (message);
            message.clear();
        }
    }
    if (message.isNotEmpty())
        tell (message, [safe = juce::Component::SafePointer<PresetStrip> (this), newName]
        {
            if (safe != nullptr)
                safe->askToRename (newName);
        });
    libraryChanged();
}

void PresetStrip::askToDelete()
{
    const auto entry = currentEntry (vemra::Sound::Kind::user);
    if (! entry.has_value())
        return;
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Delete preset?",
                                        "Delete the preset " + quoted (entry->name) + "? Its file is removed; the sound stays.",
                                        "Delete", "Cancel", dialogParent(),
                                        juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<PresetStrip> (this), e = *entry] (int result)
    {
        if (safe == nullptr || result != 1)
            return;
        if (const auto outcome = safe->session.remove (e); ! outcome.ok())
            safe->tell (outcome.message);
        else
            safe->lastMessage = "Deleted " + quoted (e.name) + ".";
        safe->libraryChanged();
    }));
}

void PresetStrip::importFiles (const juce::StringArray& paths)
{
    juce::StringArray problems;
    std::optional<vemra::PresetEntry> first;
    for (const auto& path : paths)
    {
        const auto outcome = session.library().importFile (juce::File (path), false);
        if (! outcome.ok())
            problems.add (outcome.message);
        else if (! first.has_value())
            first = outcome.entry;
    }
    libraryChanged();

    // The first preset brought in becomes the sound, so the program box names it at once.
    if (first.has_value())
    {
        if (auto message = session.loadPreset (*first); message.isNotEmpty())
            problems.add (message);
        else
            lastMessage = "Imported " + quoted (first->name) + ".";
        refresh();
    }
    if (! problems.isEmpty())
        tell (problems.joinIntoString ("\n"));
}

void PresetStrip::askToReset()
{
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Reset the sound?",
                                        "Replace the current sound with the first factory program, "
                                            + quoted (processor.getProgramName (0))
                                            + "? Undo brings the current sound back. The tuning and the learned "
                                              "controllers stay as they are.",
                                        "Reset", "Cancel", dialogParent(),
                                        juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<PresetStrip> (this)] (int result)
    {
        if (safe != nullptr && result == 1)
            safe->resetSound();
    }));
}

void PresetStrip::resetSound()
{
    session.selectProgram (0);
    lastMessage = "Reset to " + quoted (processor.getProgramName (0)) + ".";
    refresh();
}

juce::Component* PresetStrip::dialogParent()
{
    // Centred over the whole editor: centred over the strip, a dialog taller than twice the
    // strip's distance from the screen's top would start above it and be pushed to the edge.
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        return editor;
    return this;
}

void PresetStrip::exportCurrent()
{
    const auto sound = session.currentPreset();
    fileDialog.launch ("Export preset", juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (sound.name + vemra::presetExtension),
                       juce::String ("*") + vemra::presetExtension,
                       juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                           | juce::FileBrowserComponent::warnAboutOverwriting,
                       *dialogParent(),
                       [safe = juce::Component::SafePointer<PresetStrip> (this), sound] (const juce::Array<juce::File>& picked)
    {
        if (safe == nullptr || picked.isEmpty())
            return;
        if (auto error = vemra::PresetLibrary::exportFile (sound, picked.getFirst()); error.isNotEmpty())
            safe->tell ("Not exported: " + error + ".");
    });
}

bool PresetStrip::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& f : files)
        if (f.endsWithIgnoreCase (vemra::presetExtension))
            return true;
    return false;
}

void PresetStrip::filesDropped (const juce::StringArray& files, int, int)
{
    juce::StringArray presets;
    for (const auto& f : files)
        if (f.endsWithIgnoreCase (vemra::presetExtension))
            presets.add (f);
    importFiles (presets);
}

void PresetStrip::tell (const juce::String& message, std::function<void()> then)
{
    lastMessage = message;
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Presets", message, "OK", dialogParent(),
                                            juce::ModalCallbackFunction::create ([then = std::move (then)] (int)
                                            {
                                                if (then != nullptr)
                                                    then();
                                            }));
}

void PresetStrip::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refresh();
}
