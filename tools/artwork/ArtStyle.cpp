#include "ArtStyle.h"

#include "Artwork.h"

#include <vector>

namespace art
{

static const juce::Typeface::Ptr& typefaceFor (Face face)
{
    static const auto regular = juce::Typeface::createSystemTypefaceFor (Artwork::SatoshiRegular_otf, (size_t) Artwork::SatoshiRegular_otfSize);
    static const auto bold = juce::Typeface::createSystemTypefaceFor (Artwork::SatoshiBold_otf, (size_t) Artwork::SatoshiBold_otfSize);
    static const auto display = juce::Typeface::createSystemTypefaceFor (Artwork::ClashDisplayBold_otf, (size_t) Artwork::ClashDisplayBold_otfSize);
    return face == Face::regular ? regular : face == Face::bold ? bold : display;
}

Face faceOf (const juce::Font& f)
{
    for (const auto face : { Face::bold, Face::display })
        if (f.getTypefacePtr() == typefaceFor (face))
            return face;
    return Face::regular;
}

juce::Font font (Face face, float height, float tracking)
{
    const auto& type = typefaceFor (face);
   #if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (type).withHeight (height)).withExtraKerningFactor (tracking);
   #else
    auto f = juce::Font (type).withHeight (height);
    f.setExtraKerningFactor (tracking);
    return f;
   #endif
}

KnobScale scaleFor (const vemra::KnobGeometry& knob, bool bipolar)
{
    const bool large = knob.radiusX > 40.0f;
    const float gap = large ? 4.5f : 3.0f;
    KnobScale scale;
    scale.centre = { knob.centreX, knob.centreY + knob.depth * 0.5f };
    scale.innerX = knob.radiusX + knob.depth * 0.5f + gap;
    scale.innerY = knob.radiusY + knob.depth * 0.5f + gap;
    scale.minorLength = large ? 5.0f : 3.2f;
    scale.majorLength = large ? 8.5f : 5.5f;
    scale.divisions = large ? 20 : 10;
    scale.majorEvery = large ? 5 : 5;
    scale.bipolar = bipolar;
    return scale;
}

juce::Rectangle<float> scaleBounds (const KnobScale& scale)
{
    float left = scale.centre.x, right = left, top = scale.centre.y, bottom = top;
    for (int i = 0; i <= scale.divisions; ++i)
    {
        const float angle = pointerAngle ((float) i / (float) scale.divisions);
        const float length = scale.majorLength;
        for (const auto point : { onEllipse (scale.centre, scale.innerX, scale.innerY, angle),
                                  onEllipse (scale.centre, scale.innerX + length, scale.innerY + length, angle) })
        {
            left = juce::jmin (left, point.x);
            right = juce::jmax (right, point.x);
            top = juce::jmin (top, point.y);
            bottom = juce::jmax (bottom, point.y);
        }
    }
    return { left, top, right - left, bottom - top };
}

void brush (juce::Image& image, juce::Rectangle<int> area, juce::int64 seed, float streakAmount, float noiseAmount)
{
    juce::Random random (seed);
    const juce::Image::BitmapData pixels (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                          juce::Image::BitmapData::readWrite);

    // A streak is one pixel line whose brightness drifts slowly along x, the trace of a brush.
    for (int y = 0; y < area.getHeight(); ++y)
    {
        const float level = (random.nextFloat() * 2.0f - 1.0f) * streakAmount;
        const float wavelength = 120.0f + random.nextFloat() * 500.0f;
        const float phase = random.nextFloat() * juce::MathConstants<float>::twoPi;

        for (int x = 0; x < area.getWidth(); ++x)
        {
            const float drift = 0.55f + 0.45f * std::sin ((float) x / wavelength * juce::MathConstants<float>::twoPi + phase);
            const float delta = level * drift + (random.nextFloat() * 2.0f - 1.0f) * noiseAmount;
            const auto c = pixels.getPixelColour (x, y);
            const auto shift = [delta] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) v + delta)); };
            pixels.setPixelColour (x, y, juce::Colour (shift (c.getRed()), shift (c.getGreen()), shift (c.getBlue()), c.getAlpha()));
        }
    }
}

namespace
{
    // One horizontal and one vertical running-sum pass of a box of half-width r.
    void boxBlur (std::vector<float>& v, int w, int h, int r)
    {
        std::vector<float> line ((size_t) juce::jmax (w, h));
        const float norm = 1.0f / (float) (2 * r + 1);

        for (int y = 0; y < h; ++y)
        {
            float* row = v.data() + (size_t) y * (size_t) w;
            float sum = 0.0f;
            for (int x = -r; x <= r; ++x)
                sum += row[juce::jlimit (0, w - 1, x)];
            for (int x = 0; x < w; ++x)
            {
                line[(size_t) x] = sum * norm;
                sum += row[juce::jlimit (0, w - 1, x + r + 1)] - row[juce::jlimit (0, w - 1, x - r)];
            }
            std::copy (line.begin(), line.begin() + w, row);
        }

        for (int x = 0; x < w; ++x)
        {
            float sum = 0.0f;
            for (int y = -r; y <= r; ++y)
                sum += v[(size_t) juce::jlimit (0, h - 1, y) * (size_t) w + (size_t) x];
            for (int y = 0; y < h; ++y)
            {
                line[(size_t) y] = sum * norm;
                sum += v[(size_t) juce::jlimit (0, h - 1, y + r + 1) * (size_t) w + (size_t) x]
                     - v[(size_t) juce::jlimit (0, h - 1, y - r) * (size_t) w + (size_t) x];
            }
            for (int y = 0; y < h; ++y)
                v[(size_t) y * (size_t) w + (size_t) x] = line[(size_t) y];
        }
    }
}

void softShadow (juce::Image& target, const juce::AffineTransform& toPixels, const juce::Path& shape,
                 juce::Colour colour, float blurPixels)
{
    const int r = juce::jmax (1, juce::roundToInt (blurPixels / 3.0f));
    const int margin = 3 * r + 2;
    const auto area = shape.getBoundsTransformed (toPixels).getSmallestIntegerContainer().expanded (margin);

    juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics mg (mask);
        mg.setColour (juce::Colours::white);
        mg.fillPath (shape, toPixels.translated ((float) -area.getX(), (float) -area.getY()));
    }

    std::vector<float> v ((size_t) area.getWidth() * (size_t) area.getHeight());
    {
        const juce::Image::BitmapData bits (mask, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                v[(size_t) y * (size_t) area.getWidth() + (size_t) x] = (float) *bits.getPixelPointer (x, y) / 255.0f;
    }

    // Three box passes approach a Gaussian closely enough for a shadow.
    for (int pass = 0; pass < 3; ++pass)
        boxBlur (v, area.getWidth(), area.getHeight(), r);

    {
        const juce::Image::BitmapData bits (mask, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                *bits.getPixelPointer (x, y) = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (v[(size_t) y * (size_t) area.getWidth() + (size_t) x] * 255.0f));
    }

    juce::Graphics g (target);
    g.setColour (colour);
    g.drawImageAt (mask, area.getX(), area.getY(), true);
}

} // namespace art
