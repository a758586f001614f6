/*
 * Adapts JUCE's standalone window to this instrument's editor. The editor's width and height go
 * into the settings when the window is destroyed and are applied again when it is constructed,
 * both through the plug-in holder the base class owns. The Options button opens a menu whose
 * answer arrives later and is routed by number, either to the handlers here or back to the base
 * class. The audio settings dialog looks for devices as it is built and makes room for an
 * explanation when it finds none.
 */
#include "StandaloneWindow.h"

#include "VemraEditor.h"

namespace
{
    const juce::String widthKey = "editorWidth";
    const juce::String heightKey = "editorHeight";

    // What the settings say above an empty device list: JUCE shows the list without a word.
    const juce::String noDeviceNote
        = "No audio device was found: this computer shows the program no sound card, and no JACK server is "
          "running. The instrument plays silently until an output is chosen here; connect a sound card or "
          "start JACK, then choose it below.";

    // Device types answer from their last scan, so each is scanned before its names are read. The
    // false asks for outputs, and the first type that has one ends the search.
    bool anyAudioDevice (juce::AudioDeviceManager& devices)
    {
        for (auto* type : devices.getAvailableDeviceTypes())
        {
            type->scanForDevices();
            if (! type->getDeviceNames (false).isEmpty())
                return true;
        }
        return false;
    }

    // The settings dialog's content: the device selector, with the note above it when there is
    // nothing to select.
    class AudioSettings final : public juce::Component
    {
    public:
        // The selector offers no audio inputs, up to `outputs` output channels shown as stereo
        // pairs, and MIDI inputs but no MIDI output.
        AudioSettings (juce::AudioDeviceManager& devices, int outputs)
            : selector (devices, 0, 0, 0, outputs, true, false, true, false)
        {
            setOpaque (true);
            note.setText (noDeviceNote, juce::dontSendNotification);
            note.setJustificationType (juce::Justification::topLeft);
            addChildComponent (note);
            // Must come before setSize: both the height and the layout in resized() depend on
            // whether the note is visible. With the note the dialog is 450 + 76 = 526 high.
            note.setVisible (! anyAudioDevice (devices));
            addAndMakeVisible (selector);
            setSize (500, 450 + noteHeight());
        }

        void paint (juce::Graphics& g) override { g.fillAll (findColour (juce::ResizableWindow::backgroundColourId)); }

        void resized() override
        {
            auto area = getLocalBounds();
            note.setBounds (area.removeFromTop (noteHeight()).reduced (12, 8));
            selector.setBounds (area);
        }

    private:
        int noteHeight() const { return note.isVisible() ? 76 : 0; }

        juce::Label note;
        juce::AudioDeviceSelectorComponent selector;
    };
}

// The final false leaves the settings owned by the caller. The base constructor has already made
// the holder and the editor, which restoreEditorSize needs.
StandaloneWindow::StandaloneWindow (const juce::String& title, juce::PropertySet* settings)
    : juce::StandaloneFilterWindow (title,
                                    juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                    settings, false)
{
    restoreEditorSize();
}

// This body runs before the base destructor, while the holder and the editor can still be reached.
StandaloneWindow::~StandaloneWindow()
{
    // JUCE's window keeps its position as it closes; the editor's size is kept beside it.
    if (auto* props = pluginHolder->settings.get())
        if (auto* editor = getAudioProcessor()->getActiveEditor())
        {
            props->setValue (widthKey, editor->getWidth());
            props->setValue (heightKey, editor->getHeight());
        }
}

// Without a stored size, as on a first run, the editor keeps the one it opened with.
void StandaloneWindow::restoreEditorSize()
{
    auto* props = pluginHolder->settings.get();
    auto* editor = getAudioProcessor()->getActiveEditor();
    if (props == nullptr || editor == nullptr || ! props->containsKey (widthKey))
        return;

    // The editor's own limits and aspect ratio decide what a stored size becomes; the window
    // follows the editor's size, and the position JUCE restored stays on the screen.
    auto bounds = editor->getBounds().withSize (props->getIntValue (widthKey), props->getIntValue (heightKey));
    // The flags say that the bottom and right edges are being dragged, so the top left corner
    // stays put.
    if (auto* limits = editor->getConstrainer())
        limits->checkBounds (bounds, editor->getBounds(), juce::Desktop::getInstance().getDisplays().getTotalBounds (true),
                                  false, false, true, true);
    editor->setSize (bounds.getWidth(), bounds.getHeight());
    setBoundsConstrained (getBounds());
}

void StandaloneWindow::buttonClicked (juce::Button*)
{
    juce::PopupMenu menu;
    menu.addItem (audioSettings, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (saveState, TRANS ("Save current state..."));
    menu.addItem (loadState, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (resetState, TRANS ("Reset to default state..."));

    // The menu returns at once and may outlive the window, hence the safe pointer. Item 0 means it
    // was dismissed without a choice.
    menu.showMenuAsync (juce::PopupMenu::Options(), [safe = juce::Component::SafePointer<StandaloneWindow> (this)] (int item)
    {
        if (safe != nullptr && item != 0)
            safe->menuChosen (item);
    });
}

// Saving and loading fall through to the base class, which knows them by the same numbers, 2 and
// 3.
void StandaloneWindow::menuChosen (int item)
{
    if (item == audioSettings)
        showAudioSettings();
    else if (item == resetState)
        askToReset();
    else
        handleMenuResult (item);
}

void StandaloneWindow::showAudioSettings()
{
    // Stereo is assumed only when the processor has no output bus.
    int outputs = 2;
    if (auto* bus = getAudioProcessor()->getBus (false, 0))
        outputs = juce::jmax (0, bus->getDefaultLayout().size());

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (new AudioSettings (getDeviceManager(), outputs));
    options.dialogTitle = TRANS ("Audio/MIDI Settings");
    options.dialogBackgroundColour = findColour (juce::ResizableWindow::backgroundColourId);
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.launchAsync();
}

void StandaloneWindow::askToReset()
{
    // The editor asks, over itself, and resets through the preset session.
    if (auto* editor = dynamic_cast<VemraEditor*> (getAudioProcessor()->getActiveEditor()))
        editor->askToResetSound();
}
