#include "Artwork.h"
#include "BundleArtwork.h"

#include <gtest/gtest.h>

#include <cstring>

TEST (Resources, AreFoundByResourceNameOnly)
{
    int size = -1;
    const char* strip = Artwork::getNamedResource ("Faders_png", size);
    ASSERT_NE (strip, nullptr);
    EXPECT_EQ (size, Artwork::Faders_pngSize);
    EXPECT_EQ (std::memcmp (strip, "\x89PNG\r\n\x1a\n", 8), 0);

    const char* bold = Artwork::getNamedResource ("SatoshiBold_otf", size);
    ASSERT_NE (bold, nullptr);
    EXPECT_EQ (size, Artwork::SatoshiBold_otfSize);
    EXPECT_EQ (std::memcmp (bold, "OTTO", 4), 0);

    for (const char* missing : { "Faders.png", "", "faders_png", (const char*) nullptr })
    {
        SCOPED_TRACE (missing == nullptr ? "null" : missing);
        size = -1;
        EXPECT_EQ (Artwork::getNamedResource (missing, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (Resources, KnowTheirFileNames)
{
    EXPECT_STREQ (Artwork::getNamedResourceOriginalFilename ("ClashDisplayBold_otf"), "ClashDisplay-Bold.otf");
    EXPECT_STREQ (Artwork::getNamedResourceOriginalFilename ("SatoshiRegular_otf"), "Satoshi-Regular.otf");
    EXPECT_EQ (Artwork::getNamedResourceOriginalFilename ("Knobs_jpg"), nullptr);

    const char* const names[] { "Faders_png", "SatoshiRegular_otf", "SatoshiBold_otf", "ClashDisplayBold_otf" };
    ASSERT_EQ (Artwork::namedResourceListSize, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ (Artwork::namedResourceList[i], names[i]);
}

TEST (BundleArtwork, IsLookedUpBesideTheModule)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vemra-bundle-test");
    root.deleteRecursively();
    const auto bundle = root.getChildFile ("Vemra Duru.vst3");
    const auto module = bundle.getChildFile ("Contents/x86_64-linux/Vemra Duru.so");
    module.create();
    const auto plain = root.getChildFile ("lib/plugin.so");
    plain.create();

    EXPECT_EQ (artworkFolderFor (module), bundle.getChildFile ("Contents/Resources"));
    EXPECT_EQ (artworkFolderFor (bundle), bundle.getChildFile ("Contents/Resources"));
    EXPECT_EQ (artworkFolderFor (plain), root.getChildFile ("lib"));

    root.deleteRecursively();
}

// The test program is a plain file: its copy of the artwork sits in its own folder.
TEST (BundleArtwork, LoadsPicturesAndGivesANullImageForMissingOnes)
{
    const auto panel = loadBundleArtwork ("RodiZuzuvez/Panel.jpg");
    EXPECT_EQ (panel.getWidth(), 2000);
    EXPECT_EQ (panel.getHeight(), 1120);

    EXPECT_TRUE (loadBundleArtwork ("RodiZuzuvez/Missing.jpg").isNull());
    EXPECT_TRUE (loadBundleArtwork ("RodiZuzuvez").isNull());
}
