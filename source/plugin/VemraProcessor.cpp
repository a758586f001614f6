#include "VemraProcessor.h"

#include "PlayingState.h"
#include "VemraEditor.h"

#include <algorithm>

namespace
{
    // The decimation filter's 32 oversampled steps of delay, at the output rate.
    constexpr int decimatorDelaySamples = 8;

    // Long enough for the slowest release plus the chorus line to play out.
    constexpr double tailSeconds = 20.2;

    // How often mapped controllers' moves reach the host and the editor.
    constexpr int controllerDeliveryMs = 20;

    bool choosesParameterNumber (const juce::MidiMessageMetadata& m)
    {
        if (m.numBytes != 3 || (m.data[0] & 0xf0) != 0xb0)
            return false;
        const int number = m.data[1];
        return number == vemra::controller::rpn || number == vemra::controller::rpnFine
               || number == vemra::controller::nrpn || number == vemra::controller::nrpnFine;
    }
}

VemraProcessor::VemraProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterTree (*this, nullptr, "VemraZivoState", layout())
{
    for (std::size_t row = 0; row < vemra::numParams; ++row)
    {
        rawValues[row] = vemra::specs[row].exposed ? parameterTree.getRawParameterValue (vemra::specs[row].id)
                                                   : nullptr;
        parameters[row] = vemra::specs[row].exposed ? parameterTree.getParameter (vemra::specs[row].id) : nullptr;
    }

    setLatencySamples (decimatorDelaySamples);
    vemra::loadDefaultMappings (midiLearn);
    startTimer (controllerDeliveryMs);
}

VemraProcessor::~VemraProcessor()
{
    // An LV2 or VST3 host may remove the instance on a thread of its own while the plug-in's
    // message thread is inside the timer's call, which reads the parameters being destroyed
    // here: the timer is stopped between two messages, never during one. On the message
    // thread itself the lock is taken at once.
    const juce::MessageManagerLock lock;
    stopTimer();
}

const juce::String VemraProcessor::getName() const { return "Vemra Duru"; }

void VemraProcessor::prepareToPlay (double sampleRate, int)
{
    snapshotParameters();
    engine.prepare (sampleRate);
    keyboardState.reset();
}

void VemraProcessor::releaseResources() {}

bool VemraProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return layouts.getMainInputChannelSet().isDisabled()
           && (output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono());
}

void VemraProcessor::snapshotParameters()
{
    for (std::size_t row = 0; row < vemra::numParams; ++row)
        engine.setParam (row, rawValues[row] != nullptr ? vemra::cleanValue (row, rawValues[row]->load (std::memory_order_relaxed))
                                                        : vemra::specs[row].defaultValue);
}

void VemraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();

    // The engine writes every sample of the first two channels; any further one stays silent.
    for (int channel = 2; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    if (panicRequested.exchange (false))
    {
        engine.allSoundOff();
        keyboardState.reset();
    }

    keyboardState.processNextMidiBuffer (midi, 0, numSamples, true);
    takeRestoredZones();
    snapshotParameters();
    if (stateRestored.exchange (false))
        engine.jumpToParams();
    if (const auto* keys = tuning.keys(); keys != playedTuning)
    {
        engine.setTuning (keys);
        playedTuning = keys;
    }

    int position = 0;
    float peak = 0.0f;

    for (auto group = midi.begin(); group != midi.end();)
    {
        const int eventPosition = juce::jlimit (0, numSamples, (*group).samplePosition);
        if (position < eventPosition)
        {
            peak = renderSamples (buffer, position, eventPosition, peak);
            position = eventPosition;
        }
        auto groupEnd = group;
        while (groupEnd != midi.end() && (*groupEnd).samplePosition == (*group).samplePosition)
            ++groupEnd;

        // Of the messages at one sample, those that choose a registered or non-registered
        // parameter go first: a VST3 host hands controllers over as parameter changes in the
        // order of its parameters, which puts data entry (6) before the number (101, 100) it
        // belongs to. Only channel messages of up to three bytes reach the engine; skipping
        // longer ones (system exclusive) before a MidiMessage is built keeps the audio thread
        // free of allocation.
        for (const bool numbers : { true, false })
            for (auto event = group; event != groupEnd; ++event)
                if (const auto metadata = *event; metadata.numBytes <= 3 && choosesParameterNumber (metadata) == numbers)
                    dispatch (metadata.getMessage());
        group = groupEnd;
    }

    peak = renderSamples (buffer, position, numSamples, peak);
    outputPeak.store (peak);
    publishPlayingChanges();
    midi.clear();
}

float VemraProcessor::renderSamples (juce::AudioBuffer<float>& buffer, int from, int to, float peak)
{
    // Stereo renders straight into the buffer; mono (the average of the two) and any other
    // layout go through a small stack scratch, a chunk at a time.
    constexpr int chunk = 256;
    float scratchLeft[chunk];
    float scratchRight[chunk];
    const int channels = buffer.getNumChannels();

    for (int start = from; start < to; start += chunk)
    {
        const int n = std::min (chunk, to - start);
        float* left = channels == 2 ? buffer.getWritePointer (0) + start : scratchLeft;
        float* right = channels == 2 ? buffer.getWritePointer (1) + start : scratchRight;
        const auto skippedBefore = engine.skippedTicks();
        engine.render (left, right, n);
        // Ticks the engine skipped as silent are zeros: they leave the meter's peak as it is.
        const bool silent = engine.skippedTicks() - skippedBefore == (std::uint64_t) n;

        if (channels == 1)
        {
            float* mono = buffer.getWritePointer (0) + start;
            for (int j = 0; j < n; ++j)
                mono[j] = (left[j] + right[j]) * 0.5f;
        }

        if (silent)
            continue;
        // Written so that a NaN keeps the running peak.
        const auto leftRange = juce::FloatVectorOperations::findMinAndMax (left, n);
        const auto rightRange = juce::FloatVectorOperations::findMinAndMax (right, n);
        const float chunkPeak = std::max ({ -leftRange.getStart(), leftRange.getEnd(), -rightRange.getStart(), rightRange.getEnd() });
        peak = chunkPeak > peak ? chunkPeak : peak;
    }
    return peak;
}

void VemraProcessor::dispatch (const juce::MidiMessage& message)
{
    const int channel = message.getChannel() - 1;

    if (message.isNoteOn (false))
        engine.noteOn (message.getNoteNumber(), message.getFloatVelocity(), channel);
    else if (message.isNoteOff (true))
        engine.noteOff (message.getNoteNumber(), channel);
    else if (message.isPitchWheel())
        engine.setBend (channel, juce::jlimit (-1.0f, 1.0f, (float) (message.getPitchWheelValue() - 8192) / 8192.0f));
    else if (message.isChannelPressure())
        engine.channelPressure (channel, (float) message.getChannelPressureValue() / 127.0f);
    else if (message.isAftertouch())
        engine.keyPressure (message.getNoteNumber(), channel, (float) message.getAfterTouchValue() / 127.0f);
    else if (message.isProgramChange())
        recordProgramChange (message);
    else if (message.isController())
    {
        if (message.getControllerNumber() == vemra::controller::bankSelect)
            recordProgramChange (message);
        // An MPE member channel's slide belongs to its note, whatever controller 74 is mapped to.
        const int number = message.getControllerNumber();
        const bool notesOwn = number == vemra::controller::slide && engine.isMemberChannel (channel);
        const int row = notesOwn ? vemra::MidiLearn::none : midiLearn.controllerArrived (number, message.getControllerValue());
        if (row != vemra::MidiLearn::none)
            moveMappedParameter (row, vemra::MidiLearn::normalised (message.getControllerValue()));
        else
            engine.controller (channel, number, message.getControllerValue());
    }
}

double VemraProcessor::getTailLengthSeconds() const { return tailSeconds; }
bool VemraProcessor::acceptsMidi() const { return true; }
bool VemraProcessor::producesMidi() const { return false; }
bool VemraProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* VemraProcessor::createEditor()
{
    return new VemraEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VemraProcessor();
}
