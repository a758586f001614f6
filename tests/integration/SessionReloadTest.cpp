#include "SessionHost.h"

#include "ParamSpecs.h"
#include "Presets.h"
#include "StateReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

// A session reopened by a host that keeps its own copy of every value: the user chose a factory
// program from the host's list, then edited four values; on reopening, hosts choose the recorded
// program again and restore the saved values and the plug-in's state around it, in one order or
// another. Whatever the order, the instrument must end with the edited sound, and the host with
// the same values, and a session saved and reopened again must keep it too.
namespace
{
    constexpr int analogBass = 3;

    struct Edit { const char* name; const char* text; float value; };
    constexpr Edit edits[] { { "Filter Cutoff", "700", 700.0f }, { "Filter Resonance", "0.85", 0.85f },
                             { "Overdrive", "0.9", 0.9f }, { "Attack", "15", 15.0f } };

    // What the session file holds: the host's value of every parameter and the plug-in's state.
    struct Session
    {
        std::map<Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue> values;
        sessionHost::Stream state;
    };

    Session save (sessionHost::Host& host)
    {
        Session session;
        for (const auto& spec : vemra::specs)
            if (spec.exposed)
                session.values[host.id (spec.name)] = host.hostValue (host.id (spec.name));
        session.state = host.saveState();
        return session;
    }

    // The value of every row in the plug-in's own saved document.
    std::map<juce::String, float> documentValues (const sessionHost::Stream& state)
    {
        std::map<juce::String, float> result;
        const auto tree = vemra::readStateBlob (state.bytes.data(), (int) state.bytes.size());
        for (const auto& child : tree)
            result[child.getProperty ("id").toString()] = (float) child.getProperty ("value").toString().getDoubleValue();
        return result;
    }

    // Blocks, then time for anything the plug-in's own message thread sends, then blocks again.
    void settle (sessionHost::Host& host)
    {
        host.process (8);
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        host.process (8);
    }

    using Reopen = std::function<void (sessionHost::Host&, const Session&)>;

    void chooseAnalogBass (sessionHost::Host& host) { host.chooseProgram (analogBass, vemra::numPresets); }

    void setValues (sessionHost::Host& host, const Session& session)
    {
        for (const auto& [id, value] : session.values)
            host.setValue (id, value);
    }

    void expectTheEditedSound (sessionHost::Host& host, const Session& saved)
    {
        const auto document = documentValues (host.saveState());
        const auto& program = vemra::presets()[analogBass];
        for (std::size_t row = 0; row < vemra::numParams; ++row)
        {
            const auto& spec = vemra::specs[row];
            if (! spec.exposed)
                continue;
            SCOPED_TRACE (spec.name);
            float expected = program.values[row];
            for (const auto& edit : edits)
                if (juce::String (edit.name) == spec.name)
                    expected = edit.value;
            EXPECT_NEAR (document.at (spec.id), expected, spec.interval * 0.5f);
            EXPECT_NEAR (host.hostValue (host.id (spec.name)), saved.values.at (host.id (spec.name)), 1.0e-6);
        }
    }
}

TEST (SessionReload, AProgramChosenAgainOnReopeningKeepsTheEditsInEveryOrder)
{
    Session saved;
    {
        sessionHost::Host host (juce::File (VEMRA_BUNDLE_BINARY));
        ASSERT_TRUE (host.isReady());
        chooseAnalogBass (host);
        settle (host);
        for (const auto& edit : edits)
            host.setValue (host.id (edit.name), host.normalised (edit.name, edit.text));
        settle (host);
        saved = save (host);
    }
    ASSERT_NEAR (documentValues (saved.state).at ("cutoff"), 700.0f, 0.01f);

    struct Order { const char* what; Reopen reopen; };
    const Order orders[] = {
        { "program, values, state (Ardour 7)", [] (auto& host, const auto& session)
          { chooseAnalogBass (host); setValues (host, session); host.restoreState (session.state); } },
        { "program, state", [] (auto& host, const auto& session)
          { chooseAnalogBass (host); host.restoreState (session.state); } },
        { "state, then the program as a notification", [] (auto& host, const auto& session)
          { host.restoreState (session.state); chooseAnalogBass (host); } },
        { "state, values, program", [] (auto& host, const auto& session)
          { host.restoreState (session.state); setValues (host, session); chooseAnalogBass (host); } },
        { "program, blocks, then values and state", [] (auto& host, const auto& session)
          { chooseAnalogBass (host); host.process (2); setValues (host, session); host.restoreState (session.state); } },
    };

    for (const auto& order : orders)
    {
        SCOPED_TRACE (order.what);
        Session again;
        {
            sessionHost::Host host (juce::File (VEMRA_BUNDLE_BINARY));
            ASSERT_TRUE (host.isReady());
            order.reopen (host, saved);
            settle (host);
            expectTheEditedSound (host, saved);
            again = save (host);
        }

        // Saved by the reopened session and reopened once more.
        sessionHost::Host host (juce::File (VEMRA_BUNDLE_BINARY));
        ASSERT_TRUE (host.isReady());
        order.reopen (host, again);
        settle (host);
        expectTheEditedSound (host, saved);
    }
}
