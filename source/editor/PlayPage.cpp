/*
 * Builds and runs the page of playing controls: combo boxes and sliders tied to the processor's
 * parameters, an MPE switch and a status line. Tables of places give each control its parameter
 * and its position, and the constructor and resized() walk them in the same order, so that
 * captions, controls and places pair up by index. The attachments carry values between controls
 * and parameters. A timer calls refresh(), which reads the processor for what the attachments
 * don't cover: the short status mark and the MPE zones.
 */
#include "PlayPage.h"

#include "VemraFonts.h"

namespace
{
    constexpr juce::uint32 pageColour = 0xff191c1f;
    constexpr juce::uint32 textColour = 0xffe2e5e7;
    constexpr juce::uint32 titleColour = 0xff929ba2;

    namespace param = vemra::param;

    // Where each control sits, in the page's design units (964 by 146, scaled with the editor):
    // three columns under their titles, a caption left of each control.
    struct Place
    {
        // The parameter's index, used for both vemra::specs and the processor's rawValues.
        int row;
        // The top left corner of the caption; the control follows to its right.
        float x, y;
    };
    constexpr float captionWidth = 118.0f, controlWidth = 168.0f, rowHeight = 26.0f;
    constexpr float column1 = 14.0f, column2 = 330.0f, column3 = 646.0f;
    // Entry i belongs to choices[i], so the order here is also the order of the captions.
    constexpr std::array<Place, 3> choicePlaces {{ { param::voiceMode, column1, 28 }, { param::notePriority, column1, 58 }, { param::glideMode, column2, 58 } }};
    // Entry i belongs to values[i]. The bend range must stay last: resized() lays it out again
    // through back() and the last caption used.
    constexpr std::array<Place, 7> valuePlaces {{ { param::unisonDetune, column1, 88 }, { param::glide, column2, 28 },
                                                  { param::velocityCurve, column2, 88 }, { param::pressureCutoff, column3, 28 },
                                                  { param::pressureVibrato, column3, 52 }, { param::slideCutoff, column3, 76 },
                                                  { param::mpeBendRange, column3 + 80.0f, 104 } }};

    juce::String unitSuffix (const vemra::ParamSpec& spec)
    {
        // The space belongs to the suffix, so a label of "ms" reads "120 ms" and a parameter
        // without a unit gets no trailing space.
        return juce::String (spec.label).isEmpty() ? juce::String() : " " + juce::String (spec.label);
    }

    int decimalsOf (const vemra::ParamSpec& spec)
    {
        // As many decimals as the parameter's step calls for: a step of 1 gives none, 0.1 one,
        // 0.01 two, and a finer step, or 0, gives three.
        return spec.interval >= 1.0f ? 0 : spec.interval >= 0.1f ? 1 : spec.interval >= 0.01f ? 2 : 3;
    }
}

PlayPage::PlayPage (VemraProcessor& p) : processor (p)
{
    setName ("Play page");
    auto& tree = processor.parameterTree;
    std::size_t caption = 0;
    // Hands out the labels in calling order: 0 to 2 go to the choices, 3 to 9 to the values.
    // resized() counts the same way, so a control added in one place needs its turn in the other.
    const auto addCaption = [this, &caption] (int row)
    {
        auto& label = captions[caption++];
        label.setText (vemra::specs[(std::size_t) row].name, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, juce::Colour (titleColour));
        label.setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (label);
    };

    for (std::size_t i = 0; i < choices.size(); ++i)
    {
        auto& c = choices[i];
        c.row = choicePlaces[i].row;
        const auto& spec = vemra::specs[(std::size_t) c.row];
        // Item ids start at 1 because a ComboBox keeps 0 for "nothing selected". The list of names
        // ends with a null pointer.
        int id = 1;
        for (auto* name = spec.choices; *name != nullptr; ++name)
            c.box.addItem (*name, id++);
        c.box.setName (spec.name);
        addAndMakeVisible (c.box);
        // Made after the items are in: the attachment selects the parameter's present value at
        // once, and needs an item to select.
        c.attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, spec.id, c.box);
        addCaption (c.row);
    }
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        auto& v = values[i];
        v.row = valuePlaces[i].row;
        const auto& spec = vemra::specs[(std::size_t) v.row];
        v.slider.setName (spec.name);
        v.slider.setSliderStyle (juce::Slider::LinearBar);
        v.slider.setTextValueSuffix (unitSuffix (spec));
        v.slider.setNumDecimalPlacesToDisplay (decimalsOf (spec));
        v.slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (textColour));
        v.slider.setColour (juce::Slider::trackColourId, juce::Colour (0xff3a4a52));
        v.slider.setDoubleClickReturnValue (true, spec.defaultValue);
        addAndMakeVisible (v.slider);
        v.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, spec.id, v.slider);
        addCaption (v.row);
    }
    // Without this a click would leave the toggle state alone, and the attachment would have no
    // change to pass on.
    mpeButton.setClickingTogglesState (true);
    // Changes the text at the click itself; refresh() would do so only at its next tick, up to a
    // quarter of a second later.
    mpeButton.onStateChange = [this] { mpeButton.setButtonText (mpeButton.getToggleState() ? "MPE on" : "MPE off"); };
    addAndMakeVisible (mpeButton);
    mpeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, vemra::specs[param::mpe].id, mpeButton);
    mpeStatus.setColour (juce::Label::textColourId, juce::Colour (textColour));
    addAndMakeVisible (mpeStatus);
    // Fills the status line before the page is first seen. onMarkChanged can't be set yet at this
    // point, so the first mark is stored without being told; an owner that wants it straight away
    // asks statusMark().
    refresh();
    startTimerHz (4);
}

// Static and free of page state, so it can be asked without a page. Parts appear in a fixed order:
// with mono voices, a glide of 120 ms and MPE on, the result is "Mono / Glide 120 ms / MPE".
juce::String PlayPage::statusMark (const VemraProcessor& p)
{
    const auto value = [&p] (int row) { return p.rawValues[(std::size_t) row]->load(); };
    juce::StringArray marks;
    // The raw value is a float, so it is rounded before it serves as an index: 0.9999 must mean 1,
    // not 0.
    if (const int mode = juce::roundToInt (value (param::voiceMode)); mode != vemra::voiceMode::poly)
        marks.add (vemra::voiceModeNames[mode]);
    if (value (param::glide) > 0.0f)
        marks.add ("Glide " + juce::String (juce::roundToInt (value (param::glide))) + " ms");
    if (value (param::mpe) >= 0.5f)
        marks.add ("MPE");
    return marks.joinIntoString (" / ");
}

void PlayPage::timerCallback()
{
    refresh();
}

void PlayPage::refresh()
{
    // The mark is stored before the callback runs, so a callback that leads back here finds no
    // difference and isn't called again.
    if (const auto now = statusMark (processor); now != mark)
    {
        mark = now;
        if (onMarkChanged)
            onMarkChanged (mark);
    }

    const auto zones = processor.playingZones();
    // Read from the parameter rather than the button, so the text also follows a change that came
    // from the host or from a controller.
    const bool on = processor.rawValues[param::mpe]->load() >= 0.5f;
    mpeButton.setButtonText (on ? "MPE on" : "MPE off");
    juce::String text;
    if (! on)
        text = "Off: a controller's configuration message turns it on.";
    else
    {
        // The lower zone's members count up from channel 2 and the upper zone's count down from
        // 15, as channels 1 and 16 are the zones' masters. Seven members each give "channels 2-8"
        // and "channels 9-15". With MPE on and no members reported in either zone, the text names
        // a full lower zone, 2 to 16.
        juce::StringArray parts;
        if (zones.lowerMembers > 0)
            parts.add ("lower zone, channels 2-" + juce::String (1 + zones.lowerMembers));
        if (zones.upperMembers > 0)
            parts.add ("upper zone, channels " + juce::String (16 - zones.upperMembers) + "-15");
        text = parts.isEmpty() ? juce::String ("lower zone, channels 2-16") : parts.joinIntoString ("; ");
    }
    if (mpeStatus.getText() != text)
        mpeStatus.setText (text, juce::dontSendNotification);
}

void PlayPage::paint (juce::Graphics& g)
{
    // The scale comes from the width alone, here and in resized(): at 1446 pixels, s is 1.5. The
    // two must agree, or titles and controls drift apart.
    const float s = (float) getWidth() / 964.0f;
    g.setColour (juce::Colour (pageColour));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f * s);
    g.setColour (juce::Colour (titleColour));
    g.setFont (sat (12.0f * s));
    g.drawText ("VOICES", juce::Rectangle<float> (column1 + 6.0f, 6.0f, 300.0f, 18.0f) * s, juce::Justification::centredLeft);
    g.drawText ("GLIDE AND VELOCITY", juce::Rectangle<float> (column2 + 6.0f, 6.0f, 300.0f, 18.0f) * s, juce::Justification::centredLeft);
    g.drawText ("PRESSURE, SLIDE AND MPE", juce::Rectangle<float> (column3 + 6.0f, 6.0f, 300.0f, 18.0f) * s, juce::Justification::centredLeft);
    // The dividers stand 8 units left of the second and third columns. drawVerticalLine takes a
    // whole pixel for x, hence the rounding.
    for (const float x : { column2 - 8.0f, column3 - 8.0f })
        g.drawVerticalLine (juce::roundToInt (x * s), 8.0f * s, (float) getHeight() - 8.0f * s);
}

// Sets fonts as well as bounds, since both depend on the scale. The general loops come first; the
// bend range is then placed again by hand, so that part must stay after them.
void PlayPage::resized()
{
    const float s = (float) getWidth() / 964.0f;
    auto at = [s] (float x, float y, float w, float h) { return (juce::Rectangle<float> (x, y, w, h) * s).toNearestInt(); };
    const auto font = sat (13.0f * s);

    std::size_t caption = 0;
    // Uses up one caption per call. For a place at x 14 the caption spans 14 to 132 and the
    // control 138 to 306, clear of the second column at 330. The control is one unit shorter than
    // its caption at top and bottom.
    const auto place = [&] (juce::Component& control, const Place& p, float height)
    {
        captions[caption].setFont (font);
        captions[caption++].setBounds (at (p.x, p.y, captionWidth, height));
        control.setBounds (at (p.x + captionWidth + 6.0f, p.y + 1.0f, controlWidth, height - 2.0f));
    };
    for (std::size_t i = 0; i < choices.size(); ++i)
        place (choices[i].box, choicePlaces[i], rowHeight);
    // A Slider has no setter for the font of its value, so the label is looked up among its
    // children.
    for (auto& v : values)
        for (auto* c : v.slider.getChildren())
            if (auto* text = dynamic_cast<juce::Label*> (c))
                text->setFont (font);
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        // The three expression rows are tighter, to leave room for MPE below them.
        const bool expression = valuePlaces[i].x == column3;
        // The expression rows are 24 units apart, so 26 would make them overlap. The bend range
        // lies at column3 + 80 and therefore doesn't count as one of them.
        place (values[i].slider, valuePlaces[i], expression ? 22.0f : rowHeight);
    }
    // The member bend range sits beside the MPE switch, its caption shortened to fit.
    captions[caption - 1].setText ("Note bend", juce::dontSendNotification);
    // The counter now stands one past the last caption used, so caption - 1 is the bend range's.
    // In units the row holds the switch from 652 to 716, the caption from 724 to 800 and the
    // slider from 804 to 954, within the page's 964.
    const auto& bendPlace = valuePlaces.back();
    captions[caption - 1].setBounds (at (bendPlace.x - 2.0f, bendPlace.y, 76.0f, 22.0f));
    values.back().slider.setBounds (at (bendPlace.x + 78.0f, bendPlace.y + 1.0f, 150.0f, 20.0f));
    mpeButton.setBounds (at (column3 + 6.0f, 104.0f, 64.0f, 22.0f));
    mpeStatus.setFont (sat (11.5f * s));
    mpeStatus.setBounds (at (column3, 127.0f, 312.0f, 16.0f));
}
