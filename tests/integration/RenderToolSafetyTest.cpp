#include "RenderToolFixture.h"

#include <fcntl.h>
#include <sys/stat.h>

// Whatever the files the user names hold or are, the tool ends with a one-line message and a
// non-zero exit, or does what was asked: it never crashes, hangs, eats the memory or renders the
// default sound in place of a state it could not use.
namespace
{
    // Enough for the tool's work, far too little for what a length in a damaged state may ask.
    constexpr rlim_t toolMemory = 1024u * 1024u * 1024u;

    std::string bytesOfFile (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return { static_cast<const char*> (data.getData()), data.getSize() };
    }

    juce::MemoryBlock block (const std::string& bytes) { return { bytes.data(), bytes.size() }; }

    std::string littleEndian (std::uint64_t value, int bytes)
    {
        std::string text;
        for (int i = 0; i < bytes; ++i)
            text += (char) ((value >> (8 * i)) & 0xff);
        return text;
    }

    // AudioProcessor::copyXmlToBinary's framing around a text.
    std::string framed (const std::string& text)
    {
        return "VC2!" + littleEndian (text.size() + 1, 4) + text + std::string (1, '\0');
    }

    std::string encoded (const std::string& bytes)
    {
        return juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding().toStdString();
    }

    std::string decoded (const std::string& text)
    {
        juce::MemoryBlock data;
        data.fromBase64Encoding (text);
        return { static_cast<const char*> (data.getData()), data.getSize() };
    }

    // The text of JUCE's encoding inside a saved state, between `open` and the next `close`.
    struct Slice
    {
        std::size_t start, length;
    };

    Slice between (const std::string& text, const std::string& open, const std::string& close)
    {
        const auto start = text.find (open) + open.size();
        return { start, text.find (close, start) - start };
    }

    // A VST3 state as JUCE's host frames it, around this component state.
    std::string vst3State (const std::string& componentText)
    {
        return framed ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VST3PluginState><IComponent>" + componentText
                       + "</IComponent></VST3PluginState>");
    }

    struct StateCase
    {
        const char* name;
        std::string bytes;
        const char* message;
    };
}

// A VST3 state damaged in the host's framing, in the data JUCE's wrapper keeps at the end of the
// component state, or in the instrument's own part: each is refused before JUCE's host or
// wrapper reads a length from it.
TEST_F (RenderTool, RefusesDamagedVst3StatesBeforeTheHostReadsThem)
{
    const auto mid = phrase.getFullPathName();
    ASSERT_EQ (runTool ({ "--plugin", bundle(), "--program", "9", "--save-state", path ("good.state"), "--tail", "0", mid, path ("good.wav") }).status, 0);
    const auto good = bytesOfFile (folder.getChildFile ("good.state"));
    const auto text = between (good, "<IComponent>", "</IComponent>");
    const auto component = decoded (good.substr (text.start, text.length));

    // The component state: the instrument's own framed XML, then eight zero bytes, a ValueTree,
    // its size and JUCE's name for the data.
    const std::string marker = "JUCEPrivateData";
    ASSERT_EQ (component.substr (component.size() - marker.size()), marker);
    const auto sizeAt = component.size() - marker.size() - 8;
    std::uint64_t privateSize = 0;
    for (int i = 0; i < 8; ++i)
        privateSize |= (std::uint64_t) (unsigned char) component[sizeAt + (std::size_t) i] << (8 * i);
    const auto instrument = component.substr (0, sizeAt - privateSize - 8);
    const auto trailer = component.substr (instrument.size());
    const auto instrumentXml = instrument.substr (8, instrument.size() - 9);

    auto hugeSize = component;
    hugeSize.replace (sizeAt, 8, littleEndian (0x7ffffff0, 8));
    // The wrapper's tree with a count of two billion children, which JUCE's reader makes room for
    // (the wrapper reads the tree for a plug-in without a bypass parameter of its own).
    const std::string manyChildren = marker + std::string ("\0\x01\x01" "Bypass\0\x01\x01\x03" "\x04\xff\xff\xff\x7f", 18);
    const auto hugeChildren = instrument + std::string (8, '\0') + manyChildren + littleEndian (manyChildren.size(), 8) + marker;
    std::string nested = "<VST3PluginState>";
    for (int i = 0; i < 200000; ++i)
        nested += "<a>";
    const auto characters = encoded (component).substr (encoded (component).find ('.'));

    const StateCase cases[] = {
        { "the private data's size field far beyond the data", vst3State (encoded (hugeSize)), "does not fit" },
        { "a private tree counting two billion children", vst3State (encoded (hugeChildren)), "does not fit" },
        { "a byte count of two billion before the encoded component state", vst3State ("2000000000" + characters), "does not match its data" },
        { "a byte count of -1", vst3State ("-1" + characters), "does not match its data" },
        { "200,000 nested elements after the framing", framed (nested), "is not a saved plug-in state" },
        { "the instrument's state under another root", vst3State (encoded (framed ("<OtherSynthState/>") + trailer)), "holds the state of another plug-in (its root element is <OtherSynthState>)" },
        { "the instrument's XML cut in half", vst3State (encoded (framed (instrumentXml.substr (0, instrumentXml.size() / 2)) + trailer)), "cut short or unreadable" },
        { "empty component data", vst3State ("0."), "holds no state of the instrument" },
        { "only JUCE's data, no instrument state", vst3State (encoded (trailer)), "holds no state of the instrument" },
        { "garbage component data", vst3State (encoded ("these bytes are no state at all")), "cut short or unreadable" },
        { "no component state", framed ("<VST3PluginState/>"), "holds no state of the instrument" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        write ("damaged.state", block (c.bytes));
        const auto run = runTool ({ "--plugin", bundle(), "--state", path ("damaged.state"), mid, path ("out.wav") },
                                  { 20, toolMemory, {} });
        EXPECT_EQ (run.status, 1);
        EXPECT_TRUE (run.errors.startsWith ("vemra-render: " + path ("damaged.state") + " ")) << run.errors;
        EXPECT_TRUE (run.errors.contains (c.message)) << run.errors;
        EXPECT_EQ (run.errors.trimEnd().indexOfChar ('\n'), -1) << run.errors;
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
    }
}

// An LV2 state whose state string, Turtle or instrument state is damaged: refused with what is
// wrong, before the plug-in's wrapper decodes a length from it or the render plays the default.
TEST_F (RenderTool, RefusesDamagedLv2StatesBeforeThePlugInReadsThem)
{
    const auto mid = phrase.getFullPathName();
    ASSERT_EQ (runTool ({ "--plugin", lv2Bundle(), "--program", "9", "--save-state", path ("good.state"), "--tail", "0", mid, path ("good.wav") }).status, 0);
    const auto good = bytesOfFile (folder.getChildFile ("good.state"));
    const std::string key = ":StateString> \"";
    const auto stored = between (good, key, "\"");
    const auto withStateString = [&] (const std::string& text) { return std::string (good).replace (stored.start, stored.length, text); };
    const auto instrument = decoded (good.substr (stored.start, stored.length));
    const auto instrumentXml = instrument.substr (8, instrument.size() - 9);
    const auto characters = good.substr (stored.start, stored.length).substr (good.substr (stored.start, stored.length).find ('.'));

    const auto line = good.rfind ('\n', stored.start);
    const auto withoutStateString = std::string (good).erase (line, good.find ('\n', stored.start) - line);
    // A program preset's number, which JUCE's wrapper takes in place of the state string.
    const auto withProgram = [&] (int number)
    {
        return std::string (good).insert (line + 1, "\t\t<https://vemra-instruments.com/plugins/vemra-duru:Program> \""
                                                        + std::to_string (number) + "\"^^xsd:int ;\n");
    };
    std::string deep = "<urn:s> a pset:Preset ; lv2:appliesTo <https://vemra-instruments.com/plugins/vemra-duru> ;\n\trdfs:seeAlso ";
    for (int i = 0; i < 500000; ++i)
        deep += "[ rdfs:seeAlso ";
    deep += "<urn:x>";
    for (int i = 0; i < 500000; ++i)
        deep += " ]";
    deep += " .\n";
    const auto edited = [&] (const std::string& from, const std::string& to)
    {
        auto text = good;
        return text.replace (text.find (from), from.size(), to);
    };
    auto badEscape = good;
    badEscape.insert (good.find ("lv2:appliesTo"), "rdfs:label \"a \\q escape\" ;\n\t");

    const StateCase cases[] = {
        { "a state string of byte count -1", withStateString ("-1" + characters), "does not match its data" },
        { "a byte count of two billion", withStateString ("2000000000" + characters), "does not match its data" },
        { "garbage", withStateString ("garbage"), "does not match its data" },
        { "no dot", withStateString (characters.substr (1)), "does not match its data" },
        { "no state string", withoutStateString, "holds no state of the instrument" },
        { "another root", withStateString (encoded (framed ("<OtherSynthState/>"))), "holds the state of another plug-in" },
        { "the instrument's XML cut in half", withStateString (encoded (framed (instrumentXml.substr (0, instrumentXml.size() / 2)))), "cut short or unreadable" },
        { "a program number the instrument does not have", withProgram (99), "names program 99; the instrument's programs are 0 to 11" },
        { "blank nodes nested 500,000 deep", deep, "is not a saved plug-in state" },
        { "a prefix never declared, inside a blank node", edited ("lv2:symbol \"enabled\"", "pslv2:symbol \"enabled\""),
          "is not Turtle that an LV2 host can read (an undeclared prefix in pslv2:symbol)" },
        { "a port without its symbol", edited ("lv2:symbol \"enabled\" ;", ""), "is not a state that an LV2 host reads whole (State `" },
        { "Turtle the tool's reader took and LV2 hosts refuse", badEscape, "is not Turtle that an LV2 host can read (line " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        write ("damaged.state", block (c.bytes));
        const auto run = runTool ({ "--plugin", lv2Bundle(), "--state", path ("damaged.state"), mid, path ("out.wav") },
                                  { 20, toolMemory, {} });
        EXPECT_EQ (run.status, 1);
        EXPECT_TRUE (run.errors.startsWith ("vemra-render: " + path ("damaged.state") + " ")) << run.errors;
        EXPECT_TRUE (run.errors.contains (c.message)) << run.errors;
        EXPECT_EQ (run.errors.trimEnd().indexOfChar ('\n'), -1) << run.errors;
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
    }
}

// Every file the user names is read as a regular file of bounded size: a FIFO, a device or a
// huge file is refused at once, without blocking or reading it.
TEST_F (RenderTool, RefusesFifosDevicesAndHugeFilesWithoutReadingThem)
{
    const auto fifo = path ("named.pipe");
    ASSERT_EQ (mkfifo (fifo.toRawUTF8(), 0600), 0);
    const auto data = folder.getChildFile ("data");
    setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
    const auto presets = data.getChildFile ("vemra-duru/presets");
    ASSERT_TRUE (presets.createDirectory());
    const auto pipedPreset = presets.getChildFile ("Piped.vdpreset").getFullPathName();
    ASSERT_EQ (mkfifo (pipedPreset.toRawUTF8(), 0600), 0);
    const auto huge = folder.getChildFile ("huge.state");
    ASSERT_TRUE (huge.create());
    ASSERT_EQ (truncate (huge.getFullPathName().toRawUTF8(), 17 * 1024 * 1024), 0);

    const auto mid = phrase.getFullPathName();
    const auto out = path ("out.wav");
    struct Case { juce::StringArray arguments; juce::String message; };
    const Case cases[] = {
        { { "--state", "/dev/zero", mid, out }, "/dev/zero is a device, not a regular file" },
        { { "--state", fifo, mid, out }, fifo + " is a named pipe (FIFO), not a regular file" },
        { { "--state", huge.getFullPathName(), mid, out }, huge.getFullPathName() + " is larger than 16 MB" },
        { { "/dev/zero", out }, "/dev/zero is a device, not a regular file" },
        { { fifo, out }, fifo + " is a named pipe (FIFO), not a regular file" },
        { { "--preset", "/dev/zero", mid, out }, "/dev/zero is a device, not a regular file" },
        { { "--preset", fifo, mid, out }, fifo + " is a named pipe (FIFO), not a regular file" },
        { { "--preset", "Piped", mid, out }, pipedPreset + " is a named pipe (FIFO), not a regular file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        auto arguments = juce::StringArray { "--plugin", bundle() };
        arguments.addArray (c.arguments);
        const auto run = runTool (arguments, { 20, toolMemory, {} });
        EXPECT_EQ (run.status, 1);
        EXPECT_EQ (run.errors, "vemra-render: " + c.message + "\n");
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
    }
    unsetenv ("XDG_DATA_HOME");
}

// A user preset gives the same values and the same samples through either bundle: JUCE's LV2
// host maps a parameter linearly over its port's limits, the VST3 host with the plug-in's skew.
TEST_F (RenderTool, PresetsGiveTheSameValuesAndSamplesThroughBothFormats)
{
    const auto data = folder.getChildFile ("data");
    setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
    const auto presets = data.getChildFile ("vemra-duru/presets");

    ASSERT_EQ (runTool ({ "--plugin", bundle(), "--program", "3", "--set", "attack=15", "--save-preset", "Through VST3" }).status, 0);
    ASSERT_EQ (runTool ({ "--plugin", lv2Bundle(), "--program", "3", "--set", "attack=15", "--save-preset", "Through LV2" }).status, 0);
    const auto viaVst3 = presets.getChildFile ("Through VST3.vdpreset").loadFileAsString();
    const auto viaLv2 = presets.getChildFile ("Through LV2.vdpreset").loadFileAsString();
    EXPECT_TRUE (viaVst3.contains ("<PARAM id=\"cutoff\" value=\"320\"/>")) << viaVst3;
    EXPECT_TRUE (viaVst3.contains ("<PARAM id=\"attack\" value=\"15\"/>")) << viaVst3;
    EXPECT_EQ (viaLv2.replace ("Through LV2", "Through VST3"), viaVst3);

    const auto mid = phrase.getFullPathName();
    ASSERT_EQ (runTool ({ "--plugin", bundle(), "--program", "3", "--set", "attack=15", "--tail", "0.5", mid, path ("direct.wav") }).status, 0);
    struct Render { juce::String bundle; const char* preset; const char* wav; };
    for (const auto& render : { Render { bundle(), "Through LV2", "vst3.wav" }, Render { lv2Bundle(), "Through VST3", "lv2.wav" } })
    {
        SCOPED_TRACE (render.wav);
        const auto run = runTool ({ "--plugin", render.bundle, "--preset", render.preset, "--tail", "0.5", mid, path (render.wav) });
        ASSERT_EQ (run.status, 0) << run.errors;
        EXPECT_GT (bytesOf (render.wav).getSize(), 1000u);
        EXPECT_TRUE (bytesOf (render.wav) == bytesOf ("direct.wav"));
    }
    unsetenv ("XDG_DATA_HOME");
}

// A write that fails midway (the file size limit, as a full disk gives it) fails the run and
// leaves the file that was there whole, with no temporary beside it.
TEST_F (RenderTool, AFailedWriteKeepsTheOldFileAndFailsTheRun)
{
    const auto mid = phrase.getFullPathName();
    ASSERT_EQ (runTool ({ "--plugin", bundle(), "--save-state", path ("old.state"), "--tail", "0", mid, path ("first.wav") }).status, 0);
    write ("old.mid", juce::MemoryBlock ("an earlier phrase", 17));
    const auto before = filesInFolder();
    const auto oldState = bytesOf ("old.state");

    struct Case { juce::StringArray arguments; const char* file; };
    const Case cases[] = {
        { { "--plugin", bundle(), "--program", "5", "--save-state", path ("old.state"), mid, path ("out.wav") }, "old.state" },
        { { "--write-demo-midi", path ("old.mid") }, "old.mid" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto kept = bytesOf (c.file);
        const auto run = runTool (c.arguments, { 60, {}, 20 });
        EXPECT_EQ (run.status, 1);
        EXPECT_TRUE (run.errors.startsWith ("vemra-render: cannot write " + path (c.file) + ": ")) << run.errors;
        EXPECT_TRUE (bytesOf (c.file) == kept);
        EXPECT_EQ (filesInFolder(), before);
    }
    EXPECT_TRUE (bytesOf ("old.state") == oldState);
}

// Text the user typed is echoed shortened and with its control characters visible; listed
// presets print on one line each and load by the name printed; the preset messages have one form.
TEST_F (RenderTool, MessagesAndListingsStayOnTheirLines)
{
    const auto mid = phrase.getFullPathName();
    // A value as long as one argument may be.
    const auto digits = juce::String::repeatedString ("9", 100000);
    struct Case { juce::StringArray arguments; const char* message; int status; };
    const Case cases[] = {
        { { "--set", "cutoff=" + digits, mid, path ("out.wav") }, "the value of cutoff must be a number, not \"9999", 1 },
        { { "--set", digits + "=1", mid, path ("out.wav") }, "unknown parameter \"9999", 1 },
        { { "--rate", digits, mid, path ("out.wav") }, "--rate wants a number from 8000 to 768000, not \"9999", 2 },
        { { "--program", digits, mid, path ("out.wav") }, "unknown program \"9999", 1 },
        { { "--program", "Lead\n\x1b[31mRed", mid, path ("out.wav") }, "unknown program \"Lead\\x0a\\x1b[31mRed\"", 1 },
        { { "--save-preset", "a/b/c" }, "not saved: the name \"b/c\" contains a slash", 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        auto arguments = juce::StringArray { "--plugin", bundle() };
        arguments.addArray (c.arguments);
        const auto run = runTool (arguments);
        EXPECT_EQ (run.status, c.status);
        EXPECT_TRUE (run.errors.contains (c.message)) << run.errors.substring (0, 300);
        EXPECT_LT (run.errors.length(), 600);   // the longest, "unknown parameter", lists the 35 ids
        EXPECT_EQ (run.errors.trimEnd().indexOfChar ('\n'), -1) << run.errors.substring (0, 300);
        EXPECT_EQ (run.errors.indexOfChar ('\x1b'), -1);
    }

    // Preset files named with a tab, a newline and an escape sequence, one whose name is not
    // UTF-8 and a link to nothing, dropped into the folder from outside.
    const auto data = folder.getChildFile ("data");
    setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
    const auto presets = data.getChildFile ("vemra-duru/presets");
    ASSERT_EQ (runTool ({ "--plugin", bundle(), "--program", "3", "--save-preset", "Plain" }).status, 0);
    const auto plain = presets.getChildFile ("Plain.vdpreset");
    for (const auto* name : { "Tab\tName", "Two\nLines", "Esc\x1b[2JClear" })
        ASSERT_TRUE (plain.copyFileTo (presets.getChildFile (juce::String (name) + ".vdpreset")));
    const std::string notUtf8 = presets.getFullPathName().toStdString() + "/Bad\xff.vdpreset";
    ASSERT_EQ (std::rename (plain.getFullPathName().toRawUTF8(), notUtf8.c_str()), 0);
    ASSERT_TRUE (folder.getChildFile ("nowhere").createSymbolicLink (presets.getChildFile ("Gone.vdpreset"), false));

    const auto listing = runTool ({ "--list-presets" });
    EXPECT_EQ (listing.status, 0);
    juce::StringArray users;
    for (const auto& entry : juce::StringArray::fromLines (listing.output))
        if (entry.startsWith ("user\t"))
            users.add (entry.fromFirstOccurrenceOf ("\t", false, false).upToFirstOccurrenceOf ("\t", false, false));
    EXPECT_EQ (users, juce::StringArray ({ "Esc\\x1b[2JClear", "Tab\\x09Name", "Two\\x0aLines" }));
    EXPECT_EQ (listing.output.indexOfChar ('\x1b'), -1);
    // The link to nothing is not listed at all: nothing could load it.
    EXPECT_EQ (listing.errors, "vemra-render: left out " + presets.getFullPathName() + "/Bad\\xff.vdpreset, which has a name that is not UTF-8\n");

    for (const auto& user : users)
    {
        SCOPED_TRACE (user);
        const auto run = runTool ({ "--plugin", bundle(), "--preset", user, "--tail", "0", mid, path ("listed.wav") });
        EXPECT_EQ (run.status, 0) << run.errors;
    }

    // The library's own refusal, in the tool's form.
    ASSERT_EQ (runTool ({ "--plugin", bundle(), "--save-preset", "Basses/One" }).status, 0);
    const auto twin = runTool ({ "--plugin", bundle(), "--save-preset", "basses/Two" });
    EXPECT_EQ (twin.status, 1);
    EXPECT_TRUE (twin.errors.startsWith ("vemra-render: not saved: the category \"basses\" differs only in case")) << twin.errors;
    EXPECT_FALSE (twin.errors.trimEnd().endsWithChar ('.')) << twin.errors;
    unsetenv ("XDG_DATA_HOME");
}
