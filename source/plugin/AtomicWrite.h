#pragma once

#include <juce_core/juce_core.h>

#include <string_view>
#include <utility>

namespace vemra
{
    // A file descriptor owned by one object and closed with it, whichever way a read or a write
    // ends.
    class Descriptor
    {
    public:
        Descriptor() = default;
        explicit Descriptor (int fd) : handle (fd) {}
        Descriptor (Descriptor&& other) noexcept : handle (std::exchange (other.handle, -1)) {}
        Descriptor& operator= (Descriptor&& other) noexcept;
        ~Descriptor();

        int get() const { return handle; }
        bool valid() const { return handle >= 0; }
        int release() { return std::exchange (handle, -1); }

    private:
        int handle = -1;
    };

    // Replaces `target` with `bytes` so that a reader finds either the old file whole or the new
    // one whole, never a part: the bytes go to a temporary file beside the target, are flushed
    // to the disk, and the temporary is renamed over the target. On any failure the temporary
    // is removed and the target left as it was. Returns an empty string or what went wrong.
    juce::String writeFileAtomically (const juce::File& target, std::string_view bytes);

    // What to do when a file of the name exists by the time the new one is put in place.
    enum class IfExists { replace, keep };

    struct WriteOutcome
    {
        juce::String error;      // empty when the file was written
        bool existed = false;    // with IfExists::keep: the name was taken, nothing was changed

        bool ok() const { return error.isEmpty(); }
    };

    // The same write, of the file `name` in a folder open as `folder` (a descriptor of a folder
    // whose path is `folderPath`, used only in messages). Working from the descriptor keeps
    // every step in that folder even if a link is put in place of it or of a name in it:
    // the temporary is made under a name nobody can plant in advance, and never through a link.
    // With IfExists::keep the new file takes the name only if it is still free at that moment,
    // so that two writers of one new name cannot both think they succeeded.
    WriteOutcome writeInFolder (int folder, const juce::File& folderPath, const juce::String& name, std::string_view bytes, IfExists ifExists);

    // True for the name of such a temporary file.
    bool isTemporaryName (const juce::String& fileName);

    // Removes the file `name` in `folder` if it is a temporary that a process which is no
    // longer running (one that crashed or lost its power mid-write) left behind: a regular file
    // with a name of exactly our form, whose writer's process id is a real one. Anything else,
    // a user's file that only looks like one included, is left. Returns whether it removed it.
    bool removeIfStaleTemporary (int folder, const juce::String& name);

    // For tests only: called between the flush of the temporary and its rename, where another
    // writer may step in.
    inline void (*beforeRenameForTests) () = nullptr;
}
