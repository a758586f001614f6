// The standalone program: JUCE's standalone window (the editor, the Options menu with the
// audio and MIDI settings) around the same processor as the plug-ins. It keeps its device
// choice, its window's place and size and the instrument's state in
// ~/.config/Vemra Duru.settings, says in its title bar when no audio output is open, and quits
// as from its close button on SIGTERM or SIGINT. Asked for its usage or version, or started
// without a display, it answers on the terminal and ends before any window or device opens.

#include "StandaloneWindow.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace
{
    // Written by the signal handler, read by the message thread's timer: the only two things a
    // handler may touch safely.
    volatile std::sig_atomic_t quitSignalled = 0;

    extern "C" void requestQuit (int) { quitSignalled = 1; }

    const juce::String noDeviceTitle = " - no audio output: choose one under Options > Audio/MIDI Settings";

    const char* const usage =
        "Usage: vemra-duru [--help | --version]\n"
        "Plays the Vemra Duru synthesizer in a window of its own. Audio and MIDI devices are chosen\n"
        "under Options > Audio/MIDI Settings; the choice, the window and the sound are kept in\n"
        "~/.config/Vemra Duru.settings.\n"
        "  --help     show this text and quit\n"
        "  --version  show the version and quit\n";

    // Whether the X display named by $DISPLAY opens. JUCE's windowing takes a display that does
    // not open as one that is there, and the first window then crashes the program; so the
    // program asks Xlib itself, loaded as JUCE loads it, before any window exists.
    bool displayOpens()
    {
        juce::DynamicLibrary xlib;
        if (! xlib.open ("libX11.so.6"))
            return false;
        using Open = void* (*) (const char*);
        using Close = int (*) (void*);
        auto open = reinterpret_cast<Open> (xlib.getFunction ("XOpenDisplay"));
        auto close = reinterpret_cast<Close> (xlib.getFunction ("XCloseDisplay"));
        if (open == nullptr || close == nullptr)
            return false;
        auto* display = open (nullptr);
        if (display == nullptr)
            return false;
        close (display);
        return true;
    }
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
        const auto arguments = juce::StringArray::fromTokens (commandLine, true);
        if (arguments.contains ("--help") || arguments.contains ("-h"))
            return answerAndQuit (usage);
        if (arguments.contains ("--version"))
            return answerAndQuit (juce::String ("vemra-duru ") + JucePlugin_VersionString + "\n");

        if (! displayOpens())
        {
            const juce::String name (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "");
            std::fprintf (stderr, "vemra-duru: no display could be opened (%s); the program needs a graphical session\n",
                          name.isEmpty() ? "DISPLAY is not set" : ("DISPLAY=" + name).toRawUTF8());
            setApplicationReturnValue (1);
            quit();
            return;
        }

        window = std::make_unique<StandaloneWindow> (getApplicationName(), properties.getUserSettings());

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
    void answerAndQuit (const juce::String& text)
    {
        std::fputs (text.toRawUTF8(), stdout);
        setApplicationReturnValue (0);
        quit();
    }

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
    std::unique_ptr<StandaloneWindow> window;
};

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new VemraStandaloneApp(); }
