#include "VemraEditor.h"

#include "BundleArtwork.h"
#include "ControlMenu.h"
#include "EditorReadout.h"
#include "PanelLayout.h"
#include "SmallPrint.h"
#include "VemraFonts.h"

namespace
{
    constexpr float designWidth = 1000.0f;

    // The on-screen keyboard's range, C1 to C8: it ends on a white key, and its keys share the
    // strip's width between them.
    constexpr int lowestKey = 24;
    constexpr int highestKey = 108;
    constexpr int whiteKeys = 7 * (highestKey - lowestKey) / 12 + 1;

    namespace colour
    {
        constexpr juce::uint32 background = 0xff191c1f;
        constexpr juce::uint32 brightText = 0xffe2e5e7;
        constexpr juce::uint32 dimText = 0xff929ba2;
        constexpr juce::uint32 tuningLabel = 0xffced8cf;
        constexpr juce::uint32 accent = 0xfff05042;
    }

    // Design units to pixels: each value is rounded on its own, so every child keeps its place
    // relative to the panel picture at any width.
    juce::Rectangle<int> scaled (float x, float y, float width, float height, float s)
    {
        return { juce::roundToInt (x * s), juce::roundToInt (y * s), juce::roundToInt (width * s), juce::roundToInt (height * s) };
    }

    // The tuning page's two value bars: their place in the lower strip, label and suffix.
    struct ValueBar
    {
        int parameter;
        float x;
        const char* suffix;
    };
    constexpr std::array<ValueBar, 2> valueBars {{ { vemra::param::tune, 310.0f, " ct" },
                                                   { vemra::param::bend, 690.0f, " st" } }};

    // What paint() draws after the fixed printing, in design units. Each is repainted on its own.
    const juce::Rectangle<int> readoutName { 18, 611, 200, 22 };
    const juce::Rectangle<int> readoutValue { 220, 605, 265, 32 };
    const juce::Rectangle<int> readoutArea = readoutName.getUnion (readoutValue);
    const juce::Rectangle<int> meterArea { 863, 620, 5 * meterSegments - 2, 5 };
    // The status marks sit between the read-out and the meter's label.
    const juce::Rectangle<int> marksArea { 558, 612, 258, 20 };

    // The timer's two rates: while the meter shows sound or a key is down, and otherwise, when
    // it only catches a program a host selected without moving any value.
    constexpr int activeInterval = 1000 / 30;
    constexpr int idleInterval = 500;

    // Below the smallest step of a 24-bit output the meter counts the level as silence and goes
    // dark, so that the editor can slow down after the last sound.
    constexpr float silentLevel = 1.0e-7f;

    constexpr int tooltipDelayMs = 650;

    // A message in the read-out stays this long, then fades out over messageFadeMs.
    constexpr juce::uint32 messageHoldMs = 4000;
    constexpr juce::uint32 messageFadeMs = 800;

    // How long Panic's button stays lit after a click, so that the click is seen to act.
    constexpr int panicLitMs = 600;
}

VemraEditor::VemraEditor (VemraProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      keyboard (p.keyboardState)
{
    setLookAndFeel (&look);
    setOpaque (true);
    panelImage = loadBundleArtwork ("RodiZuzuvez/Panel.jpg");

    setUpSliders();
    setUpSelectors();
    setUpProgramControls();
    setUpColours();

    keyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, juce::Colour (0xffcdd1d3));
    keyboard.setColour (juce::MidiKeyboardComponent::blackNoteColourId, juce::Colour (0xff191c1f));
    keyboard.setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, juce::Colour (0xff8a939a));
    keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, juce::Colour (colour::accent).withAlpha (0.2f));
    keyboard.setColour (juce::MidiKeyboardComponent::shadowColourId, juce::Colours::transparentBlack);
    keyboard.setAvailableRange (lowestKey, highestKey);
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, juce::Colour (colour::accent).withAlpha (0.65f));
    keyboard.onNotes = [this]
    {
        // A note may be the start of a sound: watch the meter at full rate from the next tick.
        if (getTimerInterval() != activeInterval)
            startTimer (activeInterval);
    };
    addAndMakeVisible (keyboard);
    addChildComponent (tunePage);
    addChildComponent (playPage);
    addAndMakeVisible (playButton);
    playButton.onClick = [this] { showPage (false, ! showPlayPage); };
    playButton.setTooltip ("Play: voice mode, glide, velocity, pressure and MPE");
    addAndMakeVisible (statusMarks);
    addChildComponent (learnOutline);
    addChildComponent (browser);
    browser.onLoad = [this] { showSelectorsAndProgram(); };
    presetStrip.onLibraryChanged = [this]
    {
        if (browser.isOpen())
            browser.refilter();
    };
    addMouseListener (&hoverWatch, true);
    processor.onLearnOutcome = [this] (const vemra::MidiLearn::Outcome& outcome)
    {
        showLearnMessage (learnOutcomeText (outcome));
        tunePage.refresh();
    };

    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio (1000.0 / 700.0);
    setResizeLimits (850, 595, 1500, 1050);
    setSize (1000, 700);

    timerCallback();
}

VemraEditor::~VemraEditor()
{
    // Nothing is left to show what learning comes to.
    processor.onLearnOutcome = nullptr;
    processor.midiLearn.cancel();
    stopTimer();
    removeMouseListener (&hoverWatch);
    setLookAndFeel (nullptr);
}

namespace
{
    // True for a control that shows a tooltip, as JUCE's tooltip window finds them.
    bool hasTooltip (juce::Component* c)
    {
        auto* client = dynamic_cast<juce::TooltipClient*> (c);
        return client != nullptr && client->getTooltip().isNotEmpty();
    }
}

void VemraEditor::mouseEnter (const juce::MouseEvent& e)
{
    // Coming in from outside the editor: before a click moves the keys, note where they are.
    if (! mouseInside)
    {
        mouseInside = true;
        if (! browser.isOpen())
            browser.mouseCameIn (*this);
    }

    if (tooltipWindow == nullptr && hasTooltip (e.eventComponent))
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipDelayMs);

    // A selector button shows its switch in the read-out, as a knob does.
    for (const auto& selector : selectors)
        if (e.eventComponent == selector.button.get())
            focus (selector.parameter);
}

void VemraEditor::mouseExit (const juce::MouseEvent&)
{
    auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    mouseInside = under == this || isParentOf (under);

    // Going from one control to another, the mouse leaves the first when the second is
    // already under it.
    if (! hasTooltip (under))
        tooltipWindow.reset();
}

void VemraEditor::setUpSliders()
{
    for (int i = 0; i < (int) vemra::numParams; ++i)
    {
        const auto& spec = vemra::specs[(size_t) i];
        if (! spec.exposed)
            continue;

        auto& slider = sliders[(size_t) i];
        slider.setName (spec.name);
        slider.setTooltip (juce::String (spec.name) + " - Shift: fine adjustment; double-click: reset");
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setDoubleClickReturnValue (true, spec.defaultValue, juce::ModifierKeys::altModifier);
        slider.setMouseDragSensitivity (200);
        slider.onMouseEnter = [this, i] { focus (i); };
        slider.onMenuClick = [this, i] (const juce::MouseEvent& e) { return controlClicked (i, e); };
        slider.onDragStart = [this, i] { focus (i); };
        slider.onValueChange = [this, i]
        {
            if (i == focusedParameter)
                repaint (pixelArea (readoutArea));
            if (i == vemra::param::octave || i == vemra::param::keyFollow)
                showSelectorsAndProgram();
        };
        addAndMakeVisible (slider);
        attachments[(size_t) i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameterTree, spec.id, slider);
    }

    for (int row = 0; row < vemra::numKnobs; ++row)
        sliders[(size_t) vemra::geometry[(size_t) row].parameter].getProperties().set (componentProperty::row, row);

    for (const auto& rail : vemra::rails)
        sliders[(size_t) rail.parameter].setSliderStyle (juce::Slider::LinearVertical);

    // The selector buttons show these two; the sliders only carry the values.
    sliders[vemra::param::octave].setVisible (false);
    sliders[vemra::param::keyFollow].setVisible (false);
}

void VemraEditor::setUpSelectors()
{
    for (const auto& row : vemra::panelButtons)
    {
        auto button = std::make_unique<WithControlMenu<juce::TextButton>> (juce::String::fromUTF8 (row.label));
        button->onMenuClick = [this, parameter = row.parameter] (const juce::MouseEvent& e) { return controlClicked (parameter, e); };
        button->getProperties().set (componentProperty::panel, true);
        // The octave buttons sit on a light printed field, the key-follow buttons on a dark one.
        button->setColour (juce::TextButton::textColourOffId,
                           juce::Colour (row.parameter == vemra::param::keyFollow ? 0xfff0f3f3 : 0xff242c2a));
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (0xfff0f3f3));
        button->setName (juce::String (vemra::specs[(size_t) row.parameter].name) + " " + juce::String::fromUTF8 (row.label));
        button->setTooltip (button->getName() + ": " + readoutMeaning (row.parameter, (float) row.value)
                            + (row.parameter == vemra::param::keyFollow ? " (click again: off)" : ""));
        button->onClick = [this, parameter = row.parameter, value = row.value] { select (parameter, value); };
        addAndMakeVisible (*button);
        selectors.push_back ({ row.parameter, row.value, { row.x, row.y, row.width, row.height }, std::move (button) });
    }

    for (const auto& bar : valueBars)
    {
        auto& slider = sliders[(size_t) bar.parameter];
        slider.setSliderStyle (juce::Slider::LinearBarVertical);
        slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 120, 26);
        slider.setTextValueSuffix (bar.suffix);
        slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff111817));
        slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (colour::accent));
    }
}

void VemraEditor::setUpProgramControls()
{
    // The preset strip fills the program box and answers its choices.
    addAndMakeVisible (programBox);
    addAndMakeVisible (presetStrip);
    addAndMakeVisible (previousButton);
    addAndMakeVisible (nextButton);
    addAndMakeVisible (panicButton);
    addAndMakeVisible (tuneMidiButton);

    programBox.setName ("Program");
    previousButton.setTooltip ("Previous sound of the browser's list, as its search and filters have it");
    nextButton.setTooltip ("Next sound of the browser's list, as its search and filters have it");
    tuneMidiButton.setTooltip ("Tuning files, master tune, pitch bend range and learned controllers");
    panicButton.setTooltip ("Silence every sounding note at once");
    panicButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (colour::accent));

    previousButton.onClick = [this] { stepProgram (-1); };
    nextButton.onClick = [this] { stepProgram (1); };
    panicButton.onClick = [this] { panic(); };
    tuneMidiButton.onClick = [this] { showPage (! showTunePage, false); };
    programBox.onOpen = [this] { toggleBrowser(); };
}

void VemraEditor::toggleBrowser()
{
    if (browser.isOpen())
        browser.close();
    else
        browser.open();
}

// One page at most over the bottom row of knobs: the Tune / MIDI page or the Play page.
void VemraEditor::showPage (bool tune, bool play)
{
    // A page asked for is a page to be seen.
    if (tune || play)
        browser.close();
    showTunePage = tune;
    showPlayPage = play && ! tune;
    tunePage.refresh();
    resized();
    repaint();
}

void VemraEditor::setUpColours()
{
    look.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff2b3136));
    look.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff495159));
    look.setColour (juce::ComboBox::textColourId, juce::Colour (colour::brightText));
    look.setColour (juce::TextButton::textColourOffId, juce::Colour (colour::brightText));
    look.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (colour::background));
    look.setColour (juce::PopupMenu::textColourId, juce::Colour (colour::brightText));
    look.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff3a4a52));
    look.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff2b3136));
    look.setColour (juce::TextEditor::textColourId, juce::Colour (colour::brightText));
    look.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff495159));
    look.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (colour::accent));
    look.setColour (juce::TextEditor::highlightColourId, juce::Colour (colour::accent).withAlpha (0.35f));
    look.setColour (juce::CaretComponent::caretColourId, juce::Colour (colour::brightText));
    look.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff495159));
}

void VemraEditor::panic()
{
    processor.panicRequested.exchange (true);
    showLearnMessage ("Panic: every note silenced");
    panicButton.setToggleState (true, juce::dontSendNotification);
    juce::Timer::callAfterDelay (panicLitMs, [safe = juce::Component::SafePointer<VemraEditor> (this)]
    {
        if (safe != nullptr)
            safe->panicButton.setToggleState (false, juce::dontSendNotification);
    });
}

void VemraEditor::focus (int parameter)
{
    if (parameter == focusedParameter)
        return;

    focusedParameter = parameter;
    // Another control's value takes the read-out back, unless learning still waits.
    if (processor.midiLearn.learningRow() == vemra::MidiLearn::none)
        learnMessage.clear();
    repaint (pixelArea (readoutArea));
}

bool VemraEditor::controlClicked (int row, const juce::MouseEvent& e)
{
    if (cancelLearning())
        return true;
    if (! isMenuClick (e))
        return false;

    focus (row);
    controlMenu (processor.midiLearn, row)
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (e.eventComponent),
                        [safe = juce::Component::SafePointer<VemraEditor> (this), row] (int item)
                        {
                            if (safe != nullptr)
                                safe->menuChosen (row, item);
                        });
    return true;
}

void VemraEditor::menuChosen (int row, int item)
{
    if (item == learnItem)
    {
        processor.midiLearn.learn (row);
        showLearnMessage (learningText (row));
        showLearning();
        // For Escape; a host that keeps the keys leaves the second click to cancel.
        if (isShowing())
            grabKeyboardFocus();
    }
    else if (item >= forgetItemBase)
    {
        processor.midiLearn.forget (item - forgetItemBase);
        showLearnMessage ("Controller " + juce::String (item - forgetItemBase) + " forgotten");
        tunePage.refresh();
    }
}

bool VemraEditor::cancelLearning()
{
    if (processor.midiLearn.learningRow() == vemra::MidiLearn::none)
        return false;
    processor.midiLearn.cancel();
    showLearnMessage ("Learning cancelled");
    return true;
}

void VemraEditor::showLearnMessage (const juce::String& text)
{
    learnMessage = text;
    learnMessageShownMs = juce::Time::getMillisecondCounter();
    showLearning();
    repaint (pixelArea (readoutArea));
}

float VemraEditor::messageOpacity() const
{
    if (processor.midiLearn.learningRow() != vemra::MidiLearn::none)
        return 1.0f;
    const auto age = juce::Time::getMillisecondCounter() - learnMessageShownMs;
    if (age <= messageHoldMs)
        return 1.0f;
    return juce::jmax (0.0f, 1.0f - (float) (age - messageHoldMs) / (float) messageFadeMs);
}

void VemraEditor::showLearning()
{
    const int row = processor.midiLearn.learningRow();
    juce::Rectangle<int> area;
    if (row != vemra::MidiLearn::none)
    {
        if (sliders[(size_t) row].isVisible())
            area = sliders[(size_t) row].getBounds();
        for (const auto& selector : selectors)
            if (selector.parameter == row)
                area = area.isEmpty() ? selector.button->getBounds() : area.getUnion (selector.button->getBounds());
    }

    learnOutline.setVisible (! area.isEmpty());
    if (! area.isEmpty())
    {
        learnOutline.setBounds (area.expanded (juce::roundToInt (4.0f * (float) getWidth() / designWidth)));
        learnOutline.toFront (false);
    }
}

void VemraEditor::LearnOutline::paint (juce::Graphics& g)
{
    const float line = juce::jmax (1.5f, (float) getWidth() * 0.025f);
    g.setColour (juce::Colour (colour::accent));
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (line * 0.5f), line * 3.0f, line);
}

bool VemraEditor::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey && cancelLearning())
        return true;
    if (browser.isOpen() && browser.keyPressed (key))
        return true;
    return presetStrip.handleKey (key);
}

void VemraEditor::select (int parameter, int value)
{
    focus (parameter);
    auto* target = processor.parameterTree.getParameter (vemra::specs[(size_t) parameter].id);

    // Octave is a plain radio group; clicking the lit key-follow button switches key follow off.
    int newValue = value;
    if (parameter != vemra::param::octave && (int) sliders[(size_t) parameter].getValue() == value)
        newValue = 0;

    target->beginChangeGesture();
    target->setValueNotifyingHost (target->convertTo0to1 ((float) newValue));
    target->endChangeGesture();

    showSelectorsAndProgram();
}

void VemraEditor::stepProgram (int step)
{
    // A step that finds nothing says so in passing, in the read-out, not in a box to dismiss.
    if (const auto message = presetStrip.step (step, browser.filter()); message.isNotEmpty())
        showLearnMessage (message);
    showSelectorsAndProgram();
}

bool VemraEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    return presetStrip.isInterestedInFileDrag (files);
}

void VemraEditor::filesDropped (const juce::StringArray& files, int x, int y)
{
    presetStrip.filesDropped (files, x, y);
}

void VemraEditor::resized()
{
    const float s = (float) getWidth() / designWidth;
    const auto top = vemra::panelTop;

    for (const auto& knob : vemra::geometry)
    {
        auto& slider = sliders[(size_t) knob.parameter];
        slider.getProperties().set (componentProperty::scale, (double) s);
        const float h = knob.radiusX + 8.0f;
        slider.setBounds (scaled (knob.centreX - h, knob.centreY + top - h, 2.0f * h, 2.0f * h, s));
    }

    for (int row = 0; row < vemra::numFaders; ++row)
    {
        const auto& rail = vemra::rails[(size_t) row];
        auto& slider = sliders[(size_t) rail.parameter];
        // Set before the bounds: the new bounds make the slider ask the look-and-feel for its layout.
        slider.getProperties().set (componentProperty::faderRow, row);
        slider.getProperties().set (componentProperty::scale, (double) s);
        const float half = vemra::faderHalfCell;
        slider.setBounds (scaled (rail.x - half, rail.top + top - half, 2.0f * half, rail.bottom - rail.top + 2.0f * half, s));
    }

    for (auto& selector : selectors)
    {
        const auto& b = selector.bounds;
        selector.button->setBounds (scaled (b.getX(), b.getY() + top, b.getWidth(), b.getHeight(), s));
    }

    programBox.setBounds (scaled (294, 8, 226, 28, s));
    previousButton.setBounds (scaled (526, 8, 28, 28, s));
    nextButton.setBounds (scaled (558, 8, 28, 28, s));
    presetStrip.setBounds (scaled (594, 8, 197, 28, s));
    tuneMidiButton.setBounds (scaled (797, 8, 112, 28, s));
    panicButton.setBounds (scaled (920, 8, 62, 28, s));

    for (const auto& bar : valueBars)
    {
        auto& slider = sliders[(size_t) bar.parameter];
        slider.setVisible (showTunePage);
        slider.setBounds (scaled (bar.x, 643, 125, 28, s));
        slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, juce::roundToInt (118.0f * s), juce::roundToInt (26.0f * s));
    }

    tunePage.setVisible (showTunePage);
    tunePage.setBounds (scaled (18, 452, 964, 146, s));
    playPage.setVisible (showPlayPage);
    playPage.setBounds (scaled (18, 452, 964, 146, s));
    playButton.setBounds (scaled (490, 611, 62, 24, s));

    keyboard.setVisible (! showTunePage);
    keyboard.setBounds (scaled (18, 640, 964, 48, s));
    keyboard.setKeyWidth ((float) keyboard.getWidth() / (float) whiteKeys);

    statusMarks.setBounds (pixelArea (marksArea).reduced (2));
    browser.setBounds (scaled (12, 44, 976, 560, s));
    showLearning();
}

namespace
{
    juce::Font printFont (const vemra::PanelPrint& print, float height)
    {
        auto f = print.face == 1 ? satBold (height) : print.face == 2 ? brand (height) : sat (height);
        f.setExtraKerningFactor (print.tracking);
        return f;
    }
}

// The small print the panel picture leaves out (at 850 wide it would be 6 pixels tall), in
// design units.
void VemraEditor::printPanel (juce::Graphics& g, float scale)
{
    for (const auto& print : vemra::panelPrinting)
    {
        const auto place = placePrint (print, scale);
        g.setFont (printFont (print, place.fontHeight));
        g.setColour (juce::Colour (print.colour));
        g.drawText (juce::String::fromUTF8 (print.text), place.box.translated (0.0f, vemra::panelTop), juce::Justification::centred, false);
    }
}

juce::Rectangle<int> VemraEditor::pixelArea (juce::Rectangle<int> designArea) const
{
    // Two pixels more on every side take in the anti-aliased edges of text and shapes.
    return (designArea.toFloat() * ((float) getWidth() / designWidth)).getSmallestIntegerContainer().expanded (2);
}

// Background, panel picture and the printing that never changes, rendered at the current size.
// Drawing them through the same transform and resampling quality as paint() would gives the same
// pixels, so showing this image is the same as drawing them again.
void VemraEditor::renderPanel()
{
    renderedPanel = juce::Image (juce::Image::ARGB, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()), false);
    juce::Graphics g (renderedPanel);

    g.fillAll (juce::Colour (colour::background));
    g.addTransform (juce::AffineTransform::scale ((float) getWidth() / designWidth));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    g.drawImage (panelImage, { 0.0f, vemra::panelTop, vemra::panelWidth, vemra::panelHeight },
                 juce::RectanglePlacement::stretchToFit, false);
    printPanel (g, (float) getWidth() / designWidth);

    g.setFont (brand (28.0f));
    g.setColour (juce::Colour (colour::brightText));
    g.drawText ("Vemra Duru", 18, 3, 165, 38, juce::Justification::centredLeft, true);

    g.setFont (sat (10.0f));
    g.setColour (juce::Colour (colour::dimText));
    g.drawText ("POLYPHONIC", 184, 8, 95, 14, juce::Justification::centredLeft, true);
    g.drawText ("SYNTHESIZER", 184, 22, 95, 14, juce::Justification::centredLeft, true);
    g.drawHorizontalLine (604, 18.0f, 982.0f);
    g.drawText ("OUT", 824, 611, 32, 22, juce::Justification::centred, true);
}

void VemraEditor::paint (juce::Graphics& g)
{
    if (renderedPanel.getWidth() != getWidth() || renderedPanel.getHeight() != getHeight())
        renderPanel();

    g.drawImageAt (renderedPanel, 0, 0);
    g.addTransform (juce::AffineTransform::scale ((float) getWidth() / designWidth));

    // A repaint of one element leaves the others alone.
    if (learnMessage.isNotEmpty())
    {
        if (g.clipRegionIntersects (readoutArea))
        {
            g.setFont (sat (15.0f));
            g.setColour (juce::Colour (colour::accent).withMultipliedAlpha (messageOpacity()));
            g.drawFittedText (learnMessage, readoutArea, juce::Justification::centredLeft, 2, 1.0f);
        }
    }
    else if (g.clipRegionIntersects (readoutName))
    {
        g.setFont (sat (12.0f));
        g.setColour (juce::Colour (colour::dimText));
        g.drawText (juce::String (vemra::specs[(size_t) focusedParameter].name).toUpperCase(), readoutName,
                    juce::Justification::centredLeft, true);
    }

    if (learnMessage.isEmpty() && g.clipRegionIntersects (readoutValue))
    {
        const auto value = (float) sliders[(size_t) focusedParameter].getValue();
        const auto text = readoutText (focusedParameter, value);
        const auto valueFont = sat (20.0f);
        g.setFont (valueFont);
        g.setColour (juce::Colour (colour::brightText));
        g.drawText (text, readoutValue, juce::Justification::centredLeft, true);

        // A selector's value says what it does, in smaller print after the value.
        if (const auto meaning = readoutMeaning (focusedParameter, value); meaning.isNotEmpty())
        {
            auto rest = readoutValue.withTrimmedLeft (juce::roundToInt (valueFont.getStringWidthFloat (text)) + 10);
            g.setFont (sat (12.0f));
            g.setColour (juce::Colour (colour::dimText));
            g.drawFittedText (meaning, rest, juce::Justification::centredLeft, 2, 0.9f);
        }
    }

    if (g.clipRegionIntersects (meterArea))
    {
        for (int i = 0; i < meterSegments; ++i)
        {
            g.setColour (meterSegmentColour (i, meterLevel));
            g.fillRect (meterArea.getX() + 5 * i, meterArea.getY(), 3, meterArea.getHeight());
        }
    }

    if (showTunePage)
    {
        g.setFont (sat (13.0f));
        g.setColour (juce::Colour (colour::tuningLabel));
        g.drawText ("Master tune", 150, 644, 150, 24, juce::Justification::centredRight, true);
        g.drawText ("Pitch bend range", 520, 644, 160, 24, juce::Justification::centredRight, true);
    }
}

void VemraEditor::showSelectorsAndProgram()
{
    presetStrip.refresh();
    if (browser.isOpen())
        browser.follow();

    for (auto& selector : selectors)
        selector.button->setToggleState ((int) sliders[(size_t) selector.parameter].getValue() == selector.value,
                                         juce::dontSendNotification);
}

void VemraEditor::timerCallback()
{
    showSelectorsAndProgram();
    statusMarks.show (currentStatusMarks (processor));

    // An old message fades (at the full rate) and then gives the read-out back to the control's value.
    bool fading = false;
    if (learnMessage.isNotEmpty())
    {
        const float opacity = messageOpacity();
        fading = opacity < 1.0f;
        if (opacity <= 0.0f)
        {
            learnMessage.clear();
            fading = false;
        }
        if (opacity < 1.0f)
            repaint (pixelArea (readoutArea));
    }
    if (learnOutline.isVisible() != (processor.midiLearn.learningRow() != vemra::MidiLearn::none))
        showLearning();

    meterLevel = juce::jmax (meterLevel * 0.85f, processor.outputPeak.load());
    if (meterLevel < silentLevel)
        meterLevel = 0.0f;

    // The level moves at every tick, the picture only when another segment lights or goes out.
    if (const int lit = litMeterSegments (meterLevel); lit != meterLitSegments)
    {
        meterLitSegments = lit;
        repaint (pixelArea (meterArea));
    }

    // Full rate while there is sound to show, or a held key whose sound may still grow (a slow
    // attack, a knob turned up); the keyboard's look also clears keys the state's reset released.
    const bool keyDown = keyboard.refresh();
    const int interval = meterLevel > 0.0f || keyDown || fading ? activeInterval : idleInterval;
    if (getTimerInterval() != interval)
        startTimer (interval);
}
