#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace vemra
{
namespace
{
    constexpr int highestNote = 127;

    // Successive notes start their oscillators a golden-ratio step of a cycle apart, so no two
    // notes of a chord share a start phase, and the sequence repeats after every reset.
    constexpr double startPhaseStep = 0.61803398875;

    // The noise generator's seed comes from the note's serial and key, so every note has a
    // noise sequence of its own, and the same ones return after every reset.
    constexpr std::uint32_t noiseSeedSerialFactor = 97;
    constexpr std::uint32_t noiseSeedOffset = 1234567;

    bool isChannel (int channel) { return channel >= 0 && channel < numChannels; }
} // namespace

void Engine::noteOn (int note, float velocity, int channel)
{
    if (! std::isfinite (velocity) || note < 0 || note > highestNote || ! isChannel (channel))
        return;
    if (velocity <= 0.0f)
    {
        noteOff (note, channel);
        return;
    }
    // A key the tuning leaves unmapped plays nothing.
    if (tuned && ! tuning.mapped[(std::size_t) note])
        return;

    followPlayingRows();
    const float shaped = shapedVelocity (std::min (velocity, 1.0f));
    if (playedMode == voiceMode::poly)
        playPoly (note, shaped, channel);
    else
        pressOneVoiceKey ({ note, channel, shaped });
}

// A voice sounding a note from the start: a voice it takes over fades its last output out.
void Engine::startVoice (Voice& voice, const NoteStack::Key& key)
{
    const double previousOut = voice.lastOut;
    const int note = key.note;

    voice.reset();
    voice.note = note;
    voice.keyOffset = tuned ? tuning.semitones[(std::size_t) note] - note : 0.0;
    voice.channel = key.channel;
    voice.velocity = key.velocity;
    voice.gate = true;
    voice.serial = ++noteCounter;
    voice.noiseState = (std::uint32_t) voice.serial * noiseSeedSerialFactor + (std::uint32_t) note + noiseSeedOffset;
    voice.phase = frac ((double) voice.serial * startPhaseStep);
    voice.fadeFrom = previousOut;
    voice.fadeLeft = (std::int32_t) (stealFadeSeconds * sampleRate);
    voice.env.startAttack();
}

// The first free voice; with none free, the oldest voice whose key is up (releasing or held
// only by the pedal, alike), and only when every key is down the oldest of all. A repeated
// key gets a voice of its own: the earlier note rings on.
int Engine::voiceForNewNote() const
{
    for (int i = 0; i < numVoices; ++i)
        if (! voices[(std::size_t) i].isActive())
            return i;

    int candidate = 0;
    for (int i = 1; i < numVoices; ++i)
    {
        const Voice& v = voices[(std::size_t) i];
        const Voice& c = voices[(std::size_t) candidate];
        if ((! v.gate && c.gate) || (v.gate == c.gate && v.serial < c.serial))
            candidate = i;
    }
    return candidate;
}

void Engine::setTuning (const KeyTuning* keys)
{
    tuned = keys != nullptr;
    if (tuned)
        tuning = *keys;
}

void Engine::noteOff (int note, int channel)
{
    if (! isChannel (channel))
        return;
    followPlayingRows();
    if (playedMode == voiceMode::poly)
        releasePoly (note, channel);
    else
        releaseOneVoiceKey (note, channel);
}

void Engine::releasePoly (int note, int channel)
{
    for (auto& voice : voices)
        if (voice.note == note && voice.channel == channel && voice.gate)
            releaseVoice (voice);
}

// The key is up: the voice releases unless a pedal holds it (its channel's, or in MPE its
// zone master's).
void Engine::releaseVoice (Voice& voice)
{
    voice.gate = false;
    if (! pedalHolds (voice.channel))
        voice.env.startRelease (params[param::release], sampleRate);
}

bool Engine::pedalHolds (int channel) const
{
    const int master = zoneMaster (channel);
    return sustainPedal[(std::size_t) channel] || (master >= 0 && sustainPedal[(std::size_t) master]);
}

} // namespace vemra
