// The processor used from every thread a host has at once: the audio thread renders without a
// pause (playing mapped controllers) while a host thread moves parameters and changes programs,
// another saves and restores the state, a player learns and forgets controllers and changes the
// tuning, and the message thread opens and closes the editor window, plays the on-screen
// keyboard and presses panic. Built with ThreadSanitizer, a data race anywhere in this fails the
// run; the assertions check that the audio kept playing, stayed finite and in range, and that
// every parameter ended within its range.

#include "VemraProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

namespace
{
    constexpr int blockSize = 256;
    constexpr int editorOpenings = 12;

    // The message thread's part, driven by a timer: the editor opens in a window, stays for a
    // few frames of its own timer, closes; meanwhile the on-screen keyboard plays and panic is
    // pressed now and then. Stops the dispatch loop after the last closing.
    class MessageThreadHost : private juce::Timer
    {
    public:
        explicit MessageThreadHost (VemraProcessor& p) : processor (p) { startTimer (40); }
        ~MessageThreadHost() override { stopTimer(); }

    private:
        void timerCallback() override
        {
            ++tick;
            processor.keyboardState.noteOn (1, 48 + tick % 24, 0.8f);
            processor.keyboardState.noteOff (1, 48 + (tick + 12) % 24, 0.0f);
            if (tick % 7 == 0)
                processor.panicRequested = true;

            if (editor == nullptr)
            {
                if (openings == editorOpenings)
                {
                    stopTimer();
                    juce::MessageManager::getInstance()->stopDispatchLoop();
                    return;
                }
                editor.reset (processor.createEditorIfNeeded());
                editor->addToDesktop (0);
                editor->setVisible (true);
                ++openings;
            }
            else if (tick % 4 == 0)
            {
                editor.reset();
            }
        }

        VemraProcessor& processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        int tick = 0;
        int openings = 0;
    };
}

TEST (Threads, AudioKeepsPlayingWhileEveryOtherThreadUsesTheProcessor)
{
    VemraProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<int> badSamples { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (2048);
        for (int block = 0; running; ++block)
        {
            const int note = 36 + (block * 5) % 48;
            midi.addEvent (juce::MidiMessage::noteOn (1 + block % 3, note, (juce::uint8) 100), block % blockSize);
            midi.addEvent (juce::MidiMessage::noteOff (1 + block % 3, 36 + (block * 5 + 24) % 48), (block * 7) % blockSize);
            midi.addEvent (juce::MidiMessage::pitchWheel (1, (block * 997) % 16384), 17);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, block % 128), 33);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 20 + block % 4, (block * 3) % 128), 65);
            processor.processBlock (buffer, midi);

            for (int channel = 0; channel < 2; ++channel)
                for (int j = 0; j < blockSize; ++j)
                    if (const float s = buffer.getSample (channel, j); ! std::isfinite (s) || std::abs (s) > 1.0f)
                        ++badSamples;
            ++blocks;
        }
    });

    // A host's automation thread: parameter moves, and a program change every so often.
    std::thread automation ([&]
    {
        juce::Random random (2);
        const auto& parameters = processor.getParameters();
        for (int i = 0; running; ++i)
        {
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
            if (i % 50 == 0)
                processor.setCurrentProgram ((i / 50) % processor.getNumPrograms());
            std::this_thread::yield();
        }
    });

    // A host saving its project and undoing to an earlier state.
    std::thread state ([&]
    {
        juce::MemoryBlock earlier;
        processor.getStateInformation (earlier);
        for (int i = 0; running; ++i)
        {
            juce::MemoryBlock now;
            processor.getStateInformation (now);
            const auto& restore = i % 2 == 0 ? now : earlier;
            processor.setStateInformation (restore.getData(), (int) restore.getSize());
            if (i % 16 == 0)
                earlier = now;
            std::this_thread::yield();
        }
    });

    // The player learning, forgetting and clearing controller mappings and changing tunings
    // while the audio thread plays those controllers and notes.
    std::thread player ([&]
    {
        const std::string scales[] = { "just\n3\n6/5\n3/2\n2/1\n", "19\n2\n600.0\n1200.0\n" };
        for (int i = 0; running; ++i)
        {
            auto& learn = processor.midiLearn;
            learn.learn (i % (int) vemra::numParams);
            learn.assign (20 + i % 4, vemra::param::cutoff + i % 3);
            if (i % 3 == 0)
                learn.forget (20 + (i + 1) % 4);
            if (i % 7 == 0)
                learn.clear();
            learn.takeOutcome();
            for (int row = 0; row < (int) vemra::numParams; ++row)
                learn.takeMove (row);
            if (i % 5 == 0)
                processor.tuning.load ({ "t.scl", scales[(i / 5) % 2], "", "" });
            if (i % 11 == 0)
                processor.tuning.useEqualTemperament();
            std::this_thread::yield();
        }
    });

    {
        MessageThreadHost host (processor);
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    running = false;
    audio.join();
    automation.join();
    state.join();
    player.join();

    EXPECT_GT (blocks.load(), 100);
    EXPECT_EQ (badSamples.load(), 0);
    for (const auto& spec : vemra::specs)
        if (spec.exposed)
        {
            const float value = processor.parameterTree.getRawParameterValue (spec.id)->load();
            EXPECT_TRUE (value >= spec.minValue && value <= spec.maxValue) << spec.id << " = " << value;
        }
}

int main (int argc, char** argv)
{
    // JUCE writes window-manager properties only through atoms that already exist, and passes
    // a missing one as None, which a bare X server answers with BadAtom (fatal). They are made
    // here, on a connection that stays open so that the server keeps them.
    Display* display = XOpenDisplay (nullptr);
    if (display != nullptr)
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                  "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                                  "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_SKIP_TASKBAR", "_MOTIF_WM_HINTS",
                                  "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MINIMIZE",
                                  "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN" })
            XInternAtom (display, name, False);

    // Every instance reads the controller mappings saved as default: not the user's.
    setenv ("XDG_CONFIG_HOME", "/nonexistent/vemra-thread-test-config", 1);

    // This thread is JUCE's message thread: the editor is created, shown and deleted here.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (display != nullptr)
        XCloseDisplay (display);
    return result;
}
