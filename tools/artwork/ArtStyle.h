#pragma once

#include <juce_graphics/juce_graphics.h>

#include "PanelLayout.h"

// What the three pictures share: the palette, the light that falls on the panel, the fonts of
// the printing and the scale marks around the knobs. Everything is in design units of the panel
// picture (1000 x 560) and drawn at two pixels per unit.
namespace art
{

constexpr float pixelsPerUnit = 2.0f;

namespace palette
{
    const juce::Colour panelTop { 0xff30353a };
    const juce::Colour panelBottom { 0xff25292d };
    const juce::Colour legend { 0xffd9dee0 };
    const juce::Colour legendDim { 0xff9aa3a9 };
    const juce::Colour rule { 0xff667077 };
    const juce::Colour accent { 0xfff05042 };
    const juce::Colour lightField { 0xffd6dad3 };     // under the octave buttons: their labels are dark
    const juce::Colour darkField { 0xff121517 };      // under the key-follow buttons: their labels are light
    const juce::Colour slot { 0xff0a0c0d };
}

// One point light above the upper left of the panel, in design units (z towards the viewer).
// Knob shadows, fader-cap shadows and the lit edges of knobs and caps all follow from it.
const juce::Point<float> lightXY { 300.0f, -150.0f };
constexpr float lightHeight = 900.0f;

// Where the shadow of something `height` units above the panel at `at` falls, relative to it.
inline juce::Point<float> shadowOffset (juce::Point<float> at, float height)
{
    return (at - lightXY) * (height / lightHeight);
}

// Unit vector from `at` towards the light, projected on the panel.
inline juce::Point<float> towardsLight (juce::Point<float> at)
{
    const auto d = lightXY - at;
    return d / d.getDistanceFromOrigin();
}

enum class Face { regular, bold, display };

juce::Font font (Face face, float height, float tracking = 0.0f);
// Which of the three faces a font of font() is in.
Face faceOf (const juce::Font& f);

// Knob travel: 300 degrees, centred on straight up, the same for frames and scale marks.
constexpr float travelStartDegrees = -150.0f;
constexpr float travelDegrees = 300.0f;

inline float pointerAngle (float position)
{
    return juce::degreesToRadians (travelStartDegrees + travelDegrees * position);
}

// The scale around a knob is printed on the panel, concentric with the knob's outline as seen:
// centred halfway between the top face and the base, so that it clears the side as well as the top.
struct KnobScale
{
    juce::Point<float> centre;
    float innerX, innerY;      // radii where the marks start
    float minorLength, majorLength;
    int divisions;             // marks at every 1 / divisions of the travel
    int majorEvery;
    bool bipolar;              // a longer mark at the centre of the travel
};

KnobScale scaleFor (const vemra::KnobGeometry& knob, bool bipolar);

// A point on the ellipse of radii (rx, ry) around `centre` at a travel angle (0 = straight up).
inline juce::Point<float> onEllipse (juce::Point<float> centre, float rx, float ry, float angle)
{
    return { centre.x + std::sin (angle) * rx, centre.y - std::cos (angle) * ry };
}

// The outer reach of a knob's scale marks, for keeping labels clear of them.
juce::Rectangle<float> scaleBounds (const KnobScale& scale);

// Subtle, deterministic per-pixel grain: horizontal brushing streaks with fine noise.
void brush (juce::Image& image, juce::Rectangle<int> area, juce::int64 seed, float streakAmount, float noiseAmount);

// Lays a soft shadow of `shape` into `target`: the shape is mapped to pixels by `toPixels`,
// blurred by about `blurPixels` and drawn in `colour`.
void softShadow (juce::Image& target, const juce::AffineTransform& toPixels, const juce::Path& shape,
                 juce::Colour colour, float blurPixels);

} // namespace art
