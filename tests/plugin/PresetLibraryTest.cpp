#include "AtomicWrite.h"
#include "PresetLibrary.h"
#include "Presets.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using vemra::PresetLibrary;

namespace
{
    vemra::PresetSound soundOf (int program, const juce::String& name, const juce::String& category = {})
    {
        return { name, category, vemra::presets()[(std::size_t) program].values };
    }

    std::array<float, vemra::numParams> exposedOnly (std::array<float, vemra::numParams> values)
    {
        for (std::size_t row = 0; row < vemra::numParams; ++row)
            if (! vemra::specs[row].exposed)
                values[row] = vemra::specs[row].defaultValue;
        return values;
    }

    struct PresetFolder : testing::Test
    {
        TemporaryFolder temporary;
        PresetLibrary library { temporary.folder.getChildFile ("presets") };

        juce::StringArray names()
        {
            juce::StringArray list;
            for (const auto& entry : library.scan())
                list.add (entry.category.isEmpty() ? entry.name : entry.category + "/" + entry.name);
            return list;
        }
    };
}

TEST (PresetFile, EveryFactoryProgramRoundTripsExactly)
{
    for (std::size_t program = 0; program < vemra::numPresets; ++program)
    {
        SCOPED_TRACE (program);
        const auto sound = soundOf ((int) program, "Program <\"&'>", juce::String::fromUTF8 ("Caf\xc3\xa9"));
        const auto read = vemra::readPresetText (vemra::writePresetText (sound));
        ASSERT_TRUE (read.ok) << read.error;
        EXPECT_EQ (read.sound.values, exposedOnly (sound.values));
        EXPECT_EQ (read.sound.name, sound.name);
        EXPECT_EQ (read.sound.category, sound.category);
    }
}

// What a damaged, foreign or newer file gives: refused with a reason, or read with every value
// it cannot use at its default (not a number) or limit (out of range).
TEST (PresetFile, BadFilesAreRefusedOrCleaned)
{
    const auto good = vemra::writePresetText (soundOf (3, "Bass"));
    const auto defaults = vemra::defaultParams();
    const auto& bass = vemra::presets()[3].values;
    const std::string head = "<VemraDuruPreset version=\"1\" name=\"X\">";

    struct Case
    {
        const char* what;
        std::string text;
        bool ok;
        const char* error;          // part of the message when refused
        float cutoff, resonance;    // the values read when not
    };
    const Case cases[] {
        { "empty", "", false, "empty", 0, 0 },
        { "blank", "  \n\t ", false, "empty", 0, 0 },
        { "truncated", good.substr (0, good.size() / 2), false, "not well-formed", 0, 0 },
        { "not XML", "cutoff = 450\nresonance = 0.5\n", false, "not well-formed", 0, 0 },
        { "binary", std::string ("\x89PNG\r\n\x1a\n\0\0\0", 11), false, "not well-formed", 0, 0 },
        { "wrong root", "<VemraZivoState program=\"1\"><PARAM id=\"cutoff\" value=\"450\"/></VemraZivoState>", false, "<VemraZivoState>", 0, 0 },
        { "doctype", "<!DOCTYPE x [<!ENTITY e \"e\">]><VemraDuruPreset/>", false, "not well-formed", 0, 0 },
        { "NaN and junk", head + "<PARAM id=\"cutoff\" value=\"nan\"/><PARAM id=\"resonance\" value=\"loud\"/></VemraDuruPreset>",
          true, "", defaults[0], defaults[1] },
        { "out of range", head + "<PARAM id=\"cutoff\" value=\"1e300\"/><PARAM id=\"resonance\" value=\"-7\"/></VemraDuruPreset>",
          true, "", 20000.0f, 0.0f },
        { "huge number", head + "<PARAM id=\"cutoff\" value=\"" + std::string (400, '9') + "\"/></VemraDuruPreset>",
          true, "", 20000.0f, defaults[1] },
        { "unknown ids and elements", head + "<PARAM id=\"wave\" value=\"1\"/><PARAM id=\"warp\" value=\"3\"/><Macro a=\"1\"/>"
                                             "<PARAM id=\"cutoff\" value=\"450\"/></VemraDuruPreset>",
          true, "", 450.0f, defaults[1] },
        { "newer version", "<VemraDuruPreset version=\"7\" name=\"F\" colour=\"red\"><Morph/>"
                           + good.substr (good.find ("<PARAM")), true, "", bass[0], bass[1] },
        { "no values", head + "</VemraDuruPreset>", true, "", defaults[0], defaults[1] },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto read = vemra::readPresetText (c.text);
        EXPECT_EQ (read.ok, c.ok) << read.error;
        if (! c.ok)
            EXPECT_TRUE (read.error.contains (c.error)) << read.error;
        else
        {
            EXPECT_EQ (read.sound.values[0], c.cutoff);
            EXPECT_EQ (read.sound.values[1], c.resonance);
            EXPECT_EQ (read.sound.values[vemra::param::wave], defaults[vemra::param::wave]);
        }
    }
}

TEST_F (PresetFolder, BadFilesInTheFolderAreListedAndRefusedOnLoad)
{
    library.folder().createDirectory();
    library.folder().getChildFile ("Empty.vdpreset").create();
    library.folder().getChildFile ("Junk.vdpreset").replaceWithText ("{ not: xml }");
    juce::MemoryBlock junk (10 * 1024 * 1024, true);
    library.folder().getChildFile ("Huge.vdpreset").replaceWithData (junk.getData(), junk.getSize());
    library.folder().getChildFile ("readme.txt").replaceWithText ("not a preset");

    EXPECT_EQ (names(), juce::StringArray ({ "Empty", "Huge", "Junk" }));
    for (const auto& entry : library.scan())
    {
        SCOPED_TRACE (entry.name);
        const auto read = library.load (entry);
        EXPECT_FALSE (read.ok);
        EXPECT_TRUE (read.error.startsWith (entry.name + ".vdpreset")) << read.error;
    }
    EXPECT_TRUE (library.load ({ "Huge", {}, library.folder().getChildFile ("Huge.vdpreset") }).error.contains ("too large"));
}

// Every name that is not a plain file name is refused with a reason, and nothing is written
// anywhere.
TEST_F (PresetFolder, UnsafeNamesAreRefused)
{
    ASSERT_TRUE (library.save (soundOf (1, "Strings"), false).ok());
    const auto before = temporary.contents();

    struct Case
    {
        juce::String name, category, reason;
    };
    const Case cases[] {
        { "", "", "empty" },
        { "   ", "", "empty" },
        { "a/b", "", "slash" },
        { "../../escape", "", "slash" },
        { "..", "", "dot" },
        { ".hidden", "", "dot" },
        { "back\\slash", "", "slash" },
        { "tab\there", "", "control character" },
        { "line\nbreak", "", "control character" },
        { juce::String::repeatedString ("x", 81), "", "longer than 80" },
        { juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 81), "", "longer than 80" },
        { "strings", "", "differ only in case" },
        { "STRINGS", "", "differ only in case" },
        { "Fine", "../up", "slash" },
        { "Fine", "..", "dot" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.category + "|" + c.name).toStdString());
        const auto outcome = library.save ({ c.name, c.category, vemra::defaultParams() }, true);
        EXPECT_EQ (outcome.status, PresetLibrary::Status::refused);
        EXPECT_TRUE (outcome.message.contains (c.reason)) << outcome.message;
        EXPECT_EQ (temporary.contents(), before);
    }

    // Blanks at the ends are the one thing made safe; the same name exactly asks before it replaces.
    EXPECT_TRUE (library.save (soundOf (2, "  Pluck  "), false).ok());
    EXPECT_EQ (library.save (soundOf (3, "Strings"), false).status, PresetLibrary::Status::exists);
    EXPECT_EQ (library.load (library.scan()[1]).sound.values, exposedOnly (vemra::presets()[1].values));
    EXPECT_EQ (names(), juce::StringArray ({ "Pluck", "Strings" }));
}

TEST_F (PresetFolder, ListsUncategorisedFirstThenCategoriesInNaturalOrder)
{
    for (const auto& [name, category] : { std::pair { "pad 10", "" }, { "Pad 2", "" }, { "bass", "" }, { "Zed", "Leads" },
                                          { "acid", "Basses" }, { "Sub 9", "Basses" }, { "Sub 10", "Basses" } })
        ASSERT_TRUE (library.save (soundOf (0, name, category), false).ok());

    EXPECT_EQ (names(), juce::StringArray ({ "bass", "Pad 2", "pad 10", "Basses/acid", "Basses/Sub 9", "Basses/Sub 10", "Leads/Zed" }));
    EXPECT_TRUE (library.folder().getChildFile ("Basses/Sub 10.vdpreset").existsAsFile());
}

TEST_F (PresetFolder, RenameDeleteImportAndExport)
{
    ASSERT_TRUE (library.save (soundOf (4, "Keys", "Keys"), false).ok());
    auto keys = library.scan().front();

    auto renamed = library.rename (keys, "Hollow Keys");
    ASSERT_TRUE (renamed.ok()) << renamed.message;
    EXPECT_EQ (names(), juce::StringArray ({ "Keys/Hollow Keys" }));
    EXPECT_EQ (library.load (renamed.entry).sound.values, exposedOnly (vemra::presets()[4].values));
    EXPECT_EQ (library.rename (renamed.entry, "a/b").status, PresetLibrary::Status::refused);

    const auto shared = temporary.folder.getChildFile ("shared.vdpreset");
    EXPECT_TRUE (PresetLibrary::exportFile (soundOf (9, "Lead"), shared).isEmpty());
    ASSERT_TRUE (library.importFile (shared, false).ok());
    EXPECT_EQ (library.importFile (shared, false).status, PresetLibrary::Status::exists);
    EXPECT_EQ (names(), juce::StringArray ({ "Lead", "Keys/Hollow Keys" }));

    const auto foreign = temporary.folder.getChildFile ("foreign.vdpreset");
    foreign.replaceWithText ("<html/>");
    EXPECT_EQ (library.importFile (foreign, false).status, PresetLibrary::Status::failed);

    EXPECT_TRUE (library.remove (renamed.entry).ok());
    EXPECT_EQ (library.remove ({ "x", {}, shared }).status, PresetLibrary::Status::refused);
    EXPECT_TRUE (shared.existsAsFile());
    EXPECT_EQ (names(), juce::StringArray ({ "Lead" }));
}

TEST_F (PresetFolder, AFileWhereTheFolderShouldBeIsReported)
{
    library.folder().replaceWithText ("in the way");
    juce::String problem;
    EXPECT_TRUE (library.scan (&problem).empty());
    EXPECT_TRUE (problem.contains ("is a file")) << problem;

    const auto outcome = library.save (soundOf (0, "Anything"), false);
    EXPECT_EQ (outcome.status, PresetLibrary::Status::failed);
    EXPECT_TRUE (outcome.message.contains ("is a file")) << outcome.message;
    EXPECT_EQ (library.folder().loadFileAsString(), "in the way");

    // A folder that is not there yet is an empty library without a problem, made at the first save.
    PresetLibrary fresh (temporary.folder.getChildFile ("new/presets"));
    problem = {};
    EXPECT_TRUE (fresh.scan (&problem).empty());
    EXPECT_TRUE (problem.isEmpty());
    EXPECT_TRUE (fresh.save (soundOf (0, "First"), false).ok());
}

// A write that fails midway (here the file size limit, as a full disk would) leaves the old file
// whole and no temporary behind; a temporary that a crashed writer left is removed on the next
// listing, one of a writer still running is not.
TEST_F (PresetFolder, WritesAreAtomic)
{
    ASSERT_TRUE (library.save (soundOf (1, "Strings"), false).ok());
    const auto file = library.folder().getChildFile ("Strings.vdpreset");
    const auto old = file.loadFileAsString();

    rlimit saved {};
    getrlimit (RLIMIT_FSIZE, &saved);
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = (rlim_t) old.length() / 2;
    setrlimit (RLIMIT_FSIZE, &small);
    const auto outcome = library.save (soundOf (9, "Strings"), true);
    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_EQ (outcome.status, PresetLibrary::Status::failed);
    EXPECT_TRUE (outcome.message.contains ("Strings.vdpreset")) << outcome.message;
    EXPECT_EQ (file.loadFileAsString(), old);
    EXPECT_EQ (temporary.contents(), juce::StringArray ({ "presets", "presets/Strings.vdpreset" }));

    const pid_t child = fork();
    if (child == 0)
        _exit (0);
    waitpid (child, nullptr, 0);
    const auto crashed = library.folder().getChildFile (".Strings.vdpreset.vdtmp-" + juce::String (child));
    const auto running = library.folder().getChildFile (".Pad.vdpreset.vdtmp-1");
    crashed.replaceWithText ("<VemraDuruPreset version=\"1\"><PARAM id=\"cut");
    running.replaceWithText ("<VemraDuruPreset");

    EXPECT_EQ (library.scan().size(), 1u);
    EXPECT_FALSE (crashed.exists());
    EXPECT_TRUE (running.exists());
    EXPECT_TRUE (vemra::isTemporaryName (running.getFileName()));
}

TEST (PresetLibraryFolder, FollowsXdgDataHome)
{
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    setenv ("XDG_DATA_HOME", "/data/elsewhere", 1);
    EXPECT_EQ (PresetLibrary::defaultFolder().getFullPathName(), "/data/elsewhere/vemra-duru/presets");
    setenv ("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ (PresetLibrary::defaultFolder().getFullPathName(),
               juce::SystemStats::getEnvironmentVariable ("HOME", {}) + "/.local/share/vemra-duru/presets");
    setenv ("XDG_DATA_HOME", saved.toRawUTF8(), 1);
}
