#include "TagPicker.h"

#include "SoundTags.h"

namespace
{
    constexpr int columns = 4;
    constexpr int switchWidth = 100, switchHeight = 24, gap = 4;
    constexpr int fieldHeight = 26, labelHeight = 20;
}

TagPicker::TagPicker (const juce::StringArray& tags)
{
    static_assert (std::tuple_size_v<decltype (switches)> == vemra::characterTags.size());
    setName ("Tags");
    juce::StringArray rest (tags);
    for (std::size_t i = 0; i < switches.size(); ++i)
    {
        const juce::String tag (vemra::characterTags[i]);
        auto& button = switches[i];
        button.setButtonText (tag);
        button.setName (tag);
        button.setToggleState (tags.contains (tag, true), juce::dontSendNotification);
        rest.removeString (tag, true);
        addAndMakeVisible (button);
    }
    freeLabel.setText ("Other tags (separated by commas):", juce::dontSendNotification);
    addAndMakeVisible (freeLabel);
    freeField.setName ("Other tags");
    freeField.setText (rest.joinIntoString (", "), false);
    addAndMakeVisible (freeField);

    const int rows = ((int) switches.size() + columns - 1) / columns;
    setSize (columns * (switchWidth + gap), rows * (switchHeight + gap) + labelHeight + fieldHeight + gap);
}

juce::StringArray TagPicker::freeTags() const
{
    juce::StringArray typed;
    typed.addTokens (freeField.getText(), ",", {});
    typed.trim();
    typed.removeEmptyStrings();
    return typed;
}

juce::StringArray TagPicker::tags() const
{
    juce::StringArray chosen;
    for (const auto& button : switches)
        if (button.getToggleState())
            chosen.add (button.getButtonText());
    chosen.addArray (freeTags());
    return vemra::cleanTags (chosen);
}

juce::String TagPicker::problem() const
{
    for (const auto& tag : freeTags())
        if (auto why = vemra::checkTag (tag); why.isNotEmpty())
            return why;
    return {};
}

void TagPicker::resized()
{
    for (std::size_t i = 0; i < switches.size(); ++i)
    {
        const int column = (int) i % columns, row = (int) i / columns;
        switches[i].setBounds (column * (switchWidth + gap), row * (switchHeight + gap), switchWidth, switchHeight);
    }
    const int rows = ((int) switches.size() + columns - 1) / columns;
    const int y = rows * (switchHeight + gap);
    freeLabel.setBounds (0, y, getWidth(), labelHeight);
    freeField.setBounds (0, y + labelHeight, getWidth() - gap, fieldHeight);
}
