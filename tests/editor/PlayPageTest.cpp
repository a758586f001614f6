#include "EditorFixture.h"

// The Play page: its controls drive the playing parameters, they fit the page without
// overlapping at every width the editor takes, and the panel's mark names what is set. The page
// is written to PNG files beside the test program at 850, 1000 and 1500 pixels, to be looked at.
using editorTest::OpenEditor;

namespace
{
    std::vector<juce::Component*> controlsOf (juce::Component& page)
    {
        std::vector<juce::Component*> controls;
        for (auto* c : page.getChildren())
            if (c->isVisible())
                controls.push_back (c);
        return controls;
    }
}

TEST_F (OpenEditor, PlayPageDrivesThePlayingParametersAndFitsAtEveryWidth)
{
    click ("Play");
    auto& page = childOfType<PlayPage>();
    ASSERT_TRUE (page.isVisible());
    EXPECT_FALSE (childOfType<TunePage>().isVisible());

    // A choice shows its names from the parameter table and moves its parameter.
    juce::ComboBox* mode = nullptr;
    for (auto* c : page.getChildren())
        if (c->getName() == "Voice Mode")
            mode = dynamic_cast<juce::ComboBox*> (c);
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (mode->getItemText (3), "Unison");
    mode->setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (value ("voiceMode"), 2.0f);

    setValue ("glide", 120.0f);
    setValue ("mpe", 1.0f);
    page.refresh();
    EXPECT_EQ (child<juce::Button> ("Play").getButtonText(), "Play: Legato / Glide 120 ms / MPE");
    EXPECT_EQ (page.mpeText(), "lower zone, channels 2-16");

    for (const int width : { 850, 1000, 1500 })
    {
        SCOPED_TRACE (width);
        editor->setSize (width, width * 7 / 10);
        const auto controls = controlsOf (page);
        EXPECT_GE (controls.size(), 22u);
        for (std::size_t i = 0; i < controls.size(); ++i)
        {
            EXPECT_TRUE (page.getLocalBounds().contains (controls[i]->getBounds())) << controls[i]->getName();
            for (std::size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE (controls[i]->getBounds().intersects (controls[j]->getBounds()))
                    << controls[i]->getName() << " / " << controls[j]->getName();
        }
        const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("play-page-" + juce::String (width) + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (editor->createComponentSnapshot (editor->getLocalBounds()), out);
    }

    click ("Tune / MIDI");
    EXPECT_FALSE (page.isVisible());
}
