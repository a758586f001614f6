#include "StatusMarks.h"

#include "PlayPage.h"

#include "VemraFonts.h"
#include "VemraProcessor.h"

#include <optional>

namespace
{
    constexpr juce::uint32 markColour = 0xfff0b042;
    constexpr int longestTuningName = 28;

    // The tuning's scale by the name the musician knows it by: the scale's own description when
    // it is short, else its file's name. Called at every tick of the editor's timer: the
    // scale's whole text is copied out only when the description will not do.
    std::optional<StatusMark> tuningMark (VemraProcessor& processor)
    {
        const auto& tuning = processor.tuning;
        if (tuning.isEqualTemperament())
            return std::nullopt;

        const auto description = juce::String::fromUTF8 (tuning.description().c_str()).trim();
        const auto notes = juce::String (tuning.noteCount()) + " notes";
        if (description.isNotEmpty() && description.length() <= longestTuningName)
            return StatusMark { "Tuning: " + description,
                                "Tuning: " + description + ", " + notes + ". Tune / MIDI changes it or goes back to 12-tone equal temperament." };

        const auto file = juce::String::fromUTF8 (tuning.texts().scaleName.c_str());
        return StatusMark { "Tuning: " + file.upToLastOccurrenceOf (".", false, false),
                            "Tuning " + file + ", " + notes + (description.isNotEmpty() ? ": " + description : juce::String())
                                + ". Tune / MIDI changes it or goes back to 12-tone equal temperament." };
    }
}

namespace
{
    // A way of playing other than eight-voice poly without glide: the voice mode, glide, MPE.
    std::optional<StatusMark> playingMark (VemraProcessor& processor)
    {
        const auto text = PlayPage::statusMark (processor);
        if (text.isEmpty())
            return std::nullopt;
        return StatusMark { text, "Playing: " + text + ". The Play page changes it." };
    }
}

std::vector<StatusMark> currentStatusMarks (VemraProcessor& processor)
{
    std::vector<StatusMark> marks;
    for (auto mark : { tuningMark (processor), playingMark (processor) })
        if (mark.has_value())
            marks.push_back (std::move (*mark));
    return marks;
}

void StatusMarks::show (std::vector<StatusMark> newMarks)
{
    if (newMarks == marks)
        return;
    marks = std::move (newMarks);
    repaint();
}

juce::Font StatusMarks::font() const
{
    // Half the strip's height: 11 pixels at 1000 wide, 9 at the smallest editor.
    return sat ((float) getHeight() * 0.5f);
}

std::vector<juce::Rectangle<float>> StatusMarks::places() const
{
    std::vector<juce::Rectangle<float>> result;
    const auto f = font();
    const float gap = (float) getHeight() * 0.4f;
    float right = (float) getWidth();
    for (const auto& mark : marks)
    {
        const float width = juce::jmin (right, f.getStringWidthFloat (mark.text) + (float) getHeight());
        result.push_back ({ right - width, 0.0f, width, (float) getHeight() });
        right -= width + gap;
        if (right <= 0.0f)
            right = 0.0f;
    }
    return result;
}

void StatusMarks::paint (juce::Graphics& g)
{
    const auto where = places();
    g.setFont (font());
    for (std::size_t i = 0; i < marks.size(); ++i)
    {
        const auto area = where[i].reduced (0.5f);
        if (area.getWidth() <= 1.0f)
            continue;
        g.setColour (juce::Colour (markColour));
        g.drawRoundedRectangle (area, area.getHeight() * 0.25f, 1.0f);
        g.drawFittedText (marks[i].text, area.reduced (area.getHeight() * 0.4f, 0.0f).toNearestInt(),
                          juce::Justification::centred, 1, 0.8f);
    }
}

juce::String StatusMarks::getTooltip()
{
    const auto mouse = getMouseXYRelative().toFloat();
    const auto where = places();
    for (std::size_t i = 0; i < marks.size(); ++i)
        if (where[i].contains (mouse))
            return marks[i].tooltip;
    return marks.empty() ? juce::String() : marks.front().tooltip;
}
