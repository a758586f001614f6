#include "MidiLearn.h"

#include "Controllers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vemra
{
namespace
{
    constexpr float noMove = std::numeric_limits<float>::quiet_NaN();
    constexpr int maxControllerValue = 127;

    bool isRow (int row) { return row >= 0 && row < (int) numParams && specs[(std::size_t) row].exposed; }
    bool isController (int controller) { return controller >= 0 && controller < MidiLearn::numControllers; }
}

MidiLearn::MidiLearn()
{
    for (auto& row : rows)
        row.store (none);
    for (auto& move : moves)
        move.store (noMove);
}

bool MidiLearn::isFixed (int controller)
{
    return isFixedController (controller);
}

void MidiLearn::learn (int row)
{
    heard.store (none);
    learning.store (isRow (row) ? row : none);
}

void MidiLearn::cancel()
{
    learning.store (none);
    heard.store (none);
}

bool MidiLearn::assign (int controller, int row)
{
    if (! isController (controller) || isFixed (controller) || ! isRow (row))
        return false;
    rows[(std::size_t) controller].store (row);
    return true;
}

void MidiLearn::forget (int controller)
{
    if (isController (controller))
        rows[(std::size_t) controller].store (none);
}

void MidiLearn::clear()
{
    for (auto& row : rows)
        row.store (none);
}

std::vector<int> MidiLearn::controllersOf (int row) const
{
    std::vector<int> found;
    for (int controller = 0; controller < numControllers; ++controller)
        if (rowFor (controller) == row)
            found.push_back (controller);
    return found;
}

std::vector<std::pair<int, int>> MidiLearn::mappings() const
{
    std::vector<std::pair<int, int>> found;
    for (int controller = 0; controller < numControllers; ++controller)
        if (const int row = rowFor (controller); row != none)
            found.emplace_back (controller, row);
    return found;
}

std::optional<MidiLearn::Outcome> MidiLearn::takeOutcome()
{
    const int row = learning.load();
    const int controller = heard.exchange (none);
    if (row == none || controller == none)
        return std::nullopt;
    if (isFixed (controller))
        return Outcome { Outcome::fixed, controller, row };

    assign (controller, row);
    learning.store (none);
    return Outcome { Outcome::learned, controller, row };
}

std::optional<float> MidiLearn::takeMove (int row)
{
    const float value = moves[(std::size_t) row].exchange (noMove);
    return std::isnan (value) ? std::nullopt : std::optional<float> (value);
}

int MidiLearn::rowFor (int controller) const
{
    return isController (controller) ? rows[(std::size_t) controller].load (std::memory_order_relaxed) : none;
}

float MidiLearn::normalised (int value)
{
    return (float) std::clamp (value, 0, maxControllerValue) / (float) maxControllerValue;
}

int MidiLearn::controllerArrived (int controller, int value)
{
    if (! isController (controller))
        return none;
    if (learning.load (std::memory_order_relaxed) != none)
        heard.store (controller);

    const int row = rowFor (controller);
    if (row != none)
        moves[(std::size_t) row].store (normalised (value));
    return row;
}

} // namespace vemra
