#pragma once

#include "KeyTuning.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vemra
{

// The instrument's current tuning: the text of its scale and keyboard-mapping files (what the
// saved state keeps, so that a project takes its tuning to another machine) and the key table
// made from them, which the audio thread picks up between blocks.
//
// Loading happens on the message thread or wherever a host restores its state, under a lock the
// audio thread never takes. A table, once published, is never changed or freed while the
// instance lives, so the audio thread can read the one it last took without a lock; tables are
// small (128 keys) and tunings are loaded by hand.
class TuningSlot
{
public:
    struct Texts
    {
        std::string scaleName, scale;       // an empty scale is 12-tone equal temperament
        std::string mappingName, mapping;   // an empty mapping is the default one
    };

    // Not the audio thread. Returns an error naming the file and line; the tuning stays as it
    // was then.
    std::string load (const Texts& texts);
    void useEqualTemperament();
    Texts texts() const;
    bool isEqualTemperament() const;
    std::string description() const;
    int noteCount() const;

    // Reads a .scl or .kbm file for load(): the text, or an error naming the file. Refuses
    // what is not a regular file (a FIFO, a device) without waiting on it, a file larger than
    // maxTuningFileBytes and an empty one; text that is not UTF-8 is taken as Latin-1. The
    // render tool reads its --scl and --kbm files here too.
    static std::string readFile (const juce::File& file, std::string& text);

    // Any thread: the table to play, or null for 12-tone equal temperament.
    const KeyTuning* keys() const { return published.load (std::memory_order_acquire); }

private:
    void setEqualTemperament();

    mutable std::mutex lock;
    Texts current;
    std::string scaleDescription;
    int notes = 12;
    std::vector<std::unique_ptr<const KeyTuning>> tables;
    std::atomic<const KeyTuning*> published { nullptr };
};

} // namespace vemra
