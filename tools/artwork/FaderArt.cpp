#include "Pictures.h"

#include "ArtStyle.h"

namespace
{
using namespace art;
using juce::Colour;
using juce::Rectangle;

constexpr float capHalfWidth = 15.25f;    // a 61 x 35 pixel cap in an 84 pixel cell
constexpr float capHalfHeight = 8.75f;
constexpr float capHeight = 7.0f;         // how far the cap stands off the panel, for its shadow
constexpr float cellUnits = (float) vemra::faderCellPixels / pixelsPerUnit;

struct Light3
{
    float x, y, z;
};

Light3 lightAt (juce::Point<float> at)
{
    const float dx = lightXY.x - at.x, dy = lightXY.y - at.y, dz = lightHeight;
    const float n = std::sqrt (dx * dx + dy * dy + dz * dz);
    return { dx / n, dy / n, dz / n };
}

// Brightness of a facet with the normal (nx, ny, nz) under the light, with some ambient light.
float shade (const Light3& l, float nx, float ny, float nz)
{
    const float n = std::sqrt (nx * nx + ny * ny + nz * nz);
    return 0.3f + 0.85f * juce::jmax (0.0f, (l.x * nx + l.y * ny + l.z * nz) / n);
}

// The brushed grain of one cap, the same in all eight views of that cap so that blending
// between neighbouring views moves only the light.
juce::Image capGrain (int row)
{
    const int size = vemra::faderCellPixels;
    juce::Image grain (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (grain);
        g.fillAll (Colour (0xff808080));
    }
    brush (grain, grain.getBounds(), 0x5eed0100 + row, 9.0f, 5.0f);
    return grain;
}

void paintCap (juce::Image& cell, const juce::Image& grain, juce::Point<float> at)
{
    const auto toCell = juce::AffineTransform::translation (cellUnits * 0.5f, cellUnits * 0.5f).scaled (pixelsPerUnit);
    const auto body = Rectangle<float> (-capHalfWidth, -capHalfHeight, 2.0f * capHalfWidth, 2.0f * capHalfHeight);
    constexpr float corner = 2.2f;

    juce::Path outline;
    outline.addRoundedRectangle (body, corner);
    softShadow (cell, toCell.translated (shadowOffset (at, capHeight) * pixelsPerUnit), outline,
                juce::Colours::black.withAlpha (0.62f), 6.0f);
    softShadow (cell, toCell.translated (shadowOffset (at, 1.5f) * pixelsPerUnit), outline,
                juce::Colours::black.withAlpha (0.5f), 2.0f);

    juce::Graphics g (cell);
    g.addTransform (toCell);
    const auto light = lightAt (at);
    const Colour metal (0xffaeb5ba);
    const auto lit = [&metal] (float level) { return metal.withMultipliedBrightness (level); };

    // Two faces slope away from the centre line, up and down; the light tells them apart.
    constexpr float slope = 0.75f;
    const float upper = shade (light, 0.0f, -slope, 1.0f);
    const float lower = shade (light, 0.0f, slope, 1.0f);
    const float flat = shade (light, 0.0f, 0.0f, 1.0f);

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (outline);
        g.setGradientFill (juce::ColourGradient (lit (upper * 1.08f), 0.0f, -capHalfHeight, lit (upper * 0.9f), 0.0f, -1.6f, false));
        g.fillRect (body.withBottom (-1.6f));
        g.setGradientFill (juce::ColourGradient (lit (lower * 0.95f), 0.0f, 1.6f, lit (lower * 0.75f), 0.0f, capHalfHeight, false));
        g.fillRect (body.withTop (1.6f));
        g.setColour (lit (flat * 0.55f));
        g.fillRect (body.withTop (-1.6f).withBottom (1.6f));

        // Brushed grain, laid over the shading so that it takes the light's level.
        g.setOpacity (0.35f);
        g.drawImageTransformed (grain, toCell.inverted());
        g.setOpacity (1.0f);

        // The ends of the cap turn away from the viewer.
        const float leftEnd = shade (light, -1.0f, 0.0f, 0.6f), rightEnd = shade (light, 1.0f, 0.0f, 0.6f);
        g.setGradientFill (juce::ColourGradient (lit (leftEnd * 0.7f).withAlpha (0.8f), -capHalfWidth, 0.0f,
                                                 lit (leftEnd).withAlpha (0.0f), -capHalfWidth + 3.0f, 0.0f, false));
        g.fillRect (body.withWidth (3.0f));
        g.setGradientFill (juce::ColourGradient (lit (rightEnd * 0.7f).withAlpha (0.8f), capHalfWidth, 0.0f,
                                                 lit (rightEnd).withAlpha (0.0f), capHalfWidth - 3.0f, 0.0f, false));
        g.fillRect (body.withX (capHalfWidth - 3.0f).withWidth (3.0f));

        // The ridges along the centre line and the red index line between them, on the cell's
        // centre line (pixel lines 41 and 42).
        g.setColour (juce::Colours::white.withAlpha (0.35f * upper));
        g.fillRect (body.getX(), -2.3f, body.getWidth(), 0.5f);
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.fillRect (body.getX(), -1.6f, body.getWidth(), 0.6f);
        g.fillRect (body.getX(), 1.0f, body.getWidth(), 0.6f);
        g.setColour (palette::accent);
        g.fillRect (body.getX(), -0.5f, body.getWidth(), 1.0f);
    }

    // A bright lip where the top edge meets the light, and a dark outline.
    g.setColour (juce::Colours::white.withAlpha (0.5f * juce::jmin (1.0f, upper)));
    g.fillRoundedRectangle (body.withHeight (0.6f).reduced (corner * 0.6f, 0.0f).translated (0.0f, 0.3f), 0.3f);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.strokePath (outline, juce::PathStrokeType (0.5f));
}

} // namespace

juce::Image renderFaderStrip()
{
    const int cell = vemra::faderCellPixels;
    juce::Image strip (juce::Image::ARGB, cell * vemra::faderColumns, cell * vemra::numFaders, true);

    for (int row = 0; row < vemra::numFaders; ++row)
    {
        const auto& rail = vemra::rails[(size_t) row];
        const auto grain = capGrain (row);

        for (int column = 0; column < vemra::faderColumns; ++column)
        {
            // Column c shows the cap at c / 7 of its travel, from the bottom up.
            const float y = rail.bottom + (rail.top - rail.bottom) * (float) column / (float) (vemra::faderColumns - 1);
            juce::Image image (juce::Image::ARGB, cell, cell, true);
            paintCap (image, grain, { rail.x, y });

            juce::Graphics g (strip);
            g.drawImageAt (image, column * cell, row * cell);
        }
    }
    return strip;
}
