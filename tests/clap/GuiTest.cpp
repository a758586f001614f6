// The editor as a CLAP host shows it on X11: created, its size asked and adjusted, embedded in a
// window of the host's, shown and hidden, resized, destroyed, again and again; two instances'
// editors at once; an instance destroyed with its editor open; and all of it while another
// thread renders audio. JUCE's message loop inside the plug-in runs only from the timers the
// host drives here, as a host's main loop does. What the test checks is what the X server
// holds: the editor's window inside the host's, its size, and its paint over the host's colour.
// Needs a display (the test runs under xvfb-run); without one it is skipped.

#include "ClapFixture.h"

#include "HostWindow.h"

#include <atomic>
#include <thread>

using namespace clapTest;

namespace
{
    // Pumps the host's loop until `done` or 20 s have passed.
    template <typename Condition>
    bool pumpUntil (Instance& instance, Condition done)
    {
        for (int i = 0; i < 400; ++i)
        {
            if (done())
                return true;
            instance.host->pump (50);
        }
        return done();
    }

    // Renders on a thread of its own (through the instance's audio thread) until destroyed.
    struct Renderer
    {
        explicit Renderer (Instance& i) : instance (i), thread ([this] { run(); }) {}
        ~Renderer()
        {
            stop = true;
            thread.join();
        }
        void run()
        {
            for (int block = 0; ! stop; ++block)
            {
                InputEvents in;
                if (block % 20 == 0)
                    in.add (noteEvent (CLAP_EVENT_NOTE_ON, 0, 48 + block / 20 % 24));
                if (block % 20 == 15)
                    in.add (noteEvent (CLAP_EVENT_NOTE_OFF, 0, 48 + block / 20 % 24, 0, -1, 0.0));
                instance.process (in, 256);
                bad += badSamples (instance, 256);
                std::this_thread::sleep_for (std::chrono::milliseconds (3));
            }
        }
        Instance& instance;
        std::atomic<bool> stop { false };
        std::atomic<int> bad { 0 };
        std::thread thread;
    };

    // Creates the editor in `window` as CLAP's order of calls has it, and waits for it to show.
    void open (Instance& instance, HostWindow& window, unsigned width = 0)
    {
        const auto* gui = instance.gui;
        ASSERT_NE (gui, nullptr);
        ASSERT_TRUE (gui->is_api_supported (instance.plugin, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE (gui->create (instance.plugin, CLAP_WINDOW_API_X11, false));
        gui->set_scale (instance.plugin, 1.0);
        ASSERT_TRUE (gui->can_resize (instance.plugin));
        if (width != 0)
        {
            std::uint32_t w = width, h = 10000;
            ASSERT_TRUE (gui->adjust_size (instance.plugin, &w, &h));
            ASSERT_TRUE (gui->set_size (instance.plugin, w, h));
        }
        std::uint32_t w = 0, h = 0;
        ASSERT_TRUE (gui->get_size (instance.plugin, &w, &h));
        clap_window_t parent { CLAP_WINDOW_API_X11, {} };
        parent.x11 = window.window;
        ASSERT_TRUE (gui->set_parent (instance.plugin, &parent));
        ASSERT_TRUE (gui->show (instance.plugin));
        ASSERT_TRUE (pumpUntil (instance, [&] { return window.childMapped() && window.childSize() == std::pair<unsigned, unsigned> { w, h }; }))
            << "the editor's window did not appear at " << w << " x " << h << " inside the host's";
        EXPECT_TRUE (pumpUntil (instance, [&] { return window.uncovered (w, h) < 0.01; })) << "the editor did not paint its area";
    }

    void close (Instance& instance, HostWindow& window)
    {
        instance.gui->destroy (instance.plugin);
        EXPECT_TRUE (pumpUntil (instance, [&] { return window.child() == 0; })) << "the editor's window stayed";
    }
}

#define NEED_DISPLAY() \
    if (hostDisplay() == nullptr) GTEST_SKIP() << "no X display (run under xvfb-run)"

TEST (ClapGui, SizesKeepThePanelsAspectBetween850And1500PixelsWide)
{
    NEED_DISPLAY();
    Instance instance;
    const auto* gui = instance.gui;
    ASSERT_NE (gui, nullptr);
    ASSERT_TRUE (gui->create (instance.plugin, CLAP_WINDOW_API_X11, false));
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE (gui->get_size (instance.plugin, &w, &h));
    ASSERT_GT (h, 0u);
    const double aspect = (double) w / h;
    clap_gui_resize_hints_t hints {};
    if (gui->get_resize_hints (instance.plugin, &hints))
    {
        EXPECT_TRUE (hints.can_resize_horizontally && hints.can_resize_vertically);
        EXPECT_TRUE (hints.preserve_aspect_ratio);
    }

    const std::pair<std::uint32_t, std::uint32_t> asked[] { { 100, 100 }, { 5000, 5000 }, { 1200, 300 }, { 900, 2000 }, { 1000, 560 } };
    for (auto [aw, ah] : asked)
    {
        std::uint32_t width = aw, height = ah;
        ASSERT_TRUE (gui->adjust_size (instance.plugin, &width, &height));
        SCOPED_TRACE (std::to_string (aw) + " x " + std::to_string (ah) + " -> " + std::to_string (width) + " x " + std::to_string (height));
        EXPECT_GE (width, 850u);
        EXPECT_LE (width, 1500u);
        EXPECT_NEAR ((double) width / height, aspect, aspect * 2.0 / height);
        EXPECT_LE (width, std::max (aw, 850u)) << "larger than the space given";
        ASSERT_TRUE (gui->set_size (instance.plugin, width, height));
        std::uint32_t gw = 0, gh = 0;
        ASSERT_TRUE (gui->get_size (instance.plugin, &gw, &gh));
        EXPECT_EQ (gw, width);
        EXPECT_EQ (gh, height);
    }
    gui->destroy (instance.plugin);
}

TEST (ClapGui, OpensResizesHidesAndClosesRepeatedlyWhileAudioRenders)
{
    NEED_DISPLAY();
    Instance instance;
    startAudio (instance);
    Renderer renderer (instance);
    HostWindow window (hostDisplay(), 0);

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (round);
        open (instance, window, round % 2 == 0 ? 0 : 1200);

        // The host resizes the embedded editor (a drag of its window's corner).
        std::uint32_t w = 1400, h = 10000;
        ASSERT_TRUE (instance.gui->adjust_size (instance.plugin, &w, &h));
        ASSERT_TRUE (instance.gui->set_size (instance.plugin, w, h));
        EXPECT_TRUE (pumpUntil (instance, [&] { return window.childSize() == std::pair<unsigned, unsigned> { w, h }; }))
            << "the editor's window is not " << w << " x " << h;

        ASSERT_TRUE (instance.gui->hide (instance.plugin));
        EXPECT_TRUE (pumpUntil (instance, [&] { return ! window.childMapped(); })) << "hidden, but still shown";
        ASSERT_TRUE (instance.gui->show (instance.plugin));
        EXPECT_TRUE (pumpUntil (instance, [&] { return window.childMapped(); })) << "shown again, but not mapped";
        instance.host->pump (200);
        close (instance, window);
    }
    EXPECT_EQ (renderer.bad.load(), 0);
}

TEST (ClapGui, TwoInstancesEditorsAtOnceAndOneDestroyedWithItsEditorOpen)
{
    NEED_DISPLAY();
    auto first = std::make_unique<Instance>();
    Instance second;
    HostWindow firstWindow (hostDisplay(), 0), secondWindow (hostDisplay(), 100);
    open (*first, firstWindow);
    open (second, secondWindow);
    startAudio (*first);
    renderPhrase (*first, 8);
    second.host->pump (300);
    first->host->pump (300);

    // The instance goes while its editor is open, as when a host removes it from a track
    // without closing its window first: its window goes with it, the other one stays.
    first.reset();
    EXPECT_TRUE (pumpUntil (second, [&] { return firstWindow.child() == 0; })) << "the destroyed instance left its window";
    EXPECT_TRUE (secondWindow.childMapped());
    second.host->pump (300);
    close (second, secondWindow);
}
