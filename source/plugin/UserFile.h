#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vemra
{
    // What reading one of the user's files gave: its bytes, or what went wrong (then `bytes`
    // is empty).
    struct UserFileRead
    {
        std::string bytes;
        juce::String error;
        bool missing = false;   // nothing of that name (a link to nothing included)

        bool ok() const { return error.isEmpty(); }
    };

    // Reads a file the user named or left in a folder of ours (a preset, a tuning, a MIDI map, a
    // saved state): a regular file only, after any symbolic links; a FIFO, a device, a socket or
    // a folder is refused without waiting on it, since opening a FIFO blocks until a writer comes
    // and a device such as /dev/zero never ends. At most `limit` bytes are read: a file that
    // holds more (found by reading one byte past the limit, since a size can change under us)
    // is refused as too large. Each message starts with the file's full path.
    UserFileRead readUserFile (const juce::File& file, std::size_t limit);

    // The text without the UTF-8 byte-order mark some editors put at its start; it is no part
    // of any of our formats.
    std::string_view withoutByteOrderMark (std::string_view text);
}
