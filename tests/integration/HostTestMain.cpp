#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    // The tests host the bundle as a host application does, with this thread as the message
    // thread. Nothing opens a window, so no display is needed.
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
