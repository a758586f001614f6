#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include "TemporaryFolder.h"

// Components, attachments and the editor's timer need JUCE's message manager. Everything is
// painted into images, so no display is needed. Every instance reads the controller mappings
// saved as default and lists the user's presets: the tests get user folders of their own.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TemporaryUserFolders foldersOfThisRun;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
