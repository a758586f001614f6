/*
 * Gives the tests both ends of a CLAP event exchange. The free functions fill a zeroed event
 * struct, header first; InputEvents stores it as raw bytes, and OutputEvents records what comes
 * back. Both expose themselves through C callbacks that find their object again by the ctx
 * pointer, so the object has to stay alive and in place for as long as the list is in use.
 */
#pragma once

#include <clap/events.h>

#include <cstring>
#include <vector>

// CLAP events for the tests: a host's input list built from plain event structs, and an output
// list that keeps what the plug-in pushes (or refuses all of it).
namespace clapTest
{
    class InputEvents
    {
    public:
        template <typename Event>
        InputEvents& add (const Event& event)
        {
            // Event structs differ in size, so each gets a byte block of its own. The copy goes by
            // sizeof (Event), not header.size, so a test can state a smaller size in the header.
            std::vector<unsigned char> bytes (sizeof (Event));
            std::memcpy (bytes.data(), &event, sizeof (Event));
            events.push_back (std::move (bytes));
            return *this;
        }

        const clap_input_events_t* list()
        {
            // The size is read when the callback runs, so events added after list() are seen too.
            // The index must be below that size.
            clap = { this,
                     [] (const clap_input_events_t* l) { return (uint32_t) static_cast<InputEvents*> (l->ctx)->events.size(); },
                     [] (const clap_input_events_t* l, uint32_t i)
                     {
                         return reinterpret_cast<const clap_event_header_t*> (static_cast<InputEvents*> (l->ctx)->events[i].data());
                     } };
            return &clap;
        }

    private:
        std::vector<std::vector<unsigned char>> events;
        clap_input_events_t clap {};
    };

    struct OutputEvents
    {
        std::vector<clap_event_param_value_t> values;   // every event pushed, as the larger struct
        std::vector<uint16_t> types;
        bool refuse = false;

        const clap_output_events_t* list()
        {
            clap = { this, [] (const clap_output_events_t* l, const clap_event_header_t* h)
            {
                auto& self = *static_cast<OutputEvents*> (l->ctx);
                // Nothing is recorded on refusal; false tells the plug-in that the event was not
                // taken.
                if (self.refuse)
                    return false;
                clap_event_param_value_t copy {};
                // Copies no more than either side holds. A gesture event is shorter, but its
                // param_id sits where the value struct has it, so values[i].param_id holds for
                // gestures too.
                std::memcpy (&copy, h, std::min<std::size_t> (h->size, sizeof (copy)));
                self.values.push_back (copy);
                self.types.push_back (h->type);
                return true;
            } };
            return &clap;
        }

        clap_output_events_t clap {};
    };

    inline clap_event_header_t header (uint32_t time, uint16_t type, uint32_t size)
    {
        // The struct starts with size, then time, unlike the argument order.
        return { size, time, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
    }

    inline clap_event_note_t note (uint16_t type, uint32_t time, int id, int channel, int key, double velocity = 1.0)
    {
        clap_event_note_t e {};
        e.header = header (time, type, sizeof (e));
        e.note_id = id;
        e.port_index = 0;
        e.channel = (int16_t) channel;
        e.key = (int16_t) key;
        e.velocity = velocity;
        return e;
    }

    inline clap_event_param_value_t paramValue (uint32_t time, clap_id id, double value)
    {
        clap_event_param_value_t e {};
        e.header = header (time, CLAP_EVENT_PARAM_VALUE, sizeof (e));
        e.param_id = id;
        // The value is for the parameter as a whole: -1 in all four fields means no particular
        // note.
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = value;
        return e;
    }

    inline clap_event_note_expression_t expression (uint32_t time, clap_note_expression kind, int id, int channel, int key, double value)
    {
        clap_event_note_expression_t e {};
        e.header = header (time, CLAP_EVENT_NOTE_EXPRESSION, sizeof (e));
        e.expression_id = kind;
        e.note_id = id;
        e.port_index = 0;
        e.channel = (int16_t) channel;
        e.key = (int16_t) key;
        e.value = value;
        return e;
    }

    inline clap_event_midi_t midi (uint32_t time, unsigned char a, unsigned char b, unsigned char c)
    {
        clap_event_midi_t e {};
        e.header = header (time, CLAP_EVENT_MIDI, sizeof (e));
        e.port_index = 0;
        e.data[0] = a;
        e.data[1] = b;
        e.data[2] = c;
        return e;
    }
}
