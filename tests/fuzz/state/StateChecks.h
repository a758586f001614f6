#pragma once

// What every mode of the state fuzzer holds a restored instrument to. A failed check stops the
// run (FuzzCheck.h) with both documents shown where two states differ.

#include "VemraProcessor.h"

namespace stateChecks
{
    // The state a blob arrives in, and the one a rejected blob must leave: not the defaults, so
    // that a blob that is wrongly accepted or half applied shows.
    constexpr int startingProgram = 9;

    juce::MemoryBlock saved (VemraProcessor& processor);
    // The XML text of a saved state, for the failure's message.
    juce::String documentText (const juce::MemoryBlock& block);

    // Byte for byte (JUCE's own comparison hands memcmp the null data of an empty block).
    bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b);
    // Two saved states must be the same.
    void checkSameState (const juce::MemoryBlock& expected, const juce::MemoryBlock& actual, const char* what);
    // Every parameter finite and within its range, the program number in the bank.
    void checkParameters (VemraProcessor& processor);
    // Notes across the keyboard and controllers render finite samples within [-1, 1].
    void checkRendersFinite (VemraProcessor& processor);
}
