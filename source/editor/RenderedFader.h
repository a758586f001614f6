#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

// One channel-wise step from premultiplied ARGB pixel a towards b by t / 256 (t from 0 to 256):
// every 8-bit channel becomes a + floor ((b - a) * t / 256).
inline std::uint32_t blendPixel (std::uint32_t a, std::uint32_t b, std::uint32_t t) noexcept
{
    // a * (256 - t) + b * t never exceeds 255 * 256, so two channels share one word without
    // carrying into each other; the shift then floors exactly as the per-channel formula does.
    const std::uint32_t s = 256 - t;
    const std::uint32_t redBlue = (((a & 0xff00ffu) * s + (b & 0xff00ffu) * t) >> 8) & 0xff00ffu;
    const std::uint32_t alphaGreen = (((a >> 8) & 0xff00ffu) * s + ((b >> 8) & 0xff00ffu) * t) & 0xff00ff00u;
    return alphaGreen | redBlue;
}

// The cap picture of one fader, blended from the two nearest of its eight pre-rendered views and
// kept until the fader moves. Message thread; allocates its one cell-sized image on first use.
class RenderedFader
{
public:
    // Draws the cap of strip line `line` at `proportion` of the travel (0 = bottom, 1 = top),
    // stretched over `area`; blends only when the clamped proportion changed since the last draw.
    void draw (juce::Graphics& g, const juce::Image& strip, int line, float proportion, juce::Rectangle<float> area);

    juce::Image cache;
    float lastProportion = -1.0f;   // no proportion matches it, so the first draw always blends
};
