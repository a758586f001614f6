#include "EditorFixture.h"

#include "PanelLayout.h"
#include "SmallPrint.h"

using editorTest::OpenEditor;

namespace
{
    struct Placement
    {
        int width;
        int parameter;
        juce::Rectangle<int> bounds;
    };
}

// Each bound is its design value times width / 1000, rounded on its own.
TEST_F (OpenEditor, ChildrenSitAtTheirScaledDesignPositions)
{
    const Placement placements[] {
        { 1000, vemra::param::cutoff, { 374, 187, 144, 144 } },
        { 1000, vemra::param::resonance, { 387, 352, 73, 73 } },
        { 1000, vemra::param::triangle, { 66, 231, 42, 162 } },
        { 850, vemra::param::cutoff, { 318, 159, 122, 122 } },
        { 850, vemra::param::resonance, { 329, 299, 62, 62 } },
        { 850, vemra::param::triangle, { 56, 196, 36, 137 } },
    };

    for (const auto& p : placements)
    {
        SCOPED_TRACE (vemra::specs[(size_t) p.parameter].id + juce::String (" at width ") + juce::String (p.width));
        editor->setSize (p.width, p.width * 7 / 10);
        EXPECT_EQ (slider (p.parameter).getBounds(), p.bounds);
    }
}

// The keys share the strip's width: the last one, C8, ends at its right edge, with no blank after it.
TEST_F (OpenEditor, KeyboardFollowsTheWidthAndEndsOnItsLastKey)
{
    auto& keyboard = childOfType<VemraKeyboard>();
    for (const auto& [width, bounds] : { std::pair { 1000, juce::Rectangle<int> (18, 640, 964, 48) },
                                         std::pair { 850, juce::Rectangle<int> (15, 544, 819, 41) },
                                         std::pair { 1500, juce::Rectangle<int> (27, 960, 1446, 72) } })
    {
        SCOPED_TRACE (width);
        editor->setSize (width, width * 7 / 10);
        EXPECT_EQ (keyboard.getBounds(), bounds);
        EXPECT_EQ (keyboard.getLowestVisibleKey(), 24);
        EXPECT_EQ (keyboard.getRangeEnd(), 108);
        const auto last = keyboard.getRectangleForKey (108);
        EXPECT_NEAR (last.getRight(), (float) bounds.getWidth(), 0.5f);
        EXPECT_NEAR (last.getWidth(), (float) bounds.getWidth() / 50.0f, 0.01f);
    }
}

TEST_F (OpenEditor, OpensAtDefaultSizeAndResizesOnlyWithinLimitsAtFixedRatio)
{
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1000, 700));
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1000.0 / 700.0);

    struct Request { juce::Rectangle<int> asked, given; };
    for (const auto& r : { Request { { 0, 0, 2400, 1200 }, { 0, 0, 1500, 1050 } },
                           Request { { 0, 0, 400, 300 }, { 0, 0, 850, 595 } },
                           Request { { 0, 0, 1200, 700 }, { 0, 0, 1200, 840 } } })
    {
        SCOPED_TRACE (r.asked.toString());
        constrainer->setBoundsForComponent (editor.get(), r.asked, false, false, true, true);
        EXPECT_EQ (editor->getBounds(), r.given);
    }
}

// The look-and-feel reads "scale" (and "faderRow") to size what it draws, so every layout must
// refresh them.
TEST_F (OpenEditor, KnobsAndFadersCarryTheCurrentScale)
{
    for (const int width : { 1000, 850, 1500 })
    {
        editor->setSize (width, width * 7 / 10);
        const double s = (double) ((float) width / 1000.0f);

        for (int row = 0; row < vemra::numKnobs; ++row)
        {
            const auto& properties = slider (vemra::geometry[(size_t) row].parameter).getProperties();
            EXPECT_EQ ((double) properties["scale"], s) << "knob row " << row;
            EXPECT_EQ ((int) properties["row"], row);
        }

        for (int row = 0; row < vemra::numFaders; ++row)
        {
            const auto& properties = slider (vemra::rails[(size_t) row].parameter).getProperties();
            EXPECT_EQ ((double) properties["scale"], s) << "fader row " << row;
            EXPECT_EQ ((int) properties["faderRow"], row);
        }
    }
}

// The cap's centre must travel exactly from the rail's top to its bottom: the layout takes half a
// cap cell off both ends of the fader component.
TEST_F (OpenEditor, FaderTravelSpansTheRail)
{
    auto& triangle = slider (vemra::param::triangle);
    const auto layout = triangle.getLookAndFeel().getSliderLayout (triangle);
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 21, 42, 120));
    EXPECT_TRUE (layout.textBoxBounds.isEmpty());

    EXPECT_FLOAT_EQ (triangle.getPositionOfValue (triangle.getMaximum()), 21.0f);
    EXPECT_FLOAT_EQ (triangle.getPositionOfValue (triangle.getMinimum()), 141.0f);
}

TEST_F (OpenEditor, TuningPageSwapsTheKeyboardForTheTwoValueBars)
{
    auto& keyboard = childOfType<VemraKeyboard>();
    auto& tune = slider (vemra::param::tune);
    auto& bend = slider (vemra::param::bend);

    std::vector<juce::Rectangle<int>> before;
    for (auto* c : editor->getChildren())
        before.push_back (c->getBounds());

    EXPECT_TRUE (keyboard.isVisible());
    EXPECT_FALSE (tune.isVisible());
    EXPECT_FALSE (bend.isVisible());

    click ("Tune / MIDI");
    EXPECT_FALSE (keyboard.isVisible());
    EXPECT_TRUE (tune.isVisible());
    EXPECT_TRUE (bend.isVisible());
    EXPECT_EQ (tune.getBounds(), juce::Rectangle<int> (310, 643, 125, 28));
    EXPECT_EQ (bend.getBounds(), juce::Rectangle<int> (690, 643, 125, 28));

    click ("Tune / MIDI");
    EXPECT_TRUE (keyboard.isVisible());
    EXPECT_FALSE (tune.isVisible());

    // Nothing else moves.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (editor->getChildComponent ((int) i)->getBounds(), before[i]) << editor->getChildComponent ((int) i)->getName();
}

TEST_F (OpenEditor, ParametersWithoutAPanelControlGetNoComponent)
{
    for (const int parameter : { (int) vemra::param::wave, (int) vemra::param::effect })
        for (auto* c : editor->getChildren())
            EXPECT_NE (c->getName(), vemra::specs[(size_t) parameter].name);

    EXPECT_FALSE (slider (vemra::param::octave).isVisible());
    EXPECT_FALSE (slider (vemra::param::keyFollow).isVisible());
}

// The panel's small print, which the editor draws itself: from 1000 wide up where and as large as
// the panel picture was laid out for it; at the smallest size at least 8 pixels tall, grown
// about its anchor without touching any other print.
TEST (SmallPrint, KeepsItsLayoutFrom1000AndStaysLegibleAndApartAt850)
{
    ASSERT_FALSE (vemra::panelPrinting.empty());
    for (const float scale : { 1.0f, 1.5f })
        for (const auto& print : vemra::panelPrinting)
        {
            const auto place = placePrint (print, scale);
            EXPECT_EQ (place.fontHeight, print.fontHeight) << print.text;
            EXPECT_LT (place.box.getTopLeft().getDistanceFrom ({ print.x, print.y }), 1e-3f) << print.text;
            EXPECT_NEAR (place.box.getWidth(), print.width, 1e-3f) << print.text;
            EXPECT_NEAR (place.box.getHeight(), print.height, 1e-3f) << print.text;
        }

    const float smallest = 850.0f / 1000.0f;
    std::vector<juce::Rectangle<float>> placed;
    for (const auto& print : vemra::panelPrinting)
    {
        const auto place = placePrint (print, smallest);
        EXPECT_GE (place.fontHeight * smallest, 8.0f - 1e-4f) << print.text;
        // Capitals fill the middle of a font's height, as the panel's own layout check has it.
        placed.push_back (place.box.reduced (2.0f, place.box.getHeight() * 0.14f));
    }
    for (std::size_t i = 0; i < placed.size(); ++i)
        for (std::size_t j = i + 1; j < placed.size(); ++j)
            EXPECT_FALSE (placed[i].intersects (placed[j])) << vemra::panelPrinting[i].text << " / " << vemra::panelPrinting[j].text;
}
