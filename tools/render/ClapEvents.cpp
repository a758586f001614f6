/*
 * Turns parameter values and JUCE MIDI into the CLAP event list a plug-in reads, and passes the
 * events a plug-in pushes back to a host handler. Both lists are C tables of function pointers
 * whose ctx leads back to the C++ object, so the object has to stay at its address while a plug-in
 * can use its list. Events keep the order in which they were added and nothing sorts them, so the
 * caller adds values for time 0 before the block's MIDI.
 */
#include "ClapEvents.h"

#include <cstring>

namespace render::clap
{
namespace
{
    clap_event_header_t header (std::uint32_t size, std::uint16_t type, int time)
    {
        return { size, (std::uint32_t) time, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
    }

    Event noteEvent (std::uint16_t type, const std::uint8_t* bytes, int time)
    {
        Event event {};
        event.note.header = header (sizeof (clap_event_note_t), type, time);
        // A note id of -1 means the host gives none; the plug-in matches a note-off to its note by
        // port, channel and key.
        event.note.note_id = -1;
        event.note.port_index = 0;
        event.note.channel = (std::int16_t) (bytes[0] & 0x0f);
        event.note.key = (std::int16_t) (bytes[1] & 0x7f);
        // As a VST3 host scales it; the plug-in takes it back to MIDI's steps.
        event.note.velocity = (bytes[2] & 0x7f) / 127.0;
        return event;
    }
}

InputEvents::InputEvents()
{
    interface.ctx = this;
    interface.size = [] (const clap_input_events_t* list) -> std::uint32_t
    {
        return (std::uint32_t) static_cast<const InputEvents*> (list->ctx)->events.size();
    };
    interface.get = [] (const clap_input_events_t* list, std::uint32_t index) -> const clap_event_header_t*
    {
        const auto& stored = static_cast<const InputEvents*> (list->ctx)->events;
        // An index past the end yields null instead of reading outside the vector.
        return index < stored.size() ? &stored[index].header : nullptr;
    };
}

void InputEvents::add (const Event& event)
{
    // Past the room reserved (a block denser than any song the tool plays) the list grows.
    events.push_back (event);
}

void InputEvents::addParameterValue (clap_id id, void* cookie, double value)
{
    Event event {};
    event.param.header = header (sizeof (clap_event_param_value_t), CLAP_EVENT_PARAM_VALUE, 0);
    event.param.param_id = id;
    event.param.cookie = cookie;
    // In CLAP, -1 in these four fields is a wildcard: the value applies to the whole parameter,
    // not to a single note.
    event.param.note_id = -1;
    event.param.port_index = -1;
    event.param.channel = -1;
    event.param.key = -1;
    event.param.value = value;
    add (event);
}

void InputEvents::addMidi (const juce::MidiBuffer& midi, int start, int length)
{
    // With start 512 and length 256, a message at sample 600 gets time 88, while one at 768 gets
    // 256 and ends the loop, left for the next piece.
    for (auto it = midi.findNextSamplePosition (start); it != midi.cend(); ++it)
    {
        const auto metadata = *it;
        const int time = metadata.samplePosition - start;
        if (time >= length)
            break;
        const auto* bytes = metadata.data;
        const int size = metadata.numBytes;
        if (size <= 0)
            continue;

        if (bytes[0] == 0xf0)
        {
            Event event {};
            event.sysex.header = header (sizeof (clap_event_midi_sysex_t), CLAP_EVENT_MIDI_SYSEX, time);
            event.sysex.port_index = 0;
            // The bytes are not copied, so the MIDI buffer must stay unchanged until the plug-in
            // has read the list.
            event.sysex.buffer = bytes;
            event.sysex.size = (std::uint32_t) size;
            add (event);
            continue;
        }

        const auto kind = bytes[0] & 0xf0;
        if (size >= 3 && kind == 0x90 && bytes[2] != 0)
            add (noteEvent (CLAP_EVENT_NOTE_ON, bytes, time));
        else if (size >= 3 && (kind == 0x80 || kind == 0x90))
            add (noteEvent (CLAP_EVENT_NOTE_OFF, bytes, time));
        else if (size <= 3)
        {
            // Zeroed first, so that a two-byte message such as a program change leaves the third
            // data byte 0.
            Event event {};
            event.midi.header = header (sizeof (clap_event_midi_t), CLAP_EVENT_MIDI, time);
            event.midi.port_index = 0;
            std::memcpy (event.midi.data, bytes, (std::size_t) size);
            add (event);
        }
    }
}

OutputEvents::OutputEvents (Handler h, void* c) : handler (h), context (c)
{
    interface.ctx = this;
    interface.try_push = [] (const clap_output_events_t* list, const clap_event_header_t* event)
    {
        const auto* self = static_cast<const OutputEvents*> (list->ctx);
        // An event that claims to be smaller than its own header cannot be read by the handler, so
        // it is refused.
        if (event == nullptr || event->size < sizeof (clap_event_header_t))
            return false;
        self->handler (self->context, *event);
        return true;
    };
}

} // namespace render::clap
