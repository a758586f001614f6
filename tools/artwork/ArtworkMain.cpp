// Draws the front panel, the knob atlas and the fader strip from the layout tables and writes
// them into the source tree: RodiZuzuvez/Panel.jpg, RodiZuzuvez/Knobs.jpg, resources/Faders.png,
// and the panel's small print, which the editor draws itself, as source/editor/PanelPrinting.h.
// The same tables give the same files on every run; the files are committed, so building the
// plug-in never runs this.
//
//     vemra_artwork <source folder>

#include "AtomicWrite.h"
#include "Pictures.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace
{
    // Every file goes in whole or not at all: a failed run keeps the committed file.
    bool writeWhole (const juce::File& file, std::string_view bytes, const juce::String& what)
    {
        file.getParentDirectory().createDirectory();
        const auto error = vemra::writeFileAtomically (file, bytes);
        if (error.isEmpty())
            std::cout << "wrote " << file.getFullPathName() << " (" << what << ")" << std::endl;
        else
            std::cout << "FAILED to write " << file.getFullPathName() << ": " << error << std::endl;
        return error.isEmpty();
    }

    bool write (const juce::Image& image, juce::ImageFileFormat& format, const juce::File& file)
    {
        juce::MemoryOutputStream encoded;
        if (! format.writeImageToStream (image, encoded))
        {
            std::cout << "FAILED to encode " << file.getFullPathName() << std::endl;
            return false;
        }
        return writeWhole (file, { static_cast<const char*> (encoded.getData()), encoded.getDataSize() },
                           juce::String (image.getWidth()) + " x " + juce::String (image.getHeight()));
    }

    // A C++ string literal of UTF-8 text; octal escapes, which end after three digits, keep a
    // following digit out of the escape.
    std::string literal (const juce::String& text)
    {
        std::string out = "\"";
        for (const auto byte : std::string (text.toRawUTF8()))
        {
            const auto c = (unsigned char) byte;
            if (c == '"' || c == '\\')
                out += std::string ("\\") + (char) c;
            else if (c < 0x20 || c >= 0x7f)
            {
                char escape[8];
                std::snprintf (escape, sizeof (escape), "\\%03o", c);
                out += escape;
            }
            else
                out += (char) c;
        }
        return out + "\"";
    }

    bool writePrinting (const std::vector<LivePrint>& prints, const juce::File& file)
    {
        juce::String text;
        text << "#pragma once\n\n"
             << "// Written by tools/artwork (vemra_artwork) together with RodiZuzuvez/Panel.jpg, which leaves this\n"
             << "// print out: the panel's small print, which the editor draws over the picture itself so that it\n"
             << "// stays legible in a small window. Boxes in design units of the panel (its top at 0).\n\n"
             << "#include <array>\n\n"
             << "namespace vemra\n{\n"
             << "struct PanelPrint\n{\n"
             << "    const char* text;\n"
             << "    float x, y, width, height;   // the box it was laid out in\n"
             << "    int face;                    // 0 regular, 1 bold, 2 display\n"
             << "    float fontHeight, tracking;\n"
             << "    unsigned colour;             // 0xAARRGGBB\n"
             << "    int anchor;                  // the box's edge that stays put: -1 left, 0 centre, 1 right\n"
             << "};\n\n"
             << "constexpr std::array<PanelPrint, " << (int) prints.size() << "> panelPrinting {{\n";
        for (const auto& p : prints)
            text << "    { " << literal (p.text) << ", " << juce::String (p.box.getX(), 3) << "f, " << juce::String (p.box.getY(), 3) << "f, "
                 << juce::String (p.box.getWidth(), 3) << "f, " << juce::String (p.box.getHeight(), 3) << "f, " << p.face << ", "
                 << juce::String (p.height, 3) << "f, " << juce::String (p.tracking, 3) << "f, 0x"
                 << juce::String::toHexString ((int) p.colour).paddedLeft ('0', 8) << "u, " << p.anchor << " },\n";
        text << "}};\n}\n";

        return writeWhole (file, text.toStdString(), juce::String ((int) prints.size()) + " prints");
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vemra_artwork <source folder>" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    juce::StringArray problems;
    std::vector<LivePrint> prints;
    const auto panel = renderPanel (problems, &prints);
    if (panel.isNull())
    {
        for (const auto& problem : problems)
            std::cerr << "layout: " << problem << std::endl;
        return 1;
    }

    juce::JPEGImageFormat panelFormat;
    panelFormat.setQuality (0.92f);
    juce::JPEGImageFormat knobFormat;
    knobFormat.setQuality (0.85f);
    juce::PNGImageFormat png;

    bool ok = write (panel, panelFormat, root.getChildFile ("RodiZuzuvez/Panel.jpg"));
    // The knob frames are cut from the panel with all its print, as it looks around them.
    ok = write (renderKnobAtlas (renderPanel (problems)), knobFormat, root.getChildFile ("RodiZuzuvez/Knobs.jpg")) && ok;
    ok = write (renderFaderStrip(), png, root.getChildFile ("resources/Faders.png")) && ok;
    ok = writePrinting (prints, root.getChildFile ("source/editor/PanelPrinting.h")) && ok;
    return ok ? 0 : 1;
}
