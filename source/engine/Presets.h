#pragma once

#include "ParamSpecs.h"

#include <array>
#include <vector>

namespace vemra
{

// One factory program: its name and a value per parameter row, in the row's own units.
struct Preset
{
    const char* name;
    std::array<float, numParams> values;
};

constexpr std::size_t numPresets = 12;

// The constant factory bank. Built once on first use (a function-local static, safe
// against concurrent first calls) and only read afterwards.
const std::vector<Preset>& presets();

} // namespace vemra
