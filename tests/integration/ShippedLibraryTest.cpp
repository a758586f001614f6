#include "RenderToolFixture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <numbers>

// Every sound of the shipped library, rendered by the tool a musician uses: it must sound, stay
// clear of the output's ceiling, sit at the library's level and behave as its category and
// tags say. The figures are printed as a table, one row per sound.
namespace
{
    constexpr double rate = 48000.0;

    // The levels a sound is held to. The output stage's soft limiter keeps every sample below
    // full scale, so a sound that overloads it shows as a peak just under 0 dBFS: the ceiling
    // sits where the limiter has begun to squash.
    constexpr double maxPeakDbfs = -1.0;
    constexpr double maxLoudnessDeviationDb = 3.0;
    constexpr double minLoudnessLufs = -60.0;
    constexpr double maxEndDbfs = -60.0;          // the last tenth of a second: the sound has ended, no offset stuck
    constexpr double bassSplitHz = 250.0;
    constexpr double minBassLowShare = 0.5;       // a bass has most of its energy below the split
    constexpr double brightSplitHz = 1500.0;
    constexpr double minBrightHighShare = 0.1;    // a bright sound has a tenth of its energy above that split
    constexpr double maxDarkHighShare = 0.03;     // a dark one at most three hundredths

    // The held chord (the demo's opening A minor with its top note), its length and what
    // counts as a short, a long or a sustaining sound on it.
    constexpr int chordKeys[] { 57, 60, 64, 69 };
    constexpr int chordVelocity = 90;
    constexpr double holdSeconds = 4.0;
    constexpr double envelopeWindowSeconds = 0.01;
    constexpr double shortLevelAfterOneSecondDb = -20.0;   // a short sound has fallen this far 1 s in
    constexpr double longTailSeconds = 1.0;                // a long one takes this long to fade 30 dB after the keys go up
    constexpr double sustainingEndOfHoldDb = -10.0;        // a pad or string still this loud at the end of the hold
    constexpr double decayingEndOfHoldDb = -6.0;           // a pluck has fallen at least this far by then
    constexpr double minDrivenDrive = 0.3;                 // the overdrive of a driven sound, and of a clean one
    constexpr double maxCleanDrive = 0.15;
    constexpr double hardAttackMs = 20.0;                  // a hard attack is within 3 dB of its peak this soon
    constexpr double softAttackMs = 60.0;                  // a soft one takes at least this long

    const char* const categories[] { "Bass", "Lead", "Pad", "Keys", "Brass", "Strings", "Pluck", "Sequence", "Effect", "Percussion" };

    struct ShippedSound
    {
        juce::File file;
        juce::String name, category, author;
        juce::StringArray tags;
        int voiceMode = 0;
        double drive = 0.0;
    };

    std::vector<ShippedSound> shippedSounds()
    {
        std::vector<ShippedSound> sounds;
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File (VEMRA_SHIPPED_PRESETS), true, "*.vdpreset"))
        {
            ShippedSound sound;
            sound.file = entry.getFile();
            const auto xml = juce::XmlDocument::parse (sound.file);
            if (xml != nullptr)
            {
                sound.name = xml->getStringAttribute ("name");
                sound.category = xml->getStringAttribute ("category");
                sound.author = xml->getStringAttribute ("author");
                for (const auto* child : xml->getChildIterator())
                    if (child->hasTagName ("TAG"))
                        sound.tags.add (child->getStringAttribute ("value"));
                    else if (child->hasTagName ("PARAM") && child->getStringAttribute ("id") == "voiceMode")
                        sound.voiceMode = child->getIntAttribute ("value");
                    else if (child->hasTagName ("PARAM") && child->getStringAttribute ("id") == "drive")
                        sound.drive = child->getDoubleAttribute ("value");
            }
            sounds.push_back (sound);
        }
        std::sort (sounds.begin(), sounds.end(), [] (const ShippedSound& a, const ShippedSound& b) {
            const auto order = [] (const ShippedSound& s) { return (int) (std::find (std::begin (categories), std::end (categories), s.category) - std::begin (categories)); };
            return order (a) != order (b) ? order (a) < order (b) : a.name < b.name;
        });
        return sounds;
    }

    // The rendered file as one buffer per channel.
    std::vector<std::vector<float>> readChannels (const juce::File& file)
    {
        const auto reader = openWav (file);
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
        std::vector<std::vector<float>> channels;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
        return channels;
    }

    struct Biquad
    {
        double b0, b1, b2, a1, a2;
        double z1 = 0.0, z2 = 0.0;

        double process (double x)
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    // The pre-filter of ITU-R BS.1770 at 48 kHz: a high shelf of +4 dB above about 1.5 kHz
    // (the head's effect), then a high-pass at about 38 Hz.
    std::array<Biquad, 2> kWeighting()
    {
        return {{ { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 },
                  { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 } }};
    }

    // Fourth-order Butterworth low- or high-pass: two second-order sections with Q 0.5412 and 1.3066.
    std::array<Biquad, 2> butterworth (double hz, bool high)
    {
        std::array<Biquad, 2> sections {};
        const double qs[] { 0.54119610, 1.30656296 };
        for (std::size_t i = 0; i < 2; ++i)
        {
            const double w = 2.0 * std::numbers::pi * hz / rate;
            const double alpha = std::sin (w) / (2.0 * qs[i]);
            const double a0 = 1.0 + alpha;
            const double c = std::cos (w);
            const double k = high ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
            sections[i] = { k / a0, (high ? -2.0 : 2.0) * k / a0, k / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
        }
        return sections;
    }

    std::vector<double> filtered (const std::vector<float>& signal, std::array<Biquad, 2> sections)
    {
        std::vector<double> out (signal.size());
        for (std::size_t n = 0; n < signal.size(); ++n)
            out[n] = sections[1].process (sections[0].process ((double) signal[n]));
        return out;
    }

    // Silence reads as -120 dB, below anything the checks look for.
    double energyDb (double meanSquare) { return 10.0 * std::log10 (std::max (meanSquare, 1e-12)); }

    // Integrated loudness as ITU-R BS.1770-4 defines it (LUFS): K-weighted mean square per
    // channel over 400 ms blocks stepped by 100 ms, summed over the channels; blocks below
    // -70 LUFS are dropped, then those more than 10 LU below the mean of the rest. The gates
    // make it the loudness of the part that plays, whatever the length of the silent tail.
    double integratedLoudness (const std::vector<std::vector<float>>& channels)
    {
        std::vector<std::vector<double>> weighted;
        for (const auto& channel : channels)
            weighted.push_back (filtered (channel, kWeighting()));
        const auto length = channels.empty() ? 0 : channels[0].size();
        const auto block = (std::size_t) (0.4 * rate), step = (std::size_t) (0.1 * rate);

        std::vector<double> blocks;
        for (std::size_t start = 0; start + block <= length; start += step)
        {
            double sum = 0.0;
            for (const auto& channel : weighted)
                for (std::size_t n = start; n < start + block; ++n)
                    sum += channel[n] * channel[n];
            blocks.push_back (sum / (double) block);
        }
        const auto gatedMean = [&] (double thresholdLufs) {
            double sum = 0.0;
            int count = 0;
            for (const double b : blocks)
                if (-0.691 + energyDb (b) > thresholdLufs)
                {
                    sum += b;
                    ++count;
                }
            return count > 0 ? sum / count : 0.0;
        };
        const double relativeGate = -0.691 + energyDb (gatedMean (-70.0)) - 10.0;
        return -0.691 + energyDb (gatedMean (std::max (relativeGate, -70.0)));
    }

    struct Figures
    {
        bool rendered = false;
        bool finite = true;
        double peakDbfs = -300.0;
        double loudnessLufs = -300.0;
        double endDbfs = 0.0;           // RMS of the render's last tenth of a second
        double lowShare = 0.0;          // of the energy, below bassSplitHz
        double highShare = 0.0;         // of the energy, above brightSplitHz
    };

    Figures measure (const std::vector<std::vector<float>>& channels)
    {
        Figures f;
        f.rendered = ! channels.empty() && ! channels[0].empty();
        if (! f.rendered)
            return f;
        double peak = 0.0, energy = 0.0, low = 0.0, high = 0.0, end = 0.0;
        const auto ending = (std::size_t) (0.1 * rate);
        for (const auto& channel : channels)
        {
            for (const float x : channel)
            {
                f.finite = f.finite && std::isfinite (x);
                peak = std::max (peak, (double) std::abs (x));
                energy += (double) x * x;
            }
            for (std::size_t n = channel.size() - std::min (ending, channel.size()); n < channel.size(); ++n)
                end += (double) channel[n] * channel[n];
            for (const double y : filtered (channel, butterworth (bassSplitHz, false)))
                low += y * y;
            for (const double y : filtered (channel, butterworth (brightSplitHz, true)))
                high += y * y;
        }
        if (! f.finite)
            return f;
        f.peakDbfs = 20.0 * std::log10 (std::max (peak, 1e-15));
        f.endDbfs = energyDb (end / (double) (channels.size() * std::min (ending, channels[0].size())));
        f.lowShare = energy > 0.0 ? low / energy : 0.0;
        f.highShare = energy > 0.0 ? high / energy : 0.0;
        f.loudnessLufs = integratedLoudness (channels);
        return f;
    }

    // How the held chord moves in time: its level in short windows, in dB of the loudest.
    struct Shape
    {
        double attackMs = 0.0;             // from the first sound until within 3 dB of the peak
        double afterOneSecondDb = 0.0;     // 1 s after the keys went down
        double endOfHoldDb = 0.0;          // just before they go up
        double tailSeconds = 0.0;          // from the keys going up until 30 dB below the peak
    };

    Shape shapeOf (const std::vector<std::vector<float>>& channels)
    {
        const auto window = (std::size_t) (envelopeWindowSeconds * rate);
        std::vector<double> levels;
        for (std::size_t start = 0; start + window <= channels[0].size(); start += window)
        {
            double sum = 0.0;
            for (const auto& channel : channels)
                for (std::size_t n = start; n < start + window; ++n)
                    sum += (double) channel[n] * channel[n];
            levels.push_back (energyDb (sum / (double) (window * channels.size())));
        }
        const double peak = *std::max_element (levels.begin(), levels.end());
        const auto at = [&] (double seconds) { return std::min ((std::size_t) (seconds / envelopeWindowSeconds), levels.size() - 1); };

        Shape s;
        const auto first = (std::size_t) (std::find_if (levels.begin(), levels.end(), [&] (double l) { return l > peak - 40.0; }) - levels.begin());
        const auto loud = (std::size_t) (std::find_if (levels.begin(), levels.end(), [&] (double l) { return l > peak - 3.0; }) - levels.begin());
        s.attackMs = 1000.0 * envelopeWindowSeconds * (double) (loud - first);
        s.afterOneSecondDb = levels[at (1.0)] - peak;
        s.endOfHoldDb = levels[at (holdSeconds - 0.05)] - peak;
        std::size_t end = at (holdSeconds);
        while (end < levels.size() && levels[end] > peak - 30.0)
            ++end;
        s.tailSeconds = envelopeWindowSeconds * (double) (end - at (holdSeconds));
        return s;
    }

    juce::MemoryBlock heldChordMidi()
    {
        juce::MidiMessageSequence track;
        constexpr int ticksPerQuarter = 480;
        constexpr double beats = holdSeconds * 2.0;   // at the file's default 120 beats per minute
        for (const int key : chordKeys)
        {
            track.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) chordVelocity), 0.0);
            track.addEvent (juce::MidiMessage::noteOff (1, key), beats * ticksPerQuarter);
        }
        track.updateMatchedPairs();
        juce::MidiFile file;
        file.setTicksPerQuarterNote (ticksPerQuarter);
        file.addTrack (track);
        juce::MemoryOutputStream out;
        file.writeTo (out);
        return out.getMemoryBlock();
    }

    bool sustains (const juce::String& category) { return category == "Pad" || category == "Strings"; }

    struct Row
    {
        Figures phrase, chord;
        Shape shape;
    };

    // What a category or a tag promises, as a bound on one figure.
    struct Rule
    {
        const char* what;
        bool (*applies) (const ShippedSound&);
        double (*figure) (const ShippedSound&, const Row&);
        double bound;
        bool atLeast;
        const char* unit;
    };

    const Rule rules[] {
        { "the demo's energy share below 250 Hz", [] (const ShippedSound& s) { return s.category == "Bass"; },
          [] (const ShippedSound&, const Row& r) { return r.phrase.lowShare; }, minBassLowShare, true, "" },
        { "the level at the end of the hold", [] (const ShippedSound& s) { return sustains (s.category); },
          [] (const ShippedSound&, const Row& r) { return r.shape.endOfHoldDb; }, sustainingEndOfHoldDb, true, " dB" },
        { "the level at the end of the hold", [] (const ShippedSound& s) { return s.category == "Pluck"; },
          [] (const ShippedSound&, const Row& r) { return r.shape.endOfHoldDb; }, decayingEndOfHoldDb, false, " dB" },
        { "the level 1 s into the hold", [] (const ShippedSound& s) { return s.category == "Percussion" || s.tags.contains ("short"); },
          [] (const ShippedSound&, const Row& r) { return r.shape.afterOneSecondDb; }, shortLevelAfterOneSecondDb, false, " dB" },
        { "the fade after the keys go up", [] (const ShippedSound& s) { return sustains (s.category) || s.tags.contains ("long"); },
          [] (const ShippedSound&, const Row& r) { return r.shape.tailSeconds; }, longTailSeconds, true, " s" },
        { "the demo's energy share above 1.5 kHz", [] (const ShippedSound& s) { return s.tags.contains ("bright"); },
          [] (const ShippedSound&, const Row& r) { return r.phrase.highShare; }, minBrightHighShare, true, "" },
        { "the demo's energy share above 1.5 kHz", [] (const ShippedSound& s) { return s.tags.contains ("dark"); },
          [] (const ShippedSound&, const Row& r) { return r.phrase.highShare; }, maxDarkHighShare, false, "" },
        { "the overdrive", [] (const ShippedSound& s) { return s.tags.contains ("driven"); },
          [] (const ShippedSound& s, const Row&) { return s.drive; }, minDrivenDrive, true, "" },
        { "the overdrive", [] (const ShippedSound& s) { return s.tags.contains ("clean"); },
          [] (const ShippedSound& s, const Row&) { return s.drive; }, maxCleanDrive, false, "" },
        { "the attack", [] (const ShippedSound& s) { return s.tags.contains ("hard attack"); },
          [] (const ShippedSound&, const Row& r) { return r.shape.attackMs; }, hardAttackMs, false, " ms" },
        { "the attack", [] (const ShippedSound& s) { return s.tags.contains ("soft attack"); },
          [] (const ShippedSound&, const Row& r) { return r.shape.attackMs; }, softAttackMs, true, " ms" },
    };

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        const auto n = values.size();
        return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    }
}

TEST_F (RenderTool, EveryShippedSoundPlaysCleanAtTheLibrarysLevelAndAsItsCategoryAndTagsSay)
{
    const auto sounds = shippedSounds();
    ASSERT_GE (sounds.size(), 64u) << "the shipped library in " << VEMRA_SHIPPED_PRESETS;
    const auto chord = write ("chord.mid", heldChordMidi());

    std::vector<Row> rows;
    std::map<juce::String, juce::String> seen;
    for (const auto& program : vemra::presets())
        seen[juce::String (program.name).toLowerCase()] = "factory program";

    for (const auto& sound : sounds)
    {
        SCOPED_TRACE (sound.file.getFullPathName());
        const auto label = sound.category + "/" + sound.name;

        // What the file says of itself agrees with where it lies.
        EXPECT_EQ (sound.name, sound.file.getFileNameWithoutExtension());
        EXPECT_EQ (sound.category, sound.file.getParentDirectory().getFileName());
        EXPECT_NE (std::find (std::begin (categories), std::end (categories), sound.category), std::end (categories)) << label;
        EXPECT_EQ (sound.author, "Vemra Instruments") << label;
        EXPECT_FALSE (sound.tags.isEmpty()) << label;
        const auto key = sound.name.toLowerCase();
        EXPECT_EQ (seen.count (key), 0u) << label << " has the name of a " << seen[key];
        seen[key] = label;
        const bool playsOneKey = sound.voiceMode != vemra::voiceMode::poly;
        EXPECT_EQ (sound.tags.contains ("mono"), playsOneKey) << label << " has voice mode " << sound.voiceMode;
        EXPECT_EQ (sound.tags.contains ("poly"), ! playsOneKey) << label << " has voice mode " << sound.voiceMode;

        Row row;
        const auto render = [&] (const juce::File& midi, const char* out) {
            const auto run = runTool ({ "--plugin", bundle(), "--preset", sound.file.getFullPathName(), "--format", "32f",
                                        midi.getFullPathName(), path (out) });
            EXPECT_EQ (run.status, 0) << label << ": " << run.errors;
            return readChannels (folder.getChildFile (out));
        };
        row.phrase = measure (render (phrase, "phrase.wav"));
        const auto held = render (chord, "chord.wav");
        row.chord = measure (held);
        if (row.chord.rendered && row.chord.finite)
            row.shape = shapeOf (held);

        for (const auto* figures : { &row.phrase, &row.chord })
        {
            const auto* what = figures == &row.phrase ? " (demo phrase)" : " (held chord)";
            EXPECT_TRUE (figures->rendered && figures->finite) << label << what << " gave no finite samples";
            EXPECT_LE (figures->peakDbfs, maxPeakDbfs) << label << what << " peaks at " << figures->peakDbfs << " dBFS";
            EXPECT_GT (figures->loudnessLufs, minLoudnessLufs) << label << what << " is silent";
            EXPECT_LT (figures->endDbfs, maxEndDbfs) << label << what << " does not end: its last 0.1 s is at " << figures->endDbfs << " dBFS";
        }

        for (const auto& rule : rules)
            if (rule.applies (sound))
            {
                const double figure = rule.figure (sound, row);
                EXPECT_TRUE (rule.atLeast ? figure >= rule.bound : figure <= rule.bound)
                    << label << ": " << rule.what << " is " << figure << rule.unit << ", " << (rule.atLeast ? "at least " : "at most ")
                    << rule.bound << rule.unit << " wanted";
            }
        rows.push_back (row);
    }

    // One level for the library: the demo phrase, and the held chord of the sounds made for holding.
    std::vector<double> loudness;
    for (const auto& row : rows)
        loudness.push_back (row.phrase.loudnessLufs);
    const double middle = median (loudness);

    std::printf ("\n%-24s %-10s %8s %8s %6s %6s %6s %8s %7s %7s %7s %6s\n", "sound", "category", "peak", "LUFS", "dev", "low", "high", "chord", "attack",
                 "at 1 s", "at 4 s", "tail");
    std::printf ("%-24s %-10s %8s %8s %6s %6s %6s %8s %7s %7s %7s %6s\n", "", "", "dBFS", "", "dB", "<250", ">1.5k", "LUFS", "ms", "dB", "dB", "s");
    for (std::size_t i = 0; i < sounds.size(); ++i)
    {
        const auto& sound = sounds[i];
        const auto& row = rows[i];
        const auto label = sound.category + "/" + sound.name;
        const double deviation = row.phrase.loudnessLufs - middle;
        EXPECT_LE (std::abs (deviation), maxLoudnessDeviationDb)
            << label << " plays the demo at " << row.phrase.loudnessLufs << " LUFS, the library's median is " << middle;
        if (sustains (sound.category))
        {
            EXPECT_LE (std::abs (row.chord.loudnessLufs - middle), maxLoudnessDeviationDb)
                << label << " holds the chord at " << row.chord.loudnessLufs << " LUFS, the library's median is " << middle;
        }
        std::printf ("%-24s %-10s %8.1f %8.1f %+6.1f %6.2f %6.3f %8.1f %7.0f %7.1f %7.1f %6.2f\n", sound.name.toRawUTF8(), sound.category.toRawUTF8(),
                     row.phrase.peakDbfs, row.phrase.loudnessLufs, deviation, row.phrase.lowShare, row.phrase.highShare, row.chord.loudnessLufs, row.shape.attackMs,
                     row.shape.afterOneSecondDb, row.shape.endOfHoldDb, row.shape.tailSeconds);
    }
    std::printf ("median loudness of the demo phrase: %.1f LUFS over %d sounds\n", middle, (int) sounds.size());
}
