#include "HostFixture.h"

// The render tool checks a --set value against the row's range before the plug-in sees it. It
// compares in the row's own precision, so the ends it prints are values it accepts.
namespace
{
    std::unique_ptr<juce::AudioPluginInstance> instance;

    juce::String setOne (const juce::String& id, const juce::String& text)
    {
        render::Settings settings;
        settings.values.emplace_back (id, text);
        return render::applySettings (*instance, settings);
    }

    class RenderRange : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { instance = hostTest::loadPrepared(); }
        static void TearDownTestSuite() { instance = nullptr; }
        void SetUp() override { ASSERT_NE (instance, nullptr); }
    };
}

TEST_F (RenderRange, AcceptsBothEndsOfEveryRangeAndRefusesTheStepBeyond)
{
    struct Case { const char* id; const char* text; bool accepted; };
    const Case cases[] {
        { "release", "0.3", true },    { "release", "0.30", true },  { "release", "0.29", false },
        { "release", "20000", true },  { "release", "20000.01", false },
        { "decay", "0.3", true },      { "decay", "0.299", true },   { "decay", "0.2", false },
        { "decay", "20000", true },    { "decay", "2e4", true },     { "decay", "20001", false },
        { "attack", "0", true },       { "attack", "-0.01", false },
        { "cutoff", "20", true },      { "cutoff", "19.99", false }, { "cutoff", "20000", true }, { "cutoff", "20000.01", false },
        { "rate", "0.02", true },      { "rate", "0.019", false },   { "rate", "30", true },      { "rate", "30.001", false },
        { "volume", "-60", true },     { "volume", "-60.1", false }, { "volume", "6", true },     { "volume", "6.1", false },
        { "lfo", "-1", true },         { "lfo", "-1.001", false },   { "lfo", "1", true },
        { "tune", "-100", true },      { "tune", "100", true },      { "tune", "100.1", false },
        { "octave", "0", true },       { "octave", "2", true },      { "octave", "3", false },    { "octave", "-1", false },
        { "bend", "24", true },        { "bend", "25", false },
        { "cutoff", "1e300", false },  { "cutoff", "-1e300", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + "=" + c.text);
        const auto error = setOne (c.id, c.text);
        if (c.accepted)
            EXPECT_EQ (error, "");
        else
            EXPECT_TRUE (error.contains ("is out of range")) << error;
    }

    EXPECT_EQ (setOne ("release", "0.2"), "release=0.2 is out of range: 0.3 to 20000 ms");
    EXPECT_EQ (setOne ("decay", "-1"), "decay=-1 is out of range: 0.3 to 20000 ms");
}

TEST_F (RenderRange, AcceptsTheLimitsItPrintsAndTheyReachThePlugIn)
{
    for (const auto& spec : vemra::specs)
    {
        if (! spec.exposed)
            continue;
        SCOPED_TRACE (spec.id);
        const auto error = setOne (spec.id, juce::String (spec.minValue - 1000.0));
        const auto limits = error.fromFirstOccurrenceOf ("out of range: ", false, false);
        ASSERT_TRUE (limits.contains (" to ")) << error;
        const auto low = limits.upToFirstOccurrenceOf (" to ", false, false);
        const auto high = limits.fromFirstOccurrenceOf (" to ", false, false).upToFirstOccurrenceOf (" ", false, false);

        for (const auto& [text, value] : { std::pair { low, spec.minValue }, std::pair { high, spec.maxValue } })
        {
            SCOPED_TRACE (text);
            EXPECT_EQ (setOne (spec.id, text), "");
            EXPECT_EQ (hostTest::parameter (*instance, spec.name).getCurrentValueAsText(), hostTest::shownText (spec, value));
        }
    }
}
