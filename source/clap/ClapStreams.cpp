/*
 * Moves a state in pieces, checking each byte count the host returns before it advances an offset
 * or grows the data.
 */
#include "ClapStreams.h"

namespace vemra::clap
{

bool writeWhole (const clap_ostream_t* stream, const void* data, std::size_t size)
{
    if (stream == nullptr || stream->write == nullptr)
        return false;
    const auto* bytes = static_cast<const char*> (data);
    std::size_t done = 0;
    while (done < size)
    {
        const int64_t written = stream->write (stream, bytes + done, (uint64_t) (size - done));
        // A count above the remainder would otherwise end the loop as a success.
        if (written <= 0 || (uint64_t) written > size - done)
            return false;
        done += (std::size_t) written;
    }
    return true;
}

bool readWhole (const clap_istream_t* stream, juce::MemoryBlock& data, std::size_t limit)
{
    if (stream == nullptr || stream->read == nullptr)
        return false;
    data.reset();
    char chunk[16384];
    for (;;)
    {
        const int64_t got = stream->read (stream, chunk, sizeof (chunk));
        if (got == 0)
            return true;
        // Tested before the append: with a limit of 20000, a second full chunk (32768 in all)
        // fails and data keeps the first 16384 bytes.
        if (got < 0 || (uint64_t) got > sizeof (chunk) || data.getSize() + (std::size_t) got > limit)
            return false;
        data.append (chunk, (std::size_t) got);
    }
}

} // namespace vemra::clap
