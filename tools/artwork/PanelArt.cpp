#include "Pictures.h"

#include "ArtStyle.h"
#include "ParamSpecs.h"

#include <vector>

namespace
{
using namespace art;
using juce::Colour;
using juce::Justification;
using juce::Point;
using juce::Rectangle;

constexpr float cheekWidth = 16.0f;
const auto toPixels = juce::AffineTransform::scale (pixelsPerUnit);

// Every printed label is remembered with its box, so the finished layout can be checked: no
// label may touch another or sit under a control.
struct Label
{
    juce::String text;
    Rectangle<float> box;
    juce::String ownScale;   // the knob whose scale this label belongs to, if any
};

struct Printing
{
    juce::Graphics& g;
    std::vector<Label> labels;
    juce::String ownScale;
    std::vector<LivePrint>* live = nullptr;   // where the small print goes instead of the picture

    // Prints `text` with its box's left edge, centre or right edge (by `justification`) on `anchor`,
    // centred vertically on it.
    Rectangle<float> text (const juce::String& text, const juce::Font& f, Colour colour, Point<float> anchor,
                           Justification justification = Justification::centred)
    {
        const float width = f.getStringWidthFloat (text);
        Rectangle<float> box (width, f.getHeight());
        if (justification.testFlags (Justification::left))
            box.setPosition (anchor.x, anchor.y - box.getHeight() * 0.5f);
        else if (justification.testFlags (Justification::right))
            box.setPosition (anchor.x - width, anchor.y - box.getHeight() * 0.5f);
        else
            box.setCentre (anchor);

        if (live != nullptr && f.getHeight() < livePrintBelow)
            live->push_back ({ text, box.expanded (2.0f, 0.0f), (int) faceOf (f), f.getHeight(), f.getExtraKerningFactor(), colour.getARGB(),
                               justification.testFlags (Justification::left) ? -1 : justification.testFlags (Justification::right) ? 1 : 0 });
        else
        {
            g.setFont (f);
            g.setColour (colour);
            g.drawText (text, box.expanded (2.0f, 0.0f), Justification::centred, false);
        }

        // Capitals fill the middle of the font's height; the check uses that band.
        const auto inked = box.reduced (0.0f, box.getHeight() * 0.14f);
        labels.push_back ({ text, inked, ownScale });
        return inked;
    }
};

//==============================================================================
// The bare panel: graphite metal, brushed, with walnut end cheeks and a bevelled edge.

void paintMetal (juce::Image& image)
{
    {
        juce::Graphics g (image);
        g.addTransform (toPixels);
        g.setGradientFill (juce::ColourGradient (palette::panelTop, 0.0f, 0.0f, palette::panelBottom, 0.0f, vemra::panelHeight, false));
        g.fillRect (0.0f, 0.0f, vemra::panelWidth, vemra::panelHeight);

        // A broad, faint sheen where the light is nearest.
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.05f), lightXY.x, 40.0f,
                                                 juce::Colours::transparentWhite, lightXY.x + 520.0f, 420.0f, true));
        g.fillRect (0.0f, 0.0f, vemra::panelWidth, vemra::panelHeight);
    }
    brush (image, image.getBounds(), 0x5eed0001, 2.2f, 1.6f);
}

void paintCheeks (juce::Image& image)
{
    const int cheekPixels = juce::roundToInt (cheekWidth * pixelsPerUnit);
    juce::Random random (0x5eed0002);
    const Colour dark (0xff2e1b0f), light (0xff6b4327);

    for (int side = 0; side < 2; ++side)
    {
        const int x0 = side == 0 ? 0 : image.getWidth() - cheekPixels;
        const float a = random.nextFloat() * 6.0f, b = random.nextFloat() * 6.0f;
        const juce::Image::BitmapData pixels (image, x0, 0, cheekPixels, image.getHeight(), juce::Image::BitmapData::readWrite);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < cheekPixels; ++x)
            {
                // Long grain with slow waves and a few darker pores.
                const float u = (float) (x + x0);
                const float wave = 5.0f * std::sin ((float) y / 170.0f + a) + 2.0f * std::sin ((float) y / 43.0f + b);
                const float grain = 0.5f + 0.5f * std::sin ((u + wave) / 3.1f + 0.8f * std::sin ((u - wave) / 11.0f));
                float level = 0.25f + 0.55f * grain * grain + (random.nextFloat() - 0.5f) * 0.12f;

                // Rounded edge: lighter towards the lit left side of each cheek, darker at the seam.
                const float across = (float) x / (float) (cheekPixels - 1);
                level *= 0.78f + 0.32f * std::sin (across * juce::MathConstants<float>::pi) - 0.12f * across;
                pixels.setPixelColour (x, y, dark.interpolatedWith (light, juce::jlimit (0.0f, 1.0f, level)));
            }
    }

    juce::Graphics g (image);
    g.addTransform (toPixels);
    // The seams where the metal meets the wood.
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillRect (cheekWidth - 0.6f, 0.0f, 1.2f, vemra::panelHeight);
    g.fillRect (vemra::panelWidth - cheekWidth - 0.6f, 0.0f, 1.2f, vemra::panelHeight);
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    g.fillRect (cheekWidth + 0.6f, 0.0f, 0.8f, vemra::panelHeight);
    g.fillRect (vemra::panelWidth - cheekWidth + 0.6f, 0.0f, 0.8f, vemra::panelHeight);

    // The folded top edge catches the light; the bottom edge falls into shadow.
    g.setColour (juce::Colours::white.withAlpha (0.13f));
    g.fillRect (cheekWidth, 0.0f, vemra::panelWidth - 2.0f * cheekWidth, 1.2f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRect (cheekWidth, vemra::panelHeight - 1.6f, vemra::panelWidth - 2.0f * cheekWidth, 1.6f);
}

void paintScrew (juce::Image& image, Point<float> centre)
{
    constexpr float radius = 4.2f;
    juce::Path head;
    head.addEllipse (Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
    softShadow (image, toPixels.translated (shadowOffset (centre, 2.0f) * pixelsPerUnit), head, juce::Colours::black.withAlpha (0.6f), 3.0f);

    juce::Graphics g (image);
    g.addTransform (toPixels);
    const auto lit = towardsLight (centre);
    g.setGradientFill (juce::ColourGradient (Colour (0xffb9c0c5), centre + lit * radius, Colour (0xff474e54), centre - lit * radius, false));
    g.fillPath (head);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.strokePath (head, juce::PathStrokeType (0.4f));

    // A cross-head, turned a little as screws are.
    const float angle = 0.35f + 0.5f * (centre.x + centre.y) / 1000.0f;
    for (int k = 0; k < 2; ++k)
    {
        const float a = angle + (float) k * juce::MathConstants<float>::halfPi;
        const Point<float> d { std::cos (a) * radius * 0.62f, std::sin (a) * radius * 0.62f };
        g.setColour (Colour (0xff1c1f22));
        g.drawLine ({ centre - d, centre + d }, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.25f));
        g.drawLine ({ centre - d + Point<float> (0.35f, 0.35f), centre + d + Point<float> (0.35f, 0.35f) }, 0.3f);
    }
}

//==============================================================================
// Printing.

// A title centred in a thin rule, the rule's ends turned towards the section's controls.
void sectionRule (Printing& p, const juce::String& title, float x1, float x2, float y, bool endsDown)
{
    const auto box = p.text (title, font (Face::bold, 9.5f, 0.16f), palette::accent, { (x1 + x2) * 0.5f, y });
    auto& g = p.g;
    g.setColour (palette::rule);
    constexpr float gap = 5.0f, thickness = 0.9f, endLength = 5.0f;
    g.fillRect (x1, y - thickness * 0.5f, box.getX() - gap - x1, thickness);
    g.fillRect (box.getRight() + gap, y - thickness * 0.5f, x2 - box.getRight() - gap, thickness);
    const float endTop = endsDown ? y - thickness * 0.5f : y - endLength;
    g.fillRect (x1, endTop, thickness, endLength + thickness * 0.5f);
    g.fillRect (x2 - thickness, endTop, thickness, endLength + thickness * 0.5f);
}

juce::Font labelFont() { return font (Face::bold, 7.6f, 0.1f); }

void knobScale (juce::Graphics& g, const KnobScale& scale)
{
    for (int i = 0; i <= scale.divisions; ++i)
    {
        const float angle = pointerAngle ((float) i / (float) scale.divisions);
        const bool major = i % scale.majorEvery == 0 || (scale.bipolar && 2 * i == scale.divisions);
        const float length = major ? scale.majorLength : scale.minorLength;
        g.setColour (major ? palette::legend : palette::legendDim);
        g.drawLine ({ onEllipse (scale.centre, scale.innerX, scale.innerY, angle),
                      onEllipse (scale.centre, scale.innerX + length, scale.innerY + length, angle) },
                    major ? 1.15f : 0.75f);
    }
}

// The numbers 0 to 10 around the cutoff knob, at its major marks.
void knobNumbers (Printing& p, const KnobScale& scale)
{
    const auto f = font (Face::regular, 7.0f);
    for (int n = 0; n <= 10; ++n)
    {
        const float angle = pointerAngle ((float) n / 10.0f);
        const float reach = scale.majorLength + 5.5f;
        p.text (juce::String (n), f, palette::legendDim, onEllipse (scale.centre, scale.innerX + reach, scale.innerY + reach, angle));
    }
}

// The knob's shadow on the panel: a soft cast shadow away from the light and a tight, dark
// contact shadow around its base.
void knobShadow (juce::Image& image, const vemra::KnobGeometry& knob)
{
    const Point<float> centre { knob.centreX, knob.centreY };
    juce::Path base;
    base.addEllipse (Rectangle<float> (2.0f * knob.radiusX, 2.0f * knob.radiusY).withCentre (centre.translated (0.0f, knob.depth)));
    const float height = knob.radiusX > 40.0f ? 22.0f : 15.0f;
    softShadow (image, toPixels.translated (shadowOffset (centre, height) * pixelsPerUnit), base,
                juce::Colours::black.withAlpha (0.55f), knob.radiusX * 0.35f * pixelsPerUnit);
    softShadow (image, toPixels, base, juce::Colours::black.withAlpha (0.65f), 3.0f);
}

// Fader slot, recessed into the panel: dark, with its lower lip catching the light.
void faderSlot (juce::Graphics& g, const vemra::FaderRail& rail)
{
    const auto slot = Rectangle<float> (rail.x - 1.9f, rail.top - 7.0f, 3.8f, rail.bottom - rail.top + 14.0f);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.fillRoundedRectangle (slot.translated (0.35f, 0.6f), 1.9f);
    g.setColour (palette::slot);
    g.fillRoundedRectangle (slot, 1.9f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.8f), slot.getX(), 0.0f,
                                             juce::Colours::transparentBlack, slot.getRight(), 0.0f, false));
    g.fillRoundedRectangle (slot.reduced (0.3f), 1.6f);
}

// A column of scale marks between faders: 0 to 10 along the cap's travel, longer at 0, 5 and 10.
void faderTicks (juce::Graphics& g, float x, float top, float bottom)
{
    for (int k = 0; k <= 10; ++k)
    {
        const float y = bottom - (bottom - top) * (float) k / 10.0f;
        const bool major = k % 5 == 0;
        const float half = major ? 4.0f : 2.2f;
        g.setColour (major ? palette::legend : palette::legendDim);
        g.fillRect (x - half, y - (major ? 0.55f : 0.4f), 2.0f * half, major ? 1.1f : 0.8f);
    }
}

// A row of faders with its tick columns between and beside the slots, its numbers on the left and
// each fader's name under it. Returns the area the marks cover.
Rectangle<float> faderGroup (Printing& p, int firstRail, int count, const char* const* names, float labelY)
{
    const auto& first = vemra::rails[(size_t) firstRail];
    const auto& last = vemra::rails[(size_t) (firstRail + count - 1)];
    const float spacing = (last.x - first.x) / (float) (count - 1);

    for (int i = 0; i < count; ++i)
        faderSlot (p.g, vemra::rails[(size_t) (firstRail + i)]);

    for (int i = 0; i <= count; ++i)
        faderTicks (p.g, first.x + spacing * ((float) i - 0.5f), first.top, first.bottom);

    const float numbersRight = first.x - spacing * 0.5f - 6.0f;
    const auto f = font (Face::regular, 7.0f);
    p.text ("10", f, palette::legendDim, { numbersRight, first.top }, Justification::right);
    p.text ("5", f, palette::legendDim, { numbersRight, (first.top + first.bottom) * 0.5f }, Justification::right);
    p.text ("0", f, palette::legendDim, { numbersRight, first.bottom }, Justification::right);

    for (int i = 0; i < count; ++i)
        p.text (juce::String::fromUTF8 (names[i]), labelFont(), palette::legend, { vemra::rails[(size_t) (firstRail + i)].x, labelY });

    return { first.x - spacing * 0.5f - 4.0f, first.top - 7.0f, spacing * (float) count + 8.0f, first.bottom - first.top + 14.0f };
}

// Small pictures of the mixer's six sources above their faders.
void waveIcons (juce::Graphics& g, float y)
{
    constexpr float w = 16.0f, h = 7.0f;
    for (int i = 0; i < 6; ++i)
    {
        const float x0 = vemra::rails[(size_t) i].x - w * 0.5f;
        const float top = y - h * 0.5f, bottom = y + h * 0.5f;
        juce::Path path;
        switch (i)
        {
            case 0: // triangle
                path.startNewSubPath (x0, y);
                path.lineTo (x0 + w * 0.25f, top);
                path.lineTo (x0 + w * 0.75f, bottom);
                path.lineTo (x0 + w, y);
                break;
            case 1: // saw
                path.startNewSubPath (x0, bottom);
                path.lineTo (x0 + w * 0.5f, top);
                path.lineTo (x0 + w * 0.5f, bottom);
                path.lineTo (x0 + w, top);
                path.lineTo (x0 + w, bottom);
                break;
            case 2: // square
            case 3: // sub-octave square, one octave down
            case 4: // two octaves down
            {
                const int halfPeriods = i == 2 ? 4 : i == 3 ? 2 : 1;
                path.startNewSubPath (x0, bottom);
                for (int k = 0; k < halfPeriods; ++k)
                {
                    const float xa = x0 + w * (float) k / (float) halfPeriods;
                    const float xb = x0 + w * (float) (k + 1) / (float) halfPeriods;
                    const float level = k % 2 == 0 ? top : bottom;
                    path.lineTo (xa, level);
                    path.lineTo (xb, level);
                }
                path.lineTo (x0 + w, bottom);
                break;
            }
            default: // noise
            {
                juce::Random random (0x5eed0003);
                path.startNewSubPath (x0, y);
                for (int k = 1; k <= 12; ++k)
                    path.lineTo (x0 + w * (float) k / 12.0f, y + (random.nextFloat() - 0.5f) * h);
                break;
            }
        }
        g.setColour (palette::legendDim);
        g.strokePath (path, juce::PathStrokeType (0.9f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

// The printed fields under the selector buttons: one light band under the three footage buttons,
// one dark band under the three key-follow buttons.
Rectangle<float> buttonField (juce::Graphics& g, int firstButton, Colour fill, bool light)
{
    Rectangle<float> area;
    for (int i = firstButton; i < firstButton + 3; ++i)
    {
        const auto& b = vemra::panelButtons[(size_t) i];
        area = area.isEmpty() ? Rectangle<float> (b.x, b.y, b.width, b.height) : area.getUnion ({ b.x, b.y, b.width, b.height });
    }
    area = area.expanded (2.2f, 2.2f);

    g.setColour (light ? juce::Colours::black.withAlpha (0.35f) : juce::Colours::white.withAlpha (0.10f));
    g.fillRoundedRectangle (area.translated (0.3f, 0.6f), 4.0f);
    g.setGradientFill (juce::ColourGradient (fill.brighter (light ? 0.06f : 0.25f), 0.0f, area.getY(),
                                             fill.darker (light ? 0.08f : 0.1f), 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area, 4.0f);

    // Thin separators between the buttons, as printed on the field.
    g.setColour (light ? Colour (0xff9ea49b) : Colour (0xff2c3236));
    for (int i = firstButton; i < firstButton + 2; ++i)
    {
        const auto& b = vemra::panelButtons[(size_t) i];
        const auto& next = vemra::panelButtons[(size_t) (i + 1)];
        const float x = (b.x + b.width + next.x) * 0.5f;
        g.fillRect (x - 0.4f, area.getY() + 5.0f, 0.8f, area.getHeight() - 10.0f);
    }
    return area;
}

void brandBadge (Printing& p)
{
    auto& g = p.g;
    constexpr float x = 44.0f;
    g.setColour (palette::accent);
    g.fillRect (x, 38.0f, 3.2f, 66.0f);

    p.text ("VEMRA INSTRUMENTS", font (Face::bold, 8.0f, 0.34f), palette::legendDim, { x + 12.0f, 44.0f }, Justification::left);
    p.text ("DURU", font (Face::display, 48.0f, 0.06f), palette::legend, { x + 10.0f, 75.0f }, Justification::left);
    p.text ("EIGHT-VOICE POLYPHONIC SYNTHESIZER", font (Face::regular, 7.4f, 0.2f), palette::legendDim, { x + 12.0f, 100.0f },
            Justification::left);
}

//==============================================================================

// What the editor draws over the panel, in picture coordinates: each knob's outline (top face,
// side and the one-unit ring of its frame) and the whole travel of each fader cap, as boxes; and
// the selector buttons.
std::vector<std::pair<juce::String, Rectangle<float>>> controlAreas()
{
    std::vector<std::pair<juce::String, Rectangle<float>>> areas;
    for (const auto& knob : vemra::geometry)
        areas.push_back ({ vemra::specs[(size_t) knob.parameter].id,
                           { knob.centreX - knob.radiusX - 1.0f, knob.centreY - knob.radiusY - 1.0f,
                             2.0f * knob.radiusX + 2.0f, 2.0f * knob.radiusY + 2.0f + knob.depth } });
    for (const auto& rail : vemra::rails)
        areas.push_back ({ vemra::specs[(size_t) rail.parameter].id,
                           { rail.x - 15.5f, rail.top - 9.0f, 31.0f, rail.bottom - rail.top + 18.0f } });
    for (const auto& b : vemra::panelButtons)
        areas.push_back ({ juce::String::fromUTF8 (b.label), { b.x, b.y, b.width, b.height } });
    return areas;
}

void checkLayout (const Printing& p, const std::vector<std::pair<juce::String, Rectangle<float>>>& marks,
                  juce::StringArray& problems)
{
    const auto areas = controlAreas();

    for (size_t i = 0; i < p.labels.size(); ++i)
    {
        const auto& [text, box, ownScale] = p.labels[i];

        if (! Rectangle<float> (cheekWidth, 0.0f, vemra::panelWidth - 2.0f * cheekWidth, vemra::panelHeight).contains (box))
            problems.add ("label '" + text + "' leaves the panel");

        for (size_t j = i + 1; j < p.labels.size(); ++j)
            if (box.intersects (p.labels[j].box))
                problems.add ("labels '" + text + "' and '" + p.labels[j].text + "' collide");

        for (const auto& [name, area] : areas)
            if (box.intersects (area))
                problems.add ("label '" + text + "' lies under the control " + name);

        for (const auto& [name, area] : marks)
            if (name != ownScale && box.intersects (area))
                problems.add ("label '" + text + "' touches the marks of " + name);
    }
}

} // namespace

juce::Image renderPanel (juce::StringArray& problems, std::vector<LivePrint>* live)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (vemra::panelWidth * pixelsPerUnit),
                       juce::roundToInt (vemra::panelHeight * pixelsPerUnit), true);
    paintMetal (image);
    paintCheeks (image);

    for (const auto screw : { Point<float> (30.0f, 15.0f), Point<float> (970.0f, 15.0f),
                              Point<float> (30.0f, 545.0f), Point<float> (970.0f, 545.0f) })
        paintScrew (image, screw);

    std::vector<std::pair<juce::String, Rectangle<float>>> marks;
    juce::Graphics g (image);
    g.addTransform (toPixels);
    Printing p { g, {}, {}, live };

    brandBadge (p);

    // Oscillator mixer and footage.
    sectionRule (p, "OSCILLATOR MIXER", 50.0f, 356.0f, 158.0f, true);
    waveIcons (g, 176.0f);
    static const char* const mixerNames[] { "TRIANGLE", "SAW", "SQUARE", "SUB \xe2\x88\x92" "1", "SUB \xe2\x88\x92" "2", "NOISE" };
    marks.push_back ({ "mixer faders", faderGroup (p, 0, 6, mixerNames, 355.5f) });
    const auto octaveField = buttonField (g, 0, palette::lightField, true);
    p.text ("OCTAVE", labelFont(), palette::legend, { octaveField.getX() - 5.0f, octaveField.getCentreY() }, Justification::right);

    // Filter.
    sectionRule (p, "FILTER", 372.0f, 694.0f, 122.0f, true);
    const auto keyField = buttonField (g, 3, palette::darkField, false);
    p.text ("KEY FOLLOW", labelFont(), palette::legend, { keyField.getCentreX(), keyField.getBottom() + 6.5f });

    // Envelope.
    sectionRule (p, "ENVELOPE", 706.0f, 944.0f, 206.0f, true);
    static const char* const envelopeNames[] { "ATTACK", "DECAY", "SUSTAIN", "RELEASE" };
    marks.push_back ({ "envelope faders", faderGroup (p, 6, 4, envelopeNames, 366.5f) });

    // Output, and the lower row: LFO, effects, amplifier.
    sectionRule (p, "OUTPUT", 772.0f, 944.0f, 40.0f, true);
    sectionRule (p, "LFO", 164.0f, 388.0f, 504.0f, false);
    sectionRule (p, "EFFECTS", 492.0f, 715.0f, 504.0f, false);
    sectionRule (p, "AMP", 838.0f, 926.0f, 504.0f, false);

    // The knobs' scales and names. Names sit in the gap at the bottom of the travel where there
    // is room, beside the knob where the next control is too close.
    struct KnobPrint { const char* name; bool beside; bool bipolar; };
    static const KnobPrint prints[vemra::numKnobs] {
        { "CUTOFF", false, false }, { "RESONANCE", false, false }, { "AMOUNT", false, true },  { "RATE", false, false },
        { "VELOCITY", true, false }, { "ENV AMOUNT", true, false }, { "VOLUME", false, false }, { "VELOCITY", false, false },
        { "CHORUS", false, false }, { "DRIVE", false, false } };

    for (int row = 0; row < vemra::numKnobs; ++row)
    {
        const auto& knob = vemra::geometry[(size_t) row];
        const auto scale = scaleFor (knob, prints[row].bipolar);
        knobScale (g, scale);
        marks.push_back ({ vemra::specs[(size_t) knob.parameter].id, scaleBounds (scale) });

        const float half = knob.radiusX + 8.0f;
        if (prints[row].beside)
            p.text (prints[row].name, labelFont(), palette::legend, { scaleBounds (scale).getRight() + 4.0f, knob.centreY }, Justification::left);
        else
            p.text (prints[row].name, labelFont(), palette::legend, { knob.centreX, knob.centreY + half + 6.5f });

        if (row == 0)
        {
            // The numbers ring the marks, inside their bounding box but clear of the marks themselves.
            p.ownScale = vemra::specs[(size_t) knob.parameter].id;
            knobNumbers (p, scale);
            p.ownScale = {};
        }
    }

    checkLayout (p, marks, problems);

    for (const auto& knob : vemra::geometry)
        knobShadow (image, knob);

    return problems.isEmpty() ? image : juce::Image();
}
