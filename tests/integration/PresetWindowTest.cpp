#include "HostFixture.h"
#include "HostWindow.h"
#include "MessageLoop.h"
#include "TemporaryFolder.h"

#include <cstdlib>

// The preset strip used as a musician uses it: the built VST3 bundle's editor in a real window
// under xvfb-run, driven by mouse clicks and key presses that the X server delivers (xdotool),
// saving the sound as a preset, loading it back from the program box and deleting it. The
// presets folder is a temporary one (XDG_DATA_HOME), set before the plug-in is loaded.
namespace
{
    constexpr double waitLimitSeconds = 30.0;

    // Pumps the host's message loop until `done` holds or the limit has passed.
    template <typename Condition>
    bool waitFor (Condition done)
    {
        return hostTest::waitFor (done, waitLimitSeconds);
    }

    // Runs xdotool while the message loop keeps running, so that the editor sees the events.
    void xdotool (const juce::StringArray& arguments)
    {
        juce::StringArray command { "xdotool" };
        command.addArray (arguments);
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (command)) << "xdotool is missing";
        waitFor ([&] { return ! process.isRunning(); });
        hostTest::runMessageLoop (300);
    }

    void clickAt (int x, int y)
    {
        xdotool ({ "mousemove", juce::String (x), juce::String (y) });
        xdotool ({ "click", "1" });
    }

    void keys (const juce::StringArray& names)
    {
        for (const auto& name : names)
            xdotool ({ "key", name });
    }

    using hostTest::HostWindow;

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
