#include "Engine.h"

#include <algorithm>

namespace vemra
{
namespace
{
    // MIDI controller numbers the engine understands; all others are ignored.
    constexpr int modulationWheel = 1;
    constexpr int sustainPedalNumber = 64;
    constexpr int allSoundOffNumber = 120;
    constexpr int resetAllControllers = 121;
    constexpr int allNotesOff = 123;

    constexpr int pedalDownFrom = 64;   // values 64 to 127 hold the pedal down
    constexpr int maxControllerValue = 127;
} // namespace

void Engine::controller (int channel, int number, int value)
{
    if (channel < 0 || channel >= numChannels)
        return;
    const auto ch = (std::size_t) channel;

    switch (number)
    {
        case modulationWheel:
            modWheel[ch] = (float) std::clamp (value, 0, maxControllerValue) / (float) maxControllerValue;
            break;

        case sustainPedalNumber:
            sustainPedal[ch] = value >= pedalDownFrom;
            if (! sustainPedal[ch])
                releaseUnheldVoices (channel);
            break;

        case allSoundOffNumber:
            for (auto& voice : voices)
                if (voice.channel == channel)
                    voice.reset();
            break;

        case resetAllControllers:
            sustainPedal[ch] = false;
            modWheel[ch] = 0.0f;
            bend[ch] = 0.0f;
            releaseUnheldVoices (channel);
            break;

        case allNotesOff:
            for (auto& voice : voices)
            {
                if (voice.channel != channel)
                    continue;
                voice.gate = false;
                if (! sustainPedal[ch])
                    voice.env.startRelease (params[param::release], sampleRate);
            }
            break;

        default:
            break;
    }
}

// Voices of the channel whose keys are up and which only the pedal kept sounding.
void Engine::releaseUnheldVoices (int channel)
{
    for (auto& voice : voices)
        if (voice.channel == channel && ! voice.gate)
            voice.env.startRelease (params[param::release], sampleRate);
}

} // namespace vemra
