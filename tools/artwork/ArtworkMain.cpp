// Draws the front panel, the knob atlas and the fader strip from the layout tables and writes
// them into the source tree: RodiZuzuvez/Panel.jpg, RodiZuzuvez/Knobs.jpg, resources/Faders.png.
// The same tables give the same files on every run; the files are committed, so building the
// plug-in never runs this.
//
//     vemra_artwork <source folder>

#include "Pictures.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
    bool write (const juce::Image& image, juce::ImageFileFormat& format, const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream (file);
        const bool written = stream.openedOk() && format.writeImageToStream (image, stream);
        std::cout << (written ? "wrote " : "FAILED to write ") << file.getFullPathName() << " ("
                  << image.getWidth() << " x " << image.getHeight() << ")" << std::endl;
        return written;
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
    const auto panel = renderPanel (problems);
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
    ok = write (renderKnobAtlas (panel), knobFormat, root.getChildFile ("RodiZuzuvez/Knobs.jpg")) && ok;
    ok = write (renderFaderStrip(), png, root.getChildFile ("resources/Faders.png")) && ok;
    return ok ? 0 : 1;
}
