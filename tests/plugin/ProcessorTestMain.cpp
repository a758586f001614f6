#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

// The parameter tree and its attachments expect JUCE's message manager to exist. Every
// instance reads the mappings saved as default from the user's configuration folder: the
// tests get an empty one of their own.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto config = juce::File::createTempFile ("vemra-config");
    config.createDirectory();
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    config.deleteRecursively();
    return result;
}
