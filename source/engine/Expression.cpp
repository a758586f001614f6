#include "Engine.h"

#include <algorithm>
#include <cmath>

// What a voice takes from the hand that plays it beyond key and velocity: pitch bend, pressure
// (channel, polyphonic key and MPE), slide (controller 74), MPE's zones with their member
// channels, and the glide under way. All of it reaches the voice kernel as additions to the
// pitch, cutoff and vibrato inputs it has anyway.

namespace vemra
{
namespace
{
    constexpr int lowerMaster = 0;
    constexpr int upperMaster = numChannels - 1;
    constexpr int maxMembers = numChannels - 1;
    constexpr float maxMemberBendRange = 96.0f;
    constexpr float maxNoteTuning = 120.0f;   // semitones either way, as hosts send them
    constexpr float maxNoteGain = 4.0f;       // +12 dB

    bool isChannel (int channel) { return channel >= 0 && channel < numChannels; }
    // The most members the other zone keeps beside a zone of `members`: the channels left once
    // both masters and these members are counted.
    int othersRoom (int members) { return members == 0 ? maxMembers : std::max (maxMembers - 1 - members, 0); }

    float unit (float x) { return std::isfinite (x) ? std::clamp (x, 0.0f, 1.0f) : 0.0f; }
} // namespace

void Engine::setBend (int channel, float position)
{
    if (isChannel (channel) && std::isfinite (position))
        bend[(std::size_t) channel] = std::clamp (position, -1.0f, 1.0f);
}

void Engine::channelPressure (int channel, float value)
{
    if (isChannel (channel))
        pressure[(std::size_t) channel] = unit (value);
}

void Engine::keyPressure (int note, int channel, float value)
{
    for (auto& voice : voices)
        if (voice.note == note && voice.channel == channel && voice.gate)
            voice.keyPressure = unit (value);
}

void Engine::noteExpression (NoteExpression kind, int note, int channel, float value)
{
    if (! std::isfinite (value))
        return;
    for (auto& voice : voices)
    {
        if (! voice.isActive() || (note >= 0 && voice.note != note) || (channel >= 0 && voice.channel != channel))
            continue;
        switch (kind)
        {
            case NoteExpression::tuning:     voice.noteTuning = std::clamp (value, -maxNoteTuning, maxNoteTuning); break;
            case NoteExpression::pressure:   if (voice.gate) voice.keyPressure = unit (value); break;
            case NoteExpression::brightness: voice.noteSlide = std::clamp (2.0f * value - 1.0f, -1.0f, 1.0f); break;
            case NoteExpression::volume:     voice.noteGain = std::clamp (value, 0.0f, maxNoteGain); break;
        }
    }
}

int Engine::zoneMaster (int channel) const
{
    if (! mpe)
        return -1;
    if (channel > lowerMaster && channel <= zones.lowerMembers)
        return lowerMaster;
    if (channel < upperMaster && channel >= upperMaster - zones.upperMembers)
        return upperMaster;
    return -1;
}

void Engine::setMpeZones (MpeZones z)
{
    zones.lowerMembers = std::clamp (z.lowerMembers, 0, maxMembers);
    zones.upperMembers = std::clamp (z.upperMembers, 0, othersRoom (zones.lowerMembers));
}

// The registered parameters MPE uses: on a zone's master channel, the configuration message
// (RPN 6, members in the data); on a member channel, its bend range (RPN 0, semitones).
void Engine::dataEntry (int channel, int value)
{
    if (rpn[(std::size_t) channel] == controller::rpnMpeConfiguration && (channel == lowerMaster || channel == upperMaster))
        configureZone (channel, value);
    else if (rpn[(std::size_t) channel] == controller::rpnBendRange && zoneMaster (channel) >= 0)
    {
        memberBendRange = std::min ((float) value, maxMemberBendRange);
        ++playingChangeCount;
    }
}

// A zone with no members is off; a new zone shrinks the other one where they would overlap.
// MPE is on while any zone is, and the member bend range starts at MPE's default again.
void Engine::configureZone (int masterChannel, int members)
{
    members = std::clamp (members, 0, maxMembers);
    if (masterChannel == lowerMaster)
    {
        zones.lowerMembers = members;
        zones.upperMembers = std::min (zones.upperMembers, othersRoom (members));
    }
    else
    {
        zones.upperMembers = members;
        zones.lowerMembers = std::min (zones.lowerMembers, othersRoom (members));
    }
    mpe = zones != MpeZones {};
    memberBendRange = specs[param::mpeBendRange].defaultValue;
    ++playingChangeCount;
}

// A lane's additions, once per run. A voice whose key is down follows its channel's pressure
// and slide (and a member channel's bend); a released one keeps what it had. Each addition is
// made only when it is not 0, so that a voice played plainly gets exactly the inputs it
// always had.
void Engine::expressionOfLane (Voice& voice, std::size_t j)
{
    const auto ch = (std::size_t) voice.channel;
    const int master = zoneMaster (voice.channel);
    if (voice.gate)
    {
        voice.pressure = std::max (voice.keyPressure, pressure[ch]);
        voice.slide = std::clamp (slide[ch] + voice.noteSlide, -1.0f, 1.0f);
        voice.noteBend = master >= 0 ? bend[ch] : 0.0f;
    }
    if (master >= 0)
    {
        laneNotes.bend[j] = bend[(std::size_t) master];
        laneNotes.modWheel[j] = modWheel[(std::size_t) master];
    }

    const double pitch = voice.unisonOffset + (double) voice.noteBend * memberBendRange + (double) voice.noteTuning;
    if (pitch != 0.0)
        laneNotes.keyOffset[j] += pitch;
    const float vibrato = voice.pressure * params[param::pressureVibrato];
    if (vibrato != 0.0f)
        laneNotes.modWheel[j] += vibrato;
    const double cutoff = (double) voice.pressure * params[param::pressureCutoff] + (double) voice.slide * params[param::slideCutoff];
    if (cutoff != 0.0)
        lanes.keyOctaves[j] += cutoff;
}

// One tick of every gliding lane's move toward its key's pitch.
void Engine::moveGlides (int count)
{
    for (std::size_t j = 0; j < (std::size_t) count; ++j)
    {
        Voice& voice = voices[(std::size_t) laneVoice[j]];
        if (std::abs (voice.glideOffset) <= voice.glideStep)
            voice.glideOffset = voice.glideStep = 0.0;
        else
            voice.glideOffset -= std::copysign (voice.glideStep, voice.glideOffset);
        laneNotes.glide[j] = voice.glideOffset;
    }
    for (auto j = (std::size_t) count; j < (std::size_t) filledLanes; ++j)
        laneNotes.glide[j] = laneNotes.glide[0];
}

} // namespace vemra
