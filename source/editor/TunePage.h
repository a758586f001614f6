#pragma once

#include "VemraProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The Tune / MIDI page's own part, over the panel's bottom row of knobs: the tuning (scale and
// keyboard-mapping files, their description and note count, "12-tone equal" to go back) and the
// controller mappings (listed, cleared, saved as the default for new instances). Message thread.
class TunePage : public juce::Component
{
public:
    explicit TunePage (VemraProcessor&);

    // Shows the processor's tuning and mappings as they are now.
    void refresh();

    // What the file choosers do with the chosen file. A file that is refused leaves the tuning
    // as it was and shows why, with the file's name and line.
    void loadScale (const juce::File& file);
    void loadMapping (const juce::File& file);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::String errorText() const { return error.getText(); }
    juce::String tuningText() const { return tuning.getText(); }
    juce::String mappingsText() const { return mappings.getText(); }

private:
    void choose (const juce::String& title, const juce::String& pattern, std::function<void (const juce::File&)> then);
    void apply (const vemra::TuningSlot::Texts& texts);

    VemraProcessor& processor;
    juce::Label tuning, error, mappings;
    juce::TextButton loadScaleButton { "Load scale (.scl)" };
    juce::TextButton loadMappingButton { "Load mapping (.kbm)" };
    juce::TextButton equalButton { "12-tone equal" };
    juce::TextButton clearButton { "Clear all" };
    juce::TextButton saveDefaultButton { "Save as default" };
    std::unique_ptr<juce::FileChooser> chooser;
    juce::File lastFolder;
};
