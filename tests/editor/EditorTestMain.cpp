#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

// Components, attachments and the editor's timer need JUCE's message manager. Everything is
// painted into images, so no display is needed. Every instance reads the controller mappings
// saved as default: the tests get a configuration folder of their own.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto config = juce::File::createTempFile ("vemra-editor-config");
    config.createDirectory();
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    config.deleteRecursively();
    return result;
}
