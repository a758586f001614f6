#include "HostFixture.h"

// MIDI as a VST3 host delivers it: notes as events, controllers and pitch bend as changes of
// the parameters that the plug-in maps them to.
namespace
{
    // "Init Duru": a plain saw, filter open, full sustain, 200 ms release, bend range 2 semitones.
    constexpr int initDuru = 11;

    // Where a voice counts as ended: 60 dB below the level it was held at.
    constexpr float endedRatio = 1.0e-3f;

    using juce::MidiMessage;

    class HostMidi : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            instance = hostTest::loadPrepared();
            ASSERT_NE (instance, nullptr);
        }

        juce::AudioBuffer<float> play (const render::MidiSong& song,
                                       std::vector<std::pair<juce::String, juce::String>> values = {})
        {
            render::Settings settings;
            settings.program = juce::String (initDuru);
            settings.values = std::move (values);
            const auto error = render::applySettings (*instance, settings);
            EXPECT_TRUE (error.isEmpty()) << error;

            render::RenderOptions options;
            options.tailSeconds = 0.0;
            return render::renderToBuffer (*instance, song, options);
        }

        std::unique_ptr<juce::AudioPluginInstance> instance;
    };

    // The frequency of a periodic signal from its rising zero crossings, each placed between
    // samples by linear interpolation.
    double frequencyOf (const juce::AudioBuffer<float>& buffer, double fromSeconds, double toSeconds)
    {
        const auto* x = buffer.getReadPointer (0);
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (int i = (int) (fromSeconds * hostTest::sampleRate); i < (int) (toSeconds * hostTest::sampleRate); ++i)
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            {
                const double at = (i - 1) + (double) x[i - 1] / ((double) x[i - 1] - (double) x[i]);
                if (first < 0.0)
                    first = at;
                last = at;
                ++crossings;
            }
        return crossings > 1 ? (crossings - 1) * hostTest::sampleRate / (last - first) : 0.0;
    }
}

TEST_F (HostMidi, NoteOnAtSample100FirstChangesTheOutputThere)
{
    render::Settings settings;
    settings.program = juce::String (initDuru);
    ASSERT_EQ (render::applySettings (*instance, settings), "");

    // The second block of a fresh start, with and without a note at its sample 100.
    auto secondBlock = [this] (bool withNote)
    {
        render::prepare (*instance, hostTest::sampleRate, hostTest::blockSize, 2);
        juce::AudioBuffer<float> buffer (2, hostTest::blockSize);
        juce::MidiBuffer midi;
        buffer.clear();
        instance->processBlock (buffer, midi);

        if (withNote)
            midi.addEvent (MidiMessage::noteOn (1, 60, (juce::uint8) 100), 100);
        buffer.clear();
        instance->processBlock (buffer, midi);
        return buffer;
    };

    const auto silent = secondBlock (false);
    const auto played = secondBlock (true);
    ASSERT_GT (hostTest::peak (played, 0.0, 1.0), 0.0f) << "the note is heard within its block";
    EXPECT_EQ (hostTest::firstDifference (silent, played), 100);
}

TEST_F (HostMidi, SustainPedalHoldsAReleasedNoteUntilItIsLifted)
{
    const auto pedal = play (hostTest::song ({ { 0.0, MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
                                               { 0.1, MidiMessage::controllerEvent (1, 64, 127) },
                                               { 0.2, MidiMessage::noteOff (1, 60) },
                                               { 1.0, MidiMessage::controllerEvent (1, 64, 0) } }, 2.5));
    const auto noPedal = play (hostTest::song ({ { 0.0, MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
                                                 { 0.2, MidiMessage::noteOff (1, 60) } }, 2.5));

    const float held = hostTest::peak (pedal, 0.05, 0.15);
    ASSERT_GT (held, 1.0e-3f) << "the note sounds";
    EXPECT_GT (hostTest::peak (pedal, 0.6, 0.9), 0.25f * held) << "the pedal holds the released note";
    EXPECT_LT (hostTest::peak (pedal, 1.8, 2.5), endedRatio * held) << "lifting the pedal releases it";
    EXPECT_LT (hostTest::peak (noPedal, 0.6, 0.9), endedRatio * held) << "without the pedal the note ends";
}

// Channel-mode messages reach the plug-in as changes of the parameters that stand for their
// controllers.
TEST_F (HostMidi, AllNotesOffAndAllSoundOffEndAHeldChord)
{
    struct Case
    {
        const char* name;
        MidiMessage message;
        double silentFrom;   // All Notes Off releases (200 ms); All Sound Off stops at once
    };
    for (const auto& c : { Case { "all notes off", MidiMessage::allNotesOff (1), 1.2 },
                           Case { "all sound off", MidiMessage::allSoundOff (1), 0.51 } })
    {
        auto chord = [&c] (bool withMessage)
        {
            std::vector<hostTest::Timed> messages { { 0.0, MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
                                                    { 0.0, MidiMessage::noteOn (1, 64, (juce::uint8) 100) },
                                                    { 0.0, MidiMessage::noteOn (1, 67, (juce::uint8) 100) } };
            if (withMessage)
                messages.push_back ({ 0.5, c.message });
            return hostTest::song (messages, 1.6);
        };

        const auto ended = play (chord (true));
        const auto held = play (chord (false));

        const float level = hostTest::peak (held, 0.2, 0.4);
        ASSERT_GT (level, 1.0e-3f) << c.name << ": the chord sounds";
        EXPECT_GT (hostTest::peak (held, 1.2, 1.6), 0.25f * level) << c.name;
        EXPECT_LT (hostTest::peak (ended, c.silentFrom, 1.6), endedRatio * level) << c.name;
    }
}

TEST_F (HostMidi, PitchBendMovesThePitchByTheBendRange)
{
    // A triangle alone: one rising zero crossing per period.
    const std::vector<std::pair<juce::String, juce::String>> triangle { { "saw", "0" }, { "triangle", "1" } };
    auto note = [] (int wheel)
    {
        return hostTest::song ({ { 0.0, MidiMessage::pitchWheel (1, wheel) },
                                 { 0.0, MidiMessage::noteOn (1, 69, (juce::uint8) 100) } }, 1.0);
    };

    const double centre = frequencyOf (play (note (8192), triangle), 0.3, 0.9);
    const double up = frequencyOf (play (note (16383), triangle), 0.3, 0.9);
    const double down = frequencyOf (play (note (0), triangle), 0.3, 0.9);
    ASSERT_GT (centre, 20.0) << "the note sounds";

    // The wheel's top is 8191/8192 of the range, its bottom the whole range.
    const double bendRange = vemra::presets()[initDuru].values[vemra::param::bend];
    const double oneCent = std::pow (2.0, 1.0 / 1200.0) - 1.0;
    EXPECT_NEAR (up / centre, std::pow (2.0, bendRange * 8191.0 / 8192.0 / 12.0), oneCent);
    EXPECT_NEAR (down / centre, std::pow (2.0, -bendRange / 12.0), oneCent);
}
