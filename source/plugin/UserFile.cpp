#include "UserFile.h"
#include "AtomicWrite.h"

#include <algorithm>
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

    // Why a file of this type cannot be read as one of ours, or nothing for a regular file.
    juce::String notRegular (const juce::String& path, mode_t mode)
    {
        if (S_ISREG (mode))
            return {};
        if (S_ISDIR (mode))
            return path + " is a folder, not a file";
        if (S_ISFIFO (mode))
            return path + " is a named pipe (FIFO), not a regular file";
        if (S_ISCHR (mode) || S_ISBLK (mode))
            return path + " is a device, not a regular file";
        if (S_ISSOCK (mode))
            return path + " is a socket, not a regular file";
        return path + " is not a regular file";
    }

    UserFileRead failure (const juce::String& path, int error)
    {
        UserFileRead result;
        result.missing = error == ENOENT;
        if (error == ENOENT)
        {
            struct stat link {};
            result.error = ::lstat (path.toRawUTF8(), &link) == 0 && S_ISLNK (link.st_mode)
                               ? path + " is a link to a file that does not exist"
                               : path + " does not exist";
        }
        else if (error == ELOOP)
            result.error = path + " is a link that leads round in a loop";
        else
            result.error = "cannot read " + path + ": " + juce::String (std::strerror (error));
        return result;
    }

}

UserFileRead readUserFile (const juce::File& file, std::size_t limit)
{
    const auto path = file.getFullPathName();

    // The type is looked at before the open, so that a device is never opened at all (opening
    // some has effects of its own), and again after it, since the name may change in between.
    struct stat status {};
    if (::stat (path.toRawUTF8(), &status) != 0)
        return failure (path, errno);
    if (auto refused = notRegular (path, status.st_mode); refused.isNotEmpty())
        return { {}, refused };

    // O_NONBLOCK: a FIFO put in the file's place meanwhile opens at once instead of waiting for
    // a writer, and is refused below. O_NOCTTY: a terminal never becomes ours.
    const Descriptor input (::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (! input.valid())
        return failure (path, errno);
    if (::fstat (input.get(), &status) != 0)
        return failure (path, errno);
    if (auto refused = notRegular (path, status.st_mode); refused.isNotEmpty())
        return { {}, refused };

    // A regular file never blocks; the flag only mattered for the open.
    ::fcntl (input.get(), F_SETFL, ::fcntl (input.get(), F_GETFL) & ~O_NONBLOCK);

    // Room for what the file holds now, and one byte more to see it grow past the limit; more
    // room is made only if it did grow.
    std::string bytes;
    bytes.resize (std::min ((std::size_t) std::max<off_t> (status.st_size, 0), limit) + 1);
    std::size_t filled = 0;
    for (;;)
    {
        if (filled == bytes.size())
        {
            if (filled > limit)
                break;
            bytes.resize (std::min (bytes.size() * 2, limit + 1));
        }
        const auto got = ::read (input.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return failure (path, errno);
        }
        if (got == 0)
            break;
        filled += (std::size_t) got;
    }
    if (filled > limit)
        return { {}, path + " is larger than " + sizeText (limit) };

    bytes.resize (filled);
    return { std::move (bytes), {} };
}

std::string_view withoutByteOrderMark (std::string_view text)
{
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    return text.substr (0, mark.size()) == mark ? text.substr (mark.size()) : text;
}
}
