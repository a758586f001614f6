#include "EditorFixture.h"

#include "BundleArtwork.h"
#include "EditorReadout.h"
#include "PanelLayout.h"
#include "RenderedFader.h"
#include "VemraFonts.h"

using editorTest::OpenEditor;

TEST (Readout, ShowsPercentagesForUnitRangesUnitsOtherwiseAndNamesForSwitches)
{
    struct Case { int parameter; float value; const char* text; };
    const Case cases[] {
        { vemra::param::resonance, 0.33070865f, "33.1 %" },
        { vemra::param::lfo, -0.5f, "-50.0 %" },
        { vemra::param::lfo, -1.0f, "-100.0 %" },
        { vemra::param::cutoff, 92.197296f, "92.2 Hz" },
        { vemra::param::decay, 568.0f, "568.0 ms" },
        { vemra::param::volume, 0.0f, "0.0 dB" },
        { vemra::param::tune, 0.0f, "0.0 ct" },
        { vemra::param::bend, 12.0f, "12 st" },
        { vemra::param::rate, 0.02f, "0.02 Hz" },          // below 1, two decimals where the step allows
        { vemra::param::attack, 0.0f, "0.00 ms" },
        { vemra::param::tune, -0.04f, "0.0 ct" },           // no sign without a value
        { vemra::param::octave, 1.0f, "8\xe2\x80\xb2" },
        { vemra::param::keyFollow, 0.0f, "Off" },
        { vemra::param::keyFollow, 3.0f, "3/3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (vemra::specs[(size_t) c.parameter].id);
        EXPECT_EQ (readoutText (c.parameter, c.value), juce::String::fromUTF8 (c.text));
    }
}

TEST (Meter, LightsSegmentsStrictlyAboveTheirThresholdWithTheTopThreeRed)
{
    const juce::Colour off (0xff3c444a), lit (0xffe2e5e7), red (0xfff05042);
    struct Case { float level; int segment; juce::Colour colour; };
    const Case cases[] {
        { 0.0f, 0, off },
        { 1.0e-30f, 0, lit },          // any level above zero lights the first segment
        { 1.0e-30f, 1, off },
        { 0.25f, 17, lit },            // 3 x 0.25 = 18 / 24 exactly: segment 18 stays dark
        { 0.25f, 18, off },
        { 1.0f, 20, lit },
        { 1.0f, 21, red },
        { 1.0f, 23, red },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("level " + juce::String (c.level) + " segment " + juce::String (c.segment));
        EXPECT_EQ (meterSegmentColour (c.segment, c.level), c.colour);
    }
}

TEST_F (OpenEditor, MeterJumpsToThePeakAndFallsBackGeometrically)
{
    auto& vemraEditor = dynamic_cast<VemraEditor&> (*editor);
    const auto segmentColour = [this] (int i)
    {
        const auto picture = editor->createComponentSnapshot (editor->getLocalBounds());
        return picture.getPixelAt (864 + 5 * i, 622);
    };

    processor.outputPeak = 1.0f;
    vemraEditor.timerCallback();
    EXPECT_EQ (segmentColour (0), juce::Colour (0xffe2e5e7));
    EXPECT_EQ (segmentColour (20), juce::Colour (0xffe2e5e7));
    EXPECT_EQ (segmentColour (23), juce::Colour (0xfff05042));

    // 0.85^8 = 0.27: above 19/72 but not above 20/72.
    processor.outputPeak = 0.0f;
    for (int tick = 0; tick < 8; ++tick)
        vemraEditor.timerCallback();
    EXPECT_EQ (segmentColour (19), juce::Colour (0xffe2e5e7));
    EXPECT_EQ (segmentColour (20), juce::Colour (0xff3c444a));

    // 0.85^100 = 9e-8: below the silence floor the first segment goes out too.
    for (int tick = 0; tick < 92; ++tick)
        vemraEditor.timerCallback();
    EXPECT_EQ (segmentColour (0), juce::Colour (0xff3c444a));
}

TEST (KnobFrames, PickTheTwoFramesAroundThePosition)
{
    struct Case { float position; int first, second; float opacity; };
    const Case cases[] {
        { 0.0f, 0, 1, 0.0f },
        { 0.5f, 90, 91, 0.0f },
        { 0.9975f, 179, 180, 0.55f },
        { 1.0f, 180, 180, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        const auto frames = knobFramesFor (c.position);
        EXPECT_EQ (frames.first, c.first);
        EXPECT_EQ (frames.second, c.second);
        if (frames.first != frames.second)
        {
            EXPECT_NEAR (frames.secondOpacity, c.opacity, 1.0e-4f);
        }
    }
}

// The atlas frames are square JPEG pictures: only the knob's outline may reach the screen.
TEST_F (OpenEditor, KnobDrawsInsideItsOutlineOnly)
{
    auto& cutoff = slider (vemra::param::cutoff);
    const auto& knob = vemra::geometry[0];
    const auto picture = cutoff.createComponentSnapshot (cutoff.getLocalBounds());
    const float c = (float) cutoff.getWidth() * 0.5f;

    EXPECT_EQ (picture.getPixelAt (juce::roundToInt (c), juce::roundToInt (c)).getAlpha(), 255);
    EXPECT_EQ (picture.getPixelAt (juce::roundToInt (c), juce::roundToInt (c + knob.radiusY + knob.depth * 0.5f)).getAlpha(), 255);
    EXPECT_EQ (picture.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_EQ (picture.getPixelAt (juce::roundToInt (c + knob.radiusX + 3.0f), juce::roundToInt (c)).getAlpha(), 0);
    EXPECT_EQ (picture.getPixelAt (juce::roundToInt (c), juce::roundToInt (c - knob.radiusY - 3.0f)).getAlpha(), 0);

    // The frame follows the value: the far ends of the travel look different.
    cutoff.setValue (cutoff.getMaximum());
    const auto atMaximum = cutoff.createComponentSnapshot (cutoff.getLocalBounds());
    int differing = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            differing += picture.getPixelAt (x, y) != atMaximum.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 100);
}

namespace
{
    // Knob row 2 (a small knob) drawn at scale 1 in the middle of an 80 x 80 transparent picture.
    juce::Image paintSmallKnob (const juce::Image& atlas, float position)
    {
        juce::Image picture (juce::Image::ARGB, 80, 80, true);
        juce::Graphics g (picture);
        drawKnob (g, atlas, 2, 1.0f, { 40.0f, 40.0f }, position);

        // Whatever is painted after the knob is neither clipped nor faded by it.
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, 2, 2);
        return picture;
    }

    int differingPixels (const juce::Image& a, const juce::Image& b)
    {
        int differing = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return differing;
    }
}

// Without a usable atlas (missing, or narrower than one frame) the knob is drawn plainly, still
// inside its outline and still showing where it points.
TEST (Knob, StaysVisibleAndPointsWithoutAUsableAtlas)
{
    const juce::Image atlases[] { {}, juce::Image (juce::Image::RGB, 100, 11000, true), loadBundleArtwork ("RodiZuzuvez/Knobs.jpg") };

    for (const auto& atlas : atlases)
    {
        SCOPED_TRACE ("atlas width " + juce::String (atlas.getWidth()));
        const auto atMinimum = paintSmallKnob (atlas, 0.0f);
        const auto atMaximum = paintSmallKnob (atlas, 1.0f);

        EXPECT_EQ (atMinimum.getPixelAt (40, 40).getAlpha(), 255);
        EXPECT_EQ (atMinimum.getPixelAt (40, 8).getAlpha(), 0);
        EXPECT_EQ (atMinimum.getPixelAt (70, 40).getAlpha(), 0);
        EXPECT_GT (differingPixels (atMinimum, atMaximum), 20);
        EXPECT_EQ (atMinimum.getPixelAt (0, 0), juce::Colours::red);
    }
}

TEST (FaderBlend, StepsEachChannelTowardsTheOtherPixelRoundingDown)
{
    struct Case { std::uint32_t a, b, t, expected; };
    const Case cases[] {
        { 0xff0a0a0a, 0xff050505, 128, 0xff070707 },   // 10 + floor (-2.5) = 7
        { 0xff0a0a0a, 0xff0f0f0f, 128, 0xff0c0c0c },   // 10 + floor (2.5) = 12
        { 0x800a0a0a, 0x40050505, 128, 0x60070707 },   // alpha blends like the colours
        { 0x12345678, 0xfedcba98, 0, 0x12345678 },
        { 0x00000000, 0xffffffff, 256, 0xffffffff },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((int) c.a) + " to " + juce::String::toHexString ((int) c.b));
        EXPECT_EQ (blendPixel (c.a, c.b, c.t), c.expected);
    }
}

namespace
{
    // A strip of 8 x 10 cells of 2 x 2 pixels; line 0 holds `columns`, the other lines stay clear.
    juce::Image tinyStrip (const std::array<std::uint32_t, 8>& columns)
    {
        juce::Image strip (juce::Image::ARGB, 16, 20, true);
        const juce::Image::BitmapData pixels (strip, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 16; ++x)
                *reinterpret_cast<std::uint32_t*> (pixels.getPixelPointer (x, y)) = columns[(size_t) (x / 2)];
        return strip;
    }

    std::uint32_t cachedPixel (const RenderedFader& fader)
    {
        const juce::Image::BitmapData pixels (fader.cache, juce::Image::BitmapData::readOnly);
        return *reinterpret_cast<const std::uint32_t*> (pixels.getPixelPointer (1, 1));
    }
}

TEST (RenderedFader, BlendsTheTwoNearestViewsAndReblendsOnlyWhenMoved)
{
    const auto strip = tinyStrip ({ 0xff010101, 0xff202020, 0xff303030, 0xff0a0a0a, 0xff050505, 0xff404040, 0xff505050, 0xff7f7f7f });
    juce::Image target (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (target);
    RenderedFader fader;

    struct Case { float proportion; std::uint32_t expected; };
    for (const auto& c : { Case { 0.5f, 0xff070707 },      // columns 3 and 4, halfway
                           Case { 0.0f, 0xff010101 },      // column 0 unchanged
                           Case { 1.0f, 0xff7f7f7f },      // column 7 unchanged
                           Case { -0.2f, 0xff010101 },
                           Case { 1.7f, 0xff7f7f7f } })
    {
        SCOPED_TRACE (c.proportion);
        fader.draw (g, strip, 0, c.proportion, { 0.0f, 0.0f, 4.0f, 4.0f });
        EXPECT_EQ (fader.cache.getWidth(), 2);
        EXPECT_EQ (cachedPixel (fader), c.expected);
    }

    // At an unchanged position the cache is drawn as it is, without reading the strip again.
    const auto other = tinyStrip ({ 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff });
    fader.draw (g, other, 0, 1.0f, { 0.0f, 0.0f, 4.0f, 4.0f });
    EXPECT_EQ (cachedPixel (fader), 0xff7f7f7fu);
    fader.draw (g, other, 0, 0.9f, { 0.0f, 0.0f, 4.0f, 4.0f });
    EXPECT_EQ (cachedPixel (fader), 0xffffffffu);
}

TEST (Fonts, ComeFromTheEmbeddedTypefaces)
{
    EXPECT_EQ (sat (12.0f).getTypefaceName(), "Inter");
    EXPECT_EQ (brand (28.0f).getTypefaceName(), "League Spartan");
    EXPECT_FLOAT_EQ (sat (12.0f).getHeight(), 12.0f);

    VemraLook look;
    juce::TextButton button;
    button.setSize (60, 28);
    juce::ComboBox box;
    box.setSize (300, 28);
    EXPECT_NEAR (look.getTextButtonFont (button, 28).getHeight(), 12.0f, 1.0e-4f);
    EXPECT_NEAR (look.getComboBoxFont (box).getHeight(), 13.0f, 1.0e-4f);

    // Whatever font JUCE resolves through the look-and-feel gets the text face.
    const auto text = sat (14.0f).getTypefacePtr();
    EXPECT_EQ (look.getTypefaceForFont (juce::Font ("Serif", 20.0f, juce::Font::bold | juce::Font::italic)), text);
}
