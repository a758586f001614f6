#include "VemraProcessor.h"
#include "StateReader.h"

#include <cmath>

// Mapped controllers and MPE's own messages on the audio thread, and what they did passed on
// on the message thread; MPE's zones in the saved state.

namespace
{
    int packZones (vemra::Engine::MpeZones z) { return z.lowerMembers * 16 + z.upperMembers; }
    vemra::Engine::MpeZones unpackZones (int packed) { return { packed / 16, packed % 16 }; }

    const juce::Identifier mpeTag ("Mpe"), lowerAttribute ("lowerMembers"), upperAttribute ("upperMembers");

    // Message thread: the host and the editor see MPE switched by the controller as a move of
    // the parameters, which the engine then follows with nothing to change.
    void deliverPlayingChanges (std::atomic<bool>& changed, const std::pair<int, float> (&moves)[2],
                                const std::array<juce::RangedAudioParameter*, vemra::numParams>& parameters)
    {
        if (! changed.exchange (false))
            return;
        for (const auto& [row, value] : moves)
            if (auto* parameter = parameters[(std::size_t) row]; parameter != nullptr && parameter->convertFrom0to1 (parameter->getValue()) != value)
            {
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
                parameter->endChangeGesture();
            }
    }
}

void VemraProcessor::moveMappedParameter (int row, float normalised)
{
    const auto r = (std::size_t) row;
    const auto* parameter = parameters[r];
    if (parameter == nullptr)
        return;

    // The value the parameter takes when the host is told of the move (setValue, then read
    // back through its range), worked out here so that the engine plays it from this sample.
    // The host is told from the message thread: that takes JUCE's listener locks.
    const float value = parameter->convertFrom0to1 (parameter->convertTo0to1 (parameter->convertFrom0to1 (normalised)));
    rawValues[r]->store (value);
    engine.setParam (r, vemra::cleanValue (r, value));
}

void VemraProcessor::deliverControllerMoves()
{
    const std::pair<int, float> moves[] { { vemra::param::mpe, playedMpe.load() }, { vemra::param::mpeBendRange, playedBendRange.load() } };
    deliverPlayingChanges (playingChanged, moves, parameters);

    if (const auto outcome = midiLearn.takeOutcome(); outcome && onLearnOutcome)
        onLearnOutcome (*outcome);

    for (std::size_t row = 0; row < vemra::numParams; ++row)
        if (const auto normalised = midiLearn.takeMove ((int) row); normalised && parameters[row] != nullptr)
        {
            parameters[row]->beginChangeGesture();
            parameters[row]->setValueNotifyingHost (*normalised);
            parameters[row]->endChangeGesture();
        }
}

void VemraProcessor::timerCallback()
{
    deliverControllerMoves();
    applyProgramChange();
}


// Audio thread, after a block: what the MIDI messages of the block set up, for the parameters.
void VemraProcessor::publishPlayingChanges()
{
    if (engine.playingChanges() == publishedPlayingChanges)
        return;
    publishedPlayingChanges = engine.playingChanges();
    playedZones.store (packZones (engine.mpeZones()));
    playedMpe.store (engine.mpeOn() ? 1.0f : 0.0f);
    playedBendRange.store (engine.noteBendRange());
    playingChanged.store (true);
}

void VemraProcessor::takeRestoredZones()
{
    if (const int packed = restoredZones.exchange (-1); packed >= 0)
    {
        engine.setMpeZones (unpackZones (packed));
        playedZones.store (packZones (engine.mpeZones()));
    }
}

vemra::Engine::MpeZones VemraProcessor::playingZones() const
{
    return unpackZones (playedZones.load());
}

void VemraProcessor::writeMpeZones (juce::ValueTree& root) const
{
    const auto zones = unpackZones (playedZones.load());
    root.appendChild (juce::ValueTree (mpeTag, { { lowerAttribute, zones.lowerMembers }, { upperAttribute, zones.upperMembers } }), nullptr);
}

void VemraProcessor::readMpeZones (juce::ValueTree& root)
{
    const auto stored = root.getChildWithName (mpeTag);
    if (stored.isValid())
    {
        const auto members = [&stored] (const juce::Identifier& name)
        {
            const auto number = vemra::storedNumber (stored.getProperty (name).toString());
            return number && std::isfinite (*number) ? juce::jlimit (0, 15, (int) *number) : 0;
        };
        const int packed = packZones ({ members (lowerAttribute), members (upperAttribute) });
        restoredZones.store (packed);
        playedZones.store (packed);
    }
    for (int i = root.getNumChildren(); --i >= 0;)
        if (root.getChild (i).hasType (mpeTag))
            root.removeChild (i, nullptr);
}
