#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class VemraProcessor;

// One thing about how the instrument plays that the panel does not show, as a small mark in the
// lower strip: a tuning other than 12-tone equal temperament, and whatever else plays
// differently from the panel's face. The text is short; the tooltip says the whole.
struct StatusMark
{
    juce::String text;
    juce::String tooltip;

    bool operator== (const StatusMark& other) const { return text == other.text && tooltip == other.tooltip; }
};

// What the marks show now. Each mark is one small function of the processor in StatusMarks.cpp;
// a new one is one more line in the list there. Message thread.
std::vector<StatusMark> currentStatusMarks (VemraProcessor& processor);

// The marks, drawn as outlined labels from the right edge of the component leftwards. Repaints
// only when they change; the tooltip is the one of the mark under the mouse.
class StatusMarks final : public juce::Component,
                          public juce::TooltipClient
{
public:
    void show (std::vector<StatusMark> marks);
    const std::vector<StatusMark>& shown() const { return marks; }

    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;

private:
    // Where each mark is drawn, in the order of `marks`.
    std::vector<juce::Rectangle<float>> places() const;
    juce::Font font() const;

    std::vector<StatusMark> marks;
};
