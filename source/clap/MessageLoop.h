#pragma once

#include <clap/host.h>
#include <clap/ext/timer-support.h>

#include "PosixFdSupport.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <vector>

namespace vemra::clap
{

// JUCE's message loop, run by the host on its main thread (which is JUCE's message thread for
// every instance): JUCE's messages, timers and X events are dispatched from the host's timer,
// and from its file-descriptor callbacks where the host watches JUCE's descriptors for us. One
// per instance; each dispatches whatever is pending for all of them.
class MessageLoop : private juce::LinuxEventLoopInternal::Listener
{
public:
    // [main-thread] (init).
    explicit MessageLoop (const clap_host_t* host);
    ~MessageLoop() override;

    // [main-thread] The host's calls of the plug-in's timer-support and posix-fd-support.
    void onTimer (clap_id timer);
    void onFd (int fd);

    // [main-thread] Everything JUCE has pending, now.
    static void dispatchPending();

private:
    void fdCallbacksChanged() override;
    void registerFds();
    void unregisterFds();

    const clap_host_t* host;
    const clap_host_timer_support_t* timers = nullptr;
    const clap_host_posix_fd_support_t* fds = nullptr;
    clap_id timer = CLAP_INVALID_ID;
    std::vector<int> registeredFds;
};

} // namespace vemra::clap
