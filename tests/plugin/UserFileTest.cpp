#include "AtomicWrite.h"
#include "InChildProcess.h"
#include "MidiLearn.h"
#include "PlayingState.h"
#include "PresetLibrary.h"
#include "TemporaryFolder.h"
#include "TuningSlot.h"
#include "UserFile.h"
#include "VemraProcessor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    void link (const juce::File& name, const juce::String& target)
    {
        ASSERT_EQ (::symlink (target.toRawUTF8(), name.getFullPathName().toRawUTF8()), 0) << name.getFullPathName();
    }

    void makeFifo (const juce::File& name)
    {
        ASSERT_EQ (::mkfifo (name.getFullPathName().toRawUTF8(), 0644), 0) << name.getFullPathName();
    }

    // Runs `write` while the process may write files of at most `bytes` bytes: a disk that is
    // full after that many.
    template <typename Write>
    auto withFileSizeLimit (rlim_t bytes, Write&& write)
    {
        rlimit saved {};
        getrlimit (RLIMIT_FSIZE, &saved);
        const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &small);
        auto result = write();
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
        return result;
    }

    juce::File mappingsFile()
    {
        const auto file = vemra::defaultMappingsFile();
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        return file;
    }
}

TEST (UserFile, ReadsRegularFilesUpToTheLimit)
{
    TemporaryFolder temporary;
    const auto folder = temporary.folder;
    const auto exact = folder.getChildFile ("exact");
    const auto over = folder.getChildFile ("over");
    const auto empty = folder.getChildFile ("empty");
    exact.replaceWithText (juce::String::repeatedString ("x", 1000));
    over.replaceWithText (juce::String::repeatedString ("x", 1001));
    empty.create();
    link (folder.getChildFile ("link"), "exact");

    struct Case
    {
        const char* name;
        std::size_t bytes;       // what is read
        const char* error;       // or the end of the message
    };
    const Case cases[] {
        { "exact", 1000, nullptr },
        { "link", 1000, nullptr },
        { "empty", 0, nullptr },
        { "over", 0, " is larger than 1000 bytes" },
        { "missing", 0, " does not exist" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        const auto read = vemra::readUserFile (file, 1000);
        EXPECT_EQ (read.ok(), c.error == nullptr) << read.error;
        EXPECT_EQ (read.bytes.size(), c.bytes);
        if (c.error != nullptr)
        {
            EXPECT_EQ (read.error, file.getFullPathName() + c.error);
        }
    }
    EXPECT_TRUE (vemra::readUserFile (folder.getChildFile ("missing"), 10).missing);
}

// A FIFO opens only when a writer comes, and a device such as /dev/zero never ends: in the place
// of a preset, a tuning file or the MIDI map that every new instance reads, either would hang the
// host or fill its memory. Every reader refuses them at once and says why; each case runs in a
// child process, so that a reader that hangs or reads without end fails the test instead.
TEST (UserFile, EveryReaderRefusesWhatIsNotARegularFileAtOnce)
{
    TemporaryFolder temporary;
    const auto folder = temporary.folder;
    makeFifo (folder.getChildFile ("fifo"));
    link (folder.getChildFile ("link to fifo"), "fifo");
    link (folder.getChildFile ("zero"), "/dev/zero");
    link (folder.getChildFile ("null"), "/dev/null");
    folder.getChildFile ("folder").createDirectory();
    link (folder.getChildFile ("dangling"), "nothing here");
    link (folder.getChildFile ("loop"), "loop");

    struct Case
    {
        const char* name;
        const char* refusal;     // the end of the message
    };
    const Case cases[] {
        { "fifo", " is a named pipe (FIFO), not a regular file" },
        { "link to fifo", " is a named pipe (FIFO), not a regular file" },
        { "zero", " is a device, not a regular file" },
        { "null", " is a device, not a regular file" },
        { "folder", " is a folder, not a file" },
        { "dangling", " is a link to a file that does not exist" },
        { "loop", " is a link that leads round in a loop" },
    };

    const auto mappings = mappingsFile();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        const auto expected = (file.getFullPathName() + c.refusal).toStdString();

        // The MIDI map as every instance reads it at its construction, in the place of the file.
        mappings.deleteFile();
        link (mappings, file.getFullPathName());

        const auto said = inChildProcess ([&]
        {
            std::string tuningText = "kept";
            const auto preset = vemra::PresetLibrary::read (file).error.toStdString();
            const auto tuning = vemra::TuningSlot::readFile (file, tuningText);
            vemra::MidiLearn learn;
            learn.assign (74, vemra::param::cutoff);
            vemra::loadDefaultMappings (learn);
            return preset + "\n" + tuning + "\n" + tuningText + "\n" + std::to_string (learn.mappings().size());
        });
        if (! said.has_value())
            ADD_FAILURE() << "a reader hung, died or read without end";
        else
            EXPECT_EQ (*said, expected + "\n" + expected + "\nkept\n1");
    }
    mappings.deleteFile();
}

// What every host does first: make an instance. Whatever is where its default mappings are
// read from, that is done at once.
TEST (PlayingState, AnInstanceIsMadeAtOnceWhateverIsInThePlaceOfTheMappings)
{
    const auto mappings = mappingsFile();
    for (const auto* what : { "fifo", "/dev/zero" })
    {
        SCOPED_TRACE (what);
        mappings.deleteFile();
        if (juce::String (what) == "fifo")
            makeFifo (mappings);
        else
            link (mappings, what);
        const auto said = inChildProcess ([]
        {
            VemraProcessor instance;
            return std::to_string (instance.midiLearn.mappings().size());
        });
        EXPECT_EQ (said, std::optional<std::string> ("0"));
    }
    mappings.deleteFile();
}

TEST (UserFile, AnEmptyTuningFileIsRefusedAndAByteOrderMarkPassedOver)
{
    TemporaryFolder temporary;
    const auto empty = temporary.folder.getChildFile ("empty.kbm");
    empty.create();
    std::string text;
    EXPECT_EQ (vemra::TuningSlot::readFile (empty, text), "empty.kbm: the file is empty");

    // Written by an editor that starts UTF-8 with a byte-order mark: the comment stays a comment.
    const auto marked = temporary.folder.getChildFile ("marked.scl");
    const std::string markedText = "\xEF\xBB\xBF! marked.scl\nFifths\n1\n3/2\n";
    marked.replaceWithData (markedText.data(), markedText.size());
    ASSERT_EQ (vemra::TuningSlot::readFile (marked, text), "");
    vemra::TuningSlot slot;
    EXPECT_EQ (slot.load ({ "marked.scl", text, "", "" }), "");
    EXPECT_EQ (slot.description(), "Fifths");
}

// Saving the controller mappings as the default on a full disk says so and leaves the file that
// was there whole, rather than replacing it with a short one.
TEST (PlayingState, SavingTheDefaultMappingsOnAFullDiskFailsLoudlyAndKeepsTheOldFile)
{
    const auto file = mappingsFile();
    vemra::MidiLearn learn;
    learn.assign (74, vemra::param::cutoff);
    learn.assign (71, vemra::param::resonance);
    ASSERT_EQ (vemra::writeDefaultMappings (learn), "");
    const auto old = file.loadFileAsString();

    learn.clear();
    for (int controller = 20; controller < 32; ++controller)
        learn.assign (controller, vemra::param::drive);
    const auto error = withFileSizeLimit ((rlim_t) old.length() / 2, [&] { return vemra::writeDefaultMappings (learn); });

    EXPECT_TRUE (error.startsWith ("cannot write " + file.getFullPathName())) << error;
    EXPECT_EQ (file.loadFileAsString(), old);
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*"), juce::Array<juce::File> { file });

    // A byte-order mark that an editor put at the start of the file is no reason to drop it.
    const auto marked = "\xEF\xBB\xBF" + old.toStdString();
    file.replaceWithData (marked.data(), marked.size());
    vemra::MidiLearn fresh;
    vemra::loadDefaultMappings (fresh);
    EXPECT_EQ (fresh.mappings().size(), 2u);
    file.deleteFile();
}

// The temporary is made under a name no one can know before, and never written through a link:
// a link planted at the name an earlier scheme used (the target's name and the process id)
// leads nowhere.
TEST (AtomicWrite, NeverWritesThroughALinkPlantedAtTheTemporary)
{
    TemporaryFolder temporary;
    const auto folder = temporary.folder.getChildFile ("config");
    folder.createDirectory();
    const auto victim = temporary.folder.getChildFile ("victim");
    victim.replaceWithText ("the user's own file");
    const auto target = folder.getChildFile ("midi-map.xml");
    link (folder.getChildFile (".midi-map.xml.vdtmp-" + juce::String ((int) ::getpid())), victim.getFullPathName());

    EXPECT_EQ (vemra::writeFileAtomically (target, "<MidiMap/>"), "");
    EXPECT_EQ (target.loadFileAsString(), "<MidiMap/>");
    EXPECT_EQ (victim.loadFileAsString(), "the user's own file");
    EXPECT_FALSE (target.isSymbolicLink());

    // Into a folder that is not there, nothing is written and the message says where.
    const auto nowhere = temporary.folder.getChildFile ("gone/file.xml");
    EXPECT_TRUE (vemra::writeFileAtomically (nowhere, "x").startsWith ("cannot write in " + nowhere.getParentDirectory().getFullPathName()));
}
