#pragma once

#include <clap/events.h>
#include <clap/ext/params.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParamSpecs.h"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

class VemraProcessor;

namespace vemra::clap
{

// The CLAP id of a parameter: the number JUCE's VST3 wrapper gives the same parameter, so that
// one id names one parameter in every format. That wrapper hashes the parameter's string id
// with juce::String::hashCode (h = 31 * h + c over its characters, in 32 bits) and clears the
// top bit (JUCE_USE_STUDIO_ONE_COMPATIBLE_PARAMETERS, on by default). The ids never change:
// they follow from the string ids the saved states use.
clap_id parameterId (const char* stringId);

// The host-visible parameters (the rows the VST3 shows) between the processor and a CLAP host.
// Values cross in the parameters' own units ("plain" values: hertz, milliseconds, the step of
// a choice row), the ranges and defaults are the rows'; the text is the one every format shows
// (the parameter's own, from vemra::valueText and parseValueText).
//
// Both ways without locks or allocation on the audio thread:
// - the host's values (process or flush) set the parameter and the processor's raw value at
//   once; JUCE's listeners (the editor, the value tree) hear of it on the main thread, from
//   deliverHostValues(), which the owner calls when `wakeMain` has asked for a main-thread turn;
// - the processor's own changes (the editor's gestures and edits, a program or preset loaded,
//   a mapped controller) are queued as CLAP events, which writeOutput() hands to the host in
//   the next process or flush; `requestFlush` asks the host for one when nothing is processing.
class Params : private juce::AudioProcessorListener
{
public:
    Params (VemraProcessor& processor, std::function<void()> wakeMain, std::function<void()> requestFlush);
    ~Params() override;

    // The params extension's calls ([main-thread]).
    uint32_t count() const { return (uint32_t) rows.size(); }
    bool info (uint32_t index, clap_param_info_t& info) const;
    bool value (clap_id id, double& value) const;
    bool valueToText (clap_id id, double value, char* display, uint32_t size) const;
    bool textToValue (clap_id id, const char* display, double& value) const;

    // A host's CLAP_EVENT_PARAM_VALUE ([audio-thread] in process and in flush while active,
    // [main-thread] in flush otherwise). Unknown ids are ignored.
    void applyHostValue (const clap_event_param_value_t& event);
    // The queued changes of the processor as CLAP events at time 0; those the host takes no
    // more of wait for the next call.
    void writeOutput (const clap_output_events_t* out);
    // [main-thread] JUCE's listeners hear of the host's values.
    void deliverHostValues();

    // [main-thread] While true, the processor's changes are not sent: a state restore, after
    // which the host reads all values again.
    void setQuiet (bool quiet) { quietDepth += quiet ? 1 : -1; }

    // The row of a CLAP id, or -1.
    int rowOf (clap_id id) const;

    // True once after changes were dropped for a full queue: the owner has the host read all
    // values again ([main-thread]).
    bool takeOverflow() { return overflowed.exchange (false); }

private:
    struct Row
    {
        int row = 0;                              // vemra::specs index
        clap_id id = 0;
        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<float>* raw = nullptr;        // what the engine reads at each block
    };

    struct Change
    {
        uint16_t type = CLAP_EVENT_PARAM_VALUE;   // or a gesture's begin or end
        clap_id id = 0;
        double value = 0.0;
    };

    const Row* find (clap_id id) const;
    const Row* rowOfParameter (int parameterIndex) const;
    void queue (const Change& change);

    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

    VemraProcessor& processor;
    std::function<void()> wakeMain, requestFlush;
    std::vector<Row> rows;                         // in the rows' order; made once
    std::array<int, 64> rowByParameterIndex {};    // JUCE parameter index to rows[] index, -1

    // Host values the listeners have not heard of yet: one bit per rows[] index.
    std::atomic<std::uint64_t> undelivered { 0 };
    // The row whose host value the listeners are hearing of now: not sent back (main thread).
    int echoing = -1;
    int quietDepth = 0;

    // The processor's changes for the host: written by the main thread (the producers take
    // `producers`), read by whoever runs process or flush (no lock).
    static constexpr int queueSize = 1024;
    std::array<Change, queueSize> changes {};
    juce::AbstractFifo fifo { queueSize };
    std::mutex producers;
    std::atomic<bool> overflowed { false };
};

} // namespace vemra::clap
