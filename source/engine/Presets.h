#pragma once

#include "ParamSpecs.h"

#include <array>
#include <span>

namespace vemra
{

// One factory program: its name and a value per parameter row, in the row's own units.
struct Preset
{
    const char* name;
    std::array<float, numParams> values;
};

constexpr std::size_t numPresets = 12;

// The constant factory bank, a view of a table built at compile time.
std::span<const Preset, numPresets> presets();

} // namespace vemra
