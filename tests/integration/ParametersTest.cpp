#include "HostFixture.h"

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
        EXPECT_EQ (p->getText (p->getDefaultValue(), 128), hostTest::textOf (spec, spec.defaultValue));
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
