#include "Pictures.h"

#include "ArtStyle.h"

#include <array>

namespace
{
using namespace art;
using juce::Colour;
using juce::Point;
using juce::Rectangle;

// The knob in frame coordinates: design units with the top face's centre at the origin.
struct KnobShape
{
    float rx, ry, depth;
    Point<float> light;      // towards the light, on the panel's plane
    bool large;

    juce::Path topFace (float scale = 1.0f) const
    {
        juce::Path p;
        p.addEllipse (-rx * scale, -ry * scale, 2.0f * rx * scale, 2.0f * ry * scale);
        return p;
    }

    juce::Path side() const
    {
        juce::Path p;
        p.addEllipse (-rx, -ry + depth, 2.0f * rx, 2.0f * ry);
        p.addRectangle (-rx, 0.0f, 2.0f * rx, depth);
        return p;
    }

    juce::ColourGradient litGradient (Colour lit, Colour shaded, float scale = 1.0f) const
    {
        const Point<float> reach { light.x * rx * scale, light.y * ry * scale };
        return { lit, reach, shaded, -reach, false };
    }
};

// The knurled skirt: a lit-to-shaded fill across the side, then ribs that turn with the knob.
void paintSideBase (juce::Graphics& g, const KnobShape& k)
{
    const float towardsLitSide = k.light.x < 0.0f ? -k.rx : k.rx;
    juce::ColourGradient fill (Colour (0xff3c4248), towardsLitSide, 0.0f, Colour (0xff0d0f11), -towardsLitSide, 0.0f, false);
    fill.addColour (0.35, Colour (0xff23272b));
    g.setGradientFill (fill);
    g.fillPath (k.side());
}

void paintRibs (juce::Graphics& g, const KnobShape& k, float angle)
{
    const int ribs = k.large ? 72 : 40;
    const float lightSide = k.light.x < 0.0f ? -1.0f : 1.0f;
    for (int i = 0; i < ribs; ++i)
    {
        const float a = angle + juce::MathConstants<float>::twoPi * (float) i / (float) ribs;
        const float facing = -std::cos (a);          // 1 at the front of the skirt, 0 at its edges
        if (facing <= 0.05f)
            continue;

        const float x = k.rx * std::sin (a);
        const float yTop = k.ry * facing;
        const float lit = juce::jlimit (0.0f, 1.0f, 0.5f + 0.5f * lightSide * std::sin (a));
        const float width = 0.55f * facing + 0.15f;

        g.setColour (juce::Colours::black.withAlpha (0.55f * facing));
        g.fillRect (x - width * 0.5f, yTop, width, k.depth);
        g.setColour (juce::Colours::white.withAlpha (0.22f * facing * lit));
        g.fillRect (x + width * 0.5f, yTop, width * 0.6f, k.depth);
    }

    // The skirt's lower edge meets the panel in a thin dark line.
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    juce::Path base;
    base.addCentredArc (0.0f, k.depth, k.rx, k.ry, 0.0f, juce::MathConstants<float>::halfPi,
                        juce::MathConstants<float>::halfPi + juce::MathConstants<float>::pi, true);
    g.strokePath (base, juce::PathStrokeType (0.5f));
}

// Spun aluminium for the cap, in frame pixels: concentric grooves make a bright streak through
// the centre towards the light and away from it, and each groove differs a little in brightness.
juce::Image spunMetal (const KnobShape& k, int size, const juce::AffineTransform& toFrame)
{
    juce::Image metal (juce::Image::ARGB, size, size, false);
    const float lightAngle = std::atan2 (k.light.y, k.light.x);
    const auto fromPixels = toFrame.inverted();

    constexpr int grooves = 700;
    std::array<float, grooves> grooveLevel {};
    juce::Random random (0x5eed0200 + size);
    for (auto& level : grooveLevel)
        level = (random.nextFloat() - 0.5f) * 0.07f;

    const juce::Image::BitmapData pixels (metal, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const auto p = Point<float> ((float) x + 0.5f, (float) y + 0.5f).transformedBy (fromPixels);
            const float u = p.x / k.rx, v = p.y / k.ry;
            const float radius = std::sqrt (u * u + v * v);
            const float angle = std::atan2 (v, u);
            const float streak = std::pow (std::abs (std::cos (angle - lightAngle)), 5.0f);
            const float level = 0.36f + 0.52f * streak + 0.04f * std::cos (5.0f * angle + 1.3f)
                              + grooveLevel[(size_t) juce::jlimit (0, grooves - 1, (int) (radius * (float) grooves))]
                              - 0.08f * radius;
            pixels.setPixelColour (x, y, Colour (0xff6f787f).interpolatedWith (Colour (0xfff2f4f5), juce::jlimit (0.0f, 1.0f, level)));
        }
    return metal;
}

// The top: a chamfered plastic rim around a spun-aluminium cap. Everything here is fixed to the
// light, not to the knob, so it is drawn once per knob.
void paintTop (juce::Graphics& g, const KnobShape& k, const juce::Image& metal, const juce::AffineTransform& toFrame)
{
    g.setGradientFill (k.litGradient (Colour (0xff5b636a), Colour (0xff131517)));
    g.fillPath (k.topFace());

    // Flat of the rim.
    g.setGradientFill (k.litGradient (Colour (0xff2e3338), Colour (0xff1b1e21), 0.9f));
    g.fillPath (k.topFace (0.9f));

    const float capScale = k.large ? 0.56f : 0.6f;

    // The cap sits in a shallow dark groove.
    g.setColour (Colour (0xff0c0d0e));
    g.fillPath (k.topFace (capScale + 0.045f));

    // Spun metal, drawn pixel by pixel beforehand.
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (k.topFace (capScale));
        g.drawImageTransformed (metal, toFrame.inverted());
    }

    // The cap's bevelled edge.
    juce::ColourGradient edge = k.litGradient (juce::Colours::white.withAlpha (0.7f), juce::Colours::black.withAlpha (0.6f), capScale);
    g.setGradientFill (edge);
    g.strokePath (k.topFace (capScale), juce::PathStrokeType (0.6f));

    // Outer chamfer: a bright lip towards the light.
    g.setGradientFill (k.litGradient (juce::Colours::white.withAlpha (0.45f), juce::Colours::transparentWhite));
    g.strokePath (k.topFace (0.985f), juce::PathStrokeType (0.7f));
}

void paintPointer (juce::Graphics& g, const KnobShape& k, float angle, float capScale)
{
    const auto along = [&k, angle] (float r) { return onEllipse ({}, k.rx * r, k.ry * r, angle); };
    const float width = juce::jmax (1.7f, k.rx * 0.075f);

    // White line across the rim, down to the cap's groove.
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.drawLine ({ along (capScale + 0.07f) + Point<float> (0.25f, 0.35f), along (0.93f) + Point<float> (0.25f, 0.35f) }, width);
    juce::Path line;
    line.startNewSubPath (along (capScale + 0.07f));
    line.lineTo (along (0.93f));
    g.setColour (Colour (0xfff0f3f3));
    g.strokePath (line, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // An engraved line continues it across the cap.
    g.setColour (Colour (0xff2a2f33).withAlpha (0.85f));
    g.drawLine ({ along (0.1f), along (capScale - 0.06f) }, width * 0.45f);
}

} // namespace

juce::Image renderKnobAtlas (const juce::Image& panel)
{
    juce::Image atlas (juce::Image::RGB, vemra::knobAtlasWidth, vemra::knobAtlasHeight, false);
    juce::Graphics g (atlas);
    g.fillAll (palette::panelBottom);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    for (const auto& knob : vemra::geometry)
    {
        const int size = knob.frameSize;
        const float units = (float) size / pixelsPerUnit;
        const Point<float> centre { knob.centreX, knob.centreY };
        const KnobShape shape { knob.radiusX, knob.radiusY, knob.depth, towardsLight (centre), knob.radiusX > 40.0f };
        const float capScale = shape.large ? 0.56f : 0.6f;

        // Frame coordinates: units with the knob centre in the middle of the frame.
        const auto toFrame = juce::AffineTransform::translation (units * 0.5f, units * 0.5f).scaled (pixelsPerUnit);

        // The panel under the knob, so that the ring the outline clip leaves matches the panel.
        juce::Image under (juce::Image::RGB, size, size, true);
        {
            juce::Graphics gu (under);
            gu.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            gu.drawImageTransformed (panel, juce::AffineTransform::translation (-(centre.x - units * 0.5f) * pixelsPerUnit,
                                                                                -(centre.y - units * 0.5f) * pixelsPerUnit));
            gu.addTransform (toFrame);
            paintSideBase (gu, shape);
        }

        juce::Image top (juce::Image::ARGB, size, size, true);
        {
            juce::Graphics gt (top);
            gt.addTransform (toFrame);
            paintTop (gt, shape, spunMetal (shape, size, toFrame), toFrame);
        }

        const int perLine = vemra::knobAtlasWidth / size;
        for (int frame = 0; frame < vemra::knobFrames; ++frame)
        {
            const float angle = pointerAngle ((float) frame / (float) (vemra::knobFrames - 1));
            const int x = (frame % perLine) * size;
            const int y = knob.atlasTop + (frame / perLine) * size;

            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (x, y, size, size);
            g.setOrigin (x, y);
            g.drawImageAt (under, 0, 0);
            {
                juce::Graphics::ScopedSaveState inFrame (g);
                g.addTransform (toFrame);
                g.reduceClipRegion (shape.side());
                paintRibs (g, shape, angle);
            }
            g.drawImageAt (top, 0, 0);
            g.addTransform (toFrame);
            paintPointer (g, shape, angle, capScale);
        }
    }
    return atlas;
}
