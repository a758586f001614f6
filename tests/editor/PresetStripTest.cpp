#include "EditorFixture.h"
#include "TemporaryFolder.h"

using editorTest::OpenEditor;

namespace
{
    juce::Component* findByName (juce::Component& parent, const juce::String& name)
    {
        for (auto* c : parent.getChildren())
        {
            if (c->getName() == name || (dynamic_cast<juce::Button*> (c) != nullptr && dynamic_cast<juce::Button*> (c)->getButtonText() == name))
                return c;
            if (auto* found = findByName (*c, name))
                return found;
        }
        return nullptr;
    }
}

// "<" and ">" step from the factory programs to the user's presets and round, the program box
// names the sound, an edit marks the name and Undo takes it back.
TEST_F (OpenEditor, StripBrowsesUserPresetsMarksChangesAndUndoes)
{
    TemporaryFolder temporary;
    processor.presetSession.library() = vemra::PresetLibrary (temporary.folder);
    processor.setCurrentProgram (11);
    ASSERT_TRUE (processor.presetSession.saveAs ("Mine", {}, false).ok());
    processor.setCurrentProgram (11);

    auto& box = childOfType<juce::ComboBox>();
    click (">");
    EXPECT_EQ (processor.presetSession.origin().name, "Mine");
    EXPECT_EQ (box.getText(), "Mine");

    click (">");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (box.getText(), "Default Preset");

    auto* cutoff = processor.parameterTree.getParameter ("cutoff");
    cutoff->beginChangeGesture();
    cutoff->setValueNotifyingHost (0.9f);
    cutoff->endChangeGesture();
    dynamic_cast<VemraEditor&> (*editor).timerCallback();
    EXPECT_EQ (box.getText(), "Default Preset *");

    auto* undo = dynamic_cast<juce::Button*> (findByName (*editor, "Undo"));
    ASSERT_NE (undo, nullptr);
    EXPECT_TRUE (undo->isEnabled());
    undo->onClick();
    EXPECT_EQ (box.getText(), "Default Preset");

    EXPECT_TRUE (dynamic_cast<VemraEditor&> (*editor).keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (processor.presetSession.origin().name, "Mine");
    EXPECT_TRUE (dynamic_cast<VemraEditor&> (*editor).keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

// The new controls stay inside the top strip beside the program controls at every width.
TEST_F (OpenEditor, StripControlsFitTheTopStrip)
{
    for (const int width : { 850, 1000, 1500 })
    {
        editor->setSize (width, width * 7 / 10);
        const float s = (float) width / 1000.0f;
        juce::Rectangle<int> used;
        for (const auto* name : { "Preset", "Undo", "Redo", "A/B" })
        {
            auto* c = findByName (*editor, name);
            ASSERT_NE (c, nullptr) << name;
            const auto bounds = editor->getLocalArea (c->getParentComponent(), c->getBounds());
            EXPECT_GE (bounds.getX(), juce::roundToInt (590 * s)) << name << " at " << width;
            EXPECT_LE (bounds.getRight(), juce::roundToInt (797 * s)) << name << " at " << width;
            EXPECT_FALSE (bounds.intersects (used)) << name << " at " << width;
            used = used.getUnion (bounds);
        }
    }
}
