#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace render
{

enum class SampleFormat { int16, int24, float32 };

// A WAV file written under a hidden temporary name beside its target and renamed onto the
// target only by finish(): a render that fails or is abandoned leaves no partial file, and the
// destructor removes the temporary one.
class WavOutput
{
public:
    WavOutput() = default;
    ~WavOutput();

    // Creates the temporary file; a one-line error if it cannot be written there.
    juce::String open (const juce::File& target, double sampleRate, int channels, SampleFormat format);
    bool write (const juce::AudioBuffer<float>& buffer, int start, int count);
    juce::String finish();

private:
    juce::File target, temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* fileStream = nullptr;       // owned by the writer

    JUCE_DECLARE_NON_COPYABLE (WavOutput)
};

} // namespace render
