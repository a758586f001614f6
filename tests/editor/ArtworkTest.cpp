/*
 * Compares the editor's pictures with the layout constants the drawing code uses, by sampling
 * single pixels at places worked out from those constants. The panel and the knob atlas are read
 * from the source tree, the fader strip from the data compiled into the program. Each picture's
 * size is asserted first, because the pixel positions mean nothing if it is wrong. The last test
 * looks at no pixels: it builds a tree of empty files in the temporary folder and checks which
 * folder artworkFolderFor answers for each module path.
 */
#include "PanelLayout.h"

#include "Artwork.h"
#include "BundleArtwork.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

// The committed pictures, as the generator in tools/artwork wrote them. Sizes and grids are what
// the knob and fader drawing and the panel stretch rely on; the content checks catch a picture
// whose frames or cells slipped out of their places.
namespace
{
    // A missing or unreadable file gives a null image of width 0, so callers must assert the size
    // before they read pixels.
    juce::Image committed (const char* path)
    {
        return juce::ImageFileFormat::loadFrom (juce::File (VEMRA_SOURCE_DIR).getChildFile (path));
    }

    // Runs from 0 for black to 1 for white; the limits in the tests are on this scale.
    float brightness (juce::Colour c) { return c.getPerceivedBrightness(); }
}

TEST (Artwork, PanelCoversTheDesignRectangleWithLightAndDarkFieldsUnderTheButtons)
{
    const auto panel = committed ("RodiZuzuvez/Panel.jpg");
    ASSERT_EQ (panel.getWidth(), 2000);
    ASSERT_EQ (panel.getHeight(), 1120);

    // Octave labels are dark when off, key-follow labels light: the panel must be the opposite.
    for (const auto& button : vemra::panelButtons)
    {
        SCOPED_TRACE (juce::String::fromUTF8 (button.label));
        // The picture has two pixels per design unit. The sample lies 3 units inside the button's
        // left edge at half its height: a button at x 100, y 200, height 20 is read at pixel 206,
        // 420.
        const auto colour = panel.getPixelAt (juce::roundToInt ((button.x + 3.0f) * 2.0f),
                                              juce::roundToInt ((button.y + button.height * 0.5f) * 2.0f));
        // Parameter 12 has the dark labels and needs a light ground; the other buttons need a dark
        // one. A middle tone between 0.2 and 0.7 fails for both.
        if (button.parameter == 12)
            EXPECT_GT (brightness (colour), 0.7f);
        else
            EXPECT_LT (brightness (colour), 0.2f);
    }
}

TEST (Artwork, KnobAtlasHoldsEveryFrameCentredInItsCell)
{
    const auto atlas = committed ("RodiZuzuvez/Knobs.jpg");
    ASSERT_EQ (atlas.getWidth(), vemra::knobAtlasWidth);
    ASSERT_EQ (atlas.getHeight(), vemra::knobAtlasHeight);

    for (int row = 0; row < vemra::numKnobs; ++row)
    {
        const auto& knob = vemra::geometry[(size_t) row];
        const int perLine = atlas.getWidth() / knob.frameSize;
        // Rounded up, so that a last line that is only partly filled counts too: 181 frames at 20
        // to a line need 10 lines, where plain division gives 9.
        const int lines = (vemra::knobFrames + perLine - 1) / perLine;
        // A knob's block must end exactly where the next one begins, and the last at the picture's
        // bottom. This finds gaps and overlaps alike, and needs the geometry table to be in the
        // atlas's order from top to bottom.
        const int blockEnd = row + 1 < vemra::numKnobs ? vemra::geometry[(size_t) row + 1].atlasTop : atlas.getHeight();
        EXPECT_EQ (knob.atlasTop + lines * knob.frameSize, blockEnd) << "row " << row;

        for (int frame = 0; frame < vemra::knobFrames; ++frame)
        {
            // Frames run left to right, then down. With 20 to a line, frame 45 is in column 5 of
            // the third line.
            const int x = (frame % perLine) * knob.frameSize, y = knob.atlasTop + (frame / perLine) * knob.frameSize;
            const int half = knob.frameSize / 2;

            // The knob's metal cap in the middle; the panel, dark, in the corners.
            ASSERT_GT (brightness (atlas.getPixelAt (x + half, y + half)), 0.4f) << "row " << row << " frame " << frame;
            // This point and the next mirror each other, both 2 pixels in from their corner. In a
            // cell that slipped far enough, a cap reaches one of them or leaves the middle.
            ASSERT_LT (brightness (atlas.getPixelAt (x + 2, y + 2)), 0.3f) << "row " << row << " frame " << frame;
            ASSERT_LT (brightness (atlas.getPixelAt (x + knob.frameSize - 3, y + knob.frameSize - 3)), 0.3f);
        }

        // The pointer turns: the first and last frames differ in the upper half of the knob.
        const auto first = atlas.getClippedImage ({ 0, knob.atlasTop, knob.frameSize, knob.frameSize });
        // The last frame is written as 180 here, while the loop above goes by knobFrames; a change
        // of the frame count must be made in both.
        const auto last = atlas.getClippedImage ({ (180 % perLine) * knob.frameSize, knob.atlasTop + (180 / perLine) * knob.frameSize,
                                                   knob.frameSize, knob.frameSize });
        int differing = 0;
        // Every pixel of the cell is compared, and only a brightness step above 0.3 counts, so
        // JPEG noise does not pass for a moved pointer.
        for (int py = 0; py < knob.frameSize; ++py)
            for (int px = 0; px < knob.frameSize; ++px)
                differing += std::abs (brightness (first.getPixelAt (px, py)) - brightness (last.getPixelAt (px, py))) > 0.3f ? 1 : 0;
        // A cell 100 pixels wide needs more than 50 changed pixels.
        EXPECT_GT (differing, knob.frameSize / 2) << "row " << row;
    }
}

TEST (Artwork, FaderStripHasACapCentredInEveryCellOnATransparentGround)
{
    // Decoded from the program's own data and not from a file, so a changed picture is seen only
    // after a rebuild.
    const auto strip = juce::ImageCache::getFromMemory (Artwork::Faders_png, Artwork::Faders_pngSize);
    ASSERT_EQ (strip.getWidth(), 672);
    ASSERT_EQ (strip.getHeight(), 840);
    ASSERT_TRUE (strip.hasAlphaChannel());

    constexpr int cell = vemra::faderCellPixels;
    for (int row = 0; row < vemra::numFaders; ++row)
        for (int column = 0; column < vemra::faderColumns; ++column)
        {
            SCOPED_TRACE ("cell " + juce::String (column) + ", " + juce::String (row));
            const int x0 = column * cell, y0 = row * cell;

            // Opposite corners must be fully clear; a cap reaching over from a neighbouring cell
            // would show here.
            EXPECT_EQ (strip.getPixelAt (x0, y0).getAlpha(), 0);
            EXPECT_EQ (strip.getPixelAt (x0 + cell - 1, y0 + cell - 1).getAlpha(), 0);

            // The red index line fills pixel lines 41 and 42, and only those.
            for (const int line : { 41, 42 })
            {
                // Red is judged by its lead over green, since a light grey cap has a high red
                // value too.
                const auto c = strip.getPixelAt (x0 + cell / 2, y0 + line);
                EXPECT_EQ (c.getAlpha(), 255);
                EXPECT_GT ((int) c.getRed() - (int) c.getGreen(), 100) << "line " << line;
            }
            // Three pixels beyond the line on either side. The pixels between are left unchecked,
            // so the line may have soft edges.
            for (const int line : { 38, 45 })
            {
                const auto c = strip.getPixelAt (x0 + cell / 2, y0 + line);
                EXPECT_LT ((int) c.getRed() - (int) c.getGreen(), 40) << "line " << line;
            }

            // Opaque cap edges are symmetric about the cell's centre.
            int left = cell, right = -1;
            // The start values lie outside the cell, so the first opaque pixel sets both. If there
            // is none, the symmetry check below still adds up to cell - 1, and it is the width
            // check that fails.
            for (int x = 0; x < cell; ++x)
                if (strip.getPixelAt (x0 + x, y0 + 30).getAlpha() == 255)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                }
            // Moving the cap by one pixel changes both edges and so the sum by 2, which means the
            // tolerance is about one pixel of shift.
            EXPECT_NEAR (left + right, cell - 1, 2);
            EXPECT_NEAR (right - left + 1, 61, 3);
        }
}

// Every format keeps the pictures in its own place; the lookup is given the module path the
// format runs from (a bundle's shared object, the standalone program) and must find that place.
TEST (ArtworkLookup, FindsTheFolderOfEveryFormatsLayout)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("vemra-artwork-layouts-" + juce::String (juce::Time::getMillisecondCounter()));
    // Clears what an earlier run may have left under the same name, since a stray folder could
    // change what the lookup finds.
    root.deleteRecursively();
    // create also makes the parent folders. The files stay empty, so the lookup has only names and
    // places to go by.
    auto file = [&root] (const char* path) { auto f = root.getChildFile (path); f.create(); return f; };
    auto folder = [&root] (const char* path) { auto f = root.getChildFile (path); f.createDirectory(); return f; };

    file ("vst3/Vemra Duru.vst3/Contents/x86_64-linux/Vemra Duru.so");
    file ("lv2/Vemra Duru.lv2/Vemra Duru.so");
    file ("lv2/Vemra Duru.lv2/manifest.ttl");
    file ("build/Standalone/Vemra Duru");
    file ("prefix/bin/vemra-duru");
    folder ("prefix/share/vemra-duru");
    file ("bare/bin/vemra-duru");                       // installed without its data folder
    file ("other/Contents/x86_64-linux/plugin.so");     // looks like a bundle, is none
    file ("build/CLAP/Vemra Duru.clap");
    folder ("build/CLAP/RodiZuzuvez");
    file ("usr/lib/clap/Vemra Duru.clap");
    folder ("usr/share/vemra-duru");
    file ("home/.clap/Vemra Duru.clap");
    folder ("home/.local/share/vemra-duru");
    file ("elsewhere/clap/Vemra Duru.clap");

    struct Case { const char* module; const char* expected; };
    // The Resources folders of the VST3 and LV2 rows are not created above, so there the answer
    // must follow from the path and the bundle's layout. The share folders are created for some
    // rows only: without one, as in "bare" and "elsewhere", the answer is the module's own folder.
    const Case cases[] {
        { "vst3/Vemra Duru.vst3/Contents/x86_64-linux/Vemra Duru.so", "vst3/Vemra Duru.vst3/Contents/Resources" },
        { "vst3/Vemra Duru.vst3",                                    "vst3/Vemra Duru.vst3/Contents/Resources" },
        { "lv2/Vemra Duru.lv2/Vemra Duru.so",                        "lv2/Vemra Duru.lv2/Resources" },
        { "lv2/Vemra Duru.lv2",                                      "lv2/Vemra Duru.lv2/Resources" },
        { "build/Standalone/Vemra Duru",                             "build/Standalone" },
        { "prefix/bin/vemra-duru",                                   "prefix/share/vemra-duru" },
        { "bare/bin/vemra-duru",                                     "bare/bin" },
        { "other/Contents/x86_64-linux/plugin.so",                   "other/Contents/x86_64-linux" },
        { "build/CLAP/Vemra Duru.clap",                              "build/CLAP" },
        { "usr/lib/clap/Vemra Duru.clap",                            "usr/share/vemra-duru" },
        { "home/.clap/Vemra Duru.clap",                              "home/.local/share/vemra-duru" },
        { "elsewhere/clap/Vemra Duru.clap",                          "elsewhere/clap" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.module);
        EXPECT_EQ (artworkFolderFor (root.getChildFile (c.module)).getFullPathName(),
                   root.getChildFile (c.expected).getFullPathName());
    }

    // The loop uses EXPECT and not ASSERT, so a failed case does not return early and leave the
    // tree behind.
    root.deleteRecursively();
}
