#include "EditorFixture.h"
#include "EditorReadout.h"
#include "ParamText.h"
#include "TemporaryFolder.h"

// What the editor tells a musician beyond the panel's printing: the read-out of selector
// switches, the tooltips of the top strip, Panic's answer, the status marks, the control that
// waits for a controller, old messages fading, names that collide in the program box, and the
// reset that Undo takes back.
using editorTest::OpenEditor;
using editorTest::findByName;

// The read-out shows what a host shows: for every exposed row, the parameter's own text.
TEST_F (OpenEditor, ReadoutIsTheParametersOwnText)
{
    for (int row = 0; row < (int) vemra::numParams; ++row)
    {
        const auto& spec = vemra::specs[(size_t) row];
        if (! spec.exposed)
            continue;
        auto* parameter = processor.parameterTree.getParameter (spec.id);
        for (const float normalised : { 0.0f, 0.3f, 0.5f, 1.0f })
        {
            SCOPED_TRACE (juce::String (spec.id) + " at " + juce::String (normalised));
            const auto range = processor.parameterTree.getParameterRange (spec.id);
            const float value = range.snapToLegalValue (range.convertFrom0to1 (normalised));
            EXPECT_EQ (readoutText (row, value), parameter->getText (normalised, 1024));
        }
    }
}

// A selector button shows its switch in the read-out, with what the setting does; its tooltip
// says the same.
TEST_F (OpenEditor, SelectorButtonsShowTheirSwitchAndItsMeaning)
{
    auto& vemraEditor = dynamic_cast<VemraEditor&> (*editor);
    auto& twoThirds = child<juce::Button> ("Filter Key Follow 2/3");
    EXPECT_EQ (twoThirds.getTooltip(), "Filter Key Follow 2/3: the cutoff follows two thirds of each key's pitch (click again: off)");
    EXPECT_EQ (child<juce::Button> (editorTest::octaveButton ("16′")).getTooltip(), "Octave 16′: every key sounds an octave lower");

    twoThirds.onClick();
    EXPECT_EQ (vemraEditor.readoutParameter(), vemra::param::keyFollow);
    EXPECT_EQ (readoutText (vemra::param::keyFollow, value ("keyFollow")), "2/3");
    EXPECT_EQ (readoutMeaning (vemra::param::keyFollow, value ("keyFollow")), "the cutoff follows two thirds of each key's pitch");

    twoThirds.onClick();
    EXPECT_EQ (readoutText (vemra::param::keyFollow, value ("keyFollow")), "Off");

    child<juce::Button> (editorTest::octaveButton ("8′")).onClick();
    EXPECT_EQ (vemraEditor.readoutParameter(), vemra::param::octave);
    EXPECT_EQ (readoutMeaning (vemra::param::octave, value ("octave")), "every key sounds at its own pitch");
    EXPECT_TRUE (readoutMeaning (vemra::param::cutoff, 500.0f).isEmpty());
}

// Every control of the top strip says what it does; Panic also lights up and says it acted.
TEST_F (OpenEditor, TopStripControlsHaveTooltipsAndPanicAnswers)
{
    for (const auto* name : { "Program", "<", ">", "Preset", "Undo", "Redo", "A/B", "Tune / MIDI", "Panic" })
    {
        auto* client = dynamic_cast<juce::SettableTooltipClient*> (findByName (*editor, name));
        ASSERT_NE (client, nullptr) << name;
        EXPECT_TRUE (client->getTooltip().isNotEmpty()) << name;
    }

    auto& panic = child<juce::Button> ("Panic");
    panic.onClick();
    EXPECT_TRUE (processor.panicRequested.load());
    EXPECT_TRUE (panic.getToggleState());
    EXPECT_EQ (dynamic_cast<VemraEditor&> (*editor).readoutMessage(), "Panic: every note silenced");
}

// A tuning other than 12-tone equal temperament stays in view with the page closed: a mark
// names its scale, and goes when the tuning is equal again.
TEST_F (OpenEditor, StatusMarkNamesATuningOtherThanEqualTemperament)
{
    auto& vemraEditor = dynamic_cast<VemraEditor&> (*editor);
    auto& marks = childOfType<StatusMarks>();
    EXPECT_TRUE (marks.shown().empty());
    EXPECT_TRUE (marks.isVisible());

    std::string steps = "! 19edo.scl\n19-tone equal temperament\n19\n";
    for (int i = 1; i <= 19; ++i)
        steps += std::to_string (1200.0 * i / 19.0) + "\n";
    ASSERT_EQ (processor.tuning.load ({ "19edo.scl", steps, {}, {} }), "");
    vemraEditor.timerCallback();
    ASSERT_EQ (marks.shown().size(), 1u);
    EXPECT_EQ (marks.shown()[0].text, "Tuning: 19-tone equal temperament");
    EXPECT_TRUE (marks.shown()[0].tooltip.contains ("19 notes"));

    processor.tuning.useEqualTemperament();
    vemraEditor.timerCallback();
    EXPECT_TRUE (marks.shown().empty());
}

// While learning waits, an outline marks the control it is for; the message that learning was
// cancelled fades after a few seconds and gives the read-out back to the control's value.
TEST_F (OpenEditor, LearningOutlinesItsControlAndOldMessagesFade)
{
    auto& vemraEditor = dynamic_cast<VemraEditor&> (*editor);
    const auto outline = [this]() -> juce::Component*
    {
        auto* c = findByName (*editor, "Learning");
        return c != nullptr && c->isVisible() ? c : nullptr;
    };

    EXPECT_EQ (outline(), nullptr);
    processor.midiLearn.learn (vemra::param::resonance);
    vemraEditor.timerCallback();
    ASSERT_NE (outline(), nullptr);
    EXPECT_TRUE (outline()->getBounds().contains (slider (vemra::param::resonance).getBounds()));

    processor.midiLearn.learn (vemra::param::keyFollow);
    vemraEditor.timerCallback();
    vemraEditor.resized();
    ASSERT_NE (outline(), nullptr);
    EXPECT_TRUE (outline()->getBounds().contains (child<juce::Component> ("Filter Key Follow 1/3").getBounds()));
    EXPECT_TRUE (outline()->getBounds().contains (child<juce::Component> ("Filter Key Follow 3/3").getBounds()));

    EXPECT_TRUE (vemraEditor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (outline(), nullptr);
    EXPECT_EQ (vemraEditor.readoutMessage(), "Learning cancelled");
    vemraEditor.timerCallback();
    EXPECT_EQ (vemraEditor.readoutMessage(), "Learning cancelled");

    juce::Thread::sleep (5000);
    vemraEditor.timerCallback();
    EXPECT_TRUE (vemraEditor.readoutMessage().isEmpty());
}

// Presets of one name in two categories, and one named like a factory program, may live side by
// side (the browser shows each with its category), but a rename to a name a factory program or
// a preset of another category has is refused.
TEST_F (OpenEditor, RenameRefusesTheNamesOfProgramsAndOfPresetsInOtherCategories)
{
    TemporaryFolder temporary;
    auto& session = processor.presetSession;
    session.library() = vemra::PresetLibrary (temporary.folder);
    for (const auto& [name, category] : { std::pair { "Pad", "Strings" }, std::pair { "Pad", "Warm" },
                                          std::pair { "Default Preset", "" }, std::pair { "Solo", "Warm" } })
        ASSERT_TRUE (session.saveAs (name, category, false).ok()) << name;

    auto& strip = childOfType<PresetStrip>();
    const auto entries = session.library().scan();
    const auto solo = std::find_if (entries.begin(), entries.end(), [] (const auto& e) { return e.name == "Solo"; });
    ASSERT_NE (solo, entries.end());
    EXPECT_TRUE (strip.nameTaken (*solo, "pad").contains ("exists already in \"Strings\""));
    EXPECT_TRUE (strip.nameTaken (*solo, " default preset").contains ("factory program"));
    EXPECT_EQ (strip.nameTaken (*solo, "Lead"), "");
}

// A reset puts the first factory program in place of the sound as one step: Undo brings the
// sound back, with its name.
TEST_F (OpenEditor, ResetIsOneStepThatUndoTakesBack)
{
    processor.setCurrentProgram (5);
    setValue ("cutoff", 2000.0f);
    auto* cutoff = processor.parameterTree.getParameter ("cutoff");
    cutoff->beginChangeGesture();
    cutoff->setValueNotifyingHost (cutoff->convertTo0to1 (2500.0f));
    cutoff->endChangeGesture();
    const auto edited = processor.presetSession.currentPreset();

    auto& strip = childOfType<PresetStrip>();
    strip.resetSound();
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.presetSession.origin().name, processor.getProgramName (0));
    EXPECT_FALSE (processor.presetSession.isChanged());

    ASSERT_TRUE (processor.presetSession.undo());
    EXPECT_NEAR (value ("cutoff"), 2500.0f, 0.01f);
    EXPECT_EQ (processor.presetSession.origin().name, edited.name);
    EXPECT_TRUE (processor.presetSession.isChanged());
}
