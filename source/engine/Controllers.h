#pragma once

#include <array>

namespace vemra
{

// The MIDI controllers the engine gives a meaning to (or that make up the messages it takes),
// which MIDI learn never maps and the control menu names. One table, so that the three never
// disagree. Slide is the one exception: many players have long mapped controller 74 to a knob,
// so a mapping takes it over, except on an MPE member channel, where it is always the note's.
struct FixedController
{
    int number;
    const char* meaning;   // for a read-out: "Controller 64 is the sustain pedal"
    bool mappable = false;
};

namespace controller
{
    constexpr int bankSelect = 0;
    constexpr int modulationWheel = 1;
    constexpr int dataEntry = 6;
    constexpr int bankSelectFine = 32;
    constexpr int dataEntryFine = 38;
    constexpr int sustainPedal = 64;
    constexpr int slide = 74;                 // MPE's third dimension, the "brightness" controller
    constexpr int dataIncrement = 96;
    constexpr int dataDecrement = 97;
    constexpr int nrpnFine = 98;
    constexpr int nrpn = 99;
    constexpr int rpnFine = 100;
    constexpr int rpn = 101;
    constexpr int allSoundOff = 120;
    constexpr int resetAllControllers = 121;
    constexpr int allNotesOff = 123;
    constexpr int firstChannelMode = 120;     // 120 to 127 are channel-mode messages

    // Registered parameter numbers (controllers 101 and 100 together) the engine takes.
    constexpr int rpnBendRange = 0;
    constexpr int rpnMpeConfiguration = 6;
    constexpr int rpnNull = 127 * 128 + 127;
}

inline constexpr std::array<FixedController, 16> fixedControllers {{
    { controller::bankSelect, "bank select" },
    { controller::modulationWheel, "the modulation wheel" },
    { controller::dataEntry, "data entry" },
    { controller::bankSelectFine, "bank select" },
    { controller::dataEntryFine, "data entry" },
    { controller::sustainPedal, "the sustain pedal" },
    { controller::slide, "slide (MPE brightness)", true },
    { controller::dataIncrement, "data increment or decrement" },
    { controller::dataDecrement, "data increment or decrement" },
    { controller::nrpnFine, "an NRPN number" },
    { controller::nrpn, "an NRPN number" },
    { controller::rpnFine, "an RPN number" },
    { controller::rpn, "an RPN number" },
    { controller::allSoundOff, "all sound off" },
    { controller::resetAllControllers, "reset all controllers" },
    { controller::allNotesOff, "all notes off" },
}};

// What a fixed controller means, or null for one free to map. The channel-mode messages the
// table does not name (122, 124 to 127) are fixed too.
constexpr const char* fixedMeaning (int number)
{
    for (const auto& c : fixedControllers)
        if (c.number == number)
            return c.mappable ? nullptr : c.meaning;
    if (number >= controller::firstChannelMode && number <= 127)
        return "a channel-mode message";
    return nullptr;
}

constexpr bool isFixedController (int number) { return fixedMeaning (number) != nullptr; }

} // namespace vemra
