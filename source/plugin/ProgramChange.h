#pragma once

#include <array>

namespace vemra
{
    // What a MIDI Program Change does: nothing, choose a factory program (0-11), or choose one
    // of the favourites in list order, on pages of 128 chosen by Bank Select (controller 0):
    // favourite bank * 128 + program. A number beyond what there is does nothing.
    enum class ProgramChangeMode { ignore, programs, favourites };

    // The modes as the saved state spells them and the editor offers them.
    struct ProgramChangeModeRow
    {
        ProgramChangeMode mode;
        const char* id;       // in the saved state
        const char* label;    // for the musician
    };
    inline constexpr std::array<ProgramChangeModeRow, 3> programChangeModes {{
        { ProgramChangeMode::ignore, "ignore", "Ignore Program Change" },
        { ProgramChangeMode::programs, "programs", "Program Change selects the factory programs" },
        { ProgramChangeMode::favourites, "favourites", "Program Change selects the favourites" },
    }};
    static_assert (programChangeModes[(int) ProgramChangeMode::favourites].mode == ProgramChangeMode::favourites);
}
