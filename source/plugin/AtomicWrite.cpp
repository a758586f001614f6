#include "AtomicWrite.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vemra
{
namespace
{
    // ".<target name>.vdtmp-<process id>-<8 random hex digits>": hidden, never taken for a
    // preset, telling which process wrote it (so that another one can see whether the write may
    // still be going on), and not known before it is made, so that nothing can wait there.
    constexpr const char* temporaryMarker = ".vdtmp-";
    constexpr int randomDigits = 8;

    // The target's name in the temporary's is only a reader's hint: it is cut short enough
    // (at a character's boundary) that the whole stays within a file name's 255 bytes.
    constexpr std::size_t maxHintBytes = 200;

    // Process ids are at most 2^22 on Linux.
    constexpr long maxProcessId = 4194304;

    juce::String systemError (const juce::String& what, const juce::File& file, int error)
    {
        return what + " " + file.getFullPathName() + ": " + juce::String (std::strerror (error));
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

    juce::String nameHint (const juce::String& name)
    {
        std::string bytes = name.toStdString();
        if (bytes.size() > maxHintBytes)
        {
            std::size_t cut = maxHintBytes;
            while (cut > 0 && ((unsigned char) bytes[cut] & 0xc0) == 0x80)
                --cut;
            bytes.resize (cut);
        }
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    }

    juce::String randomHex()
    {
        unsigned int value = 0;
        if (::getrandom (&value, sizeof (value), GRND_NONBLOCK) != (ssize_t) sizeof (value))
            value = (unsigned int) juce::Random::getSystemRandom().nextInt();
        return juce::String::toHexString ((juce::int64) value).paddedLeft ('0', randomDigits);
    }

    // Makes a new temporary file in the folder for `name` and opens it for writing. O_EXCL and
    // O_NOFOLLOW: a file or link already at the name is never written through, a fresh name is
    // drawn instead.
    Descriptor makeTemporary (int folder, const juce::String& name, juce::String& temporaryName)
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            temporaryName = "." + nameHint (name) + temporaryMarker + juce::String ((int) ::getpid()) + "-" + randomHex();
            Descriptor fd (::openat (folder, temporaryName.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
            if (fd.valid() || errno != EEXIST)
                return fd;
        }
        errno = EEXIST;
        return {};
    }

    // The writer's process id in a temporary's name, or 0 when the name is not exactly of our form.
    long writerOf (const juce::String& fileName)
    {
        if (! fileName.startsWithChar ('.'))
            return 0;
        const int marker = fileName.lastIndexOf (temporaryMarker);
        if (marker <= 1)
            return 0;
        const auto rest = fileName.substring (marker + (int) std::strlen (temporaryMarker));
        const auto pid = rest.upToFirstOccurrenceOf ("-", false, false);
        const auto random = rest.fromFirstOccurrenceOf ("-", false, false);
        if (pid.isEmpty() || pid.length() > 7 || ! pid.containsOnly ("0123456789") || pid.startsWithChar ('0'))
            return 0;
        if (random.length() != randomDigits || ! random.containsOnly ("0123456789abcdef"))
            return 0;
        const long writer = pid.getLargeIntValue();
        return writer <= maxProcessId ? writer : 0;
    }

    // Renames `from` to `to`, both in `folder`, only if `to` is free: 0, or the errno (EEXIST
    // when `to` is taken). Where the file system cannot refuse a replacing rename itself,
    // a hard link stands in; where it has no hard links either (FAT), the name is looked at
    // first, which leaves a moment in which another writer can still be overtaken.
    int renameWithoutReplacing (int folder, const char* from, const char* to)
    {
        if (::renameat2 (folder, from, folder, to, RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return errno;

        // A hard link is only ever made under a free name.
        if (::linkat (folder, from, folder, to, 0) == 0)
        {
            ::unlinkat (folder, from, 0);
            return 0;
        }
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
            return errno;

        struct stat existing {};
        if (::fstatat (folder, to, &existing, AT_SYMLINK_NOFOLLOW) == 0)
            return EEXIST;
        return ::renameat (folder, from, folder, to) == 0 ? 0 : errno;
    }
}

Descriptor& Descriptor::operator= (Descriptor&& other) noexcept
{
    if (this != &other)
    {
        if (handle >= 0)
            ::close (handle);
        handle = std::exchange (other.handle, -1);
    }
    return *this;
}

Descriptor::~Descriptor()
{
    if (handle >= 0)
        ::close (handle);
}

WriteOutcome writeInFolder (int folder, const juce::File& folderPath, const juce::String& name, std::string_view bytes, IfExists ifExists)
{
    const auto target = folderPath.getChildFile (name);
    juce::String temporary;
    auto fd = makeTemporary (folder, name, temporary);
    if (! fd.valid())
        return { systemError ("cannot write in", folderPath, errno) };

    auto fail = [&] (const juce::String& what, int error) -> WriteOutcome
    {
        ::unlinkat (folder, temporary.toRawUTF8(), 0);
        return { systemError (what, target, error) };
    };

    if (! writeAll (fd.get(), bytes) || ::fsync (fd.get()) != 0)
        return fail ("cannot write", errno);
    // Closed here rather than at the end, since a close can report a failed write.
    if (::close (fd.release()) != 0)
        return fail ("cannot write", errno);

    if (beforeRenameForTests != nullptr)
        beforeRenameForTests();

    const int error = ifExists == IfExists::replace
                          ? (::renameat (folder, temporary.toRawUTF8(), folder, name.toRawUTF8()) == 0 ? 0 : errno)
                          : renameWithoutReplacing (folder, temporary.toRawUTF8(), name.toRawUTF8());
    if (error == EEXIST && ifExists == IfExists::keep)
    {
        ::unlinkat (folder, temporary.toRawUTF8(), 0);
        return { target.getFullPathName() + " exists already", true };
    }
    if (error != 0)
        return fail ("cannot replace", error);

    // The rename is only durable once the folder's own entry is on the disk.
    ::fsync (folder);
    return {};
}

juce::String writeFileAtomically (const juce::File& target, std::string_view bytes)
{
    const auto folderPath = target.getParentDirectory();
    const Descriptor folder (::open (folderPath.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (! folder.valid())
        return systemError ("cannot write in", folderPath, errno);
    return writeInFolder (folder.get(), folderPath, target.getFileName(), bytes, IfExists::replace).error;
}

bool isTemporaryName (const juce::String& fileName)
{
    return writerOf (fileName) > 0;
}

bool removeIfStaleTemporary (int folder, const juce::String& name)
{
    const long writer = writerOf (name);
    if (writer <= 0)
        return false;

    // Ours are regular files, never links or folders.
    struct stat status {};
    if (::fstatat (folder, name.toRawUTF8(), &status, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (status.st_mode))
        return false;

    // A write of this process or of one still running may be under way; only a temporary
    // of a process that is gone is left over. (This process writes from one thread, and
    // never while it looks for leftovers.)
    const bool writerGone = writer == (long) ::getpid() || (::kill ((pid_t) writer, 0) != 0 && errno == ESRCH);
    return writerGone && ::unlinkat (folder, name.toRawUTF8(), 0) == 0;
}
}
