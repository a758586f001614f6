// The user's presets at scale: a folder of 5,000 (4,000 at the top, 1,000 in ten categories)
// beside a shipped library of 80, as the editor's browser and `vemra-render --list-presets` read
// them. Listing the folder is timed beside a bare listing of the same files; filtering the list
// of sounds, as the browser does on each keystroke, beside the empty query (which keeps every
// sound). The folders are made once, in the system's temporary folder.

#include "PresetLibrary.h"
#include "SoundList.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
    // Changing either count means more than editing these two numbers: the benchmark names spell
    // out 5000 and 80, and folder() splits the user's presets at a literal 4000.
    constexpr int numPresets = 5000;
    constexpr int numShipped = 80;

    juce::File benchFolder;

    // std::atexit takes a plain function without arguments, so the path lives in benchFolder at
    // namespace scope. That object exists before main and the handler is registered later, so at
    // exit the handler runs before the path is destroyed.
    void removeBenchFolder() { benchFolder.deleteRecursively(); }

    // The tags follow from the index alone, so each run filters the same data. Index 105 gives
    // "dark" (odd), "soft attack" (divisible by 3) and "Wärme 5" (divisible by 7, and 105 % 50 =
    // 5).
    juce::StringArray tagsFor (int i)
    {
        juce::StringArray tags { i % 2 == 0 ? "bright" : "dark" };
        if (i % 3 == 0)
            tags.add ("soft attack");
        if (i % 7 == 0)
            tags.add (juce::String::fromUTF8 ("Wärme ") + juce::String (i % 50));
        return tags;
    }

    // $XDG_DATA_HOME/vemra-duru/presets holds the user's presets and $XDG_DATA_DIRS the shipped
    // library, so that the library of the user's own folder lists both.
    const juce::File& folder()
    {
        // A function-local static, so the first benchmark that calls folder() builds the files and
        // later calls return the same path. The benchmarks call it before their timed loops to
        // keep that work out of the figures.
        static const juce::File presets = []
        {
            // An unused name keeps files left by another run out of the exact counts checked
            // below.
            benchFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("vemra-preset-bench-", "", false);
            // Registered before the first file is written, so an exit halfway through still
            // removes the folder.
            std::atexit (removeBenchFolder);
            const auto home = benchFolder.getChildFile ("home"), system = benchFolder.getChildFile ("system");
            // Both variables must be set before a PresetLibrary is made without a folder, here and
            // in the benchmarks. The final 1 replaces values already in the environment, which
            // would otherwise point the run at the user's real presets.
            setenv ("XDG_DATA_HOME", home.getFullPathName().toRawUTF8(), 1);
            setenv ("XDG_DATA_DIRS", system.getFullPathName().toRawUTF8(), 1);

            const vemra::PresetLibrary library;
            for (int i = 0; i < numPresets; ++i)
            {
                vemra::PresetSound sound;
                sound.name = "Sound " + juce::String (i);
                // The last 1,000 spread evenly, 100 to a category: 4013 goes to "Category 3".
                sound.category = i < 4000 ? juce::String() : "Category " + juce::String (i % 10);
                sound.tags = tagsFor (i);
                sound.values[0] = 20.0f + (float) i;
                library.save (sound, false);
            }
            static constexpr const char* categories[] { "Bass", "Lead", "Pad", "Keys", "Brass", "Strings", "Pluck", "Sequence" };
            for (int i = 0; i < numShipped; ++i)
            {
                vemra::PresetSound sound;
                // Index 17 becomes "Café Lead 17" in Lead, since 17 % 8 = 1; each category gets
                // ten sounds. The accent is written as UTF-8 bytes, hence fromUTF8.
                sound.name = juce::String::fromUTF8 ("Caf\xc3\xa9 ") + categories[i % 8] + " " + juce::String (i);
                sound.category = categories[i % 8];
                sound.author = "Vemra Instruments";
                sound.tags = tagsFor (i);
                const auto shipped = system.getChildFile ("vemra-duru/presets").getChildFile (sound.category);
                shipped.createDirectory();
                vemra::PresetLibrary::exportFile (sound, shipped.getChildFile (sound.name + vemra::presetExtension));
            }
            return library.folder();
        }();
        return presets;
    }

    void listFiles (benchmark::State& state)
    {
        const auto& root = folder();
        for (auto _ : state)
        {
            // The search is recursive to reach the category folders. The shipped sounds lie
            // outside this root, so the baseline covers the user's 5,000 only.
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
            // An exact count, so that a preset which failed to save or was not listed cannot pass
            // as a faster scan.
            if (entries.size() != (std::size_t) (numPresets + numShipped))
                state.SkipWithError ("wrong number of presets");
            benchmark::DoNotOptimize (entries.data());
        }
        state.counters["presets"] = numPresets + numShipped;
    }

    // The first rescan of a list reads every file for its tags and author; later ones read only
    // the files that changed.
    void firstRescan (benchmark::State& state)
    {
        folder();
        const vemra::PresetLibrary library;
        for (auto _ : state)
        {
            // The list is made anew in each iteration, since a second rescan of the same one would
            // take the cheaper path that laterRescan measures.
            vemra::SoundList list (library);
            list.rescan();
            benchmark::DoNotOptimize (list.all().data());
        }
        state.counters["sounds"] = (double) (vemra::SoundList::programs().size() + numPresets + numShipped);
    }

    void laterRescan (benchmark::State& state)
    {
        folder();
        const vemra::PresetLibrary library;
        vemra::SoundList list (library);
        // This untimed rescan does the reading of every file, leaving the timed ones with nothing
        // changed.
        list.rescan();
        for (auto _ : state)
        {
            list.rescan();
            benchmark::DoNotOptimize (list.all().data());
        }
        state.counters["sounds"] = (double) list.all().size();
    }

    // One keystroke's filtering of the whole list.
    void filter (benchmark::State& state, vemra::SoundFilter soundFilter)
    {
        folder();
        const vemra::PresetLibrary library;
        vemra::SoundList list (library);
        list.rescan();
        if (list.all().size() != vemra::SoundList::programs().size() + numPresets + numShipped)
            state.SkipWithError ("wrong number of sounds");
        vemra::Favourites favourites (benchFolder.getChildFile ("favourites.xml"));
        // Google Benchmark may call this function several times while it settles the iteration
        // count, so the favourites are set only when there are none yet: every 25th preset, 200 in
        // all.
        if (soundFilter.favouritesOnly && favourites.keys().empty())
            for (int i = 0; i < numPresets; i += 25)
                favourites.set ("user:Sound " + juce::String (i), true);

        std::size_t kept = 0;
        for (auto _ : state)
        {
            const auto view = vemra::filterSounds (list, soundFilter, favourites);
            kept = view.size();
            benchmark::DoNotOptimize (view.data());
        }
        state.counters["sounds"] = (double) list.all().size();
        state.counters["kept"] = (double) kept;
    }

    // Only the text goes through fromUTF8; category and tag are assigned from plain literals and
    // must stay ASCII.
    vemra::SoundFilter filterOf (const char* text, const char* category = "", const char* tag = "", bool favouritesOnly = false)
    {
        vemra::SoundFilter f;
        f.text = juce::String::fromUTF8 (text);
        f.category = category;
        f.tag = tag;
        f.favouritesOnly = favouritesOnly;
        return f;
    }
}

// The rows that go to the disk are measured in wall-clock time, because CPU time would leave out
// the waiting; the filter rows keep the default CPU time.
BENCHMARK (listFiles)->Name ("Presets/baseline: list 5000 files")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (scanLibrary)->Name ("Presets/scan the library of 5000 and 80 shipped")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (firstRescan)->Name ("Sounds/first rescan: reads every file")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (laterRescan)->Name ("Sounds/later rescan: no file changed")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (filter, baseline, filterOf (""))->Name ("Sounds/baseline: empty query")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (filter, oneLetter, filterOf ("s"))->Name ("Sounds/filter: one letter")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (filter, word, filterOf ("sound"))->Name ("Sounds/filter: one word")->Unit (benchmark::kMicrosecond);
// Only shipped sounds whose index divides by 7 carry both accented words, such as "Café Strings
// 21" with the tag "Wärme 21".
BENCHMARK_CAPTURE (filter, accented, filterOf ("WÄRME café 2"))->Name ("Sounds/filter: three words, accents")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (filter, none, filterOf ("xylophone"))->Name ("Sounds/filter: no match")->Unit (benchmark::kMicrosecond);
// Category and tag together leave 33 of the user's presets, 4023 to 4983 in steps of 30: the index
// must end in 3 and divide by 3.
BENCHMARK_CAPTURE (filter, categoryTag, filterOf ("sound 4", "Category 3", "soft attack"))->Name ("Sounds/filter: text, category, tag")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (filter, favourites, filterOf ("", "", "", true))->Name ("Sounds/filter: favourites only")->Unit (benchmark::kMicrosecond);
