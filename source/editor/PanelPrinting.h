/*
 * Holds the panel's printed words and scale numbers as a constant table, one row for each piece of
 * text with its box, typeface, colour and anchor. Nothing here draws: a drawing routine walks the
 * rows and scales the boxes from design units to the window. The rows are independent of each
 * other, so their order carries no meaning beyond the order of drawing.
 */
#pragma once

// Written by tools/artwork (vemra_artwork) together with RodiZuzuvez/Panel.jpg, which leaves this
// print out: the panel's small print, which the editor draws over the picture itself so that it
// stays legible in a small window. Boxes in design units of the panel (its top at 0).

#include <array>

namespace vemra
{
struct PanelPrint
{
    // UTF-8, and must be decoded as such: the SUB labels carry a minus sign (U+2212) written as
    // three octal escapes. An octal escape takes at most three digits, so the 1 or 2 that follows
    // is an ordinary character. The pointers refer to string literals, so nobody frees them.
    const char* text;
    float x, y, width, height;   // the box it was laid out in
    // The rows below use faces 0 and 1 only.
    int face;                    // 0 regular, 1 bold, 2 display
    float fontHeight, tracking;
    unsigned colour;             // 0xAARRGGBB
    // Matters when the drawn text comes out wider or narrower than its box. The envelope scale's
    // "10" and "5" have different left edges, but 697.625 + 10.302 and 700.410 + 7.516 both end
    // near 707.93, so anchor 1 keeps the numbers flush right. The cutoff scale uses 0, so each
    // number stays centred on its mark.
    int anchor;                  // the box's edge that stays put: -1 left, 0 centre, 1 right
};

// The size must follow the number of rows. A row too many does not compile, but a row too few
// does, and leaves a last entry with a null text for the drawing code to trip over.
constexpr std::array<PanelPrint, 41> panelPrinting {{
    { "VEMRA INSTRUMENTS", 54.000f, 40.000f, 124.416f, 8.000f, 1, 8.000f, 0.340f, 0xff9aa3a9u, -1 },
    { "EIGHT-VOICE POLYPHONIC SYNTHESIZER", 54.000f, 96.300f, 178.696f, 7.400f, 0, 7.400f, 0.200f, 0xff9aa3a9u, -1 },
    { "10", 48.634f, 204.491f, 10.302f, 7.000f, 0, 7.000f, 0.000f, 0xff9aa3a9u, 1 },
    { "5", 51.419f, 264.358f, 7.516f, 7.000f, 0, 7.000f, 0.000f, 0xff9aa3a9u, 1 },
    { "0", 51.321f, 324.225f, 7.615f, 7.000f, 0, 7.000f, 0.000f, 0xff9aa3a9u, 1 },
    { "TRIANGLE", 65.776f, 351.700f, 41.660f, 7.600f, 1, 7.600f, 0.100f, 0xffd9dee0u, 0 },
    { "SAW", 123.148f, 351.700f, 21.594f, 7.600f, 1, 7.600f, 0.100f, 0xffd9dee0u, 0 },
    { "SQUARE", 163.868f, 351.700f, 34.832f, 7.600f, 1, 7.600f, 0.100f, 0xffd9dee0u, 0 },
    { "SUB \342\210\2221", 213.524f, 351.700f, 30.200f, 7.600f, 1, 7.600f, 0.100f, 0xffd9dee0u, 0 },
    { "SUB \342\210\2222", 260.422f, 351.700f, 31.083f, 7.600f, 1, 7.600f, 0.100f, 0xffd9dee0u, 0 },
    { "NOISE", 309.779f, 351.700f, 27.048f, 7.600f, 1, 7.600f, 0.100f, 0xffd9dee0u, 0 },
    { "OCTAVE", 68.894f, 382.563f, 35.631f, 7.600f, 1, 7.600f, 0.100f, 0xffd9dee0u, 1 },
    { "KEY FOLLOW", 547.031f, 375.615f, 52.909f, 7.600f, 1, 7.600f, 0.100f, 0xffd9dee0u, 0 },
    { "10", 697.625f, 230.981f, 10.302f, 7.000f, 0, 7.000f, 0.000f, 0xff9aa3a9u, 1 },
    { "5", 700.410f, 282.901f, 7.516f, 7.000f, 0, 7.000f, 0.000f, 0xff9aa3a9u, 1 },
    { "0", 700.312f, 334.822f, 7.615f, 7.000f, 0, 7.000f, 0.000f, 0xff9aa3a9u, 1 },
    { "ATTACK", 722.300f, 362.700f, 35.401f, 7.600f, 1, 7.600f, 0.100f, 0xffd9dee0u, 0 },
    { "DECAY", 781.055f, 362.700f, 30.183f, 7.600f, 1, 7.600f, 0.100f, 0xffd9dee0u, 0 },
    { "SUSTAIN", 833.595f, 362.700f, 37.396f, 7.600f, 1, 7.600f, 0.100f, 0xffd9dee0u, 0 },
    { "RELEASE", 889.763f, 362.700f, 37.354f, 7.600f, 1, 7.600f, 0.100f, 0xffd9dee0u, 0 },
    { "CUTOFF", 429.093f, 289.480f, 34.317f, 7.600f, 1, 7.600f, 0.100f, 0xffd9dee0u, 0 },
    { "0", 399.737f, 286.134f, 7.615f, 7.000f, 0, 7.000f, 0.000f, 0xff9aa3a9u, 0 },
    { "1", 368.938f, 255.749f, 6.687f, 7.000f, 0, 7.000f, 0.000f, 0xff9aa3a9u, 0 },
    { "2", 357.087f, 214.242f, 7.500f, 7.000f, 0, 7.000f, 0.000f, 0xff9aa3a9u, 0 },
    { "3", 368.440f, 172.735f, 7.681f, 7.000f, 0, 7.000f, 0.000f, 0xff9aa3a9u, 0 },
    { "4", 399.688f, 142.350f, 7.714f, 7.000f, 0, 7.000f, 0.000f, 0xff9aa3a9u, 0 },
    { "5", 442.494f, 131.229f, 7.516f, 7.000f, 0, 7.000f, 0.000f, 0xff9aa3a9u, 0 },
    { "6", 485.156f, 142.350f, 7.607f, 7.000f, 0, 7.000f, 0.000f, 0xff9aa3a9u, 0 },
    { "7", 516.572f, 172.735f, 7.303f, 7.000f, 0, 7.000f, 0.000f, 0xff9aa3a9u, 0 },
    { "8", 527.883f, 214.242f, 7.566f, 7.000f, 0, 7.000f, 0.000f, 0xff9aa3a9u, 0 },
    { "9", 516.420f, 255.749f, 7.607f, 7.000f, 0, 7.000f, 0.000f, 0xff9aa3a9u, 0 },
    { "10", 483.808f, 286.134f, 10.302f, 7.000f, 0, 7.000f, 0.000f, 0xff9aa3a9u, 0 },
    { "RESONANCE", 398.086f, 384.238f, 50.330f, 7.600f, 1, 7.600f, 0.100f, 0xffd9dee0u, 0 },
    { "AMOUNT", 178.145f, 476.154f, 37.305f, 7.600f, 1, 7.600f, 0.100f, 0xffd9dee0u, 0 },
    { "RATE", 343.757f, 476.153f, 23.901f, 7.600f, 1, 7.600f, 0.100f, 0xffd9dee0u, 0 },
    { "VELOCITY", 616.279f, 254.771f, 42.329f, 7.600f, 1, 7.600f, 0.100f, 0xffd9dee0u, -1 },
    { "ENV AMOUNT", 640.430f, 182.985f, 54.961f, 7.600f, 1, 7.600f, 0.100f, 0xffd9dee0u, -1 },
    { "VOLUME", 818.398f, 140.800f, 35.903f, 7.600f, 1, 7.600f, 0.100f, 0xffd9dee0u, 0 },
    { "VELOCITY", 860.864f, 476.153f, 42.329f, 7.600f, 1, 7.600f, 0.100f, 0xffd9dee0u, 0 },
    { "CHORUS", 506.906f, 476.153f, 35.693f, 7.600f, 1, 7.600f, 0.100f, 0xffd9dee0u, 0 },
    { "DRIVE", 668.818f, 476.153f, 26.793f, 7.600f, 1, 7.600f, 0.100f, 0xffd9dee0u, 0 },
}};
}
