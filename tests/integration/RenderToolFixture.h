#pragma once

#include "DemoPhrase.h"
#include "HostFixture.h"
#include "InChildProcess.h"
#include "TemporaryFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The vemra-render program as a user runs it, shared by the tests of the tool.
namespace renderToolTest
{
    struct Run
    {
        int status = -1;        // the exit status; -1 if the program hung and was killed, 128 + n for signal n
        juce::String errors;    // standard error
        juce::String output;    // standard output
    };

    // What a run is allowed: a hung program is killed after `seconds`; the limits are the
    // child's own, as a user's full disk or a small machine would set them.
    struct Limits
    {
        int seconds = 60;
        std::optional<rlim_t> addressSpace;      // bytes
        std::optional<rlim_t> fileSize;          // bytes; SIGXFSZ is ignored, so a write fails as on a full disk
    };

    inline Run runTool (const juce::StringArray& arguments, const Limits& limits = {})
    {
        std::vector<std::string> words { VEMRA_RENDER };
        for (const auto& argument : arguments)
            words.push_back (argument.toStdString());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back (word.data());
        argv.push_back (nullptr);

        int out[2], err[2];
        if (pipe (out) != 0 || pipe (err) != 0)
            return {};
        const pid_t child = fork();
        if (child == 0)
        {
            dup2 (out[1], STDOUT_FILENO);
            dup2 (err[1], STDERR_FILENO);
            for (const int fd : { out[0], out[1], err[0], err[1] })
                close (fd);
            // AddressSanitizer reserves terabytes of address space at start: a tool built with
            // it cannot run under a bound at all, and its own allocator reports runaway sizes.
            if (limits.addressSpace && ! underAddressSanitizer())
            {
                const rlimit limit { *limits.addressSpace, *limits.addressSpace };
                setrlimit (RLIMIT_AS, &limit);
            }
            if (limits.fileSize)
            {
                std::signal (SIGXFSZ, SIG_IGN);
                const rlimit limit { *limits.fileSize, *limits.fileSize };
                setrlimit (RLIMIT_FSIZE, &limit);
            }
            execv (argv[0], argv.data());
            _exit (127);
        }
        close (out[1]);
        close (err[1]);

        Run run;
        std::string texts[2];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (limits.seconds);
        pollfd pipes[2] = { { out[0], POLLIN, 0 }, { err[0], POLLIN, 0 } };
        bool hung = false;
        for (int open = 2; open > 0;)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
            {
                hung = true;
                kill (child, SIGKILL);
                break;
            }
            if (poll (pipes, 2, (int) left) <= 0)
                continue;
            for (int i = 0; i < 2; ++i)
                if (pipes[i].fd >= 0 && (pipes[i].revents & (POLLIN | POLLHUP)) != 0)
                {
                    char buffer[4096];
                    const auto got = read (pipes[i].fd, buffer, sizeof (buffer));
                    if (got > 0)
                        texts[i].append (buffer, (std::size_t) got);
                    else
                    {
                        close (pipes[i].fd);
                        pipes[i].fd = -1;
                        --open;
                    }
                }
        }
        for (const auto& pipe : pipes)
            if (pipe.fd >= 0)
                close (pipe.fd);

        int status = 0;
        waitpid (child, &status, 0);
        run.status = hung ? -1 : WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        run.output = juce::String::fromUTF8 (texts[0].data(), (int) texts[0].size());
        run.errors = juce::String::fromUTF8 (texts[1].data(), (int) texts[1].size());
        return run;
    }

    // A fresh folder per test, removed afterwards.
    class RenderTool : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            folder = TemporaryFolder::make();
            const auto demo = render::demoPhraseMidi();
            phrase = write ("phrase.mid", juce::MemoryBlock (demo.data(), demo.size()));
        }

        void TearDown() override { folder.deleteRecursively(); }

        juce::File write (const char* name, const juce::MemoryBlock& bytes)
        {
            auto file = folder.getChildFile (name);
            // replaceWithData deletes the file when there is nothing to write.
            file.create();
            if (bytes.getSize() > 0)
                file.replaceWithData (bytes.getData(), bytes.getSize());
            return file;
        }

        juce::StringArray filesInFolder() const
        {
            juce::StringArray names;
            // Hidden files count: a render writes under a hidden temporary name.
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
                names.add (entry.getFile().getFileName());
            names.sort (false);
            return names;
        }

        juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

        juce::MemoryBlock bytesOf (const char* name) const
        {
            juce::MemoryBlock bytes;
            folder.getChildFile (name).loadFileAsData (bytes);
            return bytes;
        }

        juce::String bundle() const { return hostTest::builtBundle().getFullPathName(); }
        juce::String lv2Bundle() const { return juce::File (VEMRA_LV2_BUNDLE).getFullPathName(); }

        juce::File folder, phrase;
    };

    inline std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
    }
}

using namespace renderToolTest;
