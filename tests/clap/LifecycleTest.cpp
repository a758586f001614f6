// The instance's life as hosts lead it: every order of activation, processing and reset CLAP
// allows (up to four calls deep), the calls it forbids answered without harm, flush on its own,
// many instances side by side, and instances destroyed before they ever play.

#include "ClapFixture.h"

#include <algorithm>
#include <random>

using namespace clapTest;

namespace
{
    enum class Step { activate, deactivate, start, stop, reset, process };
    enum class Phase { inactive, active, processing };

    const char* name (Step s)
    {
        static const char* names[] { "activate", "deactivate", "start", "stop", "reset", "process" };
        return names[(int) s];
    }

    // The calls CLAP allows in each phase, and the phase each leads to.
    std::vector<std::pair<Step, Phase>> allowed (Phase phase)
    {
        switch (phase)
        {
            case Phase::inactive:   return { { Step::activate, Phase::active } };
            case Phase::active:     return { { Step::deactivate, Phase::inactive }, { Step::start, Phase::processing }, { Step::reset, Phase::active } };
            case Phase::processing: return { { Step::process, Phase::processing }, { Step::reset, Phase::processing }, { Step::stop, Phase::active } };
        }
        return {};
    }

    void sequences (Phase phase, std::vector<Step>& path, int depth, std::vector<std::vector<Step>>& all)
    {
        if (depth == 0)
        {
            all.push_back (path);
            return;
        }
        for (const auto& [step, next] : allowed (phase))
        {
            path.push_back (step);
            sequences (next, path, depth - 1, all);
            path.pop_back();
        }
    }

    // Runs one call; the rates and block limits change with every activation.
    void run (Instance& instance, Step step, int& activations)
    {
        static const InputEvents chord { noteEvent (CLAP_EVENT_NOTE_ON, 0, 60), noteEvent (CLAP_EVENT_NOTE_ON, 3, 67) };
        switch (step)
        {
            case Step::activate:
            {
                const double rates[] { 48000.0, 44100.0, 96000.0, 22050.0 };
                const std::uint32_t maxFrames[] { 4096, 128, 1, 1024 };
                const int i = activations++ % 4;
                EXPECT_TRUE (instance.activate (rates[i], 1, maxFrames[i]));
                break;
            }
            case Step::deactivate: instance.deactivate(); break;
            case Step::start: EXPECT_TRUE (instance.startProcessing()); break;
            case Step::stop: instance.stopProcessing(); break;
            case Step::reset: instance.reset(); break;
            case Step::process:
                EXPECT_NE (instance.process (chord, 1), CLAP_PROCESS_ERROR);
                EXPECT_EQ (badSamples (instance, 1), 0);
                break;
        }
    }

    void refuseActivation (Instance& instance, double sampleRate, std::uint32_t maxFrames)
    {
        if (instance.activate (sampleRate, maxFrames, maxFrames))
        {
            ADD_FAILURE() << "activated at " << sampleRate << " Hz with " << maxFrames << " frames";
            instance.deactivate();
        }
    }

    // An instance that still plays: activated afresh (the sequence may have left it active with
    // a one-frame limit), a note sounds within a few blocks.
    void expectPlays (Instance& instance)
    {
        if (instance.host->processing)
            instance.stopProcessing();
        if (instance.host->active)
            instance.deactivate();
        ASSERT_TRUE (instance.activate());
        ASSERT_TRUE (instance.startProcessing());
        InputEvents note { noteEvent (CLAP_EVENT_NOTE_ON, 0, 57) };
        double heard = 0.0;
        for (int b = 0; b < 8; ++b)
        {
            EXPECT_NE (instance.process (b == 0 ? note : InputEvents(), 512), CLAP_PROCESS_ERROR);
            EXPECT_EQ (badSamples (instance, 512), 0);
            heard += energy (instance, 512);
        }
        EXPECT_GT (heard, 1e-6);
    }
}

TEST (ClapLifecycle, EveryOrderOfCallsClapAllowsUpToFourDeep)
{
    std::vector<std::vector<Step>> all;
    std::vector<Step> path;
    for (int depth = 1; depth <= 4; ++depth)
        sequences (Phase::inactive, path, depth, all);

    for (const auto& sequence : all)
    {
        std::string trace;
        for (auto s : sequence)
            trace += std::string (name (s)) + " ";
        SCOPED_TRACE (trace);
        Instance instance;
        int activations = 0;
        for (auto step : sequence)
            run (instance, step, activations);
        expectPlays (instance);
    }
}

// Calls CLAP forbids in a phase, as a faulty host makes them: those that answer say no, and the
// instance plays afterwards as if they had not been made.
TEST (ClapLifecycle, CallsOutOfOrderAreRefusedAndLeaveTheInstancePlaying)
{
    struct Case
    {
        const char* what;
        Phase phase;
        std::function<void (Instance&)> call;
    };
    const Case cases[] {
        { "activate while active", Phase::active, [] (Instance& i) { EXPECT_FALSE (i.plugin->activate (i.plugin, 48000.0, 1, 4096)); } },
        { "activate while processing", Phase::processing, [] (Instance& i) { EXPECT_FALSE (i.plugin->activate (i.plugin, 48000.0, 1, 4096)); } },
        { "start processing while inactive", Phase::inactive, [] (Instance& i) { EXPECT_FALSE (i.startProcessing()); } },
        { "start processing twice", Phase::processing, [] (Instance& i) { i.audio.run ([&] { i.plugin->start_processing (i.plugin); }); } },
        { "deactivate while inactive", Phase::inactive, [] (Instance& i) { i.plugin->deactivate (i.plugin); } },
        { "stop processing while inactive", Phase::inactive, [] (Instance& i) { i.audio.run ([&] { i.plugin->stop_processing (i.plugin); }); } },
        { "stop processing while not processing", Phase::active, [] (Instance& i) { i.audio.run ([&] { i.plugin->stop_processing (i.plugin); }); } },
        { "reset while inactive", Phase::inactive, [] (Instance& i) { i.audio.run ([&] { i.plugin->reset (i.plugin); }); } },
        { "activate with no frames", Phase::inactive, [] (Instance& i) { refuseActivation (i, 48000.0, 0); } },
        { "activate at no sample rate", Phase::inactive, [] (Instance& i) { refuseActivation (i, 0.0, 512); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Instance instance;
        if (c.phase != Phase::inactive)
        {
            ASSERT_TRUE (instance.activate());
        }
        if (c.phase == Phase::processing)
        {
            ASSERT_TRUE (instance.startProcessing());
        }
        c.call (instance);
        expectPlays (instance);
    }
}

// Parameter changes without audio: flush on the main thread before activation, and on the audio
// thread while active but not processing. The values take effect and the instance plays.
TEST (ClapLifecycle, FlushAloneAppliesValuesInactiveAndActiveWithoutProcessing)
{
    Instance instance;
    const auto infos = instance.paramInfos();
    ASSERT_FALSE (infos.empty());
    const auto& target = infos.front();
    for (int phase = 0; phase < 2; ++phase)
    {
        if (phase == 1)
        {
            ASSERT_TRUE (instance.activate());
        }
        const double wanted = phase == 0 ? target.max_value : target.min_value;
        OutputEvents out;
        instance.flush (InputEvents { paramEvent (target.id, wanted) }, &out);
        instance.flush (InputEvents(), &out);
        EXPECT_EQ (instance.value (target.id), wanted) << target.name << " in phase " << phase;
        EXPECT_EQ (out.oversized, 0);
    }
    expectPlays (instance);
}

// Sixteen instances alive together, each in a state of its own, playing in turn; one's edit
// reaches no other; they go in shuffled order.
TEST (ClapLifecycle, SixteenInstancesAtOnceKeepTheirOwnValues)
{
    constexpr int count = 16;
    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < count; ++i)
        instances.push_back (std::make_unique<Instance>());
    const auto infos = instances.front()->paramInfos();
    const auto& target = infos.front();

    for (int i = 0; i < count; ++i)
    {
        const double value = target.min_value + (target.max_value - target.min_value) * i / (count - 1);
        instances[(std::size_t) i]->flush (InputEvents { paramEvent (target.id, value) });
        if (i % 2 == 0)
            startAudio (*instances[(std::size_t) i]);
    }
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < count; i += 2)
        {
            auto& instance = *instances[(std::size_t) i];
            EXPECT_NE (instance.process (InputEvents { noteEvent (CLAP_EVENT_NOTE_ON, 0, 40 + i + round) }, 256), CLAP_PROCESS_ERROR);
            EXPECT_EQ (badSamples (instance, 256), 0);
        }
    for (int i = 0; i < count; ++i)
    {
        const double value = target.min_value + (target.max_value - target.min_value) * i / (count - 1);
        EXPECT_NEAR (instances[(std::size_t) i]->value (target.id).value_or (-1e9), value, 0.01 * (target.max_value - target.min_value)) << i;
    }
    std::shuffle (instances.begin(), instances.end(), std::mt19937 (16));
    instances.clear();
}

TEST (ClapLifecycle, DestroyedWithoutActivationOrAfterOnlyReadingItsState)
{
    {
        Instance untouched;
    }
    {
        Instance read;
        read.paramInfos();
        ASSERT_TRUE (read.save().has_value());
    }
    {
        // Activated and deactivated, never processing.
        Instance idle;
        ASSERT_TRUE (idle.activate());
        idle.deactivate();
    }
}
