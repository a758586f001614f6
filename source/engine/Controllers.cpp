#include "Engine.h"

#include <algorithm>

namespace vemra
{
namespace
{
    constexpr int pedalDownFrom = 64;   // values 64 to 127 hold the pedal down
    constexpr int maxControllerValue = 127;
    constexpr int slideCentre = 64;     // slide rests here: no change to the sound
} // namespace

void Engine::controller (int channel, int number, int value)
{
    if (channel < 0 || channel >= numChannels)
        return;
    const auto ch = (std::size_t) channel;
    value = std::clamp (value, 0, maxControllerValue);
    followPlayingRows();

    switch (number)
    {
        case controller::modulationWheel:
            modWheel[ch] = (float) value / (float) maxControllerValue;
            break;

        case controller::sustainPedal:
            sustainPedal[ch] = value >= pedalDownFrom;
            if (! sustainPedal[ch])
                releaseUnheldVoices (channel);
            break;

        case controller::slide:
            slide[ch] = std::max ((float) (value - slideCentre) / (float) (maxControllerValue - slideCentre), -1.0f);
            break;

        case controller::rpn:
            rpn[ch] = value * 128 + rpn[ch] % 128;
            break;

        case controller::rpnFine:
            rpn[ch] = rpn[ch] / 128 * 128 + value;
            break;

        case controller::nrpn:
        case controller::nrpnFine:
            rpn[ch] = controller::rpnNull;   // data entry now belongs to an NRPN, which we ignore
            break;

        case controller::dataEntry:
            dataEntry (channel, value);
            break;

        case controller::allSoundOff:
            for (auto& voice : voices)
                if (voice.channel == channel)
                    voice.reset();
            heldKeys.releaseChannel (channel);
            break;

        case controller::resetAllControllers:
            sustainPedal[ch] = false;
            modWheel[ch] = 0.0f;
            bend[ch] = 0.0f;
            pressure[ch] = 0.0f;
            slide[ch] = 0.0f;
            rpn[ch] = controller::rpnNull;
            releaseUnheldVoices (channel);
            break;

        case controller::allNotesOff:
            for (auto& voice : voices)
                if (voice.channel == channel && voice.gate)
                    releaseVoice (voice);
            heldKeys.releaseChannel (channel);
            break;

        default:
            break;
    }
}

// Voices whose keys are up and which only a pedal kept sounding: the channel's own, and in
// MPE, for a zone's master channel, every voice of the zone.
void Engine::releaseUnheldVoices (int channel)
{
    for (auto& voice : voices)
        if ((voice.channel == channel || zoneMaster (voice.channel) == channel) && ! voice.gate && ! pedalHolds (voice.channel))
            voice.env.startRelease (params[param::release], sampleRate);
}

} // namespace vemra
