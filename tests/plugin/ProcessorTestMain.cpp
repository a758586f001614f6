#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include "TemporaryFolder.h"

// The parameter tree and its attachments expect JUCE's message manager to exist.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TemporaryDataHome presetsOfThisRun;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
