#pragma once

// What the conformance tests share beyond the host: the instrument's identity, a short phrase
// to render, and the checks every rendered block must pass.

#include "ClapHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace clapTest
{
    using namespace clapHost;

    inline constexpr const char* pluginId = "com.vemra-instruments.vemra-duru";

    // Samples of a block that are not finite or outside [-1, 1] (the limiter's range); the
    // host starts every block as NaN, so an unwritten sample counts too.
    inline int badSamples (const Instance& instance, std::uint32_t frames)
    {
        int bad = 0;
        for (std::uint32_t i = 0; i < frames; ++i)
            for (float s : { instance.left[i], instance.right[i] })
                if (! (std::abs (s) <= 1.0f))
                    ++bad;
        return bad;
    }

    inline double energy (const Instance& instance, std::uint32_t frames)
    {
        double sum = 0.0;
        for (std::uint32_t i = 0; i < frames; ++i)
            sum += (double) instance.left[i] * instance.left[i] + (double) instance.right[i] * instance.right[i];
        return sum;
    }

    // A chord held, then released, in 256-sample blocks on an active, processing instance:
    // both channels of every block, in order.
    inline std::vector<float> renderPhrase (Instance& instance, int blocks = 64)
    {
        constexpr std::uint32_t frames = 256;
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            InputEvents in;
            if (b == 1)
                for (int key : { 48, 55, 64 })
                    in.add (noteEvent (CLAP_EVENT_NOTE_ON, 17, key, 0, key));
            if (b == blocks / 2)
                for (int key : { 48, 55, 64 })
                    in.add (noteEvent (CLAP_EVENT_NOTE_OFF, 100, key, 0, key, 0.0));
            EXPECT_NE (instance.process (in, frames), CLAP_PROCESS_ERROR);
            EXPECT_EQ (badSamples (instance, frames), 0) << "block " << b;
            out.insert (out.end(), instance.left.begin(), instance.left.begin() + frames);
            out.insert (out.end(), instance.right.begin(), instance.right.begin() + frames);
        }
        return out;
    }

    // A new instance activated and processing, ready for renderPhrase.
    inline void startAudio (Instance& instance, double sampleRate = 48000.0)
    {
        ASSERT_TRUE (instance.activate (sampleRate));
        ASSERT_TRUE (instance.startProcessing());
    }

    // The VST3 id JUCE's wrapper gives a parameter: the 31-multiplier hash of its string id,
    // without the top bit. The CLAP ids are the same numbers, so sessions can move between the
    // formats' automation and hosts keep them forever.
    inline clap_id vst3Id (const char* stringId)
    {
        std::uint32_t hash = 0;
        for (const char* c = stringId; *c != 0; ++c)
            hash = 31 * hash + (std::uint8_t) *c;
        return hash & 0x7fffffff;
    }
}
