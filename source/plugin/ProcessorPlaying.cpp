#include "VemraProcessor.h"

// Mapped controllers on the audio thread, and what they did passed on on the message thread.

void VemraProcessor::moveMappedParameter (int row, float normalised)
{
    const auto r = (std::size_t) row;
    const auto* parameter = parameters[r];
    if (parameter == nullptr)
        return;

    // The value the parameter takes when the host is told of the move (setValue, then read
    // back through its range), worked out here so that the engine plays it from this sample.
    // The host is told from the message thread: that takes JUCE's listener locks.
    const float value = parameter->convertFrom0to1 (parameter->convertTo0to1 (parameter->convertFrom0to1 (normalised)));
    rawValues[r]->store (value);
    engine.params[r] = vemra::cleanValue (r, value);
}

void VemraProcessor::deliverControllerMoves()
{
    if (const auto outcome = midiLearn.takeOutcome(); outcome && onLearnOutcome)
        onLearnOutcome (*outcome);

    for (std::size_t row = 0; row < vemra::numParams; ++row)
        if (const auto normalised = midiLearn.takeMove ((int) row); normalised && parameters[row] != nullptr)
        {
            parameters[row]->beginChangeGesture();
            parameters[row]->setValueNotifyingHost (*normalised);
            parameters[row]->endChangeGesture();
        }
}

void VemraProcessor::timerCallback()
{
    deliverControllerMoves();
}
