#include "AtomicWrite.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vemra
{
namespace
{
    // ".<target name>.vdtmp-<process id>": hidden, never taken for a preset, and telling which
    // process wrote it, so that another one can see whether the write may still be going on.
    constexpr const char* temporaryMarker = ".vdtmp-";

    juce::String systemError (const juce::String& what, const juce::File& file)
    {
        return what + " " + file.getFullPathName() + ": " + juce::String (std::strerror (errno));
    }

    bool writeAll (int fd, std::string_view bytes)
    {
        while (! bytes.empty())
        {
            const auto written = ::write (fd, bytes.data(), bytes.size());
            if (written < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }
            bytes.remove_prefix ((std::size_t) written);
        }
        return true;
    }

    // The rename is only durable once the folder's own entry is on the disk.
    void syncFolder (const juce::File& folder)
    {
        const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }
}

bool isTemporaryName (const juce::String& fileName)
{
    return fileName.startsWithChar ('.') && fileName.contains (temporaryMarker);
}

juce::String writeFileAtomically (const juce::File& target, std::string_view bytes)
{
    const auto folder = target.getParentDirectory();
    const auto temporary = folder.getChildFile ("." + target.getFileName() + temporaryMarker + juce::String ((int) ::getpid()));
    const auto path = temporary.getFullPathName();

    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return systemError ("cannot write in", folder);

    if (! writeAll (fd, bytes) || ::fsync (fd) != 0)
    {
        const auto error = systemError ("cannot write", target);
        ::close (fd);
        ::unlink (path.toRawUTF8());
        return error;
    }
    if (::close (fd) != 0)
    {
        const auto error = systemError ("cannot write", target);
        ::unlink (path.toRawUTF8());
        return error;
    }
    if (::rename (path.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        const auto error = systemError ("cannot replace", target);
        ::unlink (path.toRawUTF8());
        return error;
    }
    syncFolder (folder);
    return {};
}

bool removeIfStaleTemporary (const juce::File& file)
{
    const auto name = file.getFileName();
    if (! isTemporaryName (name))
        return false;

    // A write of this process or of one still running may be under way; only a temporary
    // of a process that is gone is left over. (This process writes from one thread, and
    // never while it looks for leftovers.)
    const int writer = name.fromLastOccurrenceOf (temporaryMarker, false, false).getIntValue();
    const bool writerGone = writer <= 0 || writer == (int) ::getpid() || (::kill (writer, 0) != 0 && errno == ESRCH);
    return writerGone && file.deleteFile();
}
}
