#include "HostFixture.h"
#include "HostWindow.h"
#include "MessageLoop.h"
#include "TemporaryFolder.h"
#include "XInput.h"

#include <cstdlib>

// The preset strip used as a musician uses it: the built VST3 bundle's editor in a real window
// under xvfb-run, driven by mouse clicks and key presses that the X server delivers (xdotool),
// saving the sound as a preset, loading it back from the program box and deleting it. The
// presets folder is a temporary one (XDG_DATA_HOME), set before the plug-in is loaded.
namespace
{
    using namespace xInput;

    // Pumps the host's message loop until `done` holds or the limit has passed.
    template <typename Condition>
    bool waitFor (Condition done)
    {
        return hostTest::waitFor (done, waitLimitSeconds);
    }

    using hostTest::HostWindow;

    // An editor at 1000 x 700 in a host window at the screen's top left, with its presets in
    // a temporary folder of its own.
    struct OpenWindow
    {
        explicit OpenWindow (const juce::File& data)
        {
            setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
            instance = hostTest::loadPrepared();
            if (instance == nullptr)
                return;
            window = std::make_unique<HostWindow> (std::unique_ptr<juce::AudioProcessorEditor> (instance->createEditor()), 0x000000);
            shown = waitFor ([&] { return window->isShowing() && window->editor->getWidth() == 1000; });
            hostTest::runMessageLoop (500);
        }

        ~OpenWindow()
        {
            window.reset();
            instance.reset();
        }

        std::unique_ptr<juce::AudioPluginInstance> instance;
        std::unique_ptr<HostWindow> window;
        bool shown = false;
    };

    const juce::Point<int> editorCentre { 500, 350 };
    constexpr int centreTolerance = 40;

    // Where the editor at 1000 x 700 puts the ">" and "Preset" buttons.
    constexpr int stripY = 22;
    constexpr int nextButtonX = 572;
    constexpr int presetButtonX = 626;
}

TEST (PresetWindow, SavesLoadsAndDeletesAPresetByClicks)
{
    const TemporaryFolder temporary;
    const auto& data = temporary.folder;
    setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
    const auto preset = data.getChildFile ("vemra-duru/presets/Clicked Sound.vdpreset");

    auto instance = hostTest::loadPrepared();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (render::chooseProgram (*instance, 3));
    auto& cutoff = hostTest::parameter (*instance, "Filter Cutoff");
    const float program3Cutoff = cutoff.getValue();

    auto window = std::make_unique<HostWindow> (std::unique_ptr<juce::AudioProcessorEditor> (instance->createEditor()), 0x000000);
    ASSERT_TRUE (waitFor ([&] { return window->isShowing() && window->editor->getWidth() == 1000; }));
    hostTest::runMessageLoop (500);

    // Save: the "Preset" menu's first entry asks for a name for the factory sound.
    clickAt (presetButtonX, stripY);
    keys ({ "Down", "Return" });
    xdotool ({ "type", "--delay", "30", "Clicked Sound" });
    keys ({ "Return" });
    EXPECT_TRUE (waitFor ([&] { return preset.existsAsFile(); })) << "no file at " << preset.getFullPathName();

    // Load: the last factory program first, then ">" steps on to the preset, which follows it.
    instance->setCurrentProgram (11);
    ASSERT_TRUE (waitFor ([&] { return cutoff.getValue() != program3Cutoff; }));
    hostTest::runMessageLoop (600);
    clickAt (nextButtonX, stripY);
    EXPECT_TRUE (waitFor ([&] { return cutoff.getValue() == program3Cutoff; })) << cutoff.getValue();

    // Delete: the menu's fourth entry, confirmed with Return.
    clickAt (presetButtonX, stripY);
    keys ({ "Down", "Down", "Down", "Down", "Return" });
    keys ({ "Return" });
    EXPECT_TRUE (waitFor ([&] { return ! preset.exists(); }));
    EXPECT_EQ (cutoff.getValue(), program3Cutoff);

    window.reset();
    instance.reset();
}

// Save with a name the library refuses: the message and the dialog open centred over the
// editor, and the dialog comes back with the name and category typed, to be corrected.
TEST (PresetWindow, RefusedNameKeepsTheSaveDialogsTextAndDialogsOpenOverTheEditor)
{
    const TemporaryFolder temporary;
    OpenWindow open (temporary.folder);
    ASSERT_TRUE (open.shown);

    clickAt (presetButtonX, stripY);
    keys ({ "Down", "Return" });
    const auto dialog = waitForWindow ("Save preset");
    ASSERT_FALSE (dialog.isEmpty()) << "no Save dialog";
    EXPECT_LE (dialog.getCentre().getDistanceFrom (editorCentre), centreTolerance) << dialog.toString();

    xdotool ({ "type", "--delay", "30", "Bad/Name" });
    keys ({ "Tab" });
    xdotool ({ "type", "--delay", "30", "Keys" });
    keys ({ "Return" });

    const auto message = waitForWindow ("Presets");
    ASSERT_FALSE (message.isEmpty()) << "the refused name was not told";
    EXPECT_LE (message.getCentre().getDistanceFrom (editorCentre), centreTolerance) << message.toString();
    keys ({ "Return" });

    // The name field has the keys again: its last five characters give way to a good ending.
    ASSERT_FALSE (waitForWindow ("Save preset").isEmpty()) << "the Save dialog did not come back";
    keys ({ "End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace" });
    xdotool ({ "type", "--delay", "30", "Good" });
    keys ({ "Return" });
    const auto saved = temporary.folder.getChildFile ("vemra-duru/presets/Keys/BadGood.vdpreset");
    EXPECT_TRUE (waitFor ([&] { return saved.existsAsFile(); })) << "no file at " << saved.getFullPathName();
}

// Import through the Preset menu and the file dialog: the preset lands in the library and
// becomes the sound at once.
TEST (PresetWindow, ImportLoadsTheImportedSound)
{
    const TemporaryFolder temporary;
    const auto home = temporary.folder.getChildFile ("home");
    const auto outside = home.getChildFile ("Outside Sound.vdpreset");
    home.createDirectory();
    ASSERT_TRUE (outside.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                          "<VemraDuruPreset version=\"1\" name=\"Outside Sound\" category=\"\">\n"
                                          "  <PARAM id=\"cutoff\" value=\"900\"/>\n"
                                          "  <PARAM id=\"resonance\" value=\"0.6\"/>\n"
                                          "</VemraDuruPreset>\n"));
    OpenWindow open (temporary.folder);
    ASSERT_TRUE (open.shown);
    auto& resonance = hostTest::parameter (*open.instance, "Filter Resonance");
    ASSERT_NE (resonance.getValue(), 0.6f);

    // The dialog starts in the home folder, where the file is the only item.
    const juce::String savedHome = std::getenv ("HOME");
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    // Save..., Save As..., then Import... (Rename and Delete are off for a factory sound). Where
    // the desktop offers no file dialog of its own, JUCE's opens over the editor; a double
    // click on the file list's first row opens that file.
    clickAt (presetButtonX, stripY);
    keys ({ "Down", "Down", "Down", "Return" });
    const auto dialog = waitForWindow ("Import presets");
    setenv ("HOME", savedHome.toRawUTF8(), 1);
    ASSERT_FALSE (dialog.isEmpty()) << "no file dialog";
    EXPECT_LE (dialog.getCentre().getDistanceFrom (editorCentre), centreTolerance) << dialog.toString();
    hostTest::runMessageLoop (500);
    xdotool ({ "mousemove", juce::String (dialog.getX() + 90), juce::String (dialog.getY() + 93) });
    xdotool ({ "click", "--repeat", "2", "--delay", "80", "1" });

    const auto imported = temporary.folder.getChildFile ("vemra-duru/presets/Outside Sound.vdpreset");
    EXPECT_TRUE (waitFor ([&] { return imported.existsAsFile(); })) << "no file at " << imported.getFullPathName();
    EXPECT_TRUE (waitFor ([&] { return std::abs (resonance.getValue() - 0.6f) < 1e-4f; })) << resonance.getValue();
    const auto state = hostTest::savedState (*open.instance);
    EXPECT_EQ (state.values[vemra::param::resonance], "0.600");
}
