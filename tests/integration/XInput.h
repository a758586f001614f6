#pragma once

#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

// Mouse clicks and key presses that the X server delivers, as a musician's would (xdotool, which
// sends them through the XTest extension). The message loop keeps running meanwhile, so that the
// editor sees the events.
namespace xInput
{
    constexpr double waitLimitSeconds = 30.0;

    inline void xdotool (const juce::StringArray& arguments)
    {
        juce::StringArray command { "xdotool" };
        command.addArray (arguments);
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (command)) << "xdotool is missing";
        hostTest::waitFor ([&] { return ! process.isRunning(); }, waitLimitSeconds);
        hostTest::runMessageLoop (300);
    }

    inline void clickAt (int x, int y)
    {
        xdotool ({ "mousemove", juce::String (x), juce::String (y) });
        xdotool ({ "click", "1" });
    }

    inline void keys (const juce::StringArray& names)
    {
        for (const auto& name : names)
            xdotool ({ "key", name });
    }

    inline void type (const juce::String& text)
    {
        xdotool ({ "type", "--delay", "30", text });
    }
}
