#include "HostFixture.h"
#include "HostWindow.h"
#include "MessageLoop.h"
#include "TemporaryFolder.h"
#include "XInput.h"

#include <X11/Xlib.h>

#include <cstdlib>

// The sound browser used as a musician uses it, in the built VST3 bundle's editor embedded in a
// host window on a virtual display: the X input focus starts on the host's window, as in a host, and
// every click and key goes through the X server. The search field must get the keys when the
// browser opens, typing filters, a click on a star stars the sound, a click and the arrow keys
// load, Escape closes, and the focus is the host's again afterwards.
namespace
{
    using namespace xInput;

    // Where the editor at 1000 x 700 puts the program box, the search field and the browser's rows.
    const juce::Point<int> programBox { 407, 22 };
    const juce::Point<int> searchField { 189, 70 };
    const juce::Point<int> presetButton { 626, 22 };
    constexpr int firstRowY = 112 + 13, rowHeight = 26;
    constexpr int starX = 40, nameX = 160;

    int rowY (int row) { return firstRowY + row * rowHeight; }

    void writePreset (const juce::File& file, const juce::String& name, int cutoffHz, const juce::String& category = {})
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<VemraDuruPreset version=\"1\" name=\"" + name + "\" category=\"" + category + "\">\n"
                                           "  <TAG value=\"bright\"/>\n"
                                           "  <PARAM id=\"cutoff\" value=\"" + juce::String (cutoffHz) + "\"/>\n"
                                           "</VemraDuruPreset>\n"));
    }

    // The X input focus, on a connection of the test's own.
    struct FocusWatch
    {
        ::Display* display = XOpenDisplay (nullptr);
        ~FocusWatch() { if (display != nullptr) XCloseDisplay (display); }

        Window focus() const
        {
            Window window = 0;
            int revert = 0;
            XGetInputFocus (display, &window, &revert);
            return window;
        }

        // Whether `window` is `ancestor` or lies inside it.
        bool isInside (Window window, Window ancestor) const
        {
            while (window != 0 && window != PointerRoot)
            {
                if (window == ancestor)
                    return true;
                Window root = 0, parent = 0;
                Window* children = nullptr;
                unsigned int count = 0;
                if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
                    return false;
                if (children != nullptr)
                    XFree (children);
                window = parent == root ? 0 : parent;
            }
            return false;
        }

        void setFocus (Window window) const
        {
            XSetInputFocus (display, window, RevertToParent, CurrentTime);
            XSync (display, False);
        }
    };
}

TEST (BrowserWindow, TypesASearchStarsAndLoadsByClicksAndKeysAndGivesTheKeysBack)
{
    const TemporaryFolder temporary;
    const auto presets = temporary.folder.getChildFile ("vemra-duru/presets");
    writePreset (presets.getChildFile ("Zebra Glass.vdpreset"), "Zebra Glass", 300);
    writePreset (presets.getChildFile ("Zebra Velvet.vdpreset"), "Zebra Velvet", 700);
    // No shipped library of the machine's in the list: its own data folders are empty.
    setenv ("XDG_DATA_HOME", temporary.folder.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_DIRS", temporary.folder.getChildFile ("none").getFullPathName().toRawUTF8(), 1);

    auto instance = hostTest::loadPrepared();
    ASSERT_NE (instance, nullptr);
    auto& cutoff = hostTest::parameter (*instance, "Filter Cutoff");
    const auto cutoffText = [&] { return cutoff.getText (cutoff.getValue(), 32); };
    ASSERT_FALSE (cutoffText().startsWith ("300") || cutoffText().startsWith ("700")) << cutoffText();

    auto window = std::make_unique<hostTest::HostWindow> (std::unique_ptr<juce::AudioProcessorEditor> (instance->createEditor()), 0x000000);
    ASSERT_TRUE (hostTest::waitFor ([&] { return window->isShowing() && window->editor->getWidth() == 1000; }, waitLimitSeconds));
    hostTest::runMessageLoop (500);

    // The host's window has the keys, as a host's has while the musician works in it.
    FocusWatch x;
    ASSERT_NE (x.display, nullptr);
    const auto hostWindow = (Window) reinterpret_cast<std::uintptr_t> (window->getPeer()->getNativeHandle());
    x.setFocus (hostWindow);
    ASSERT_EQ (x.focus(), hostWindow);
    // The mouse comes into the editor from outside, as it does in a host.
    xdotool ({ "mousemove", "1500", "1100" });

    // Opening the browser gives the search field the keys: the typed text filters the list to
    // the two presets.
    clickAt (programBox.x, programBox.y);
    const auto editorWindow = x.focus();
    EXPECT_NE (editorWindow, hostWindow) << "the browser did not take the keys";
    type ("zebra");
    hostTest::runMessageLoop (300);

    // The first row is "Zebra Glass": a click on its name loads it, Down the next one, Up back.
    clickAt (nameX, rowY (0));
    EXPECT_TRUE (hostTest::waitFor ([&] { return cutoffText().startsWith ("300"); }, waitLimitSeconds)) << cutoffText();
    keys ({ "Down" });
    EXPECT_TRUE (hostTest::waitFor ([&] { return cutoffText().startsWith ("700"); }, waitLimitSeconds)) << cutoffText();
    keys ({ "Up" });
    EXPECT_TRUE (hostTest::waitFor ([&] { return cutoffText().startsWith ("300"); }, waitLimitSeconds)) << cutoffText();

    // A click on the second row's star stars "Zebra Velvet" in the user's favourites file.
    clickAt (starX, rowY (1));
    const auto favourites = temporary.folder.getChildFile ("vemra-duru/favourites.xml");
    EXPECT_TRUE (hostTest::waitFor ([&] { return favourites.loadFileAsString().contains ("user:Zebra Velvet"); }, waitLimitSeconds))
        << favourites.loadFileAsString();
    EXPECT_FALSE (favourites.loadFileAsString().contains ("user:Zebra Glass"));

    // Clicking into the field again and typing more narrows the list to one: Down loads it.
    clickAt (searchField.x, searchField.y);
    xdotool ({ "key", "End" });
    type (" velvet");
    keys ({ "Down" });
    EXPECT_TRUE (hostTest::waitFor ([&] { return cutoffText().startsWith ("700"); }, waitLimitSeconds)) << cutoffText();

    // Escape closes the browser and gives the keys back to the host's window that had them (this
    // host, JUCE's, then hands them on to the window it embeds the editor in).
    keys ({ "Escape" });
    EXPECT_TRUE (hostTest::waitFor ([&] { return ! x.isInside (x.focus(), editorWindow) && x.isInside (x.focus(), hostWindow); }, waitLimitSeconds))
        << "the keys stayed with the editor (" << x.focus() << ", the editor's window " << editorWindow << ")";

    window.reset();
    instance.reset();
}

// Save on a shipped sound: the library's file stays as installed, and the save dialog asks for
// a name, with the sound's category and tags, for a preset in the user's folder.
TEST (BrowserWindow, SaveOnAShippedSoundAsksForANameInTheUsersFolder)
{
    const TemporaryFolder temporary;
    const auto shipped = temporary.folder.getChildFile ("share/vemra-duru/presets/Bass/Round Test.vdpreset");
    writePreset (shipped, "Round Test", 400, "Bass");
    const auto installed = shipped.loadFileAsString();
    setenv ("XDG_DATA_HOME", temporary.folder.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_DIRS", temporary.folder.getChildFile ("share").getFullPathName().toRawUTF8(), 1);

    auto instance = hostTest::loadPrepared();
    ASSERT_NE (instance, nullptr);
    auto& cutoff = hostTest::parameter (*instance, "Filter Cutoff");
    auto window = std::make_unique<hostTest::HostWindow> (std::unique_ptr<juce::AudioProcessorEditor> (instance->createEditor()), 0x000000);
    ASSERT_TRUE (hostTest::waitFor ([&] { return window->isShowing() && window->editor->getWidth() == 1000; }, waitLimitSeconds));
    hostTest::runMessageLoop (500);

    clickAt (programBox.x, programBox.y);
    type ("round test");
    keys ({ "Down", "Return" });
    ASSERT_TRUE (hostTest::waitFor ([&] { return cutoff.getText (cutoff.getValue(), 32).startsWith ("400"); }, waitLimitSeconds));

    // Save..., the menu's first entry: the dialog has the name and category filled in.
    clickAt (presetButton.x, presetButton.y);
    keys ({ "Down", "Return" });
    ASSERT_FALSE (waitForWindow ("Save preset").isEmpty()) << "no Save dialog";
    keys ({ "End" });
    type (" Mine");
    keys ({ "Return" });

    const auto saved = temporary.folder.getChildFile ("home/vemra-duru/presets/Bass/Round Test Mine.vdpreset");
    EXPECT_TRUE (hostTest::waitFor ([&] { return saved.existsAsFile(); }, waitLimitSeconds)) << "no file at " << saved.getFullPathName();
    EXPECT_TRUE (saved.loadFileAsString().contains ("<TAG value=\"bright\"/>")) << saved.loadFileAsString();
    EXPECT_EQ (shipped.loadFileAsString(), installed);

    window.reset();
    instance.reset();
}

