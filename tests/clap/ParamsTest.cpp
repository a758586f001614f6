// The parameters as a host lists, shows, types and automates them: complete information, ids
// that never change, text that reads back as the value it shows, and values set through flush
// and process arriving exactly (within the parameter's step).

#include "ClapFixture.h"
#include "ParamSpecs.h"

#include <cstring>
#include <set>

using namespace clapTest;

namespace
{
    const vemra::ParamSpec* specNamed (const char* name)
    {
        for (const auto& spec : vemra::specs)
            if (spec.exposed && std::strcmp (spec.name, name) == 0)
                return &spec;
        return nullptr;
    }

    std::string text (Instance& instance, clap_id id, double value, std::uint32_t size = 256)
    {
        // Exactly the size given, on the heap, so that a write beyond it is a sanitizer's report.
        std::vector<char> buffer (size, '\x7f');
        if (! instance.params->value_to_text (instance.plugin, id, value, buffer.data(), size))
            return "(no text)";
        EXPECT_NE (std::memchr (buffer.data(), 0, size), nullptr) << "value_to_text left its text unterminated";
        return std::string (buffer.data(), strnlen (buffer.data(), size));
    }

    // Half a unit of the text's last digit: how far the value a text reads back as may lie
    // from the value it was written for ("33.1 %" stands for 0.331 +- 0.0005).
    double textResolution (const std::string& t)
    {
        const auto point = t.find ('.');
        int decimals = 0;
        if (point != std::string::npos)
            while (point + 1 + decimals < t.size() && std::isdigit ((unsigned char) t[point + 1 + decimals]))
                ++decimals;
        double resolution = 0.5 * std::pow (10.0, -decimals);
        if (t.find ('%') != std::string::npos)
            resolution /= 100.0;
        return resolution;
    }

    // Values across a parameter's range: both ends, the default, and points between.
    std::vector<double> probeValues (const clap_param_info_t& info)
    {
        std::vector<double> values { info.min_value, info.max_value, info.default_value };
        for (double f : { 0.013, 0.25, 0.5, 0.61803, 0.9 })
            values.push_back (info.min_value + f * (info.max_value - info.min_value));
        return values;
    }
}

TEST (ClapParams, EveryParameterIsDescribedWithTheVst3IdOfItsRowAndTheSameIdsInEveryInstance)
{
    Instance instance;
    const auto infos = instance.paramInfos();
    int exposed = 0;
    for (const auto& spec : vemra::specs)
        exposed += spec.exposed ? 1 : 0;
    ASSERT_EQ ((int) infos.size(), exposed);

    std::set<clap_id> ids;
    for (const auto& info : infos)
    {
        SCOPED_TRACE (info.name);
        EXPECT_TRUE (ids.insert (info.id).second) << "id " << info.id << " twice";
        EXPECT_NE (info.id, CLAP_INVALID_ID);
        const auto* spec = specNamed (info.name);
        ASSERT_NE (spec, nullptr) << "no row of the parameter table is named so";
        EXPECT_EQ (info.id, vst3Id (spec->id));
        EXPECT_EQ (info.min_value, spec->minValue);
        EXPECT_EQ (info.max_value, spec->maxValue);
        EXPECT_EQ (info.default_value, (double) spec->defaultValue);
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, spec->interval == 1.0f);
        EXPECT_EQ (info.flags & (CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_HIDDEN), 0u);

        const auto v = instance.value (info.id);
        ASSERT_TRUE (v.has_value());
        EXPECT_TRUE (*v >= info.min_value && *v <= info.max_value) << *v;
    }

    clap_param_info_t beyond {};
    EXPECT_FALSE (instance.params->get_info (instance.plugin, (std::uint32_t) infos.size(), &beyond));
    clap_id unknown = 1;
    while (ids.count (unknown) != 0)
        ++unknown;
    EXPECT_FALSE (instance.value (unknown).has_value());
    char buffer[64];
    EXPECT_FALSE (instance.params->value_to_text (instance.plugin, unknown, 0.0, buffer, sizeof (buffer)));
    double parsed = 0.0;
    EXPECT_FALSE (instance.params->text_to_value (instance.plugin, unknown, "1", &parsed));

    // Another instance, activated: the same list in the same order.
    Instance other;
    ASSERT_TRUE (other.activate());
    const auto again = other.paramInfos();
    ASSERT_EQ (again.size(), infos.size());
    for (std::size_t i = 0; i < infos.size(); ++i)
    {
        EXPECT_EQ (again[i].id, infos[i].id);
        EXPECT_STREQ (again[i].name, infos[i].name);
    }
}

TEST (ClapParams, EveryValuesTextReadsBackAsTheValueItShows)
{
    Instance instance;
    for (const auto& info : instance.paramInfos())
    {
        const bool stepped = (info.flags & CLAP_PARAM_IS_STEPPED) != 0;
        for (double value : probeValues (info))
        {
            if (stepped)
                value = std::trunc (value);
            const auto shown = text (instance, info.id, value);
            SCOPED_TRACE (std::string (info.name) + " at " + std::to_string (value) + ": \"" + shown + "\"");
            double back = 0.0;
            ASSERT_TRUE (instance.params->text_to_value (instance.plugin, info.id, shown.c_str(), &back));
            EXPECT_TRUE (back >= info.min_value && back <= info.max_value) << back;
            EXPECT_EQ (text (instance, info.id, back), shown);
            if (stepped)
                EXPECT_EQ (back, value);
            else
            {
                // Within the row's step (the text may show the value snapped to it) or the
                // text's own resolution, whichever is coarser.
                const double step = specNamed (info.name) != nullptr ? specNamed (info.name)->interval * 0.5 : 0.0;
                EXPECT_NEAR (back, value, std::max (step, textResolution (shown)) * 1.0001 + 1e-6 * std::abs (value));
            }
        }

        // Short buffers get a terminated beginning of the text; nonsense reads as nothing.
        for (std::uint32_t size : { 1u, 2u, 5u })
            text (instance, info.id, info.default_value, size);
        double ignored = 0.0;
        EXPECT_FALSE (instance.params->text_to_value (instance.plugin, info.id, "not a value", &ignored)) << info.name;
        EXPECT_FALSE (instance.params->text_to_value (instance.plugin, info.id, "", &ignored)) << info.name;
    }
}

// Plain values set by a host arrive as they were sent, snapped to the row's step and limited to
// its range: through flush while inactive (main thread), flush while active (audio thread)
// and process.
TEST (ClapParams, ValuesSentByFlushAndProcessArriveWithinTheParametersStep)
{
    Instance instance;
    const auto infos = instance.paramInfos();

    auto sendAndCheck = [&] (double fraction, auto send)
    {
        InputEvents in;
        std::vector<double> sent;
        for (const auto& info : infos)
        {
            // A little beyond either end for the first and last fractions: limited to the range.
            sent.push_back (info.min_value + fraction * (info.max_value - info.min_value));
            in.add (paramEvent (info.id, sent.back()));
        }
        OutputEvents out;
        send (in, out);
        for (const auto& e : out.events)
            EXPECT_NE (e.header.type, CLAP_EVENT_PARAM_VALUE) << "a host's own change was sent back to it";
        for (std::size_t i = 0; i < infos.size(); ++i)
        {
            const auto* spec = specNamed (infos[i].name);
            ASSERT_NE (spec, nullptr);
            const double expected = std::clamp (sent[i], infos[i].min_value, infos[i].max_value);
            const auto v = instance.value (infos[i].id);
            ASSERT_TRUE (v.has_value());
            EXPECT_NEAR (*v, expected, spec->interval * 0.5 + 1e-6 * std::abs (expected)) << infos[i].name << " at " << fraction;
        }
    };

    sendAndCheck (0.3, [&] (InputEvents& in, OutputEvents& out) { instance.flush (in, &out); });
    sendAndCheck (1.2, [&] (InputEvents& in, OutputEvents& out) { instance.flush (in, &out); });
    ASSERT_TRUE (instance.activate());
    sendAndCheck (0.7, [&] (InputEvents& in, OutputEvents& out) { instance.flush (in, &out); });
    ASSERT_TRUE (instance.startProcessing());
    sendAndCheck (-0.2, [&] (InputEvents& in, OutputEvents& out) { instance.process (in, 64, &out); });
    sendAndCheck (0.45, [&] (InputEvents& in, OutputEvents& out) { instance.process (in, 1, &out); });
}
