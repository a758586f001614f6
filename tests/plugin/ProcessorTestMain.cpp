#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include "TemporaryFolder.h"

// The parameter tree and its attachments expect JUCE's message manager to exist. Every instance
// reads the mappings saved as default and finds the user's presets in the user's folders: the
// tests get empty ones of their own.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TemporaryUserFolders foldersOfThisRun;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
