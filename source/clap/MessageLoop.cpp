#include "MessageLoop.h"

namespace juce
{
// JUCE's own (juce_linux_Messaging.cpp): runs one round of the pending event-loop callbacks
// (ready descriptors, the message queue); false when nothing was pending.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace vemra::clap
{
namespace
{
    // Often enough that the editor's meters and knobs move smoothly where the host watches no
    // descriptors for us.
    constexpr uint32_t timerPeriodMs = 10;
    // A bound on one dispatch: a flood of messages yields back to the host now and then.
    constexpr int maxRoundsPerDispatch = 256;
}

MessageLoop::MessageLoop (const clap_host_t* h) : host (h)
{
    timers = static_cast<const clap_host_timer_support_t*> (host->get_extension (host, CLAP_EXT_TIMER_SUPPORT));
    fds = static_cast<const clap_host_posix_fd_support_t*> (host->get_extension (host, CLAP_EXT_POSIX_FD_SUPPORT));

    if (timers != nullptr && timers->register_timer != nullptr
        && ! timers->register_timer (host, timerPeriodMs, &timer))
        timer = CLAP_INVALID_ID;

    if (fds != nullptr && (fds->register_fd == nullptr || fds->unregister_fd == nullptr))
        fds = nullptr;
    if (fds != nullptr)
    {
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
        registerFds();
    }
}

MessageLoop::~MessageLoop()
{
    if (fds != nullptr)
    {
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
        unregisterFds();
    }
    if (timer != CLAP_INVALID_ID && timers->unregister_timer != nullptr)
        timers->unregister_timer (host, timer);
}

void MessageLoop::dispatchPending()
{
    for (int round = 0; round < maxRoundsPerDispatch; ++round)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}

void MessageLoop::onTimer (clap_id id)
{
    if (id == timer)
        dispatchPending();
}

void MessageLoop::onFd (int fd)
{
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    dispatchPending();
}

void MessageLoop::registerFds()
{
    for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        if (fds->register_fd (host, fd, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR))
            registeredFds.push_back (fd);
}

void MessageLoop::unregisterFds()
{
    for (const int fd : registeredFds)
        fds->unregister_fd (host, fd);
    registeredFds.clear();
}

// JUCE opened or closed a descriptor (a window's display connection): the host watches the
// new set.
void MessageLoop::fdCallbacksChanged()
{
    unregisterFds();
    registerFds();
}

} // namespace vemra::clap
