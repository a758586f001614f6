#include "EditorFixture.h"
#include "TemporaryFolder.h"
#include "TagPicker.h"

#include <algorithm>

namespace juce
{
    inline void PrintTo (const StringArray& texts, std::ostream* out) { *out << "{ " << texts.joinIntoString (", ") << " }"; }
}

// The sound browser as the musician drives it: opened from the program box, filtered by typing
// and by its switches, a star toggled, sounds loaded with the arrow keys, "<" and ">" stepping
// within what the filter lets through, Enter and Escape closing it.
using editorTest::findByName;

namespace
{
    // An editor whose session lists the presets of a folder of its own, with three presets in it
    // and a favourites file beside them.
    struct Browsing : editorTest::OpenEditor
    {
        Browsing()
        {
            auto& session = processor.presetSession;
            session.library() = vemra::PresetLibrary (temporary.folder.getChildFile ("presets"));
            session.favourites() = vemra::Favourites (temporary.folder.getChildFile ("favourites.xml"));
            for (const auto& [name, category, tags] : { std::tuple { "Caf\xc3\xa9 Velvet", "Pads", juce::StringArray { "dark", "Warm" } },
                                                        std::tuple { "Glass Wire", "Leads", juce::StringArray { "bright" } },
                                                        std::tuple { "Velvet Rope", "Leads", juce::StringArray { "dark" } } })
                EXPECT_TRUE (session.saveAs (juce::String::fromUTF8 (name), category, tags, false).ok()) << name;
            processor.setCurrentProgram (0);
        }

        SoundBrowser& browser() { return childOfType<SoundBrowser>(); }
        juce::TextEditor& search() { return *dynamic_cast<juce::TextEditor*> (findByName (browser(), "Search")); }

        void openBrowser() { childOfType<PresetBox>().showPopup(); }

        void type (const juce::String& text)
        {
            for (auto character : text)
                search().keyPressed (juce::KeyPress ((int) character, {}, character));
        }

        void press (int keyCode) { search().keyPressed (juce::KeyPress (keyCode)); }

        // The names of the rows shown, in order.
        juce::StringArray shownNames()
        {
            juce::StringArray names;
            for (const int index : browser().shown())
                names.add (processor.presetSession.sounds().all()[(std::size_t) index].name);
            return names;
        }

        int rowOf (const juce::String& name) { return shownNames().indexOf (name); }

        TemporaryFolder temporary;
    };
}

TEST_F (Browsing, TypingFiltersAsYouTypeIgnoringCaseAndAccents)
{
    openBrowser();
    ASSERT_TRUE (browser().isOpen());
    const auto everything = browser().shown().size();
    EXPECT_EQ (everything, processor.presetSession.sounds().all().size());
    EXPECT_GE (everything, (std::size_t) processor.getNumPrograms() + 3);

    struct Case
    {
        const char* typed;
        juce::StringArray names;   // empty: every sound
    };
    const Case cases[] {
        { "CAFE", { juce::String::fromUTF8 ("Caf\xc3\xa9 Velvet") } },
        { "velvet", { "Velvet Rope", juce::String::fromUTF8 ("Caf\xc3\xa9 Velvet") } },   // in list order
        { "velvet leads", { "Velvet Rope" } },     // every word, in any field
        { "warm", { juce::String::fromUTF8 ("Caf\xc3\xa9 Velvet") } },   // a free tag
        { "zzzz", {} },
        { "", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        while (search().getText().isNotEmpty())
            press (juce::KeyPress::backspaceKey);
        type (juce::String::fromUTF8 (c.typed));
        if (juce::String (c.typed).isEmpty())
            EXPECT_EQ (browser().shown().size(), everything);
        else
            EXPECT_EQ (shownNames(), c.names);
    }
}

TEST_F (Browsing, CategoryAndTagBoxesNarrowTheList)
{
    openBrowser();
    auto& category = *dynamic_cast<juce::ComboBox*> (findByName (browser(), "Category filter"));
    auto& tag = *dynamic_cast<juce::ComboBox*> (findByName (browser(), "Tag filter"));
    EXPECT_EQ (category.getItemText (0), "Any category");
    EXPECT_EQ (tag.getItemText (1), "bright");   // the character tags first, in their order

    const auto choose = [] (juce::ComboBox& box, const juce::String& text)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == text)
                box.setSelectedItemIndex (i, juce::sendNotificationSync);
    };
    choose (category, "Leads");
    EXPECT_EQ (shownNames(), (juce::StringArray { "Glass Wire", "Velvet Rope" }));
    choose (tag, "dark");
    EXPECT_EQ (shownNames(), (juce::StringArray { "Velvet Rope" }));
    choose (category, "Any category");
    EXPECT_TRUE (shownNames().contains (juce::String::fromUTF8 ("Caf\xc3\xa9 Velvet")));
    EXPECT_FALSE (shownNames().contains ("Glass Wire"));
}

TEST_F (Browsing, StarsFavouritesOnlyAndStepsWithinTheFilter)
{
    openBrowser();
    browser().toggleStar (rowOf ("Glass Wire"));
    browser().toggleStar (rowOf ("Velvet Rope"));
    browser().toggleStar (rowOf (processor.getProgramName (3)));
    browser().toggleStar (rowOf ("Velvet Rope"));   // and off again
    EXPECT_EQ (browser().lastMessage, "");

    auto& favourites = *dynamic_cast<juce::Button*> (findByName (browser(), "Favourites only"));
    favourites.setToggleState (true, juce::dontSendNotification);
    favourites.onClick();
    EXPECT_EQ (shownNames(), (juce::StringArray { processor.getProgramName (3), "Glass Wire" }));

    // The stars are the user's: another instance reads them from the file.
    vemra::Favourites again (temporary.folder.getChildFile ("favourites.xml"));
    EXPECT_EQ (again.keys().size(), 2u);

    // "<" and ">" step through the two and wrap, with the browser open or closed.
    click (">");
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    click (">");
    EXPECT_EQ (processor.presetSession.origin().name, "Glass Wire");
    browser().close();
    click (">");
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    click ("<");
    EXPECT_EQ (processor.presetSession.origin().name, "Glass Wire");
    EXPECT_EQ (childOfType<PresetBox>().getText(), "Glass Wire");

    // A filter that leaves nothing: the steps say so in the read-out and keep the sound.
    browser().open();
    type ("nothing by this name");
    click (">");
    EXPECT_EQ (processor.presetSession.origin().name, "Glass Wire");
    EXPECT_TRUE (dynamic_cast<VemraEditor&> (*editor).readoutMessage().contains ("filter"));
}

TEST_F (Browsing, ArrowsMoveAndLoadEnterAndEscapeClose)
{
    openBrowser();
    type ("velvet");
    const auto cafe = juce::String::fromUTF8 ("Caf\xc3\xa9 Velvet");
    press (juce::KeyPress::downKey);   // the current sound is not shown: the first row
    EXPECT_EQ (processor.presetSession.origin().name, "Velvet Rope");
    press (juce::KeyPress::downKey);
    EXPECT_EQ (processor.presetSession.origin().name, cafe);
    press (juce::KeyPress::downKey);   // wraps
    EXPECT_EQ (processor.presetSession.origin().name, "Velvet Rope");
    press (juce::KeyPress::upKey);
    EXPECT_EQ (processor.presetSession.origin().name, cafe);
    EXPECT_EQ (search().getText(), "velvet");   // the arrows never reach the text
    EXPECT_TRUE (processor.presetSession.canUndo());

    for (const int key : { (int) juce::KeyPress::returnKey, (int) juce::KeyPress::escapeKey })
    {
        SCOPED_TRACE (key);
        if (! browser().isOpen())
            openBrowser();
        ASSERT_TRUE (browser().isOpen());
        press (key);
        EXPECT_FALSE (browser().isOpen());
    }

    // The filter lives on while the page is closed, and shows again when it opens.
    openBrowser();
    EXPECT_EQ (search().getText(), "velvet");
    EXPECT_EQ (shownNames().size(), 2);
    childOfType<PresetBox>().showPopup();   // the box closes it too
    EXPECT_FALSE (browser().isOpen());
}

// A damaged preset file is listed greyed and never loaded; the sound stays.
TEST_F (Browsing, UnreadableSoundIsListedButNotLoaded)
{
    const auto damaged = temporary.folder.getChildFile ("presets/Broken Thing.vdpreset");
    ASSERT_TRUE (damaged.replaceWithText ("<VemraDuruPreset version=\"1\" name=\"Broken"));
    openBrowser();
    const int row = rowOf ("Broken Thing");
    ASSERT_GE (row, 0);
    EXPECT_FALSE (processor.presetSession.sounds().all()[(std::size_t) browser().shown()[(std::size_t) row]].readable);
    browser().loadRow (row);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.presetSession.origin().name, processor.getProgramName (0));
    EXPECT_TRUE (browser().lastMessage.contains ("cannot be read"));
}

// The page covers the front panel and leaves the top strip and the keyboard free, and its own
// controls stay apart inside it, at every width.
TEST_F (Browsing, PageFitsBetweenTheTopStripAndTheKeyboardAtEveryWidth)
{
    openBrowser();
    for (const int width : { 850, 1000, 1500 })
    {
        SCOPED_TRACE (width);
        editor->setSize (width, width * 7 / 10);
        const auto page = browser().getBounds();
        EXPECT_GE (page.getY(), childOfType<PresetBox>().getBottom());
        EXPECT_LE (page.getBottom(), childOfType<VemraKeyboard>().getY() - juce::roundToInt (0.03f * (float) width));
        juce::Array<juce::Rectangle<int>> used;
        for (auto* c : browser().getChildren())
        {
            if (! c->isVisible())
                continue;
            EXPECT_TRUE (browser().getLocalBounds().contains (c->getBounds())) << c->getName();
            for (const auto& other : used)
                EXPECT_FALSE (other.intersects (c->getBounds())) << c->getName();
            used.add (c->getBounds());
        }
    }
}

// The save dialog's tags: the character tags as switches, other tags typed; a tag that cannot
// be stored is told.
TEST (TagPicker, ShowsAndGivesBackTagsAndRefusesBadOnes)
{
    TagPicker picker ({ "dark", "Warm", "mono" });
    auto switchNamed = [&picker] (const juce::String& name) -> juce::Button& { return *dynamic_cast<juce::Button*> (findByName (picker, name)); };
    EXPECT_TRUE (switchNamed ("dark").getToggleState());
    EXPECT_TRUE (switchNamed ("mono").getToggleState());
    EXPECT_FALSE (switchNamed ("bright").getToggleState());
    EXPECT_EQ (picker.tags(), (juce::StringArray { "dark", "mono", "Warm" }));

    switchNamed ("bright").setToggleState (true, juce::dontSendNotification);
    auto& field = *dynamic_cast<juce::TextEditor*> (findByName (picker, "Other tags"));
    field.setText ("Warm,  glassy , warm");
    EXPECT_EQ (picker.tags(), (juce::StringArray { "bright", "dark", "mono", "Warm", "glassy" }));
    EXPECT_EQ (picker.problem(), "");

    field.setText ("fine, " + juce::String::repeatedString ("x", 33));
    EXPECT_NE (picker.problem(), "");
}
