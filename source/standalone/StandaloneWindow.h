#pragma once

#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

// The client headers define "Component" as a macro for JUCE's own sources; ours spell it out.
#undef Component

// JUCE's standalone window with three things of ours: it keeps the editor's size beside the
// position JUCE keeps, its Options menu resets the sound in place (after asking, and as one step
// Undo takes back) instead of re-creating the instrument, which would lose the undo history, and
// its Audio/MIDI settings say why the device list is empty on a machine without audio devices.
// Message thread only.
class StandaloneWindow final : public juce::StandaloneFilterWindow
{
public:
    StandaloneWindow (const juce::String& title, juce::PropertySet* settings);
    ~StandaloneWindow() override;

    // The Options menu's entries that JUCE's window handles itself.
    enum MenuItem { audioSettings = 1, saveState, loadState, resetState };

private:
    void buttonClicked (juce::Button*) override;
    void menuChosen (int item);
    void showAudioSettings();
    void askToReset();
    void restoreEditorSize();
};
