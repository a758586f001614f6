#include "DataFolders.h"
#include "ProcessorFixture.h"
#include "Presets.h"
#include "SoundList.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // A library of a folder of the test's with three user presets beside the twelve programs.
    struct Library : testing::Test
    {
        TemporaryFolder temporary;
        juce::File folder = temporary.folder.getChildFile ("presets");
        vemra::PresetLibrary library { folder };
        vemra::SoundList list { library };
        vemra::Favourites favourites { temporary.folder.getChildFile ("favourites.xml") };

        Library()
        {
            DataFolders::write (folder.getChildFile (utf8 ("Keys/Café Crème.vdpreset")), utf8 ("Café Crème"), { "soft attack" }, utf8 ("Zoë Brandt"));
            DataFolders::write (folder.getChildFile (utf8 ("Bass/Straße Bass.vdpreset")), utf8 ("Straße Bass"), { "dark", "mono" });
            DataFolders::write (folder.getChildFile ("Glass Pad.vdpreset"), "Glass Pad", { "Shimmer" });
            list.rescan();
        }

        juce::StringArray names (const vemra::SoundFilter& filter) const
        {
            juce::StringArray result;
            for (const int i : vemra::filterSounds (list, filter, favourites))
                result.add (list.all()[(std::size_t) i].name);
            return result;
        }
    };

    vemra::SoundFilter filter (const juce::String& text, const juce::String& category = {}, const juce::String& tag = {})
    {
        vemra::SoundFilter f;
        f.text = text;
        f.category = category;
        f.tag = tag;
        return f;
    }

    juce::StringArray allNames (const vemra::SoundList& list)
    {
        juce::StringArray result;
        for (const auto& sound : list.all())
            result.add (sound.name);
        return result;
    }
}

// Programs first, then the user's presets (those without a category first), with the tags and
// author their files hold; categories and tags in list order, the character tags leading.
TEST_F (Library, ListsProgramsThenPresetsWithTheirTags)
{
    const auto& all = list.all();
    ASSERT_EQ (all.size(), vemra::numPresets + 3);
    juce::StringArray vocabulary;
    for (const char* tag : vemra::characterTags)
        vocabulary.add (tag);
    const juce::StringArray shippedCategories { "Bass", "Lead", "Pad", "Keys", "Brass", "Strings", "Pluck", "Sequence", "Effect", "Percussion" };
    for (std::size_t p = 0; p < vemra::numPresets; ++p)
    {
        SCOPED_TRACE (all[p].name);
        EXPECT_EQ (all[p].name, vemra::presets()[p].name);
        EXPECT_EQ (all[p].program, (int) p);
        EXPECT_EQ (all[p].key(), "program:" + juce::String ((int) p));
        // The programs sit in the library's categories and carry character tags only.
        EXPECT_TRUE (shippedCategories.contains (all[p].category));
        EXPECT_FALSE (all[p].tags.isEmpty());
        for (const auto& tag : all[p].tags)
            EXPECT_TRUE (vocabulary.contains (tag)) << tag;
    }
    EXPECT_EQ (all[12].name, "Glass Pad");
    EXPECT_EQ (all[12].key(), "user:Glass Pad");
    EXPECT_EQ (all[13].key(), utf8 ("user:Bass/Straße Bass"));
    EXPECT_EQ (all[14].author, utf8 ("Zoë Brandt"));
    EXPECT_EQ (all[13].tags, juce::StringArray ("dark", "mono"));
    EXPECT_EQ (list.indexOf (vemra::Sound::Kind::user, "Keys", utf8 ("Café Crème")), 14);
    EXPECT_EQ (list.indexOf (vemra::Sound::Kind::user, "Bass", utf8 ("Café Crème")), -1);
    EXPECT_EQ (list.indexOf (vemra::Sound::Kind::program, {}, "Analog Bass"), 3);
    EXPECT_EQ (list.indexOfKey (utf8 ("user:Keys/Café Crème")), 14);

    EXPECT_EQ (list.categories(), juce::StringArray ("Bass", "Strings", "Pluck", "Keys", "Pad", "Effect", "Lead"));
    const auto tags = list.tags();
    for (std::size_t t = 0; t < vemra::characterTags.size(); ++t)
        EXPECT_EQ (tags[(int) t], vemra::characterTags[t]);
    EXPECT_EQ (tags.size(), (int) vemra::characterTags.size() + 1);
    EXPECT_EQ (tags[tags.size() - 1], "Shimmer");

    // A preset saved and one deleted since are seen at the next rescan; an edited file is read again.
    DataFolders::write (folder.getChildFile ("Glass Pad.vdpreset"), "Glass Pad", { "bright" });
    folder.getChildFile (utf8 ("Keys/Café Crème.vdpreset")).deleteFile();
    list.rescan();
    EXPECT_EQ (list.all().size(), vemra::numPresets + 2);
    EXPECT_EQ (list.all()[12].tags, juce::StringArray ("bright"));
}

// Every word must match the name, category, tags or author, in any case and with or without
// accents; category and tag filters compare whole, in any case.
TEST_F (Library, SearchesNameCategoryTagsAndAuthorRegardlessOfCaseAndAccents)
{
    struct Case
    {
        const char* what;
        vemra::SoundFilter filter;
        juce::StringArray expected;
    };
    const auto everything = allNames (list);
    const Case cases[] {
        { "accents left out", filter ("cafe"), { utf8 ("Café Crème") } },
        { "capitals and accents", filter (utf8 ("CRÈME")), { utf8 ("Café Crème") } },
        { "decomposed accents", filter (juce::CharPointer_UTF8 ("cre\xcc\x80me")), { utf8 ("Café Crème") } },
        { "sharp s spelled out", filter ("strasse"), { utf8 ("Straße Bass") } },
        { "sharp s as typed", filter (utf8 ("STRAßE")), { utf8 ("Straße Bass") } },
        { "author", filter ("zoe"), { utf8 ("Café Crème") } },
        { "every word, any order, any field", filter ("  keys   cafe soft "), { utf8 ("Café Crème") } },
        { "one word that misses", filter ("keys cafe bright"), {} },
        { "name and category", filter ("bass"), { "Default Preset", "Analog Bass", utf8 ("Straße Bass") } },
        { "free tag", filter ("shimmer"), { "Glass Pad" } },
        { "empty query", filter (""), everything },
        { "blanks only", filter (" \t "), everything },
        { "no match", filter ("xylophone"), {} },
        { "category, any case", filter ({}, "bASS"), { "Default Preset", "Analog Bass", utf8 ("Straße Bass") } },
        { "category is whole", filter ({}, "Bas"), {} },
        { "tag, any case", filter ({}, {}, "SHIMMER"), { "Glass Pad" } },
        { "tag is whole", filter ({}, {}, "shim"), {} },
        { "tag and text", filter ("stra", {}, "mono"), { utf8 ("Straße Bass") } },
        { "category and tag", filter ({}, "Keys", "clean"), { "Hollow Keys", "Triangle Bell", "Sub Organ" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (names (c.filter), c.expected);
    }
}

// Favourites only: the starred sounds in list order; a star whose preset is gone is left out
// quietly, and stays in the file.
TEST_F (Library, FavouritesOnlyKeepsTheStarredInListOrder)
{
    for (const char* key : { "user:Glass Pad", "program:9", "user:Gone", "program:3" })
        ASSERT_EQ (favourites.set (key, true), "");

    vemra::SoundFilter starred;
    starred.favouritesOnly = true;
    EXPECT_EQ (names (starred), juce::StringArray ("Analog Bass", "Driven Lead", "Glass Pad"));
    starred.text = "glass";
    EXPECT_EQ (names (starred), juce::StringArray ("Glass Pad"));
    starred.text = "cafe";
    EXPECT_EQ (names (starred), juce::StringArray());

    ASSERT_EQ (favourites.set ("program:9", false), "");
    starred.text = {};
    EXPECT_EQ (names (starred), juce::StringArray ("Analog Bass", "Glass Pad"));
    EXPECT_TRUE (vemra::Favourites (favourites.file()).contains ("user:Gone"));
}

// Stars survive a restart and a second instance's stars; a file cut short or written by a newer
// build gives every star it holds, and the next write keeps them (and what the newer build wrote).
TEST (Favourites, SurviveRestartsDamageAndNewerFiles)
{
    TemporaryFolder temporary;
    const auto file = temporary.folder.getChildFile ("data/favourites.xml");
    {
        vemra::Favourites first (file), second (file);
        ASSERT_EQ (first.set ("program:1", true), "");
        ASSERT_EQ (second.set ("user:Bass/Round & \"Deep\"", true), "");   // read afresh: keeps the first's star
        ASSERT_EQ (first.set ("factory:Pad/Glass", true), "");
    }
    vemra::Favourites restarted (file);
    EXPECT_EQ (restarted.keys(), (std::set<juce::String> { "program:1", "user:Bass/Round & \"Deep\"", "factory:Pad/Glass" }));
    EXPECT_EQ (restarted.problem(), "");

    // Cut short in the middle of the last star: the others are read.
    const auto whole = file.loadFileAsString();
    const auto cut = whole.substring (0, whole.lastIndexOf ("<STAR") + 12);
    file.replaceWithText (cut);
    vemra::Favourites damaged (file);
    EXPECT_EQ (damaged.keys().size(), 2u);
    EXPECT_TRUE (damaged.problem().contains ("damaged")) << damaged.problem();
    ASSERT_EQ (damaged.set ("program:4", true), "");
    EXPECT_EQ (vemra::Favourites (file).keys().size(), 3u);
    EXPECT_EQ (vemra::Favourites (file).problem(), "");

    // A newer build's file: its stars count, and what it adds is written back as it was.
    file.replaceWithText ("<?xml version=\"1.0\"?>\n<VemraDuruFavourites version=\"7\">\n"
                          "  <STAR key=\"program:2\" colour=\"red\"/>\n  <GROUP name=\"Live\"><STAR key=\"program:5\"/></GROUP>\n"
                          "</VemraDuruFavourites>\n");
    vemra::Favourites newer (file);
    EXPECT_EQ (newer.keys(), (std::set<juce::String> { "program:2" }));
    ASSERT_EQ (newer.set ("program:6", true), "");
    EXPECT_TRUE (file.loadFileAsString().contains ("<GROUP name=\"Live\"><STAR key=\"program:5\"/></GROUP>"));
    EXPECT_EQ (vemra::Favourites (file).keys(), (std::set<juce::String> { "program:2", "program:6" }));

    // A file of something else is never written over.
    file.replaceWithText ("<Something/>");
    vemra::Favourites other (file);
    EXPECT_TRUE (other.set ("program:1", true).startsWith ("Not changed")) << other.problem();
    EXPECT_EQ (file.loadFileAsString(), "<Something/>");
}

// Tags: the fixed vocabulary and free text of 1 to 32 characters without control characters.
TEST (Tags, AreCheckedAndTravelInThePresetFile)
{
    struct Case
    {
        juce::String tag;
        bool fine;
    };
    for (const Case& c : { Case { "bright", true }, Case { "Gritty Wobble", true }, Case { juce::String::repeatedString ("x", 32), true },
                          Case { juce::String::repeatedString ("x", 33), false }, Case { "", false }, Case { "   ", false },
                          Case { "tab\there", false }, Case { "line\nbreak", false }, Case { juce::String::charToString (0x7f), false },
                          Case { juce::String::charToString (0x85), false }, Case { juce::CharPointer_UTF8 ("w\xc3\xa4rm"), true } })
    {
        SCOPED_TRACE (c.tag);
        EXPECT_EQ (vemra::checkTag (c.tag).isEmpty(), c.fine) << vemra::checkTag (c.tag);
    }

    vemra::PresetSound sound;
    sound.name = "Tagged";
    sound.author = "A & B <studio>";
    sound.tags = { "dark", "  Gritty ", "DARK", "" };
    const auto read = vemra::readPresetText (vemra::writePresetText (sound));
    ASSERT_TRUE (read.ok);
    EXPECT_EQ (read.sound.author, sound.author);
    EXPECT_EQ (read.sound.tags, juce::StringArray ("dark", "Gritty"));

    // An older file has neither; tags may follow the parameters; what is not known is passed over.
    const auto older = vemra::readPresetText ("<VemraDuruPreset version=\"1\" name=\"Old\" category=\"\">"
                                              "<PARAM id=\"cutoff\" value=\"500\"/><TAG value=\"soft attack\"/>"
                                              "<TAG value=\"tab\there\"/><TAG/><SHAPE kind=\"new\"/></VemraDuruPreset>");
    ASSERT_TRUE (older.ok);
    EXPECT_EQ (older.sound.author, "");
    EXPECT_EQ (older.sound.tags, juce::StringArray ("soft attack"));
    EXPECT_EQ (older.sound.values[vemra::param::cutoff], 500.0f);

    // Saving refuses a tag that cannot be stored, with the reason, and writes nothing.
    TemporaryFolder temporary;
    const vemra::PresetLibrary library (temporary.folder);
    sound.tags = { "fine", juce::String::repeatedString ("long", 9) };
    const auto refused = library.save (sound, false);
    EXPECT_EQ (refused.status, vemra::PresetLibrary::Status::refused);
    EXPECT_TRUE (refused.message.contains ("longer than 32")) << refused.message;
    EXPECT_TRUE (temporary.contents().isEmpty());
}

namespace
{
    struct Stepping : Library
    {
        VemraProcessor processor;
        PresetSession& session = processor.presetSession;

        Stepping()
        {
            session.library() = library;
            session.favourites() = favourites;
            session.sounds().rescan();
        }

        juce::String current() { return session.origin().name; }
    };
}

// "<" and ">" walk the filter's view from the current sound's place in the whole list,
// wrapping, passing over unreadable presets; each step is a step of the history.
TEST_F (Stepping, StepsWithinTheFilteredViewAndWraps)
{
    vemra::SoundFilter bass;
    bass.text = "bass";   // Default Preset (0), Analog Bass (3), Straße Bass (13)

    session.selectProgram (1);   // not in the view: ">" goes to the next one after it
    ASSERT_EQ (session.step (1, bass), "");
    EXPECT_EQ (current(), "Analog Bass");
    ASSERT_EQ (session.step (1, bass), "");
    EXPECT_EQ (current(), utf8 ("Straße Bass"));
    EXPECT_TRUE (session.origin().user);
    ASSERT_EQ (session.step (1, bass), "");
    EXPECT_EQ (current(), "Default Preset");
    ASSERT_EQ (session.step (-1, bass), "");
    EXPECT_EQ (current(), utf8 ("Straße Bass"));

    session.selectProgram (2);   // "<" from outside the view: the one before it
    ASSERT_EQ (session.step (-1, bass), "");
    EXPECT_EQ (current(), "Default Preset");

    ASSERT_TRUE (session.undo());
    EXPECT_EQ (current(), "Square Pluck");

    // An unreadable preset is passed over; a view with nothing leaves the sound as it is.
    folder.getChildFile (utf8 ("Bass/Straße Bass.vdpreset")).replaceWithText ("<VemraDuruPreset");
    session.sounds().rescan();
    session.selectProgram (3);
    ASSERT_EQ (session.step (1, bass), "");
    EXPECT_EQ (current(), "Default Preset");

    vemra::SoundFilter nothing;
    nothing.text = "xylophone";
    EXPECT_NE (session.step (1, nothing), "");
    EXPECT_EQ (current(), "Default Preset");

    // The whole list and favourites only.
    ASSERT_EQ (session.step (-1, {}), "");
    EXPECT_EQ (current(), utf8 ("Café Crème"));
    ASSERT_EQ (session.favourites().set ("program:5", true), "");
    ASSERT_EQ (session.favourites().set ("user:Glass Pad", true), "");
    vemra::SoundFilter starred;
    starred.favouritesOnly = true;
    ASSERT_EQ (session.step (1, starred), "");
    EXPECT_EQ (current(), "Triangle Bell");
    ASSERT_EQ (session.step (1, starred), "");
    EXPECT_EQ (current(), "Glass Pad");

    // A starred preset renamed keeps its star, and stays the current sound.
    const int glass = session.currentSound();
    ASSERT_TRUE (session.rename (session.sounds().all()[(std::size_t) glass].entry(), "Glass Organ").ok());
    EXPECT_TRUE (session.favourites().contains ("user:Glass Organ"));
    EXPECT_FALSE (vemra::Favourites (session.favourites().file()).contains ("user:Glass Pad"));
    EXPECT_EQ (session.sounds().all()[(std::size_t) session.currentSound()].name, "Glass Organ");
}
