#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

namespace vemra
{
    // Replaces `target` with `bytes` so that a reader finds either the old file whole or the new
    // one whole, never a part: the bytes go to a temporary file beside the target, are flushed
    // to the disk, and the temporary is renamed over the target. On any failure the temporary
    // is removed and the target left as it was. Returns an empty string or what went wrong.
    juce::String writeFileAtomically (const juce::File& target, std::string_view bytes);

    // True for the name of such a temporary file.
    bool isTemporaryName (const juce::String& fileName);

    // Removes `file` if it is a temporary that a process which is no longer running (one that
    // crashed or lost its power mid-write) left behind. Returns whether it did.
    bool removeIfStaleTemporary (const juce::File& file);
}
