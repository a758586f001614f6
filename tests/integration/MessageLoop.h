#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
    // JUCE's own step of its Linux message loop (defined in juce_events). The hosting library
    // leaves modal loops off, so this is how a test lets the message thread run for a while.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace hostTest
{
    // Lets the host's message thread handle what has been posted to it for about this long.
    inline void runMessageLoop (double milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
        while (juce::Time::getMillisecondCounterHiRes() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (2);
    }

    // Runs the message loop until `done` holds, or gives up after the limit: a loaded machine
    // makes a test slower instead of red. Whether `done` came to hold.
    template <typename Condition>
    bool waitFor (Condition done, double limitSeconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + limitSeconds * 1000.0;
        while (! done())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;
            runMessageLoop (20);
        }
        return true;
    }
}
