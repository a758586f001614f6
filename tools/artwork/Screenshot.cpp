// Renders the editor offscreen, as a host would show it when opened, and writes PNG pictures:
// one at the default 1000 x 700 and one at the largest size, 1500 x 1050; optionally a third,
// at 1000 x 700 with the tuning page shown.
//
//     vemra_screenshot <picture at 1000 x 700> <picture at 1500 x 1050> [<tuning page picture>]
//
// The bundle artwork is read from the RodiZuzuvez folder next to this program.

#include "VemraProcessor.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
    bool snapshot (juce::Component& editor, int width, int height, const juce::File& file)
    {
        editor.setSize (width, height);
        const auto picture = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        const bool written = stream.openedOk() && png.writeImageToStream (picture, stream);
        std::cout << (written ? "wrote " : "FAILED to write ") << file.getFullPathName() << std::endl;
        return written;
    }
}

int main (int argc, char** argv)
{
    if (argc != 3 && argc != 4)
    {
        std::cerr << "usage: vemra_screenshot <picture at 1000 x 700> <picture at 1500 x 1050> [<tuning page picture>]" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    VemraProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    bool ok = snapshot (*editor, 1000, 700, cwd.getChildFile (argv[1]));
    ok = snapshot (*editor, 1500, 1050, cwd.getChildFile (argv[2])) && ok;

    if (argc == 4)
    {
        for (auto* child : editor->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getName() == "Tune / MIDI")
                button->onClick();
        ok = snapshot (*editor, 1000, 700, cwd.getChildFile (argv[3])) && ok;
    }
    editor.reset();
    return ok ? 0 : 1;
}
