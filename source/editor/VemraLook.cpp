#include "VemraLook.h"

#include "Artwork.h"
#include "BundleArtwork.h"
#include "PanelLayout.h"
#include "VemraFonts.h"

namespace
{
    constexpr int lastKnobFrame = vemra::knobFrames - 1;

    float scaleOf (const juce::Component& component)
    {
        return (float) (double) component.getProperties().getWithDefault (componentProperty::scale, 0.0);
    }

    // The atlas frame `frame` of a knob's block, for an atlas `perLine` frames wide.
    juce::Rectangle<int> frameArea (const vemra::KnobGeometry& knob, int frame, int perLine)
    {
        return { (frame % perLine) * knob.frameSize, knob.atlasTop + (frame / perLine) * knob.frameSize,
                 knob.frameSize, knob.frameSize };
    }

    // Without a usable atlas a knob still shows where it points, so the panel stays playable.
    // The travel matches the atlas frames: 300 degrees, centred on straight up.
    void drawPlainKnob (juce::Graphics& g, juce::Point<float> centre, float radiusX, float radiusY, float depth, float position)
    {
        const auto face = juce::Rectangle<float> (2.0f * radiusX, 2.0f * radiusY).withCentre (centre);

        g.setColour (juce::Colour (0xff0e1012));
        g.fillRect (face.withY (centre.y).withHeight (depth));
        g.fillEllipse (face.translated (0.0f, depth));

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a5157), face.getX(), face.getY(),
                                                 juce::Colour (0xff1d2125), face.getRight(), face.getBottom(), false));
        g.fillEllipse (face);

        const float angle = juce::degreesToRadians (-150.0f + 300.0f * juce::jlimit (0.0f, 1.0f, position));
        const juce::Point<float> direction { std::sin (angle) * radiusX, -std::cos (angle) * radiusY };
        g.setColour (juce::Colour (0xfff0f3f3));
        g.drawLine ({ centre + direction * 0.35f, centre + direction * 0.9f }, juce::jmax (1.0f, radiusX * 0.12f));
    }
}

KnobFrames knobFramesFor (float position)
{
    const float p = juce::jlimit (0.0f, (float) lastKnobFrame, position * (float) lastKnobFrame);
    const int first = (int) p;
    return { first, juce::jmin (first, lastKnobFrame - 1) + 1, p - (float) first };
}

juce::Typeface::Ptr VemraLook::getTypefaceForFont (const juce::Font&)
{
    return sat (14.0f).getTypefacePtr();
}

void VemraLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                      bool highlighted, bool down)
{
    const auto body = button.getLocalBounds().toFloat().reduced (0.6f);
    const bool on = button.getToggleState();

    if (button.getProperties().contains (componentProperty::panel))
    {
        // An idle selector button is only its printing on the panel.
        if (! highlighted && ! down && ! on)
            return;

        const float corner = body.getHeight() * 0.33f;
        g.setColour (juce::Colour (0xff191c1f).withAlpha (on ? 0.94f : 0.25f));
        g.fillRoundedRectangle (body, corner);
        g.setColour (on ? juce::Colour (0xfff05042) : juce::Colours::white.withAlpha (0.55f));
        g.drawRoundedRectangle (body, corner, 1.0f);
        return;
    }

    g.setColour (down ? juce::Colour (0xff505a62) : highlighted ? juce::Colour (0xff3c444b) : juce::Colour (0xff2b3136));
    g.fillRoundedRectangle (body, 4.0f);
    // A switch that is on says so with the accent around it.
    g.setColour (on ? juce::Colour (0xfff05042) : juce::Colour (0xff495159));
    g.drawRoundedRectangle (body, 4.0f, on ? 1.2f : 0.7f);
}

juce::Font VemraLook::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return sat ((float) buttonHeight * 0.42857143f);
}

void VemraLook::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    if (! button.getProperties().contains (componentProperty::panel))
    {
        juce::LookAndFeel_V2::drawButtonText (g, button, highlighted, down);
        return;
    }

    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId));
    g.setFont (sat ((float) button.getHeight() * 0.54f));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

juce::Font VemraLook::getComboBoxFont (juce::ComboBox& box)
{
    return sat ((float) box.getHeight() * 0.4642857f);
}

juce::Slider::SliderLayout VemraLook::getSliderLayout (juce::Slider& slider)
{
    if (! slider.getProperties().contains (componentProperty::faderRow))
        return juce::LookAndFeel_V2::getSliderLayout (slider);

    const int inset = juce::roundToInt (vemra::faderHalfCell * scaleOf (slider));
    auto bounds = slider.getLocalBounds();
    bounds.removeFromTop (inset);
    bounds.removeFromBottom (inset);

    juce::Slider::SliderLayout layout;
    layout.sliderBounds = bounds;
    return layout;
}

void VemraLook::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                  float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                  juce::Slider& slider)
{
    // The two numeric fields of the tuning page show only their text box.
    if (style == juce::Slider::LinearBarVertical)
        return;

    if (! slider.getProperties().contains (componentProperty::faderRow))
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    static const juce::Image strip =
        juce::ImageCache::getFromMemory (Artwork::Faders_png, Artwork::Faders_pngSize).convertedToFormat (juce::Image::ARGB);

    const float s = scaleOf (slider);
    const int row = slider.getProperties()[componentProperty::faderRow];
    const float half = vemra::faderHalfCell * s;
    const float cx = (float) slider.getWidth() * 0.5f;
    const auto proportion = (float) slider.valueToProportionOfLength (slider.getValue());

    faders[(size_t) row].draw (g, strip, row, proportion, { cx - half, sliderPos - half, 2.0f * half, 2.0f * half });
}

void drawKnob (juce::Graphics& g, const juce::Image& atlas, int row, float scale, juce::Point<float> centre, float position)
{
    const auto& knob = vemra::geometry[(size_t) row];
    const juce::Graphics::ScopedSaveState saved (g);

    // A JPEG has no transparency: the frames are cut to the knob's outline (top face, its copy
    // one side-height lower, and the side between them), one design unit wider than the knob.
    const float ax = (knob.radiusX + 1.0f) * scale;
    const float ay = (knob.radiusY + 1.0f) * scale;
    const float d = knob.depth * scale;
    juce::Path outline;
    outline.addEllipse (centre.x - ax, centre.y - ay, 2.0f * ax, 2.0f * ay);
    outline.addEllipse (centre.x - ax, centre.y - ay + d, 2.0f * ax, 2.0f * ay);
    outline.addRectangle (centre.x - ax, centre.y, 2.0f * ax, d);
    g.reduceClipRegion (outline, juce::AffineTransform());

    const int perLine = atlas.isValid() ? atlas.getWidth() / knob.frameSize : 0;
    if (perLine == 0)
    {
        drawPlainKnob (g, centre, knob.radiusX * scale, knob.radiusY * scale, d, position);
        return;
    }

    const auto frames = knobFramesFor (position);
    const float side = scale * (float) knob.frameSize * 0.5f;
    const auto target = juce::Rectangle<float> (side, side).withCentre (centre);

    g.drawImage (atlas.getClippedImage (frameArea (knob, frames.first, perLine)), target, juce::RectanglePlacement::stretchToFit);

    if (frames.second != frames.first)
    {
        g.setOpacity (frames.secondOpacity);
        g.drawImage (atlas.getClippedImage (frameArea (knob, frames.second, perLine)), target, juce::RectanglePlacement::stretchToFit);
    }
}

void RenderedKnob::draw (juce::Graphics& g, const juce::Image& atlas, int row, float scale, int width, int height,
                         float position)
{
    const int w = juce::jmax (1, width);
    const int h = juce::jmax (1, height);

    if (cache.getWidth() != w || cache.getHeight() != h || scale != lastScale || position != lastPosition)
    {
        if (cache.getWidth() != w || cache.getHeight() != h)
            cache = juce::Image (juce::Image::ARGB, w, h, true);
        else
            cache.clear (cache.getBounds());

        juce::Graphics picture (cache);
        drawKnob (picture, atlas, row, scale, { (float) width * 0.5f, (float) height * 0.5f }, position);
        lastScale = scale;
        lastPosition = position;
    }

    g.drawImageAt (cache, 0, 0);
}

void VemraLook::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float position,
                                  float, float, juce::Slider& slider)
{
    const int row = slider.getProperties().getWithDefault (componentProperty::row, -1);
    if (row < 0)
        return;

    static const juce::Image atlas = loadBundleArtwork ("RodiZuzuvez/Knobs.jpg");

    // Knobs have no text box: the layout rectangle is the whole component, and the knob sits
    // in its middle.
    knobs[(size_t) row].draw (g, atlas, row, scaleOf (slider), width, height, position);
}
