#include "AtomicWrite.h"
#include "InChildProcess.h"
#include "PresetLibrary.h"
#include "Presets.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using vemra::PresetEntry;
using vemra::PresetLibrary;

namespace
{
    vemra::PresetSound soundOf (int program, const juce::String& name, const juce::String& category = {})
    {
        return { name, category, vemra::presets()[(std::size_t) program].values, {}, {} };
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
        { "byte-order mark", "\xEF\xBB\xBF" + good, true, "", bass[0], bass[1] },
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
        EXPECT_TRUE (read.error.contains (entry.name + ".vdpreset")) << read.error;
    }
    const auto huge = library.folder().getChildFile ("Huge.vdpreset");
    EXPECT_EQ (library.load ({ "Huge", {}, huge }).error, huge.getFullPathName() + " is larger than 256 kB");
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
        { juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 81), "", "longer than 80 characters" },
        { juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9"), 61), "",
          "too long for a file name (244 bytes in UTF-8, at most 240)" },
        { "Pad.vdpreset", "", "ends in .vdpreset" },
        { "Pad.VDPreset", "", "ends in .vdpreset" },
        { "strings", "", "differ only in case" },
        { "STRINGS", "", "differ only in case" },
        { "Fine", "../up", "slash" },
        { "Fine", "..", "dot" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.category + "|" + c.name).toStdString());
        const auto outcome = library.save ({ c.name, c.category, vemra::defaultParams(), {}, {} }, true);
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

// The limit is in characters, as its message says: a name of 41 emoji is fine, and so is one of
// 60 (240 bytes). Each is found again by its name.
TEST_F (PresetFolder, NamesOfUpToEightyCharactersAreSavedAndFound)
{
    const auto emoji = juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9");
    const juce::String longNames[] { juce::String::repeatedString (emoji, 41), juce::String::repeatedString (emoji, 60),
                                 juce::String::repeatedString ("x", 80), juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 80) };
    for (const auto& name : longNames)
    {
        SCOPED_TRACE (name.toStdString());
        const auto saved = library.save (soundOf (2, name, "Long"), false);
        ASSERT_TRUE (saved.ok()) << saved.message;
        EXPECT_TRUE (library.load (saved.entry).ok);
    }
    EXPECT_EQ (names().size(), 4);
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

    // The last preset of a category takes its folder with it, but only a folder left empty.
    EXPECT_FALSE (library.folder().getChildFile ("Keys").exists());
    ASSERT_TRUE (library.save (soundOf (4, "One", "Pads"), false).ok());
    library.folder().getChildFile ("Pads/.notes").replaceWithText ("the user's");
    EXPECT_TRUE (library.remove (library.scan().back()).ok());
    EXPECT_TRUE (library.folder().getChildFile ("Pads/.notes").existsAsFile());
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
// whole, no temporary behind and no category folder that the save made; a temporary that a
// crashed writer left is removed on the next listing, while one of a writer still running and
// a user's file that only looks like a temporary are not.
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
    const auto intoNewCategory = library.save (soundOf (9, "Strings", "New"), false);
    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_EQ (outcome.status, PresetLibrary::Status::failed);
    EXPECT_TRUE (outcome.message.contains ("Strings.vdpreset")) << outcome.message;
    EXPECT_EQ (intoNewCategory.status, PresetLibrary::Status::failed);
    EXPECT_EQ (file.loadFileAsString(), old);
    EXPECT_EQ (temporary.contents(), juce::StringArray ({ "presets", "presets/Strings.vdpreset" }));

    const pid_t child = fork();
    if (child == 0)
        _exit (0);
    waitpid (child, nullptr, 0);
    const auto gone = juce::String (child);
    const auto crashed = library.folder().getChildFile (".Strings.vdpreset.vdtmp-" + gone + "-0badf00d");
    crashed.replaceWithText ("<VemraDuruPreset version=\"1\"><PARAM id=\"cut");
    const char* kept[] {
        ".Pad.vdpreset.vdtmp-1-0badf00d",       // a writer still running (init)
        ".notes.vdtmp-0",                       // no process id
        ".notes.vdtmp-0-0badf00d",
        ".notes.vdtmp-",
        ".notes.vdtmp-12ab-0badf00d",
        ".notes.vdtmp-099999-0badf00d",         // not how a process id is written
        ".notes.vdtmp-99999999-0badf00d",       // larger than any
        ".vdtmp-7-0badf00d",                    // no name before the marker
    };
    for (const auto* name : kept)
        library.folder().getChildFile (name).replaceWithText ("the user's");
    const auto linked = library.folder().getChildFile (".Link.vdpreset.vdtmp-" + gone + "-0badf00d");
    ASSERT_EQ (::symlink ("Strings.vdpreset", linked.getFullPathName().toRawUTF8()), 0);
    const auto folder = library.folder().getChildFile (".Dir.vdpreset.vdtmp-" + gone + "-0badf00d");
    folder.createDirectory();

    EXPECT_EQ (library.scan().size(), 1u);
    EXPECT_FALSE (crashed.exists());
    for (const auto* name : kept)
        EXPECT_TRUE (library.folder().getChildFile (name).existsAsFile()) << name;
    EXPECT_TRUE (linked.isSymbolicLink());
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (vemra::isTemporaryName (kept[0]));
    EXPECT_FALSE (vemra::isTemporaryName (kept[1]));
}

// Another writer takes the name between this save's write and its rename (a slow disk makes that
// moment long): this save must say the name exists, and the other's sound must stay.
TEST_F (PresetFolder, TwoSavesOfOneNewNameNeverBothSucceed)
{
    static const PresetLibrary* other = nullptr;
    PresetLibrary second (library.folder());
    other = &second;
    vemra::beforeRenameForTests = []
    {
        vemra::beforeRenameForTests = nullptr;
        EXPECT_TRUE (other->save (soundOf (7, "Pad"), false).ok());
    };
    const auto first = library.save (soundOf (3, "Pad"), false);
    vemra::beforeRenameForTests = nullptr;

    EXPECT_EQ (first.status, PresetLibrary::Status::exists) << first.message;
    EXPECT_EQ (library.load (library.scan().front()).sound.values, exposedOnly (vemra::presets()[7].values));
    EXPECT_EQ (temporary.contents(), juce::StringArray ({ "presets", "presets/Pad.vdpreset" }));

    // Asked to, a save does replace what another writer put there in the meantime.
    vemra::beforeRenameForTests = [] { vemra::beforeRenameForTests = nullptr; other->save (soundOf (7, "Pad"), true); };
    EXPECT_TRUE (library.save (soundOf (3, "Pad"), true).ok());
    vemra::beforeRenameForTests = nullptr;
    EXPECT_EQ (library.load (library.scan().front()).sound.values, exposedOnly (vemra::presets()[3].values));
}

// Two presets whose names differ only in case can arrive together (copied or synced from
// another disk): renaming one to the other's spelling must not replace it.
TEST_F (PresetFolder, ARenameThatChangesOnlyCaseNeverReplacesAnother)
{
    library.folder().createDirectory();
    const auto lower = library.folder().getChildFile ("pad.vdpreset"), upper = library.folder().getChildFile ("Pad.vdpreset");
    lower.replaceWithText (vemra::writePresetText (soundOf (3, "pad")));
    upper.replaceWithText (vemra::writePresetText (soundOf (7, "Pad")));
    const auto lowerText = lower.loadFileAsString(), upperText = upper.loadFileAsString();
    const PresetEntry pad { "pad", {}, lower };

    const auto outcome = library.rename (pad, "Pad");
    EXPECT_EQ (outcome.status, PresetLibrary::Status::refused);
    EXPECT_EQ (outcome.message, "Not renamed: a preset \"Pad\" exists already.");
    const auto third = library.rename (pad, "PAD");
    EXPECT_EQ (third.status, PresetLibrary::Status::refused);
    EXPECT_TRUE (third.message.contains ("\"Pad\" exists, and names may not differ only in case")) << third.message;
    EXPECT_EQ (lower.loadFileAsString(), lowerText);
    EXPECT_EQ (upper.loadFileAsString(), upperText);

    // Alone, a preset takes the new spelling, inside the file too.
    ASSERT_TRUE (upper.deleteFile());
    const auto renamed = library.rename (pad, "Pad");
    ASSERT_TRUE (renamed.ok()) << renamed.message;
    EXPECT_EQ (temporary.contents(), juce::StringArray ({ "presets", "presets/Pad.vdpreset" }));
    EXPECT_EQ (PresetLibrary::read (upper).sound.name, "Pad");
    EXPECT_EQ (PresetLibrary::read (upper).sound.values, exposedOnly (vemra::presets()[3].values));
}

// Links in the folder, put there by a preset pack or by someone else: a category that is a link
// to the folder above or elsewhere, a preset that is a link to a file elsewhere, a link planted
// at the name the temporary would have had under an earlier scheme. Every operation of the
// library leaves everything outside the folder as it was.
TEST_F (PresetFolder, NothingIsWrittenOrRemovedOutsideTheFolderWhateverLinksItHolds)
{
    const auto outside = temporary.folder.getChildFile ("outside");
    outside.createDirectory();
    outside.getChildFile ("victim.vdpreset").replaceWithText (vemra::writePresetText (soundOf (5, "victim")));
    outside.getChildFile ("Lead.vdpreset").replaceWithText (vemra::writePresetText (soundOf (6, "Lead")));
    ASSERT_TRUE (library.save (soundOf (1, "Strings"), false).ok());

    const auto root = library.folder();
    auto link = [&] (const char* name, const juce::String& target)
    {
        ASSERT_EQ (::symlink (target.toRawUTF8(), root.getChildFile (name).getFullPathName().toRawUTF8()), 0) << name;
    };
    link ("Up", "..");
    link ("Out", outside.getFullPathName());
    link ("Linked.vdpreset", outside.getChildFile ("victim.vdpreset").getFullPathName());
    link ("Lead.vdpreset", "../outside/Lead.vdpreset");
    link ((".Bass.vdpreset.vdtmp-" + juce::String ((int) ::getpid())).toRawUTF8(), outside.getChildFile ("planted").getFullPathName());

    auto snapshot = [&]
    {
        juce::StringArray state;
        for (const auto& file : temporary.folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            if (! file.isAChildOf (root))
                state.add (file.getRelativePathFrom (temporary.folder) + "=" + (file.existsAsFile() ? file.loadFileAsString() : "folder"));
        state.sort (false);
        return state;
    };
    const auto before = snapshot();

    using Status = PresetLibrary::Status;
    EXPECT_EQ (library.save (soundOf (2, "x", "Up"), false).status, Status::refused);
    EXPECT_EQ (library.save (soundOf (2, "victim", "Out"), true).status, Status::refused);
    EXPECT_EQ (library.save (soundOf (2, "Strings", "Up/presets"), true).status, Status::refused);
    const PresetEntry throughLink { "victim", "Out", root.getChildFile ("Out/victim.vdpreset") };
    const auto removed = library.remove (throughLink);
    EXPECT_EQ (removed.status, Status::refused);
    EXPECT_TRUE (removed.message.contains ("\"Out\" is a link to another folder")) << removed.message;
    EXPECT_EQ (library.remove ({ "Strings", "Up", root.getChildFile ("Up/presets/Strings.vdpreset") }).status, Status::refused);
    EXPECT_EQ (library.remove ({ "victim", "", root.getChildFile ("../outside/victim.vdpreset") }).status, Status::refused);
    EXPECT_EQ (library.rename (throughLink, "Renamed").status, Status::refused);

    // Links to files elsewhere are read through but never written through: a save over one
    // replaces the link in the folder, a delete removes the link, a rename writes a new file here.
    EXPECT_TRUE (library.save (soundOf (2, "Bass"), false).ok());
    EXPECT_TRUE (library.save (soundOf (2, "Linked"), true).ok());
    EXPECT_FALSE (root.getChildFile ("Linked.vdpreset").isSymbolicLink());
    const PresetEntry lead { "Lead", {}, root.getChildFile ("Lead.vdpreset") };
    EXPECT_EQ (library.load (lead).sound.values, exposedOnly (vemra::presets()[6].values));
    EXPECT_TRUE (library.rename (lead, "Lead 2").ok());
    EXPECT_TRUE (library.remove ({ "Lead 2", {}, root.getChildFile ("Lead 2.vdpreset") }).ok());
    EXPECT_TRUE (library.importFile (outside.getChildFile ("victim.vdpreset"), true).ok());

    juce::String problem;
    juce::StringArray listed;
    for (const auto& entry : library.scan (&problem))
        listed.add (entry.category.isEmpty() ? entry.name : entry.category + "/" + entry.name);
    EXPECT_EQ (listed, juce::StringArray ({ "Bass", "Linked", "Strings", "victim" }));
    EXPECT_TRUE (problem.contains ("the category \"Out\" is a link to another folder and is left out")) << problem;
    EXPECT_TRUE (problem.contains ("the category \"Up\" is a link")) << problem;

    EXPECT_EQ (snapshot(), before);
}

// Only what can be loaded is listed: not a FIFO, a device, a link to nothing or one that loops,
// in the folder or in a category; a link to a preset elsewhere is. A category that cannot be
// read is reported, not left out without a word (as another user, since the owner of the
// machine can read anything).
TEST_F (PresetFolder, OnlyFilesThatCanBeLoadedAreListed)
{
    const auto root = library.folder();
    ASSERT_TRUE (library.save (soundOf (1, "Fine", "Cat"), false).ok());
    ASSERT_TRUE (library.save (soundOf (1, "Locked", "Locked"), false).ok());
    const auto elsewhere = temporary.folder.getChildFile ("real.vdpreset");
    elsewhere.replaceWithText (vemra::writePresetText (soundOf (2, "Real")));

    ASSERT_EQ (::mkfifo (root.getChildFile ("Fifo.vdpreset").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_EQ (::mkfifo (root.getChildFile ("Cat/Fifo.vdpreset").getFullPathName().toRawUTF8(), 0644), 0);
    const std::pair<const char*, const char*> links[] {
        { "Zero.vdpreset", "/dev/zero" }, { "Null.vdpreset", "/dev/null" }, { "Gone.vdpreset", "nothing" },
        { "Loop.vdpreset", "Loop.vdpreset" }, { "Cat/Zero.vdpreset", "/dev/zero" }, { "Good.vdpreset", "../real.vdpreset" },
    };
    for (const auto& [name, target] : links)
        ASSERT_EQ (::symlink (target, root.getChildFile (name).getFullPathName().toRawUTF8()), 0) << name;

    const auto locked = root.getChildFile ("Locked");
    ::chmod (temporary.folder.getFullPathName().toRawUTF8(), 0755);
    ::chmod (root.getFullPathName().toRawUTF8(), 0755);
    ::chmod (locked.getFullPathName().toRawUTF8(), 0);
    const auto said = inChildProcess ([&]
    {
        if (::geteuid() == 0 && (::setgid (65534) != 0 || ::setuid (65534) != 0))
            return std::string ("cannot become another user");
        juce::String problem, listed;
        for (const auto& entry : library.scan (&problem))
            listed << (entry.category.isEmpty() ? entry.name : entry.category + "/" + entry.name) << " ";
        return (listed + "| " + problem).toStdString();
    });
    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);

    ASSERT_TRUE (said.has_value());
    EXPECT_EQ (*said, "Good Cat/Fine | the category \"Locked\" is left out: cannot open " + locked.getFullPathName().toStdString()
                          + ": Permission denied");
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
