#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// The tags of a sound in the save dialog: the character tags as switches, in their fixed order,
// and a field for free tags separated by commas. It shows the tags it was given and gives back
// what the musician chose. Sized for an alert window, in pixels. Message thread.
class TagPicker : public juce::Component
{
public:
    explicit TagPicker (const juce::StringArray& tags);

    // The character tags switched on, in their order, then the free tags as typed.
    juce::StringArray tags() const;

    // Why one of the free tags cannot be stored (the first found), or an empty string.
    juce::String problem() const;

    void resized() override;

private:
    juce::StringArray freeTags() const;

    std::array<juce::ToggleButton, 12> switches;
    juce::Label freeLabel;
    juce::TextEditor freeField;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagPicker)
};
