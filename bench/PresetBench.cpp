// Listing the user's presets: a folder of 5,000 (4,000 at the top, 1,000 in ten categories), read
// as the editor's program box and `vemra-render --list-presets` read it, beside a bare listing of
// the same files as the baseline. The folder is made once, in the system's temporary folder.

#include "PresetLibrary.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
    constexpr int numPresets = 5000;

    juce::File benchFolder;

    void removeBenchFolder() { benchFolder.deleteRecursively(); }

    const juce::File& folder()
    {
        static const juce::File presets = []
        {
            benchFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("vemra-preset-bench-", "", false);
            std::atexit (removeBenchFolder);
            const vemra::PresetLibrary library (benchFolder);
            for (int i = 0; i < numPresets; ++i)
            {
                vemra::PresetSound sound;
                sound.name = "Sound " + juce::String (i);
                sound.category = i < 4000 ? juce::String() : "Category " + juce::String (i % 10);
                sound.values[0] = 20.0f + (float) i;
                library.save (sound, false);
            }
            return benchFolder;
        }();
        return presets;
    }

    void listFiles (benchmark::State& state)
    {
        const auto& root = folder();
        for (auto _ : state)
        {
            auto files = root.findChildFiles (juce::File::findFiles, true, "*.vdpreset");
            benchmark::DoNotOptimize (files.size());
        }
        state.counters["presets"] = numPresets;
    }

    void scanLibrary (benchmark::State& state)
    {
        const vemra::PresetLibrary library (folder());
        for (auto _ : state)
        {
            auto entries = library.scan();
            if (entries.size() != (std::size_t) numPresets)
                state.SkipWithError ("wrong number of presets");
            benchmark::DoNotOptimize (entries.data());
        }
        state.counters["presets"] = numPresets;
    }
}

BENCHMARK (listFiles)->Name ("Presets/baseline: list 5000 files")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (scanLibrary)->Name ("Presets/scan the library of 5000")->Unit (benchmark::kMillisecond)->UseRealTime();
