#include "Presets.h"

namespace vemra
{
namespace
{
    // A program's name, the category and character tags the browser finds it by, and its sound,
    // whose columns in row order are cutoff, resonance, lfo, rate, envAmount, filterVelocity,
    // volume, ampVelocity, attack, decay, sustain, release, octave, triangle, saw, square, sub1,
    // sub2, noise, wave, chorus, drive, effect, keyFollow, tune, bend.
    struct ProgramRow
    {
        const char* name;
        const char* category;
        std::array<const char*, maxProgramTags> tags;
        std::array<float, numSoundParams> sound;
    };

    constexpr std::array<ProgramRow, numPresets> programRows {{
        { "Default Preset",    "Bass", { "dark", "hard attack", "short", "poly" },
          { 92.197296f, 0.33070865f, 0.0f, 0.02f, 0.76f, 1.0f, 0.0f, 0.0f, 0.0f, 568.0f, 0.0f, 40.299f, 0.0f, 0.0f, 0.0f, 0.28f, 0.32f, 1.0f, 0.0f, 0.0f, 0.0f, 0.36f, 1.0f, 3.0f, 0.0f, 12.0f } },
        { "Soft Duru Strings", "Strings", { "soft attack", "long", "moving", "poly" },
          { 1500.0f, 0.18f, -0.04f, 0.6f, 0.2f, 0.4f, -9.0f, 0.5f, 700.0f, 1400.0f, 0.8f, 1700.0f, 1.0f, 0.15f, 0.75f, 0.2f, 0.12f, 0.0f, 0.0f, 0.0f, 0.7f, 0.0f, 3.0f, 2.0f, 0.0f, 2.0f } },
        { "Square Pluck",      "Pluck", { "hard attack", "short", "clean", "poly" },
          { 500.0f, 0.18f, 0.0f, 4.0f, 0.65f, 0.4f, -9.0f, 0.5f, 2.0f, 420.0f, 0.0f, 160.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.2f, 0.0f, 0.0f, 0.0f, 0.12f, 0.0f, 3.0f, 2.0f, 0.0f, 2.0f } },
        { "Analog Bass",       "Bass", { "dark", "hard attack", "driven" },
          { 320.0f, 0.18f, 0.0f, 4.0f, 0.65f, 0.4f, -9.0f, 0.5f, 1.0f, 260.0f, 0.35f, 80.0f, 2.0f, 0.15f, 0.6f, 0.2f, 0.6f, 0.0f, 0.0f, 0.0f, 0.0f, 0.2f, 3.0f, 2.0f, 0.0f, 2.0f } },
        { "Hollow Keys",       "Keys", { "hard attack", "short", "clean" },
          { 1400.0f, 0.18f, 0.0f, 4.0f, 0.25f, 0.4f, -9.0f, 0.5f, 5.0f, 650.0f, 0.3f, 280.0f, 1.0f, 0.3f, 0.0f, 0.65f, 0.12f, 0.0f, 0.0f, 0.0f, 0.45f, 0.0f, 3.0f, 2.0f, 0.0f, 2.0f } },
        { "Triangle Bell",     "Keys", { "bright", "hard attack", "long", "clean" },
          { 10000.0f, 0.18f, 0.0f, 4.0f, 0.0f, 0.4f, -9.0f, 0.5f, 2.0f, 1700.0f, 0.0f, 700.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f, 3.0f, 2.0f, 0.0f, 2.0f } },
        { "Sub Organ",         "Keys", { "static", "clean", "poly" },
          { 5000.0f, 0.18f, 0.0f, 4.0f, 0.0f, 0.4f, -9.0f, 0.5f, 3.0f, 400.0f, 1.0f, 40.0f, 1.0f, 0.2f, 0.0f, 0.8f, 0.55f, 0.35f, 0.0f, 0.0f, 0.25f, 0.0f, 3.0f, 2.0f, 0.0f, 2.0f } },
        { "Resonant Sweep",    "Pad", { "soft attack", "long", "moving" },
          { 100.0f, 0.82f, 0.0f, 4.0f, 0.9f, 0.4f, -9.0f, 0.5f, 1800.0f, 2200.0f, 0.2f, 2000.0f, 1.0f, 0.15f, 0.75f, 0.2f, 0.12f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 3.0f, 2.0f, 0.0f, 2.0f } },
        { "Noise Wash",        "Effect", { "soft attack", "long", "moving" },
          { 900.0f, 0.18f, 0.3f, 0.17f, 0.4f, 0.4f, -9.0f, 0.5f, 1200.0f, 400.0f, 0.8f, 1800.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.9f, 0.0f, 0.5f, 0.0f, 3.0f, 2.0f, 0.0f, 2.0f } },
        { "Driven Lead",       "Lead", { "bright", "driven", "hard attack" },
          { 1700.0f, 0.18f, -0.05f, 5.0f, 0.4f, 0.4f, -9.0f, 0.5f, 3.0f, 400.0f, 0.7f, 130.0f, 1.0f, 0.15f, 0.8f, 0.4f, 0.12f, 0.0f, 0.0f, 0.0f, 0.25f, 0.55f, 3.0f, 2.0f, 0.0f, 2.0f } },
        { "Chorus Pulse",      "Pad", { "moving", "soft attack", "poly" },
          { 5000.0f, 0.18f, 0.0f, 4.0f, 0.1f, 0.4f, -9.0f, 0.5f, 40.0f, 400.0f, 0.8f, 550.0f, 1.0f, 0.15f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.9f, 0.0f, 3.0f, 2.0f, 0.0f, 2.0f } },
        { "Init Duru",         "Lead", { "bright", "static", "clean" },
          { 16000.0f, 0.0f, 0.0f, 4.0f, 0.0f, 0.0f, -9.0f, 0.0f, 5.0f, 400.0f, 1.0f, 200.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f, 2.0f } },
    }};

    // A program sets the sound and leaves the way of playing it at the defaults: a factory
    // program always sounds the same from the same keys.
    constexpr std::array<Preset, numPresets> withPlayingDefaults()
    {
        std::array<Preset, numPresets> bank {};
        for (std::size_t p = 0; p < numPresets; ++p)
        {
            bank[p].name = programRows[p].name;
            bank[p].category = programRows[p].category;
            bank[p].tags = programRows[p].tags;
            bank[p].values = defaultParams();
            for (std::size_t row = 0; row < numSoundParams; ++row)
                bank[p].values[row] = programRows[p].sound[row];
        }
        return bank;
    }

    constexpr std::array<Preset, numPresets> bankRecords = withPlayingDefaults();

    constexpr bool equalsDefaults (const Preset& preset)
    {
        for (std::size_t i = 0; i < numParams; ++i)
            if (preset.values[i] != specs[i].defaultValue)
                return false;
        return true;
    }

    // Program 0 is the table's defaults, so a fresh instance already sits on program 0.
    static_assert (equalsDefaults (bankRecords[0]));
} // namespace

std::span<const Preset, numPresets> presets()
{
    return bankRecords;
}

} // namespace vemra
