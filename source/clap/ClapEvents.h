#pragma once

#include <clap/events.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include "Engine.h"

#include <array>
#include <cstdint>

namespace vemra::clap
{

// What a block's events ask of the plug-in, in time order (ClapEvents.cpp cuts the block).
class EventTarget
{
public:
    virtual ~EventTarget() = default;
    // The samples [start, start + length) of the block, with the notes and MIDI that fall in
    // them at offsets from `start` (an event at `length` comes after the last sample).
    virtual void render (uint32_t start, uint32_t length, juce::MidiBuffer& midi) = 0;
    virtual void parameterValue (const clap_event_param_value_t& event) = 0;
    // One note's expression, or -1 for any key or channel.
    virtual void noteExpression (Engine::NoteExpression kind, int key, int channel, float value) = 0;
};

// CLAP's events as the processor takes them. Notes and MIDI become MIDI messages at their
// sample offsets, for processBlock, which plays each at its sample; a parameter value or a
// note expression ends the stretch of samples before it, so that it, too, takes effect at its
// sample. Notes are tracked by key and channel with their note ids: a note-off or choke that
// names only an id ends the note that id started, and one with wildcards (-1) ends every
// matching note that is down. A choke ends a note as a note-off does.
//
// [audio-thread]: nothing allocates once prepare() has sized the MIDI buffer; a stretch whose
// MIDI would not fit is cut where the buffer is full. A note-off or choke with a key and a
// channel and no id ends whatever plays there; MIDI note messages count as notes down too.
class EventTranslator
{
public:
    // [main-thread] (activate). Room for `maxEvents` short MIDI messages per stretch.
    void prepare (int maxEvents = 2048);
    // Forgets the notes that are down (reset, deactivate).
    void clearNotes();

    // The whole block: every event of `in` (null is none) in their order, and the samples.
    void process (const clap_input_events_t* in, uint32_t frames, EventTarget& target);

private:
    void addMidi (const uint8_t* data, int size, uint32_t time);
    void noteOn (const clap_event_note_t& note, uint32_t time);
    void noteEnd (const clap_event_note_t& note, uint32_t time);
    void midiMessage (const clap_event_midi_t& event, uint32_t time);
    void expression (const clap_event_note_expression_t& event);
    void flushStretch (uint32_t until, EventTarget& to);

    static constexpr int notDown = -2, downWithoutId = -1;
    // Per channel and key: notDown, downWithoutId or the note id of the note that is down.
    std::array<std::array<int32_t, 128>, 16> notes = [] {
        std::array<std::array<int32_t, 128>, 16> a {};
        for (auto& c : a)
            c.fill (notDown);
        return a;
    }();

    juce::MidiBuffer midi;
    int midiCapacity = 0;      // bytes of MIDI data a stretch may hold without allocating
    int midiUsed = 0;
    uint32_t stretchStart = 0;
    EventTarget* target = nullptr;   // during process()
};

} // namespace vemra::clap
