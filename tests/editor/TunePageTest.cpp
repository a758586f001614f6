#include "ControlMenu.h"
#include "EditorFixture.h"
#include "TemporaryFolder.h"

// The Tune / MIDI page and the controls' menus: loading and refusing tuning files, going back
// to equal temperament, the mappings listed and cleared, learning shown in the read-out. The
// page is also written to PNG files beside the test program, to be looked at.
using editorTest::OpenEditor;

namespace
{
    struct TempFolder
    {
        ~TempFolder() { folder.deleteRecursively(); }
        juce::File write (const char* name, const char* text) const
        {
            auto file = folder.getChildFile (name);
            file.replaceWithText (text);
            return file;
        }
        juce::File folder = TemporaryFolder::make();
    };

    void savePicture (juce::Component& editor, const char* name)
    {
        const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (editor.createComponentSnapshot (editor.getLocalBounds()), out);
    }
}

TEST_F (OpenEditor, TunePageLoadsRefusesAndClearsTuningsAndListsTheMappings)
{
    click ("Tune / MIDI");
    auto& page = childOfType<TunePage>();
    ASSERT_TRUE (page.isVisible());
    EXPECT_EQ (page.tuningText(), "12-tone equal temperament");

    TempFolder files;
    page.loadScale (files.write ("just.scl", "! just.scl\n5-limit just intonation\n12\n16/15\n9/8\n6/5\n5/4\n4/3\n45/32\n3/2\n8/5\n5/3\n9/5\n15/8\n2/1\n"));
    page.loadMapping (files.write ("a432.kbm", "12\n0\n127\n60\n69\n432.0\n12\n0\nx\n2\nx\n4\n5\nx\n7\nx\n9\nx\n11\n"));
    EXPECT_EQ (page.errorText(), "");
    EXPECT_EQ (page.tuningText(), "5-limit just intonation\n12 notes - just.scl, a432.kbm");
    ASSERT_NE (processor.tuning.keys(), nullptr);

    // A refused file names itself and its line, and the tuning stays.
    page.loadScale (files.write ("broken.scl", "broken\n3\n100.0\nfifth\n2/1\n"));
    EXPECT_EQ (page.errorText(), "broken.scl, line 4: \"fifth\" is not a pitch (cents with a period, a ratio a/b or a whole number)");
    EXPECT_EQ (processor.tuning.texts().scaleName, "just.scl");
    page.loadMapping (files.write ("far.kbm", "1\n0\n127\n60\n60\n261.6\n0\n13\n"));
    EXPECT_EQ (page.errorText(), "far.kbm, line 8: degree 13 is past the scale's 12 degrees");

    processor.midiLearn.assign (74, vemra::param::cutoff);
    processor.midiLearn.assign (21, vemra::param::drive);
    page.refresh();
    EXPECT_EQ (page.mappingsText(), juce::String::fromUTF8 ("Controller 21 \u2192 Overdrive\nController 74 \u2192 Filter Cutoff"));
    savePicture (*editor, "tune-page.png");

    auto pageButton = [&page] (const juce::String& name) -> juce::Button&
    {
        for (auto* c : page.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (c); button != nullptr && button->getName() == name)
                return *button;
        throw std::runtime_error (("no button " + name).toStdString());
    };
    pageButton ("12-tone equal").onClick();
    EXPECT_TRUE (processor.tuning.isEqualTemperament());
    pageButton ("Clear all").onClick();
    EXPECT_TRUE (processor.midiLearn.mappings().empty());

    // A mapping alone applies to 12-tone equal temperament.
    page.loadMapping (files.write ("a432.kbm", "0\n0\n127\n60\n69\n432.0\n0\n"));
    ASSERT_NE (processor.tuning.keys(), nullptr);
    EXPECT_NEAR (processor.tuning.keys()->hz (69), 432.0, 1e-9);
}

TEST_F (OpenEditor, ControlMenusLearnAndForgetAndTheReadoutFollowsLearning)
{
    processor.midiLearn.assign (74, vemra::param::cutoff);
    const auto menu = controlMenu (processor.midiLearn, vemra::param::cutoff);
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSectionHeader)
            items.add (it.getItem().text + " = " + juce::String (it.getItem().itemID));
    EXPECT_EQ (items, (juce::StringArray { "Learn MIDI controller = 1", "Forget controller 74 = 1074" }));

    // The menu as its window draws it, item by item with the editor's look, for looking at.
    {
        auto& look = editor->getLookAndFeel();
        const int width = 240, itemHeight = 26;
        juce::Image picture (juce::Image::ARGB, width, itemHeight * 3 + 8, true);
        juce::Graphics g (picture);
        look.drawPopupMenuBackground (g, picture.getWidth(), picture.getHeight());
        int y = 4;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); y += itemHeight)
        {
            const auto& item = it.getItem();
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (0, y);
            if (item.isSectionHeader)
                look.drawPopupMenuSectionHeader (g, { 0, 0, width, itemHeight }, item.text);
            else
                look.drawPopupMenuItem (g, { 0, 0, width, itemHeight }, false, true, y == 4 + itemHeight, false, false,
                                        item.text, {}, nullptr, nullptr);
        }
        const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("control-menu.png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }

    // The editor shows what the processor reports while learning.
    processor.prepareToPlay (48000.0, 64);
    processor.midiLearn.learn (vemra::param::resonance);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    processor.processBlock (buffer, midi);
    processor.deliverControllerMoves();
    savePicture (*editor, "learn-fixed-controller.png");
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 71, 5), 0);
    processor.processBlock (buffer, midi);
    processor.deliverControllerMoves();
    EXPECT_EQ (processor.midiLearn.rowFor (71), vemra::param::resonance);
    savePicture (*editor, "learn-done.png");

    EXPECT_TRUE (learnOutcomeText ({ vemra::MidiLearn::Outcome::fixed, 64, 1 }).startsWith ("Controller 64 is the sustain pedal"));

    // A right-click on a control is taken for its menu; a plain click is the control's own.
    auto& cutoff = slider (vemra::param::cutoff);
    auto* withMenu = dynamic_cast<WithControlMenu<juce::Slider>*> (&cutoff);
    ASSERT_NE (withMenu, nullptr);
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto press = [&] (juce::ModifierKeys mods)
    {
        return juce::MouseEvent (source, {}, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &cutoff, &cutoff, juce::Time(), {}, juce::Time(), 1, false);
    };
    EXPECT_FALSE (isMenuClick (press (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_TRUE (isMenuClick (press (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_TRUE (isMenuClick (press (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier))));

    // While learning, any click on a control cancels it and does nothing else.
    processor.midiLearn.learn (vemra::param::drive);
    const double before = cutoff.getValue();
    ASSERT_TRUE (withMenu->onMenuClick);
    EXPECT_TRUE (withMenu->onMenuClick (press (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_EQ (processor.midiLearn.learningRow(), vemra::MidiLearn::none);
    EXPECT_EQ (cutoff.getValue(), before);
}
