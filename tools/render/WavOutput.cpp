#include "WavOutput.h"

#include <unistd.h>

namespace render
{

WavOutput::~WavOutput()
{
    writer.reset();
    fileStream = nullptr;
    if (temporary != juce::File())
        temporary.deleteFile();
}

juce::String WavOutput::open (const juce::File& targetFile, double sampleRate, int channels, SampleFormat format)
{
    target = targetFile;
    const auto where = target.getFullPathName();

    if (target.isDirectory())
        return "cannot write " + where + ": it is a directory";
    if (! target.getParentDirectory().isDirectory())
        return "cannot write " + where + ": the folder does not exist";

    // Hidden, and unique to this process, so that two renders to one target do not collide.
    temporary = target.getSiblingFile ("." + target.getFileName() + "." + juce::String ((int) getpid()) + ".partial");

    auto stream = std::make_unique<juce::FileOutputStream> (temporary);
    if (stream->failedToOpen())
    {
        temporary = juce::File();
        return "cannot write " + where + ": " + stream->getStatus().getErrorMessage();
    }
    stream->setPosition (0);
    stream->truncate();

    const int bits = format == SampleFormat::int16 ? 16 : format == SampleFormat::int24 ? 24 : 32;
    juce::WavAudioFormat wav;
    // No metadata: nothing time- or machine-dependent enters the file, so equal renders are equal bytes.
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bits, {}, 0));
    if (writer == nullptr)
        return "cannot write " + where + ": no WAV writer for " + juce::String (channels) + " channels at " + juce::String (bits) + " bits";
    fileStream = stream.release();       // the writer owns it now
    return {};
}

bool WavOutput::write (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, start, count);
}

juce::String WavOutput::finish()
{
    const auto where = target.getFullPathName();
    if (writer == nullptr)
        return "cannot write " + where;

    // flush() writes the header with the final sizes; a full disk shows in the stream's status.
    bool written = writer->flush();
    fileStream->flush();
    written = written && fileStream->getStatus().wasOk();
    writer.reset();
    fileStream = nullptr;

    if (! written)
        return "cannot write " + where + ": the file could not be completed";
    if (! temporary.replaceFileIn (target))
        return "cannot write " + where + ": the finished file could not be renamed onto it";

    temporary = juce::File();
    return {};
}

} // namespace render
