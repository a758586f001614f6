#pragma once

#include "ParamSpecs.h"

#include <array>
#include <span>

namespace vemra
{

// Room for a factory program's tags; unused places are null.
constexpr std::size_t maxProgramTags = 4;

// One factory program: its name, a value per parameter row in the row's own units, and the
// category and tags (the browser's character tags) it is found by.
struct Preset
{
    const char* name;
    std::array<float, numParams> values;
    const char* category;
    std::array<const char*, maxProgramTags> tags;
};

constexpr std::size_t numPresets = 12;

// The constant factory bank, a view of a table built at compile time.
std::span<const Preset, numPresets> presets();

} // namespace vemra
