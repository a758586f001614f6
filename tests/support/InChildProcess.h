#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Whether this build runs under AddressSanitizer (whose memory is not bounded above).
constexpr bool underAddressSanitizer()
{
#if defined (__SANITIZE_ADDRESS__)
    return true;
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer)
    return true;
 #else
    return false;
 #endif
#else
    return false;
#endif
}

// Runs `work` in a child process and returns the text it gave, or nothing if it did not finish
// within `seconds` (it is then killed) or died. For code that, when faulty, hangs for ever or
// reads without end: the test then fails instead of hanging the run or filling the machine's
// memory. The child's memory is bounded too, except under AddressSanitizer, whose shadow memory
// a bound on the address space would not leave room for.
inline std::optional<std::string> inChildProcess (const std::function<std::string()>& work, int seconds = 10)
{
    int channel[2];
    if (::pipe (channel) != 0)
        return std::nullopt;

    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close (channel[0]);
        if (! underAddressSanitizer())
        {
            // Half a gigabyte more than the test program has mapped already.
            unsigned long pages = 0;
            if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
            {
                if (std::fscanf (statm, "%lu", &pages) != 1)
                    pages = 0;
                std::fclose (statm);
            }
            const rlim_t bytes = (rlim_t) pages * (rlim_t) ::sysconf (_SC_PAGESIZE) + (512ul << 20);
            const rlimit memory { bytes, bytes };
            ::setrlimit (RLIMIT_AS, &memory);
        }
        // An exception must end the child here: let out, it would run the rest of the tests
        // in the child as a second copy of the program.
        std::string text;
        try
        {
            text = work();
        }
        catch (...)
        {
            ::_exit (1);
        }
        std::size_t sent = 0;
        while (sent < text.size())
        {
            const auto n = ::write (channel[1], text.data() + sent, text.size() - sent);
            if (n <= 0)
                break;
            sent += (std::size_t) n;
        }
        ::_exit (0);
    }
    ::close (channel[1]);
    if (child < 0)
    {
        ::close (channel[0]);
        return std::nullopt;
    }

    std::string text;
    bool finished = false;
    for (int waited = 0; waited < seconds * 10;)
    {
        pollfd ready { channel[0], POLLIN, 0 };
        const int events = ::poll (&ready, 1, 100);
        if (events == 0)
        {
            ++waited;
            continue;
        }
        if (events < 0 && errno == EINTR)
            continue;
        char buffer[4096];
        const auto n = ::read (channel[0], buffer, sizeof (buffer));
        if (n <= 0)
        {
            finished = true;
            break;
        }
        text.append (buffer, (std::size_t) n);
    }
    ::close (channel[0]);
    if (! finished)
        ::kill (child, SIGKILL);
    int status = 0;
    ::waitpid (child, &status, 0);
    if (! finished || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return std::nullopt;
    return text;
}

