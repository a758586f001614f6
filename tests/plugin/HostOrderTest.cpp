#include "AllocationCounter.h"
#include "ProcessorFixture.h"

#include <cmath>

// Hosts call the processor in orders the plain lifecycle does not show: audio before any
// preparation, preparation again at another rate or block size while notes sound, blocks after
// releaseResources, blocks longer than announced and outputs that switch between mono and
// stereo. Whatever the order, every sample is finite and inside the limiter's (-1, 1), the audio
// thread allocates nothing, and a re-prepared processor plays exactly like a fresh one.
namespace
{
    using Channels = std::vector<std::vector<float>>;

    juce::MidiMessage on (int note, int channel = 1) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100); }

    // Drives one processor as a host does and checks every block it renders.
    struct Host
    {
        VemraProcessor processor;
        juce::MidiBuffer midi;
        int allocations = 0;
        int badSamples = 0;

        Host() { midi.ensureSize (2048); }

        // Renders `samples` samples in one block with `channels` outputs; the notes start at sample 0.
        Channels block (int samples, int channels, std::initializer_list<int> notes = {})
        {
            juce::AudioBuffer<float> buffer (channels, samples);
            for (int note : notes)
                midi.addEvent (on (note), 0);
            {
                testSupport::ScopedAllocationCount count;
                processor.processBlock (buffer, midi);
                allocations += count.count();
            }

            Channels out ((std::size_t) channels);
            for (int c = 0; c < channels; ++c)
            {
                out[(std::size_t) c].assign (buffer.getReadPointer (c), buffer.getReadPointer (c) + samples);
                for (float sample : out[(std::size_t) c])
                    badSamples += std::isfinite (sample) && std::abs (sample) < 1.0f ? 0 : 1;
            }
            return out;
        }

        // A loud, resonant chord, so that a later preparation has state to clear.
        void soundAChord (int blockSize, int channels)
        {
            processor.setCurrentProgram (7);
            block (blockSize, channels, { 36, 43, 48, 55, 60, 67, 72, 79 });
            for (int i = 0; i < 8; ++i)
                block (blockSize, channels);
        }
    };

    // What a processor prepared once, at this rate, renders for a note in blocks of `blockSize`.
    Channels freshRender (double rate, int blockSize, int channels, int program, int totalSamples)
    {
        Host fresh;
        fresh.processor.setCurrentProgram (program);
        fresh.processor.prepareToPlay (rate, blockSize);
        Channels out ((std::size_t) channels);
        for (int start = 0; start < totalSamples; start += blockSize)
        {
            const auto part = fresh.block (std::min (blockSize, totalSamples - start), channels,
                                           start == 0 ? std::initializer_list<int> { 60 } : std::initializer_list<int> {});
            for (int c = 0; c < channels; ++c)
                out[(std::size_t) c].insert (out[(std::size_t) c].end(), part[(std::size_t) c].begin(), part[(std::size_t) c].end());
        }
        return out;
    }

    // The same note through `host`, in blocks of `blockSize` whatever the host announced.
    Channels renderNote (Host& host, int blockSize, int channels, int totalSamples)
    {
        Channels out ((std::size_t) channels);
        for (int start = 0; start < totalSamples; start += blockSize)
        {
            const auto part = host.block (std::min (blockSize, totalSamples - start), channels,
                                          start == 0 ? std::initializer_list<int> { 60 } : std::initializer_list<int> {});
            for (int c = 0; c < channels; ++c)
                out[(std::size_t) c].insert (out[(std::size_t) c].end(), part[(std::size_t) c].begin(), part[(std::size_t) c].end());
        }
        return out;
    }

    bool hasSound (const Channels& channels)
    {
        for (const auto& channel : channels)
            for (float sample : channel)
                if (sample != 0.0f)
                    return true;
        return false;
    }
}

TEST (HostOrder, AudioBeforePreparationIsSilentAndLeavesNoTrace)
{
    Host host;
    for (int channels : { 2, 1, 2 })
        EXPECT_FALSE (hasSound (host.block (1024, channels, { 60, 64 })));

    host.processor.setCurrentProgram (1);
    host.processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (renderNote (host, 256, 2, 6000), freshRender (48000.0, 256, 2, 1, 6000));
    EXPECT_EQ (host.allocations, 0);
    EXPECT_EQ (host.badSamples, 0);
}

TEST (HostOrder, PreparingAgainWhileNotesSoundEqualsAFreshInstance)
{
    struct Step { double rate; int blockSize; int channels; bool releaseFirst; };
    const Step steps[] = {
        { 48000.0, 512, 2, false },  { 96000.0, 64, 2, false }, { 44100.0, 4096, 1, true },
        { 8000.0, 1, 2, false },     { 192000.0, 2048, 1, false }, { 48000.0, 480, 2, true },
        { 22050.0, 33, 2, false },
    };

    Host host;
    host.processor.prepareToPlay (48000.0, 512);
    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.rate) + " Hz, " + juce::String (step.blockSize) + " samples, "
                      + juce::String (step.channels) + " channels");
        host.soundAChord (step.blockSize, step.channels);
        if (step.releaseFirst)
            host.processor.releaseResources();
        host.processor.setCurrentProgram (9);
        host.processor.prepareToPlay (step.rate, step.blockSize);

        const int length = (int) (step.rate * 0.15);
        const auto played = renderNote (host, step.blockSize, step.channels, length);
        EXPECT_TRUE (hasSound (played));
        EXPECT_EQ (played, freshRender (step.rate, step.blockSize, step.channels, 9, length));
    }
    EXPECT_EQ (host.allocations, 0);
    EXPECT_EQ (host.badSamples, 0);
}

TEST (HostOrder, BlocksAfterReleaseResourcesStillPlay)
{
    Host host;
    host.processor.prepareToPlay (48000.0, 512);
    host.soundAChord (512, 2);
    host.processor.releaseResources();

    // A host may keep processing (or process once more to flush) before it prepares again.
    EXPECT_TRUE (hasSound (renderNote (host, 512, 2, 8192)));
    EXPECT_EQ (host.allocations, 0);
    EXPECT_EQ (host.badSamples, 0);
}

TEST (HostOrder, BlocksLongerThanAnnouncedPlayAsIfSplit)
{
    // Announced 64, then handed up to 8192 samples at once: the output is the one a host that
    // keeps to 64-sample blocks gets.
    const auto expected = freshRender (44100.0, 64, 2, 10, 20000);
    for (int blockSize : { 65, 1000, 8192 })
    {
        SCOPED_TRACE (blockSize);
        Host host;
        host.processor.setCurrentProgram (10);
        host.processor.prepareToPlay (44100.0, 64);
        EXPECT_EQ (renderNote (host, blockSize, 2, 20000), expected);
        EXPECT_EQ (host.allocations, 0);
        EXPECT_EQ (host.badSamples, 0);
    }
}

TEST (HostOrder, SwitchingBetweenMonoAndStereoKeepsOneTimeline)
{
    // The stereo render of the whole passage is the reference; blocks rendered with one output
    // channel must carry the average of that reference's two channels at the same samples.
    constexpr int blockSize = 300;
    constexpr int total = 30 * blockSize;
    const auto stereo = freshRender (48000.0, blockSize, 2, 1, total);

    Host host;
    host.processor.setCurrentProgram (1);
    host.processor.prepareToPlay (48000.0, blockSize);
    int mismatches = 0;
    for (int start = 0; start < total; start += blockSize)
    {
        const int channels = (start / blockSize) % 3 == 1 ? 1 : 2;
        const auto part = host.block (blockSize, channels, start == 0 ? std::initializer_list<int> { 60 } : std::initializer_list<int> {});
        for (int j = 0; j < blockSize; ++j)
        {
            const auto left = stereo[0][(std::size_t) (start + j)];
            const auto right = stereo[1][(std::size_t) (start + j)];
            if (channels == 2)
                mismatches += part[0][(std::size_t) j] == left && part[1][(std::size_t) j] == right ? 0 : 1;
            else
                mismatches += part[0][(std::size_t) j] == (left + right) * 0.5f ? 0 : 1;
        }
    }
    EXPECT_EQ (mismatches, 0);
    EXPECT_TRUE (hasSound (stereo));
    EXPECT_EQ (host.allocations, 0);
    EXPECT_EQ (host.badSamples, 0);
}
