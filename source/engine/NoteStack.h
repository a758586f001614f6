#pragma once

#include <array>
#include <cstdint>

namespace vemra
{

// The keys held down in the one-voice modes (Mono, Legato, Unison), oldest first, and the one
// the note priority picks among them. Fixed size: on the audio thread nothing allocates; a
// press beyond the capacity forgets the oldest key.
class NoteStack
{
public:
    enum Priority : int { last, lowest, highest };

    struct Key
    {
        std::int32_t note = -1;
        std::int32_t channel = -1;
        float velocity = 0.0f;
        bool operator== (const Key& k) const { return note == k.note && channel == k.channel; }
    };

    static constexpr int capacity = 64;

    int size() const { return count; }
    bool empty() const { return count == 0; }
    void clear() { count = 0; }

    // A key pressed again moves to the top.
    void press (Key key)
    {
        release (key.note, key.channel);
        if (count == capacity)
            removeAt (0);
        keys[(std::size_t) count++] = key;
    }

    // False when the key was not held.
    bool release (int note, int channel)
    {
        for (int i = 0; i < count; ++i)
            if (keys[(std::size_t) i].note == note && keys[(std::size_t) i].channel == channel)
            {
                removeAt (i);
                return true;
            }
        return false;
    }

    void releaseChannel (int channel)
    {
        for (int i = count - 1; i >= 0; --i)
            if (keys[(std::size_t) i].channel == channel)
                removeAt (i);
    }

    // The key the rule picks; the stack must not be empty. Of equal notes on two channels,
    // the later press wins.
    Key pick (Priority rule) const
    {
        int best = count - 1;
        for (int i = count - 2; i >= 0 && rule != last; --i)
        {
            const int note = keys[(std::size_t) i].note, bestNote = keys[(std::size_t) best].note;
            if ((rule == lowest && note < bestNote) || (rule == highest && note > bestNote))
                best = i;
        }
        return keys[(std::size_t) best];
    }

private:
    void removeAt (int i)
    {
        for (; i + 1 < count; ++i)
            keys[(std::size_t) i] = keys[(std::size_t) i + 1];
        --count;
    }

    std::array<Key, capacity> keys {};
    int count = 0;
};

} // namespace vemra
