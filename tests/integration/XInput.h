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

    // The place of the first window the X server knows by this title, in screen pixels; empty
    // while there is none. Dialogs are top-level windows of their own, so a host (and a test)
    // sees them only through the X server.
    inline juce::Rectangle<int> windowTitled (const juce::String& title)
    {
        juce::ChildProcess process;
        if (! process.start (juce::StringArray { "xdotool", "search", "--name", "^" + title + "$", "getwindowgeometry", "--shell" }))
            return {};
        const auto output = process.readAllProcessOutput();
        juce::StringPairArray values;
        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.containsChar ('=') && ! values.containsKey (line.upToFirstOccurrenceOf ("=", false, false)))
                values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
        return { values["X"].getIntValue(), values["Y"].getIntValue(), values["WIDTH"].getIntValue(), values["HEIGHT"].getIntValue() };
    }

    inline juce::Rectangle<int> waitForWindow (const juce::String& title)
    {
        juce::Rectangle<int> found;
        hostTest::waitFor ([&] { found = windowTitled (title); return ! found.isEmpty(); }, waitLimitSeconds);
        return found;
    }
}
