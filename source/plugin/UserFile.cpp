#include "UserFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vemra
{
namespace
{
    juce::String sizeText (std::size_t bytes)
    {
        if (bytes % (1024 * 1024) == 0)
            return juce::String (bytes / (1024 * 1024)) + " MB";
        if (bytes % 1024 == 0)
            return juce::String (bytes / 1024) + " kB";
        return juce::String (bytes) + " bytes";
    }

    // Closes the descriptor whichever way the read ends.
    struct Descriptor
    {
        int fd;
        ~Descriptor() { if (fd >= 0) ::close (fd); }
    };
}

UserFileRead readUserFile (const juce::File& file, std::size_t limit)
{
    const auto path = file.getFullPathName();
    UserFileRead result;

    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is refused below.
    const Descriptor input { ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) };
    if (input.fd < 0)
    {
        result.error = errno == ENOENT ? path + " does not exist"
                                       : "cannot read " + path + ": " + juce::String (std::strerror (errno));
        return result;
    }

    struct stat status {};
    if (::fstat (input.fd, &status) != 0)
    {
        result.error = "cannot read " + path + ": " + juce::String (std::strerror (errno));
        return result;
    }
    if (S_ISDIR (status.st_mode))
    {
        result.error = path + " is a folder, not a file";
        return result;
    }
    if (! S_ISREG (status.st_mode))
    {
        result.error = path + " is not a regular file";
        return result;
    }

    // A regular file never blocks; the flag only mattered for the open.
    ::fcntl (input.fd, F_SETFL, ::fcntl (input.fd, F_GETFL) & ~O_NONBLOCK);

    std::string bytes;
    bytes.resize (limit + 1);
    std::size_t filled = 0;
    while (filled < bytes.size())
    {
        const auto got = ::read (input.fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            result.error = "cannot read " + path + ": " + juce::String (std::strerror (errno));
            return result;
        }
        if (got == 0)
            break;
        filled += (std::size_t) got;
    }
    if (filled > limit)
    {
        result.error = path + " is larger than " + sizeText (limit);
        return result;
    }
    bytes.resize (filled);
    result.bytes = std::move (bytes);
    return result;
}
}
