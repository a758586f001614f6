#include "EditorFixture.h"

#include "PanelLayout.h"

using editorTest::OpenEditor;
using editorTest::octaveButton;

namespace
{
    const char* const footages[] { "4\xe2\x80\xb2", "8\xe2\x80\xb2", "16\xe2\x80\xb2" };
    const char* const followLabels[] { "1/3", "2/3", "3/3" };

    juce::String followButton (int value) { return juce::String ("Filter Key Follow ") + followLabels[value - 1]; }
}

TEST_F (OpenEditor, OctaveButtonsAreARadioGroupWithOneAlwaysLit)
{
    struct Step { int button; float expectedOctave; };
    // The last click hits the lit button: the octave stays and the button stays lit.
    for (const auto& step : { Step { 1, 1.0f }, Step { 2, 2.0f }, Step { 0, 0.0f }, Step { 0, 0.0f } })
    {
        SCOPED_TRACE (juce::String::fromUTF8 (footages[step.button]));
        click (octaveButton (footages[step.button]));
        EXPECT_EQ (value ("octave"), step.expectedOctave);

        for (int b = 0; b < 3; ++b)
            EXPECT_EQ (child<juce::Button> (octaveButton (footages[b])).getToggleState(), b == step.button);
    }
}

TEST_F (OpenEditor, ClickingTheLitKeyFollowButtonSwitchesKeyFollowOffAndBack)
{
    auto litButtons = [this]
    {
        int lit = 0;
        for (int v = 1; v <= 3; ++v)
            lit += child<juce::Button> (followButton (v)).getToggleState() ? v : 0;
        return lit;
    };

    ASSERT_EQ (value ("keyFollow"), 3.0f);
    EXPECT_EQ (litButtons(), 3);

    click (followButton (3));
    EXPECT_EQ (value ("keyFollow"), 0.0f);
    EXPECT_EQ (litButtons(), 0);

    click (followButton (3));
    EXPECT_EQ (value ("keyFollow"), 3.0f);
    EXPECT_EQ (litButtons(), 3);

    click (followButton (1));
    EXPECT_EQ (value ("keyFollow"), 1.0f);
    EXPECT_EQ (litButtons(), 1);
}

// Automation, program changes and restored state move the lights without a click.
TEST_F (OpenEditor, SelectorLightsFollowParameterChangesFromOutside)
{
    setValue ("octave", 2.0f);
    setValue ("keyFollow", 2.0f);
    editor->resized();   // a no-op for the lights: only the timer moves them
    dynamic_cast<VemraEditor&> (*editor).timerCallback();

    EXPECT_TRUE (child<juce::Button> (octaveButton (footages[2])).getToggleState());
    EXPECT_FALSE (child<juce::Button> (octaveButton (footages[0])).getToggleState());
    EXPECT_TRUE (child<juce::Button> (followButton (2)).getToggleState());
    EXPECT_FALSE (child<juce::Button> (followButton (3)).getToggleState());
}

TEST_F (OpenEditor, ProgramStepsWrapAroundTheBank)
{
    const int last = processor.getNumPrograms() - 1;
    auto& box = childOfType<juce::ComboBox>();

    processor.setCurrentProgram (0);
    click ("<");
    EXPECT_EQ (processor.getCurrentProgram(), last);

    click (">");
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    click (">");
    EXPECT_EQ (processor.getCurrentProgram(), 1);
    dynamic_cast<VemraEditor&> (*editor).timerCallback();
    EXPECT_EQ (box.getText(), processor.getProgramName (1));
}

TEST (EditorOpening, ChangesNoParameter)
{
    VemraProcessor processor;

    // A program other than the first, then edits away from it.
    processor.setCurrentProgram (5);
    for (const auto& spec : vemra::specs)
        if (spec.exposed)
        {
            auto* parameter = processor.parameterTree.getParameter (spec.id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (spec.minValue + (spec.maxValue - spec.minValue) * 0.37f));
        }

    std::vector<float> before;
    for (const auto& spec : vemra::specs)
        if (spec.exposed)
            before.push_back (processor.parameterTree.getRawParameterValue (spec.id)->load());
    const int program = processor.getCurrentProgram();

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        editor->setSize (850, 595);
    }

    size_t i = 0;
    for (const auto& spec : vemra::specs)
    {
        if (spec.exposed)
        {
            EXPECT_EQ (processor.parameterTree.getRawParameterValue (spec.id)->load(), before[i++]) << spec.id;
        }
    }
    EXPECT_EQ (processor.getCurrentProgram(), program);
}

TEST_F (OpenEditor, PanicClearsTheKeyboardsHeldNotesAtTheNextBlock)
{
    processor.prepareToPlay (48000.0, 256);
    processor.keyboardState.noteOn (1, 60, 0.8f);
    processor.keyboardState.noteOn (1, 64, 0.8f);

    click ("Panic");
    EXPECT_TRUE (processor.panicRequested.load());
    EXPECT_TRUE (processor.keyboardState.isNoteOn (1, 60));

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    EXPECT_FALSE (processor.panicRequested.load());
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 60));
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 64));
}

// A real double-click on every control that has one: knobs, faders and the two value bars.
TEST_F (OpenEditor, DoubleClickReturnsEachControlToItsDefault)
{
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    for (int parameter = 0; parameter < (int) vemra::numParams; ++parameter)
    {
        const auto& spec = vemra::specs[(size_t) parameter];
        if (! spec.exposed || parameter == vemra::param::octave || parameter == vemra::param::keyFollow)
            continue;

        SCOPED_TRACE (spec.id);
        setValue (spec.id, spec.defaultValue == spec.maxValue ? spec.minValue : spec.maxValue);
        ASSERT_NE (value (spec.id), spec.defaultValue);

        auto& s = slider (parameter);
        const auto centre = s.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent doubleClick (source, centre, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &s, &s, now, centre, now, 2, false);
        s.mouseDoubleClick (doubleClick);

        EXPECT_NEAR (value (spec.id), spec.defaultValue, spec.interval * 0.5f);
    }
}

// The read-out follows the control under the mouse and stays when the mouse leaves it.
TEST_F (OpenEditor, ReadoutFollowsTheHoveredControl)
{
    const auto readout = [this] { return editor->createComponentSnapshot ({ 18, 605, 467, 32 }); };
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    const auto hover = [] (juce::Slider& s, bool entering)
    {
        const auto at = s.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &s, &s, now, at, now, 0, false);
        entering ? s.mouseEnter (e) : s.mouseExit (e);
    };

    const auto cutoff = readout();

    hover (slider (vemra::param::resonance), true);
    const auto resonance = readout();
    EXPECT_FALSE (same (resonance, cutoff));

    hover (slider (vemra::param::resonance), false);
    EXPECT_TRUE (same (readout(), resonance));

    hover (slider (vemra::param::cutoff), true);
    EXPECT_TRUE (same (readout(), cutoff));
}

// The tooltip window polls the mouse while it exists, so it exists only while the mouse is over
// a control with a tooltip: made when the mouse comes onto one, gone when it has left.
TEST_F (OpenEditor, TooltipWindowLivesWhileTheMouseIsOverAControlWithATooltip)
{
    const auto tooltipWindows = [this]
    {
        int count = 0;
        for (auto* c : editor->getChildren())
            count += dynamic_cast<juce::TooltipWindow*> (c) != nullptr ? 1 : 0;
        return count;
    };
    const auto mouseOn = [] (juce::Component& c)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, {}, now, 0, false);
    };
    auto& knob = slider (vemra::param::cutoff);
    ASSERT_TRUE (knob.getTooltip().isNotEmpty());

    EXPECT_EQ (tooltipWindows(), 0);
    editor->mouseEnter (mouseOn (*editor));   // the panel itself has no tooltip
    EXPECT_EQ (tooltipWindows(), 0);
    editor->mouseEnter (mouseOn (knob));
    editor->mouseEnter (mouseOn (knob));
    EXPECT_EQ (tooltipWindows(), 1);
    editor->mouseExit (mouseOn (knob));   // no mouse is over anything in this test
    EXPECT_EQ (tooltipWindows(), 0);
}
