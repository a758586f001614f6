#include "HostFixture.h"
#include "MessageLoop.h"

#include <functional>
#include <thread>

// What the host shows after a program change: JUCE's VST3 host keeps its own copy of every
// parameter value, and a program change must reach that copy once the plug-in has applied it,
// without a block processed or a state restored in between: the plug-in tells the host to read
// all values again from its message thread, after the host's call has returned. The test's
// thread is the host's message thread; the plug-in runs its own message thread, as it does in
// a host without an open editor.
namespace
{
    float normalisedProgram (int index) { return (float) index / (float) (vemra::numPresets - 1); }

    // Sets the program parameter from a thread of the host's that is not its message thread,
    // as a validator or an automation thread does: the host passes it on later.
    void setProgramFromAnotherThread (juce::AudioPluginInstance& instance, int index)
    {
        auto& program = hostTest::parameter (instance, "Program");
        std::thread ([&] { program.setValue (normalisedProgram (index)); }).join();
    }
}

TEST (HostProgramView, HostShowsTheProgramsValuesAsSoonAsItIsApplied)
{
    auto instance = hostTest::loadPrepared();
    ASSERT_NE (instance, nullptr);
    auto& program = hostTest::parameter (*instance, "Program");

    struct Case
    {
        const char* how;
        int index;
        std::function<void (juce::AudioPluginInstance&, int)> select;
    };
    const Case cases[] = {
        { "program parameter", 3, [&] (auto&, int i) { program.setValueNotifyingHost (normalisedProgram (i)); } },
        { "host's setCurrentProgram", 11, [] (auto& p, int i) { p.setCurrentProgram (i); } },
        { "program parameter from another thread, applied by saving", 7, [] (auto& p, int i)
          {
              setProgramFromAnotherThread (p, i);
              juce::MemoryBlock ignored;
              p.getStateInformation (ignored);   // hands the pending change to the plug-in first
          } },
        { "the same program again", 7, [&] (auto&, int i) { program.setValueNotifyingHost (normalisedProgram (i)); } },
        { "program 0", 0, [] (auto& p, int i) { p.setCurrentProgram (i); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        c.select (*instance, c.index);

        // No block processed, no state restored in between: the plug-in's own word, at once.
        EXPECT_TRUE (hostTest::waitFor ([&] { return hostTest::shownValues (*instance) == hostTest::presetTexts (c.index); }, 10.0))
            << hostTest::shownValues (*instance).joinIntoString (", ");
        EXPECT_EQ (instance->getCurrentProgram(), c.index);
        EXPECT_EQ (hostTest::savedState (*instance).values, hostTest::presetTexts (c.index));
    }
}

TEST (HostProgramView, RestoringAStateAfterAProgramChangeKeepsTheRestoredValues)
{
    // A program change that the host delivers at the start of a state restore (it hands pending
    // parameter changes over first) must not come back afterwards and undo the restored values.
    auto source = hostTest::loadPrepared();
    ASSERT_NE (source, nullptr);
    source->setCurrentProgram (5);
    juce::MemoryBlock saved;
    source->getStateInformation (saved);

    auto instance = hostTest::loadPrepared();
    ASSERT_NE (instance, nullptr);
    for (const int pending : { 9, 2, 5 })
    {
        SCOPED_TRACE (pending);
        setProgramFromAnotherThread (*instance, pending);
        instance->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (hostTest::shownValues (*instance), hostTest::presetTexts (5));

        // Whatever the host or the plug-in still had queued has arrived after this.
        hostTest::runMessageLoop (100);
        render::deliverPendingChanges (*instance);
        hostTest::runMessageLoop (100);

        EXPECT_EQ (instance->getCurrentProgram(), 5);
        EXPECT_EQ (hostTest::shownValues (*instance), hostTest::presetTexts (5));
        EXPECT_EQ (hostTest::savedState (*instance).values, hostTest::presetTexts (5));
    }
}
