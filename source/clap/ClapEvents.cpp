#include "ClapEvents.h"

#include <algorithm>

namespace vemra::clap
{
namespace
{
    // What one message costs in a MidiBuffer: its time, its size and its bytes.
    constexpr int midiOverhead = (int) (sizeof (int32_t) + sizeof (uint16_t));

    bool inRange (int value, int size) { return value >= 0 && value < size; }

    // The event as its type's struct, or null for one shorter than that.
    template <typename Event>
    const Event* eventAs (const clap_event_header_t* header)
    {
        return header->size >= sizeof (Event) ? reinterpret_cast<const Event*> (header) : nullptr;
    }

    // The length of a channel message from its status byte; 0 for anything else (system
    // messages, running status, data bytes): only channel messages reach the engine.
    int channelMessageLength (uint8_t status)
    {
        if (status < 0x80 || status >= 0xf0)
            return 0;
        const auto kind = status & 0xf0;
        return kind == 0xc0 || kind == 0xd0 ? 2 : 3;
    }
}

void EventTranslator::prepare (int maxEvents)
{
    midiCapacity = maxEvents * (midiOverhead + 3);
    midi.ensureSize ((size_t) midiCapacity);
    midi.clear();
    midiUsed = 0;
}

void EventTranslator::clearNotes()
{
    for (auto& channel : notes)
        channel.fill (notDown);
}

void EventTranslator::addMidi (const uint8_t* data, int size, uint32_t time)
{
    // A full buffer ends the stretch here; the message starts the next one.
    if (midiUsed + midiOverhead + size > midiCapacity)
        flushStretch (time, *target);
    midi.addEvent (data, size, (int) (time - stretchStart));
    midiUsed += midiOverhead + size;
}

void EventTranslator::flushStretch (uint32_t until, EventTarget& to)
{
    if (until > stretchStart || ! midi.isEmpty())
        to.render (stretchStart, until - stretchStart, midi);
    midi.clear();
    midiUsed = 0;
    stretchStart = until;
}

void EventTranslator::noteOn (const clap_event_note_t& note, uint32_t time)
{
    if (! inRange (note.channel, 16) || ! inRange (note.key, 128))
        return;
    // CLAP's velocity is a fraction; MIDI's a step of 127, at least 1 (0 would end the note).
    const auto velocity = (uint8_t) std::clamp ((int) std::lround (note.velocity * 127.0), 1, 127);
    const uint8_t data[] { (uint8_t) (0x90 | note.channel), (uint8_t) note.key, velocity };
    addMidi (data, 3, time);
    notes[(std::size_t) note.channel][(std::size_t) note.key] = note.note_id >= 0 ? note.note_id : downWithoutId;
}

void EventTranslator::midiMessage (const clap_event_midi_t& event, uint32_t time)
{
    const int length = channelMessageLength (event.data[0]);
    if (length == 0)
        return;
    addMidi (event.data, length, time);

    // Notes played as MIDI are down too, for a choke or a note-off with wildcards.
    const int kind = event.data[0] & 0xf0, channel = event.data[0] & 0x0f, key = event.data[1] & 0x7f;
    if (kind == 0x90 && event.data[2] > 0)
        notes[(std::size_t) channel][(std::size_t) key] = downWithoutId;
    else if (kind == 0x80 || kind == 0x90)
        notes[(std::size_t) channel][(std::size_t) key] = notDown;
}

void EventTranslator::noteEnd (const clap_event_note_t& note, uint32_t time)
{
    // A key on a channel without an id ends whatever plays there, even a note this instance
    // never saw start.
    if (note.note_id < 0 && inRange (note.channel, 16) && inRange (note.key, 128))
    {
        const uint8_t data[] { (uint8_t) (0x80 | note.channel), (uint8_t) note.key, 0 };
        addMidi (data, 3, time);
        notes[(std::size_t) note.channel][(std::size_t) note.key] = notDown;
        return;
    }
    for (int channel = 0; channel < 16; ++channel)
    {
        if (note.channel >= 0 && note.channel != channel)
            continue;
        for (int key = 0; key < 128; ++key)
        {
            auto& down = notes[(std::size_t) channel][(std::size_t) key];
            if (down == notDown || (note.key >= 0 && note.key != key) || (note.note_id >= 0 && down != note.note_id))
                continue;
            const uint8_t data[] { (uint8_t) (0x80 | channel), (uint8_t) key, 0 };
            addMidi (data, 3, time);
            down = notDown;
        }
    }
}

void EventTranslator::expression (const clap_event_note_expression_t& event)
{
    Engine::NoteExpression kind {};
    float value = (float) event.value;
    switch (event.expression_id)
    {
        case CLAP_NOTE_EXPRESSION_TUNING:     kind = Engine::NoteExpression::tuning; break;
        case CLAP_NOTE_EXPRESSION_PRESSURE:   kind = Engine::NoteExpression::pressure; break;
        case CLAP_NOTE_EXPRESSION_BRIGHTNESS: kind = Engine::NoteExpression::brightness; break;
        case CLAP_NOTE_EXPRESSION_VOLUME:     kind = Engine::NoteExpression::volume; break;
        default: return;   // pan, vibrato and expression have no input of their own here
    }

    if (event.note_id < 0)
    {
        target->noteExpression (kind, event.key, event.channel, value);
        return;
    }
    // A note id names the note it started, whatever key and channel the event also gives
    // (within those, when they are not wildcards).
    for (int channel = 0; channel < 16; ++channel)
        for (int key = 0; key < 128; ++key)
            if (notes[(std::size_t) channel][(std::size_t) key] == event.note_id
                && (event.channel < 0 || event.channel == channel) && (event.key < 0 || event.key == key))
                target->noteExpression (kind, key, channel, value);
}

void EventTranslator::process (const clap_input_events_t* in, uint32_t frames, EventTarget& to)
{
    target = &to;
    stretchStart = 0;
    midi.clear();
    midiUsed = 0;

    const uint32_t count = in != nullptr ? in->size (in) : 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const auto* header = in->get (in, i);
        if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID)
            continue;
        // Hosts give events in time order; one out of order or past the block plays at once.
        const uint32_t time = std::clamp (header->time, stretchStart, frames);

        switch (header->type)
        {
            case CLAP_EVENT_NOTE_ON:
                if (const auto* e = eventAs<clap_event_note_t> (header))
                    noteOn (*e, time);
                break;
            case CLAP_EVENT_NOTE_OFF:
            case CLAP_EVENT_NOTE_CHOKE:
                if (const auto* e = eventAs<clap_event_note_t> (header))
                    noteEnd (*e, time);
                break;
            case CLAP_EVENT_MIDI:
                if (const auto* e = eventAs<clap_event_midi_t> (header))
                    midiMessage (*e, time);
                break;
            case CLAP_EVENT_PARAM_VALUE:
                if (const auto* e = eventAs<clap_event_param_value_t> (header))
                {
                    flushStretch (time, to);
                    to.parameterValue (*e);
                }
                break;
            case CLAP_EVENT_NOTE_EXPRESSION:
                if (const auto* e = eventAs<clap_event_note_expression_t> (header))
                {
                    flushStretch (time, to);
                    expression (*e);
                }
                break;
            default:
                // Modulation (no parameter is modulatable), transport, system exclusive and
                // MIDI 2 (not among the dialects offered) are not for this instrument.
                break;
        }
    }
    flushStretch (frames, to);
    target = nullptr;
}

} // namespace vemra::clap
