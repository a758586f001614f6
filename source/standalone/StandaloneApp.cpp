// The standalone program: JUCE's standalone window (the editor, the Options menu with the
// audio and MIDI settings) around the same processor as the plug-ins. It keeps its device
// choice and the instrument's state in ~/.config/Vemra Duru.settings, says in its title bar
// when no audio output is open, and quits as from its close button on SIGTERM or SIGINT.

#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <csignal>
#include <cstdio>

namespace
{
    // Written by the signal handler, read by the message thread's timer: the only two things a
    // handler may touch safely.
    volatile std::sig_atomic_t quitSignalled = 0;

    extern "C" void requestQuit (int) { quitSignalled = 1; }

    const juce::String noDeviceTitle = " - no audio output: choose one under Options > Audio/MIDI Settings";
}

class VemraStandaloneApp final : public juce::JUCEApplication,
                                 private juce::ChangeListener,
                                 private juce::Timer
{
public:
    VemraStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override
    {
        // Asked only for its version, the program answers and quits before any window opens.
        if (juce::StringArray::fromTokens (commandLine, true).contains ("--version"))
        {
            std::printf ("vemra-duru %s\n", JucePlugin_VersionString);
            setApplicationReturnValue (0);
            quit();
            return;
        }

        window = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            properties.getUserSettings(), false);

        window->getDeviceManager().addChangeListener (this);
        showDeviceState();
        window->setVisible (true);

        std::signal (SIGTERM, requestQuit);
        std::signal (SIGINT, requestQuit);
        startTimer (100);
    }

    void shutdown() override
    {
        stopTimer();
        if (window != nullptr)
            window->getDeviceManager().removeChangeListener (this);
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        // An open dialog (the settings, a file chooser) closes first; quitting follows.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] { if (auto* app = JUCEApplicationBase::getInstance()) app->systemRequestedQuit(); });
        else
            quit();
    }

private:
    void timerCallback() override
    {
        if (quitSignalled != 0)
        {
            quitSignalled = 0;
            systemRequestedQuit();
        }
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { showDeviceState(); }

    // A machine without a sound card opens no device; the window then runs silently and says why.
    void showDeviceState()
    {
        const bool hasOutput = window->getDeviceManager().getCurrentAudioDevice() != nullptr;
        const auto title = getApplicationName() + (hasOutput ? juce::String() : noDeviceTitle);
        if (window->getName() == title)
            return;

        window->setName (title);
        if (! hasOutput)
            std::fprintf (stderr, "%s: no audio output device is open; choose one under Options > Audio/MIDI Settings\n",
                          getApplicationName().toRawUTF8());
    }

    juce::ApplicationProperties properties;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new VemraStandaloneApp(); }
