#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <clap/events.h>

#include <cstdint>
#include <vector>

// The events our CLAP host hands to a plug-in in one process (or flush) call: parameter values
// first, at the block's first sample, then the block's MIDI in order, each at its own sample.
// Notes go in CLAP's own dialect, as a host that knows the plug-in prefers it sends them; every
// other channel message goes as raw MIDI, and system exclusive as CLAP's sysex event.
namespace render::clap
{

union Event
{
    clap_event_header_t header;
    clap_event_note_t note;
    clap_event_midi_t midi;
    clap_event_midi_sysex_t sysex;
    clap_event_param_value_t param;
};

class InputEvents
{
public:
    InputEvents();

    // Room for this many events without allocating; the host sizes it when it activates the
    // plug-in, from the largest block and the number of parameters.
    void reserve (std::size_t count) { events.reserve (count); }

    void clear() { events.clear(); }

    void addParameterValue (clap_id id, void* cookie, double value);

    // The messages of `midi` at samples [start, start + length), shifted to start at 0. A
    // note-on of velocity 0 is a note-off, as MIDI has it.
    void addMidi (const juce::MidiBuffer& midi, int start, int length);

    const clap_input_events_t* list() const { return &interface; }
    std::size_t size() const { return events.size(); }

private:
    void add (const Event& event);

    std::vector<Event> events;
    clap_input_events_t interface;
};

// The output list: every event the plug-in pushes goes straight to a handler of the host's.
class OutputEvents
{
public:
    using Handler = void (*) (void* context, const clap_event_header_t& event);

    OutputEvents (Handler handler, void* context);

    const clap_output_events_t* list() const { return &interface; }

private:
    Handler handler;
    void* context;
    clap_output_events_t interface;
};

} // namespace render::clap
