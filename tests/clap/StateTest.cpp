// The state as hosts keep it in their sessions: saved and loaded through streams that move any
// number of bytes per call, restoring exactly, a fresh instance's state bringing a used one back
// to the fresh sound, and damaged states refused without a trace.

#include "ClapFixture.h"

#include <random>

using namespace clapTest;

namespace
{
    // Some edits of every kind a session holds: a factory program, then parameters moved.
    void edit (Instance& instance)
    {
        ASSERT_NE (instance.programs, nullptr);
        ASSERT_TRUE (instance.programs->select (instance.plugin, 5));
        InputEvents in;
        const auto infos = instance.paramInfos();
        for (std::size_t i = 0; i < infos.size(); i += 3)
            in.add (paramEvent (infos[i].id, infos[i].min_value + 0.37 * (infos[i].max_value - infos[i].min_value)));
        instance.flush (in);
    }
}

TEST (ClapState, SavedLoadedAndSavedAgainGivesTheSameBytesThroughStreamsOfAnyStep)
{
    for (bool edited : { false, true })
    {
        SCOPED_TRACE (edited ? "edited" : "as created");
        Instance instance;
        if (edited)
            edit (instance);
        const auto first = instance.save();
        ASSERT_TRUE (first.has_value());
        ASSERT_FALSE (first->empty());

        for (std::size_t step : { (std::size_t) 1, (std::size_t) 7, (std::size_t) 4096 })
        {
            SCOPED_TRACE (step);
            EXPECT_EQ (instance.save (step), first) << "saving in steps of " << step << " bytes";
            ASSERT_TRUE (instance.load (*first, step));
            EXPECT_EQ (instance.save(), first);

            Instance fresh;
            ASSERT_TRUE (fresh.load (*first, step));
            EXPECT_EQ (fresh.save(), first);
            EXPECT_EQ (fresh.programs->current (fresh.plugin), instance.programs->current (instance.plugin));
            for (const auto& info : instance.paramInfos())
                EXPECT_EQ (fresh.value (info.id), instance.value (info.id)) << info.name;
        }
    }
}

TEST (ClapState, AFreshInstancesStateBringsAUsedOneBackToTheFreshSound)
{
    Instance fresh, used;
    const auto freshState = fresh.save();
    ASSERT_TRUE (freshState.has_value());

    edit (used);
    startAudio (used);
    renderPhrase (used, 20);
    // Loaded while active and processing (between blocks, on the main thread), as a host's
    // undo or a session switch does.
    ASSERT_TRUE (used.load (*freshState));
    EXPECT_EQ (used.save(), freshState);
    EXPECT_GT (used.host->rescans.load(), 0) << "the loaded values were not announced with params.rescan";

    // The sound from the start of a fresh activation, the same sample for sample.
    used.stopProcessing();
    used.deactivate();
    startAudio (used);
    startAudio (fresh);
    const auto heard = renderPhrase (used), expected = renderPhrase (fresh);
    ASSERT_EQ (heard.size(), expected.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < heard.size(); ++i)
        differing += heard[i] != expected[i] ? 1 : 0;
    EXPECT_EQ (differing, 0u) << "of " << heard.size() << " samples";
}

TEST (ClapState, ADamagedStateIsRefusedAndChangesNothing)
{
    Instance instance;
    edit (instance);
    const auto before = instance.save();
    ASSERT_TRUE (before.has_value());

    std::mt19937 random (27);
    std::vector<std::uint8_t> noise (3000);
    for (auto& b : noise)
        b = (std::uint8_t) random();

    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::int64_t failAfter;
        bool mustRefuse;
    };
    const Case cases[] {
        { "an empty stream", {}, -1, true },
        { "noise", noise, -1, true },
        { "the first half of a state", { before->begin(), before->begin() + (long) before->size() / 2 }, -1, false },
        { "a state whose stream fails in its middle", *before, (std::int64_t) before->size() / 2, true },
        { "a state whose stream fails at once", *before, 0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        InStream in (c.bytes, 100, c.failAfter);
        const bool loaded = instance.state->load (instance.plugin, in.stream());
        if (c.mustRefuse)
        {
            EXPECT_FALSE (loaded);
        }
        if (! loaded)
        {
            EXPECT_EQ (instance.save(), before) << "a refused state changed the instance";
        }
        ASSERT_TRUE (instance.load (*before));
    }

    // Still an instrument.
    startAudio (instance);
    renderPhrase (instance, 8);
}
