#pragma once

#include <clap/host.h>
#include <clap/ext/thread-check.h>

#include <juce_events/juce_events.h>

namespace vemra::clap
{

// Which thread a call is on, as the host says (its thread-check extension); without it, the
// main thread is JUCE's message thread and the audio thread cannot be told. Debug builds
// assert the thread CLAP assigns each call; release builds check nothing.
struct ThreadCheck
{
    const clap_host_t* host = nullptr;
    const clap_host_thread_check_t* check = nullptr;

    bool onMainThread() const
    {
        if (check != nullptr && check->is_main_thread != nullptr)
            return check->is_main_thread (host);
        return juce::MessageManager::existsAndIsCurrentThread();
    }

    bool onAudioThread() const
    {
        if (check != nullptr && check->is_audio_thread != nullptr)
            return check->is_audio_thread (host);
        return true;
    }
};

} // namespace vemra::clap

#if JUCE_DEBUG
 #define VEMRA_CLAP_MAIN_THREAD(threads) jassert ((threads).onMainThread())
 #define VEMRA_CLAP_AUDIO_THREAD(threads) jassert ((threads).onAudioThread())
#else
 #define VEMRA_CLAP_MAIN_THREAD(threads) ((void) 0)
 #define VEMRA_CLAP_AUDIO_THREAD(threads) ((void) 0)
#endif
