#include "TunePage.h"

#include "ControlMenu.h"
#include "PlayingState.h"
#include "VemraFonts.h"

namespace
{
    constexpr juce::uint32 pageColour = 0xff191c1f;
    constexpr juce::uint32 textColour = 0xffe2e5e7;
    constexpr juce::uint32 titleColour = 0xff929ba2;
    constexpr juce::uint32 errorColour = 0xfff05042;

    // The scale a keyboard mapping loaded on its own applies to.
    std::string equalTemperamentText()
    {
        std::string text = "12-tone equal temperament\n12\n";
        for (int step = 1; step <= 12; ++step)
            text += std::to_string (step * 100) + ".0\n";
        return text;
    }

    void styleLabel (juce::Label& label, juce::uint32 colour)
    {
        label.setColour (juce::Label::textColourId, juce::Colour (colour));
        label.setJustificationType (juce::Justification::topLeft);
        label.setMinimumHorizontalScale (1.0f);
    }
}

TunePage::TunePage (VemraProcessor& p) : processor (p)
{
    setName ("Tune / MIDI page");
    styleLabel (tuning, textColour);
    styleLabel (error, errorColour);
    styleLabel (mappings, textColour);
    for (auto* label : { &tuning, &error, &mappings })
        addAndMakeVisible (*label);
    for (auto* button : { &loadScaleButton, &loadMappingButton, &equalButton, &clearButton, &saveDefaultButton })
        addAndMakeVisible (*button);

    loadScaleButton.onClick = [this] { choose ("Load a scale", "*.scl", [this] (const juce::File& f) { loadScale (f); }); };
    loadMappingButton.onClick = [this] { choose ("Load a keyboard mapping", "*.kbm", [this] (const juce::File& f) { loadMapping (f); }); };
    equalButton.onClick = [this]
    {
        processor.tuning.useEqualTemperament();
        error.setText ({}, juce::dontSendNotification);
        refresh();
    };
    clearButton.onClick = [this]
    {
        processor.midiLearn.clear();
        refresh();
    };
    saveDefaultButton.onClick = [this]
    {
        const bool saved = vemra::saveDefaultMappings (processor.midiLearn);
        error.setText (saved ? juce::String() : "Cannot write " + vemra::defaultMappingsFile().getFullPathName(), juce::dontSendNotification);
        if (saved)
            mappings.setText (mappings.getText() + "\nSaved as the default for new instances.", juce::dontSendNotification);
    };
    refresh();
}

void TunePage::refresh()
{
    const auto& slot = processor.tuning;
    if (slot.isEqualTemperament())
        tuning.setText ("12-tone equal temperament", juce::dontSendNotification);
    else
    {
        const auto texts = slot.texts();
        const auto description = juce::String::fromUTF8 (slot.description().c_str());
        tuning.setText ((description.isEmpty() ? juce::String ("(no description)") : description) + "\n"
                            + juce::String (slot.noteCount()) + " notes - " + juce::String::fromUTF8 (texts.scaleName.c_str())
                            + (texts.mappingName.empty() ? juce::String (", one degree per key from middle C")
                                                         : ", " + juce::String::fromUTF8 (texts.mappingName.c_str())),
                        juce::dontSendNotification);
    }

    juce::StringArray lines;
    for (const auto& [controller, row] : processor.midiLearn.mappings())
        lines.add (mappingText (controller, row));
    mappings.setText (lines.isEmpty() ? juce::String ("No controllers mapped. Right-click a control to learn one.")
                                      : lines.joinIntoString ("\n"),
                      juce::dontSendNotification);
    clearButton.setEnabled (! lines.isEmpty());
}

void TunePage::choose (const juce::String& title, const juce::String& pattern, std::function<void (const juce::File&)> then)
{
    chooser = std::make_unique<juce::FileChooser> (title, lastFolder, pattern);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this, then] (const juce::FileChooser& c)
                          {
                              if (const auto file = c.getResult(); file != juce::File())
                              {
                                  lastFolder = file.getParentDirectory();
                                  then (file);
                              }
                          });
}

void TunePage::apply (const vemra::TuningSlot::Texts& texts)
{
    const auto refused = processor.tuning.load (texts);
    error.setText (juce::String::fromUTF8 (refused.c_str()), juce::dontSendNotification);
    refresh();
}

void TunePage::loadScale (const juce::File& file)
{
    auto texts = processor.tuning.texts();
    texts.scaleName = file.getFileName().toStdString();
    if (const auto refused = vemra::TuningSlot::readFile (file, texts.scale); ! refused.empty())
    {
        error.setText (juce::String::fromUTF8 (refused.c_str()), juce::dontSendNotification);
        return;
    }
    apply (texts);
}

void TunePage::loadMapping (const juce::File& file)
{
    auto texts = processor.tuning.texts();
    texts.mappingName = file.getFileName().toStdString();
    if (const auto refused = vemra::TuningSlot::readFile (file, texts.mapping); ! refused.empty())
    {
        error.setText (juce::String::fromUTF8 (refused.c_str()), juce::dontSendNotification);
        return;
    }
    if (texts.scale.empty())
    {
        texts.scaleName = "12-tone equal";
        texts.scale = equalTemperamentText();
    }
    apply (texts);
}

void TunePage::paint (juce::Graphics& g)
{
    const float s = (float) getWidth() / 964.0f;
    g.setColour (juce::Colour (pageColour));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f * s);
    g.setColour (juce::Colour (titleColour));
    g.setFont (sat (12.0f * s));
    g.drawText ("TUNING", juce::Rectangle<float> (20.0f, 6.0f, 300.0f, 18.0f) * s, juce::Justification::centredLeft);
    g.drawText ("MIDI CONTROLLERS", juce::Rectangle<float> (500.0f, 6.0f, 300.0f, 18.0f) * s, juce::Justification::centredLeft);
    g.drawVerticalLine (juce::roundToInt (482.0f * s), 8.0f * s, (float) getHeight() - 8.0f * s);
}

void TunePage::resized()
{
    // Design units of the page, 964 wide, scaled with the editor.
    const float s = (float) getWidth() / 964.0f;
    auto at = [s] (float x, float y, float w, float h) { return (juce::Rectangle<float> (x, y, w, h) * s).toNearestInt(); };
    for (auto* label : { &tuning, &error, &mappings })
        label->setFont (sat (14.0f * s));

    tuning.setBounds (at (14, 28, 456, 40));
    loadScaleButton.setBounds (at (20, 70, 140, 26));
    loadMappingButton.setBounds (at (168, 70, 150, 26));
    equalButton.setBounds (at (326, 70, 120, 26));
    error.setBounds (at (14, 100, 456, 40));

    mappings.setBounds (at (494, 28, 456, 84));
    clearButton.setBounds (at (500, 114, 100, 26));
    saveDefaultButton.setBounds (at (608, 114, 140, 26));
}
