#include "Engine.h"

#include <algorithm>
#include <cmath>

// The ways of playing the voices: Poly (a voice per note), Mono and Legato (one voice, the
// held key the note priority picks), Unison (Mono on all eight voices, spread in pitch), and
// the glide from one note's pitch to the next.

namespace vemra
{
namespace
{
    // Unison's voices share the level of one note as uncorrelated sources share power: eight
    // voices at 1/sqrt(8) each sound about as loud as one.
    constexpr float unisonLevel = 0.35355339f;

    // The velocity curve's setting c bends velocity v (0 to 1) to v^(3^c): -1 is soft
    // (v^(1/3)), 0 linear, 1 hard (v^3).
    constexpr double velocityCurveBase = 3.0;

    int modeOf (float value) { return std::clamp ((int) std::lround (value), (int) voiceMode::poly, (int) voiceMode::unison); }
} // namespace

float Engine::shapedVelocity (float velocity) const
{
    const float curve = params[param::velocityCurve];
    if (curve == 0.0f)
        return velocity;
    return (float) std::pow ((double) velocity, std::pow (velocityCurveBase, (double) curve));
}

// The playing rows that keep state of their own take effect here, at the next event or run:
// a new voice mode lets go of the notes held in the old one, and MPE and the member bend range
// follow their rows when the rows move (a configuration message moves them without the rows).
void Engine::followPlayingRows()
{
    if (const int mode = modeOf (params[param::voiceMode]); mode != playedMode)
    {
        for (auto& voice : voices)
            if (voice.gate)
                releaseVoice (voice);
        heldKeys.clear();
        playedMode = mode;
    }
    if (params[param::mpe] != followedMpe)
    {
        followedMpe = params[param::mpe];
        mpe = followedMpe >= 0.5f;
        // Switched on by hand, without a configuration message: the lower zone over all the
        // other channels, as MPE assumes.
        if (mpe && zones == MpeZones {})
        {
            zones.lowerMembers = numChannels - 1;
            ++playingChangeCount;
        }
    }
    if (params[param::mpeBendRange] != followedBendRange)
        memberBendRange = followedBendRange = params[param::mpeBendRange];
}

bool Engine::anyKeyDown() const
{
    for (const auto& voice : voices)
        if (voice.gate)
            return true;
    return false;
}

void Engine::playPoly (int note, float velocity, int channel)
{
    const bool othersHeld = anyKeyDown();
    Voice& voice = voices[(std::size_t) voiceForNewNote()];
    // A voice taken from a sounding note glides from the pitch it sounded; a free one from the
    // note played before.
    const double from = voice.isSounding() ? voice.glidingPitch() : lastPlayedPitch;
    startVoice (voice, { note, channel, velocity });
    startGlide (voice, from, othersHeld);
    lastPlayedPitch = voice.note + voice.keyOffset;
}

// The pitch travels from `fromPitch` to the voice's own, linearly in semitones, in the glide
// time: in "legato only" mode just when another key is held.
void Engine::startGlide (Voice& voice, double fromPitch, bool othersHeld)
{
    const float glideMs = params[param::glide];
    const bool wanted = glideMs > 0.0f && (othersHeld || params[param::glideMode] < 0.5f);
    voice.glideOffset = 0.0;
    voice.glideStep = 0.0;
    if (! wanted || ! std::isfinite (fromPitch))
        return;
    voice.glideOffset = fromPitch - (voice.note + voice.keyOffset);
    voice.glideStep = std::abs (voice.glideOffset) / std::max (0.001 * glideMs * sampleRate, 1.0);
}

void Engine::pressOneVoiceKey (const NoteStack::Key& key)
{
    heldKeys.release (key.note, key.channel);
    const bool othersHeld = ! heldKeys.empty();
    heldKeys.press (key);
    const NoteStack::Key chosen = heldKeys.pick ((NoteStack::Priority) std::clamp ((int) std::lround (params[param::notePriority]), 0, 2));
    // A key the priority passes over waits in the stack, silent, until it is picked.
    if (chosen == key)
        soundOneVoiceKey (key, othersHeld);
}

void Engine::releaseOneVoiceKey (int note, int channel)
{
    if (! heldKeys.release (note, channel))
    {
        // Held since before the mode changed: a plain note-off.
        releasePoly (note, channel);
        return;
    }
    if (! (soundingKey == NoteStack::Key { note, channel }))
        return;
    if (heldKeys.empty())
    {
        for (auto& voice : voices)
            if (voice.gate)
                releaseVoice (voice);
        return;
    }
    soundOneVoiceKey (heldKeys.pick ((NoteStack::Priority) std::clamp ((int) std::lround (params[param::notePriority]), 0, 2)), true);
}

// The voices of the mode move to the key: Mono restarts the envelope on every new note, Legato
// only when no other key is held (otherwise the envelope goes on and only the pitch moves);
// Unison is Mono on every voice, each at its place in the spread.
void Engine::soundOneVoiceKey (const NoteStack::Key& key, bool othersHeld)
{
    soundingKey = key;
    const bool unison = playedMode == voiceMode::unison;
    const int count = unison ? numVoices : 1;
    const double spread = 0.01 * (double) params[param::unisonDetune];
    for (int i = 0; i < count; ++i)
    {
        Voice& voice = voices[(std::size_t) i];
        const double from = voice.isSounding() ? voice.glidingPitch() : lastPlayedPitch;
        if (! voice.isActive())
            startVoice (voice, key);
        else
        {
            const bool legato = playedMode == voiceMode::legato && othersHeld && voice.gate;
            voice.note = key.note;
            voice.keyOffset = tuned ? tuning.semitones[(std::size_t) key.note] - key.note : 0.0;
            voice.channel = key.channel;
            voice.gate = true;
            voice.keyPressure = 0.0f;
            voice.noteTuning = voice.noteSlide = 0.0f;
            voice.noteGain = 1.0f;
            if (! legato)
            {
                voice.velocity = key.velocity;
                voice.serial = ++noteCounter;
                voice.env.retrigger();
            }
        }
        voice.unisonOffset = unison ? spread * ((double) i / (numVoices - 1) - 0.5) : 0.0;
        voice.levelScale = unison ? unisonLevel : 1.0f;
        startGlide (voice, from, othersHeld);
    }
    lastPlayedPitch = voices[0].note + voices[0].keyOffset;
}

} // namespace vemra
