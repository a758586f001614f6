#pragma once

namespace vemra
{

// A voice's level at full envelope: 0.19, about 14 dB below full scale. The ladder's output
// stays near the saturator's range of -1 to 1, so one voice leaves the limiter room, five in
// phase reach full scale, and a full chord of eight drives the limiter into its knee rather
// than far past it.
constexpr double voiceLevel = 0.19;

} // namespace vemra
