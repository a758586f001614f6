#pragma once

#include "ParamSpecs.h"

#include <array>
#include <atomic>
#include <optional>
#include <vector>

namespace vemra
{

// Which MIDI controller moves which parameter row, and the learning of a new pair.
//
// The audio thread reads the table of 128 entries and tells what it heard while learning and
// which rows controllers moved; the message thread writes the table, completes learning and
// passes the moves on to the host. Every exchange is one atomic word: nothing allocates,
// locks or waits on the audio thread.
class MidiLearn
{
public:
    static constexpr int numControllers = 128;
    static constexpr int none = -1;

    MidiLearn();

    // Controllers whose meaning is fixed and which are never mapped (fixedControllers,
    // Controllers.h): bank select, the modulation wheel, data entry, the sustain pedal, slide,
    // RPN and NRPN, the channel-mode messages.
    static bool isFixed (int controller);

    // Message thread.
    void learn (int row);
    void cancel();
    int learningRow() const { return learning.load(); }
    bool assign (int controller, int row);   // a controller maps to one row: assigning it again moves it
    void forget (int controller);
    void clear();
    std::vector<int> controllersOf (int row) const;
    std::vector<std::pair<int, int>> mappings() const;   // (controller, row), by controller

    struct Outcome
    {
        enum Kind { learned, fixed } kind;
        int controller;
        int row;
    };

    // What learning came to since the last call: a controller learned (learning ends) or a
    // fixed one refused (learning goes on).
    std::optional<Outcome> takeOutcome();

    // The normalised value a controller last moved `row` to, once, or none.
    std::optional<float> takeMove (int row);

    // Audio thread and any other.
    int rowFor (int controller) const;

    // 0 to 127 onto the normalised range.
    static float normalised (int value);

    // Audio thread: a controller message arrived. Returns the row it moves, or none.
    int controllerArrived (int controller, int value);

private:
    std::array<std::atomic<int>, numControllers> rows;
    std::atomic<int> learning { none };
    std::atomic<int> heard { none };
    std::array<std::atomic<float>, numParams> moves;
};

} // namespace vemra
