#include "StateFile.h"

#include <gtest/gtest.h>

namespace
{
    std::string repeated (const std::string& text, int times)
    {
        std::string joined;
        for (int i = 0; i < times; ++i)
            joined += text;
        return joined;
    }
}

// Which plug-in a Turtle state document is a preset of, whichever way its prefixes are written;
// none for a document deeper than the LV2 library's recursive reader could take.
TEST (StateFile, FindsThePresetsPlugInInEverySpellingOfTurtle)
{
    const juce::String plugin = "https://vemra-instruments.com/plugins/vemra-duru";
    struct Case { const char* name; std::string text; juce::String expected; };
    const Case cases[] = {
        { "the host's own form, relying on the prefixes every LV2 host knows",
          "<https://vemra-instruments.com/plugins/vemra-duru/savedState>\n"
          "\ta pset:Preset ;\n\tlv2:appliesTo <https://vemra-instruments.com/plugins/vemra-duru> ;\n"
          "\tstate:state [\n\t\t<urn:juce:stateString> \"\"\"<?xml version=\\\"1.0\\\"?>\n<VemraDuru program=\"9\"/>\"\"\"\n\t] .\n",
          plugin },
        { "declared prefixes of other names, a comment that mentions a preset, a label",
          "@prefix p: <http://lv2plug.in/ns/ext/presets#> .\n@prefix core: <http://lv2plug.in/ns/lv2core#> .\n"
          "# not a pset:Preset of <urn:other>\n"
          "<urn:s> a p:Preset ; core:appliesTo <https://vemra-instruments.com/plugins/vemra-duru> ;\n"
          "  <http://www.w3.org/2000/01/rdf-schema#label> \"Bass ; with . marks\"@en .\n",
          plugin },
        { "full IRIs and SPARQL's prefix spelling, statements about other things first",
          "PREFIX x: <http://example.org/>\nx:thing x:size 0.5 , 12 ; x:list ( 1 2 ) .\n"
          "<urn:s> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://lv2plug.in/ns/ext/presets#Preset> .\n"
          "<urn:s> <http://lv2plug.in/ns/lv2core#appliesTo> <urn:another-plugin> .\n",
          "urn:another-plugin" },
        { "a preset of no plug-in", "<urn:s> a pset:Preset .\n", {} },
        { "a resource that is no preset", "<urn:s> a lv2:Plugin ; lv2:appliesTo <urn:p> .\n", {} },
        { "an undeclared prefix that hosts do not know", "<urn:s> a pst:Preset ; lv2:appliesTo <urn:p> .\n", {} },
        { "the right words in a broken statement", "<urn:s> a pset:Preset ; lv2:appliesTo <urn:p>\n", {} },
        { "an unterminated string", "<urn:s> a pset:Preset ; lv2:appliesTo <urn:p> ; rdfs:label \"open .\n", {} },
        { "plain text", "not a state", {} },
        { "empty", "", {} },
        { "binary", std::string ("<urn:s> a pset:Preset ;\0 lv2:appliesTo <urn:p> .", 47), {} },
        { "a chain of a million datatypes", "<urn:s> a pset:Preset ; lv2:appliesTo <urn:p> ; rdfs:label \"a\"" + repeated ("^^\"a\"", 1000000) + " .", {} },
        { "blank nodes nested 33 deep", "<urn:s> a pset:Preset ; lv2:appliesTo <urn:p> ; rdfs:seeAlso " + repeated ("[ rdfs:seeAlso ", 33)
                                        + "<urn:x>" + repeated (" ]", 33) + " .", {} },
        { "blank nodes nested 32 deep", "<urn:s> a pset:Preset ; lv2:appliesTo <urn:p> ; rdfs:seeAlso " + repeated ("[ rdfs:seeAlso ", 32)
                                        + "<urn:x>" + repeated (" ]", 32) + " .", "urn:p" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (render::presetPluginInTurtle (c.text), c.expected) << c.name;
}
