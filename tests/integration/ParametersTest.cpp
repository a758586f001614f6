#include "HostFixture.h"
#include "ParameterRange.h"

TEST (HostParameters, ExposedRowsInTableOrderThenBypassAndProgram)
{
    auto instance = hostTest::load();
    ASSERT_NE (instance, nullptr);
    const auto visible = render::visibleParameters (*instance);

    std::size_t index = 0;
    for (const auto& spec : vemra::specs)
    {
        if (! spec.exposed)
            continue;

        SCOPED_TRACE (spec.id);
        ASSERT_LT (index, visible.size());
        auto* p = visible[index++];
        EXPECT_EQ (p->getName (128), spec.name);
        EXPECT_EQ (p->getLabel(), spec.label);
        EXPECT_EQ (p->getText (p->getDefaultValue(), 128), hostTest::shownText (spec, spec.defaultValue));
        EXPECT_TRUE (p->isAutomatable());
    }

    ASSERT_EQ (visible.size(), index + 2);
    EXPECT_EQ (visible[index], instance->getBypassParameter());
    EXPECT_EQ (visible[index + 1]->getName (128), "Program");
    EXPECT_EQ (visible[index + 1]->getNumSteps(), (int) vemra::numPresets);

    // Besides these, JUCE's wrapper carries controllers as one parameter per controller
    // and channel; hosts hide them.
    EXPECT_EQ (instance->getParameters().size() - (int) visible.size(), 16 * 130);
}

TEST (HostParameters, ProgramsAreTheFactoryBank)
{
    auto instance = hostTest::load();
    ASSERT_NE (instance, nullptr);

    ASSERT_EQ (instance->getNumPrograms(), (int) vemra::numPresets);
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        EXPECT_EQ (instance->getProgramName (i), vemra::presets()[(std::size_t) i].name);
    EXPECT_EQ (instance->getCurrentProgram(), 0);
}

TEST (HostParameters, ProgramParameterSelectsPrograms)
{
    auto instance = hostTest::loadPrepared();
    ASSERT_NE (instance, nullptr);
    auto& program = hostTest::parameter (*instance, "Program");

    for (const int index : { 3, 11, 0 })
    {
        SCOPED_TRACE (index);
        program.setValueNotifyingHost ((float) index / (float) (vemra::numPresets - 1));
        render::deliverPendingChanges (*instance);

        EXPECT_EQ (instance->getCurrentProgram(), index);
        const auto state = hostTest::savedState (*instance);
        EXPECT_EQ (state.program, index);
        EXPECT_EQ (state.values, hostTest::presetTexts (index));
    }
}

// A host shows the editor's read-out for a value and reads it back: the cases name the text of
// each kind of row, and every exposed row is checked across its range, where the text read
// back gives the same text again and a value within the text's last digit.
TEST (HostParameters, ShowTheReadoutsTextAndParseItBack)
{
    auto instance = hostTest::load();
    ASSERT_NE (instance, nullptr);

    struct Case { int row; float value; const char* text; };
    const Case cases[] {
        { vemra::param::resonance, 0.331f, "33.1 %" },
        { vemra::param::lfo, -0.5f, "-50.0 %" },
        { vemra::param::cutoff, 1789.4f, "1789.4 Hz" },
        { vemra::param::cutoff, 20.0f, "20.0 Hz" },
        { vemra::param::rate, 0.02f, "0.02 Hz" },
        { vemra::param::rate, 30.0f, "30.0 Hz" },
        { vemra::param::volume, -60.0f, "-60.0 dB" },
        { vemra::param::attack, 0.0f, "0.00 ms" },
        { vemra::param::release, 40.3f, "40.3 ms" },
        { vemra::param::tune, -0.5f, "-0.5 ct" },
        { vemra::param::bend, 12.0f, "12 st" },
        { vemra::param::octave, 0.0f, "4\xe2\x80\xb2" },
        { vemra::param::octave, 2.0f, "16\xe2\x80\xb2" },
        { vemra::param::keyFollow, 0.0f, "Off" },
        { vemra::param::keyFollow, 2.0f, "2/3" },
    };
    for (const auto& c : cases)
    {
        const auto& spec = vemra::specs[(size_t) c.row];
        SCOPED_TRACE (juce::String (spec.id) + " " + c.text);
        auto& p = hostTest::parameter (*instance, spec.name);
        const auto range = vemra::parameterRange (spec);
        const auto text = juce::String::fromUTF8 (c.text);
        EXPECT_EQ (p.getText (range.convertTo0to1 (c.value), 128), text);
        EXPECT_EQ (hostTest::shownText (spec, c.value), text);
        EXPECT_NEAR (range.convertFrom0to1 (p.getValueForText (text)), c.value, 1e-4f * (spec.maxValue - spec.minValue));
    }

    for (const auto& spec : vemra::specs)
    {
        if (! spec.exposed)
            continue;
        auto& p = hostTest::parameter (*instance, spec.name);
        const auto range = vemra::parameterRange (spec);
        const double lastDigit = spec.interval >= 1.0f ? 1.0 : spec.maxValue == 1.0f ? 0.001 : 0.1;
        for (const float normalised : { 0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f })
        {
            SCOPED_TRACE (juce::String (spec.id) + " at " + juce::String (normalised));
            const float value = range.snapToLegalValue (range.convertFrom0to1 (normalised));
            const auto text = p.getText (normalised, 128);
            EXPECT_EQ (text, hostTest::shownText (spec, value));

            const float parsed = p.getValueForText (text);
            EXPECT_EQ (p.getText (parsed, 128), text);
            EXPECT_LE (std::abs (range.convertFrom0to1 (parsed) - value), 0.5 * lastDigit + 1e-4 * (spec.maxValue - spec.minValue));
        }
    }
}
