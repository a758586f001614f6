// Renders the editor offscreen, as a host would show it when opened, and writes PNG pictures:
// one at the default 1000 x 700 and one at the largest size, 1500 x 1050; optionally a third,
// at 1000 x 700 with the tuning page shown.
//
//     vemra_screenshot <picture at 1000 x 700> <picture at 1500 x 1050> [<tuning page picture>]
//
// With --tour it renders one picture at the given width with a 19-tone scale loaded (its mark in
// the lower strip), the read-out on the control named and that control's tooltip shown, to look
// at what the editor tells a musician:
//
//     vemra_screenshot --tour <width> <control name> <picture>
//
// With --browser it renders the editor at the given width with the sound browser open, the
// current sound the list's entry `sound` (a number in the list, default 0) and `search` typed:
//
//     vemra_screenshot --browser <width> <picture> [<sound> [<search>]]
//
// With --window it instead opens the editor in a real desktop window (an X display is needed,
// e.g. under xvfb-run), leaves it idle and prints the CPU time this process spent while the
// window was open, as a percentage of one core. The first seconds (loading the artwork, the first
// paint) are left out of the measurement. With --empty the window shows a plain JUCE component
// instead of the editor: what any JUCE window costs on this system, as a baseline.
//
//     vemra_screenshot --window <measured seconds> [<settling seconds, default 2>] [<width>] [--empty]
//
// The bundle artwork is read from the RodiZuzuvez folder next to this program.

#include "VemraEditor.h"
#include "VemraProcessor.h"

#include <juce_events/juce_events.h>

#include <dlfcn.h>
#include <sys/resource.h>

#include <iostream>

namespace
{
    bool snapshot (juce::Component& editor, int width, int height, const juce::File& file)
    {
        editor.setSize (width, height);
        const auto picture = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        const bool written = stream.openedOk() && png.writeImageToStream (picture, stream);
        std::cout << (written ? "wrote " : "FAILED to write ") << file.getFullPathName() << std::endl;
        return written;
    }

    // CPU seconds (user and system) this process has used so far.
    double cpuSeconds()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
        return seconds (usage.ru_utime) + seconds (usage.ru_stime);
    }

    // On a display without a window manager a JUCE window stops with BadAtom: JUCE sets some
    // window-manager properties through atoms it only looks up, and on a bare X server they do not
    // exist yet. Interning them first, on a connection that stays open for the whole run (so that
    // the server does not reset and forget them), lets the window open as under a window manager.
    // libX11 is opened the way JUCE opens it, at run time.
    void internWindowManagerAtoms()
    {
        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);

        auto* x11 = dlopen ("libX11.so.6", RTLD_NOW);
        const auto open = x11 != nullptr ? reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay")) : nullptr;
        const auto intern = x11 != nullptr ? reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom")) : nullptr;
        auto* display = open != nullptr ? open (nullptr) : nullptr;
        if (display == nullptr || intern == nullptr)
            return;

        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                  "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_RESIZE",
                                  "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS" })
            intern (display, name, 0);
    }

    juce::Component* findNamed (juce::Component& parent, const juce::String& name)
    {
        for (auto* c : parent.getChildren())
        {
            if (c->getName() == name)
                return c;
            if (auto* found = findNamed (*c, name))
                return found;
        }
        return nullptr;
    }

    int tour (int width, const juce::String& controlName, const juce::File& file)
    {
        VemraProcessor processor;
        std::string scale = "! 19edo.scl\n19-tone equal temperament\n19\n";
        for (int i = 1; i <= 19; ++i)
            scale += std::to_string (1200.0 * i / 19.0) + "\n";
        processor.tuning.load ({ "19edo.scl", scale, {}, {} });

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto& vemraEditor = dynamic_cast<VemraEditor&> (*editor);
        editor->setSize (width, juce::roundToInt (width * 0.7));
        vemraEditor.timerCallback();

        auto* control = findNamed (*editor, controlName);
        if (control == nullptr)
        {
            std::cerr << "no control named " << controlName << std::endl;
            return 1;
        }
        // The mouse over the control: the read-out follows it, and its tooltip shows below it.
        const auto now = juce::Time::getCurrentTime();
        const auto centre = control->getLocalBounds().getCentre().toFloat();
        vemraEditor.mouseEnter (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 0.0f, 0.0f, 0.0f,
                                                  0.0f, 0.0f, control, control, now, centre, now, 0, false));
        juce::TooltipWindow tip (editor.get(), 0);
        if (auto* client = dynamic_cast<juce::TooltipClient*> (control))
        {
            const auto below = editor->getLocalArea (control->getParentComponent(), control->getBounds());
            tip.displayTip ({ below.getCentreX(), below.getBottom() + 4 }, client->getTooltip());
        }
        const bool ok = snapshot (*editor, width, juce::roundToInt (width * 0.7), file);
        editor.reset();
        return ok ? 0 : 1;
    }

    int browserPicture (int width, const juce::File& file, int sound, const juce::String& typed)
    {
        VemraProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        editor->setSize (width, juce::roundToInt (width * 0.7));
        auto& session = processor.presetSession;
        session.sounds().rescan();
        if (sound > 0 && sound < (int) session.sounds().all().size())
            session.loadSound (session.sounds().all()[(std::size_t) sound]);

        for (auto* c : editor->getChildren())
            if (auto* box = dynamic_cast<PresetBox*> (c))
                box->showPopup();
        if (auto* search = dynamic_cast<juce::TextEditor*> (findNamed (*editor, "Search")))
            for (auto character : typed)
                search->keyPressed (juce::KeyPress ((int) character, {}, character));
        dynamic_cast<VemraEditor&> (*editor).timerCallback();

        const bool ok = snapshot (*editor, width, juce::roundToInt (width * 0.7), file);
        editor.reset();
        return ok ? 0 : 1;
    }

    // The baseline window's content: one colour, painted when the window asks.
    struct PlainComponent : juce::Component
    {
        PlainComponent() { setOpaque (true); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff191c1f)); }
    };

    int openIdleWindow (double measuredSeconds, double settlingSeconds, int width, bool empty)
    {
        VemraProcessor processor;
        std::unique_ptr<juce::Component> editor;
        if (empty)
            editor = std::make_unique<PlainComponent>();
        else
            editor.reset (processor.createEditor());
        editor->setSize (width, juce::roundToInt (width * 0.7));
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable);
        editor->setVisible (true);

        // The message loop runs once, so the measurement's start and end are timed from inside it.
        double startCpu = 0.0, startWall = 0.0;
        const auto report = [&]
        {
            const double cpu = cpuSeconds() - startCpu;
            const double wall = (juce::Time::getMillisecondCounterHiRes() - startWall) * 1.0e-3;
            std::cout << (empty ? "idle empty JUCE window " : "idle editor ") << width << " x " << juce::roundToInt (width * 0.7) << ": "
                      << juce::String (100.0 * cpu / wall, 2) << " % of one core ("
                      << juce::String (cpu, 3) << " s CPU in " << juce::String (wall, 2) << " s)" << std::endl;

            // The window stays a moment longer, so that a script watching the X server reads its
            // counters while the server still runs.
            juce::Timer::callAfterDelay (500, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        };
        juce::Timer::callAfterDelay (juce::roundToInt (settlingSeconds * 1000.0), [&]
        {
            std::cout << "measuring" << std::endl;
            startCpu = cpuSeconds();
            startWall = juce::Time::getMillisecondCounterHiRes();
            juce::Timer::callAfterDelay (juce::roundToInt (measuredSeconds * 1000.0), report);
        });
        juce::MessageManager::getInstance()->runDispatchLoop();

        editor->removeFromDesktop();
        editor.reset();
        return 0;
    }
}

int main (int argc, char** argv)
{
    if (argc >= 3 && juce::String (argv[1]) == "--window")
    {
        const bool empty = juce::String (argv[argc - 1]) == "--empty";
        const int numbers = argc - (empty ? 3 : 2);
        internWindowManagerAtoms();
        juce::ScopedJuceInitialiser_GUI juce;
        return openIdleWindow (juce::String (argv[2]).getDoubleValue(),
                               numbers >= 2 ? juce::String (argv[3]).getDoubleValue() : 2.0,
                               numbers >= 3 ? juce::jlimit (850, 1500, juce::String (argv[4]).getIntValue()) : 1000,
                               empty);
    }

    if (argc >= 4 && juce::String (argv[1]) == "--browser")
    {
        juce::ScopedJuceInitialiser_GUI juce;
        return browserPicture (juce::jlimit (850, 1500, juce::String (argv[2]).getIntValue()),
                               juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]),
                               argc >= 5 ? juce::String (argv[4]).getIntValue() : 0,
                               argc >= 6 ? juce::String::fromUTF8 (argv[5]) : juce::String());
    }

    // One picture at any width of the editor's range, e.g. to look at the smallest size.
    if (argc == 4 && juce::String (argv[1]) == "--at")
    {
        juce::ScopedJuceInitialiser_GUI juce;
        VemraProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        const int width = juce::jlimit (850, 1500, juce::String (argv[2]).getIntValue());
        const bool ok = snapshot (*editor, width, juce::roundToInt (width * 0.7), juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
        editor.reset();
        return ok ? 0 : 1;
    }

    if (argc == 5 && juce::String (argv[1]) == "--tour")
    {
        juce::ScopedJuceInitialiser_GUI juce;
        return tour (juce::jlimit (850, 1500, juce::String (argv[2]).getIntValue()), juce::String::fromUTF8 (argv[3]),
                     juce::File::getCurrentWorkingDirectory().getChildFile (argv[4]));
    }

    if (argc != 3 && argc != 4)
    {
        std::cerr << "usage: vemra_screenshot <picture at 1000 x 700> <picture at 1500 x 1050> [<tuning page picture>]\n"
                     "       vemra_screenshot --at <width> <picture>\n"
                     "       vemra_screenshot --tour <width> <control name> <picture>\n"
                     "       vemra_screenshot --window <measured seconds> [<settling seconds>] [<width>] [--empty]" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    VemraProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    bool ok = snapshot (*editor, 1000, 700, cwd.getChildFile (argv[1]));
    ok = snapshot (*editor, 1500, 1050, cwd.getChildFile (argv[2])) && ok;

    if (argc == 4)
    {
        for (auto* child : editor->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getName() == "Tune / MIDI")
                button->onClick();
        ok = snapshot (*editor, 1000, 700, cwd.getChildFile (argv[3])) && ok;
    }
    editor.reset();
    return ok ? 0 : 1;
}
