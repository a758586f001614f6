#include "ClapEventList.h"
#include "ClapParams.h"

#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <thread>

using namespace clapTest;

namespace
{
    struct Bridge
    {
        VemraProcessor processor;
        int wakes = 0, flushRequests = 0;
        vemra::clap::Params params { processor, [this] { ++wakes; }, [this] { ++flushRequests; } };

        clap_id id (const char* stringId) const { return vemra::clap::parameterId (stringId); }
        juce::RangedAudioParameter& parameter (const char* stringId) { return *processor.parameterTree.getParameter (stringId); }
    };
}

// The ids are the numbers JUCE's VST3 wrapper gives the same parameters, so they must never
// change: a few are pinned here (worked out apart from the code), and all are distinct.
TEST (ClapParams, IdsAreTheVst3WrappersAndNeverChange)
{
    EXPECT_EQ (vemra::clap::parameterId ("cutoff"), 798419949u);
    EXPECT_EQ (vemra::clap::parameterId ("resonance"), 157452366u);
    EXPECT_EQ (vemra::clap::parameterId ("voiceMode"), 1128244725u);
    EXPECT_EQ (vemra::clap::parameterId ("mpeBendRange"), 1802104450u);

    Bridge b;
    std::set<clap_id> ids;
    for (uint32_t i = 0; i < b.params.count(); ++i)
    {
        clap_param_info_t info {};
        ASSERT_TRUE (b.params.info (i, info));
        ids.insert (info.id);
    }
    EXPECT_EQ (ids.size(), b.params.count());
    clap_param_info_t beyond {};
    EXPECT_FALSE (b.params.info (b.params.count(), beyond));
}

// Every parameter the VST3 shows, in table order, with the row's name, range and default in
// its own units; the text of any value is the one the VST3 shows, and reads back to a value
// with the same text.
TEST (ClapParams, EveryHostParameterWithItsRangeAndText)
{
    Bridge b;
    uint32_t index = 0;
    for (const auto& spec : vemra::specs)
    {
        if (! spec.exposed)
            continue;
        clap_param_info_t info {};
        ASSERT_TRUE (b.params.info (index++, info));
        EXPECT_EQ (info.id, b.id (spec.id));
        EXPECT_STREQ (info.name, spec.name);
        EXPECT_EQ (info.min_value, spec.minValue) << spec.id;
        EXPECT_EQ (info.max_value, spec.maxValue) << spec.id;
        EXPECT_EQ (info.default_value, spec.defaultValue) << spec.id;
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, spec.interval >= 1.0f) << spec.id;
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);

        double value = -1.0;
        ASSERT_TRUE (b.params.value (info.id, value));
        EXPECT_NEAR (value, spec.defaultValue, testSupport::roundTripTolerance (spec)) << spec.id;

        auto& parameter = b.parameter (spec.id);
        for (const double v : { (double) spec.minValue, (double) spec.defaultValue, 0.5 * (spec.minValue + spec.maxValue), (double) spec.maxValue })
        {
            char text[CLAP_NAME_SIZE];
            ASSERT_TRUE (b.params.valueToText (info.id, v, text, sizeof (text)));
            EXPECT_EQ (juce::String::fromUTF8 (text), parameter.getText (parameter.convertTo0to1 ((float) v), 0)) << spec.id << " at " << v;

            double back = 0.0;
            ASSERT_TRUE (b.params.textToValue (info.id, text, back)) << text;
            char again[CLAP_NAME_SIZE];
            b.params.valueToText (info.id, back, again, sizeof (again));
            EXPECT_STREQ (again, text) << spec.id;
        }
    }
    EXPECT_EQ (index, b.params.count());

    double ignored = 0.0;
    EXPECT_FALSE (b.params.textToValue (b.id ("cutoff"), "loud", ignored));
    EXPECT_FALSE (b.params.value (12345, ignored));
    char tiny[4];
    ASSERT_TRUE (b.params.valueToText (b.id ("octave"), 0.0, tiny, sizeof (tiny)));   // "4′" is four bytes
    EXPECT_STREQ (tiny, "4");
}

// The editor's gesture reaches the host as begin, value and end, in order, in the next process
// or flush (asked for when nothing processes); events the host has no room for wait.
TEST (ClapParams, EditorGesturesReachTheHostInOrder)
{
    Bridge b;
    auto& cutoff = b.parameter ("cutoff");
    cutoff.beginChangeGesture();
    cutoff.setValueNotifyingHost (cutoff.convertTo0to1 (1000.0f));
    cutoff.endChangeGesture();
    EXPECT_GE (b.flushRequests, 1);

    OutputEvents refused;
    refused.refuse = true;
    b.params.writeOutput (refused.list());

    OutputEvents out;
    b.params.writeOutput (out.list());
    ASSERT_EQ (out.types, (std::vector<uint16_t> { CLAP_EVENT_PARAM_GESTURE_BEGIN, CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_PARAM_GESTURE_END }));
    for (const auto& e : out.values)
        EXPECT_EQ (e.param_id, b.id ("cutoff"));
    EXPECT_NEAR (out.values[1].value, 1000.0, 0.01);

    OutputEvents empty;
    b.params.writeOutput (empty.list());
    EXPECT_TRUE (empty.types.empty());
}

// A program loaded in the editor reaches the host as values; a state restore does not (the
// host reads all values again after it).
TEST (ClapParams, ProgramsReachTheHostAndRestoresDoNot)
{
    Bridge b;
    b.processor.loadProgram (3);
    OutputEvents out;
    b.params.writeOutput (out.list());
    EXPECT_FALSE (out.types.empty());

    juce::MemoryBlock state;
    b.processor.getStateInformation (state);
    b.processor.loadProgram (0);
    OutputEvents drained;
    b.params.writeOutput (drained.list());

    b.params.setQuiet (true);
    b.processor.setStateInformation (state.getData(), (int) state.getSize());
    b.params.setQuiet (false);
    OutputEvents afterRestore;
    b.params.writeOutput (afterRestore.list());
    EXPECT_TRUE (afterRestore.types.empty());
}

// A host's value sets the parameter and what the engine reads at once, and is not sent back.
// From the audio thread, JUCE's listeners (the editor's, the value tree's) hear of it on the
// main thread, which the bridge asks the host for.
TEST (ClapParams, HostValuesSetTheParameterAndAreNotEchoed)
{
    Bridge b;
    auto& cutoff = b.parameter ("cutoff");
    b.params.applyHostValue (paramValue (0, b.id ("cutoff"), 1000.0));
    EXPECT_NEAR (cutoff.convertFrom0to1 (cutoff.getValue()), 1000.0f, 0.01f);
    EXPECT_NEAR (b.processor.rawValues[vemra::param::cutoff]->load(), 1000.0f, 0.01f);

    struct Heard : juce::AudioProcessorParameter::Listener
    {
        std::atomic<int> changes { 0 };
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool) override {}
    } heard;
    auto& resonance = b.parameter ("resonance");
    resonance.addListener (&heard);
    std::thread audio ([&] { b.params.applyHostValue (paramValue (0, b.id ("resonance"), 0.75)); });
    audio.join();
    EXPECT_NEAR (b.processor.rawValues[vemra::param::resonance]->load(), 0.75f, 0.001f);
    EXPECT_EQ (heard.changes.load(), 0);
    EXPECT_EQ (b.wakes, 1);
    b.params.deliverHostValues();
    EXPECT_EQ (heard.changes.load(), 1);
    resonance.removeListener (&heard);

    b.params.applyHostValue (paramValue (0, 4242, 1.0));                                // unknown id
    b.params.applyHostValue (paramValue (0, b.id ("cutoff"), std::nan ("")));          // not a value
    EXPECT_NEAR (cutoff.convertFrom0to1 (cutoff.getValue()), 1000.0f, 0.01f);

    OutputEvents out;
    b.params.writeOutput (out.list());
    EXPECT_TRUE (out.types.empty());
}
