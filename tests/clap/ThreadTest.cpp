// The instance used from a host's threads at once: the audio thread processes notes and
// automation without a pause, now and then stopping to flush parameter changes, while the main
// thread reads values and their text, saves and loads the state, chooses programs, and runs the
// host's timers with the editor open (hidden and shown again now and then) where there is a
// display. In the ThreadSanitizer configuration a data race anywhere in this fails the run; the
// assertions check that the audio stayed finite and in range.

#include "ClapFixture.h"
#include "HostWindow.h"

#include <atomic>
#include <thread>

using namespace clapTest;

TEST (ClapThreads, AudioProcessesWhileTheMainThreadReadsValuesStatesAndPrograms)
{
    Instance instance;
    const auto infos = instance.paramInfos();
    std::unique_ptr<HostWindow> window;
    if (hostDisplay() != nullptr)
    {
        window = std::make_unique<HostWindow> (hostDisplay(), 0);
        ASSERT_TRUE (instance.gui->create (instance.plugin, CLAP_WINDOW_API_X11, false));
        clap_window_t parent { CLAP_WINDOW_API_X11, {} };
        parent.x11 = window->window;
        ASSERT_TRUE (instance.gui->set_parent (instance.plugin, &parent));
        ASSERT_TRUE (instance.gui->show (instance.plugin));
    }
    startAudio (instance);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, bad { 0 };
    std::thread audio ([&]
    {
        for (int block = 0; running; ++block)
        {
            const auto& info = infos[(std::size_t) block % infos.size()];
            const double value = info.min_value + (block % 11) / 10.0 * (info.max_value - info.min_value);
            InputEvents in { paramEvent (info.id, value, 3) };
            if (block % 16 == 0)
                in.add (noteEvent (CLAP_EVENT_NOTE_ON, 10, 48 + block % 24));
            if (block % 16 == 8)
                in.add (noteEvent (CLAP_EVENT_NOTE_OFF, 10, 48 + (block - 8) % 24, 0, -1, 0.0));
            instance.process (in, 128);
            bad += badSamples (instance, 128);
            ++blocks;
            if (block % 50 == 49)
            {
                // Stopped, flushed (on the audio thread: the instance is active), started again.
                instance.stopProcessing();
                instance.flush (InputEvents { paramEvent (infos.front().id, infos.front().default_value) });
                instance.startProcessing();
            }
        }
    });

    std::vector<char> text (64);
    for (int round = 0; round < 60; ++round)
    {
        for (const auto& info : infos)
        {
            const auto v = instance.value (info.id);
            ASSERT_TRUE (v.has_value());
            ASSERT_TRUE (instance.params->value_to_text (instance.plugin, info.id, *v, text.data(), (std::uint32_t) text.size()));
            double back = 0.0;
            instance.params->text_to_value (instance.plugin, info.id, text.data(), &back);
        }
        const auto saved = instance.save();
        ASSERT_TRUE (saved.has_value());
        if (round % 3 == 0)
        {
            EXPECT_TRUE (instance.load (*saved));
        }
        if (round % 5 == 0)
            instance.programs->select (instance.plugin, (std::uint32_t) round % instance.programs->count (instance.plugin));
        if (window != nullptr && round % 15 == 7)
            instance.gui->hide (instance.plugin);
        if (window != nullptr && round % 15 == 9)
            instance.gui->show (instance.plugin);
        instance.host->pump (window != nullptr ? 20 : 5);
    }
    if (window != nullptr)
        instance.gui->destroy (instance.plugin);
    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (bad.load(), 0);
}
