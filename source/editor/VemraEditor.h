#pragma once

#include "PlayPage.h"
#include "TunePage.h"
#include "PresetStrip.h"
#include "SoundBrowser.h"
#include "StatusMarks.h"
#include "VemraKeyboard.h"
#include "VemraLook.h"
#include "VemraSlider.h"

#include "VemraProcessor.h"

#include <array>
#include <memory>
#include <vector>

// The plug-in window: a picture of the hardware front panel with its knobs, faders and selector
// buttons, program controls above it, and below it the read-out, the output meter and either the
// keyboard or the tuning page. Every position is in design units of a 1000 x 700 panel, scaled by
// width / 1000. Runs on the message thread; it talks to the processor only through the parameter
// tree, the program interface, the keyboard state and the published peak and panic flag.
//
// An idle editor draws nothing: everything that stays put (background, panel picture, printing)
// is rendered once per size into an image, and only what changed is marked for repainting: the
// read-out when its control or value changes, the meter when its lit segments change.
//
// It also wakes as little as it can. Its timer runs 30 times a second only while the meter
// shows sound or a key is down, and twice a second otherwise; a note played anywhere brings it
// back to full rate at once, as the keyboard reports notes without polling. The tooltip window,
// which polls the mouse, exists only while the mouse is over a control that has a tooltip.
class VemraEditor : public juce::AudioProcessorEditor,
                    public juce::FileDragAndDropTarget,
                    private juce::Timer
{
public:
    explicit VemraEditor (VemraProcessor&);
    ~VemraEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Escape cancels learning a controller (or closes the browser); Ctrl+Z and Ctrl+Shift+Z undo
    // and redo. Preset files
    // dropped anywhere on the window are imported.
    bool keyPressed (const juce::KeyPress& key) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // The mouse entering or leaving the editor or any of its children: the tooltip window is
    // made when the mouse comes onto a control with a tooltip and goes when it leaves it.
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    // Brings the program box, the selector lights, the status marks, the meter and the keyboard
    // up to date, repainting only what changed, fades an old message out of the read-out, and
    // sets the timer's rate for what it found.
    void timerCallback() override;

    // Asks whether to reset the sound to the first factory program; a reset is one step of the
    // history (the standalone program's Options > Reset).
    void askToResetSound() { presetStrip.askToReset(); }

    // What the read-out shows: the row of its control, and the message shown instead, if any.
    int readoutParameter() const { return focusedParameter; }
    const juce::String& readoutMessage() const { return learnMessage; }

    // A button printed on the panel that sets `parameter` to `value`.
    struct Selector
    {
        int parameter;
        int value;
        juce::Rectangle<float> bounds;
        std::unique_ptr<juce::TextButton> button;
    };

private:
    void setUpSliders();
    void setUpSelectors();
    void setUpProgramControls();
    void showPage (bool tune, bool play);
    void setUpColours();
    void showSelectorsAndProgram();
    void focus (int parameter);
    void select (int parameter, int value);
    void stepProgram (int step);
    // Opens the sound browser, or closes it when it is open.
    void toggleBrowser();
    void renderPanel();
    void printPanel (juce::Graphics& g, float scale);
    juce::Rectangle<int> pixelArea (juce::Rectangle<int> designArea) const;
    // A mouse-down on the control of `row`: a menu click opens its menu, and while learning any
    // click cancels. Returns whether the click was taken.
    bool controlClicked (int row, const juce::MouseEvent& e);
    void menuChosen (int row, int item);
    void showLearnMessage (const juce::String& text);
    // Stops waiting for a controller, if the editor was, and says so. Whether it was.
    bool cancelLearning();
    // Outlines the control that waits for a controller, or hides the outline.
    void showLearning();
    // How opaque the read-out's message is now: whole while learning waits and for a few
    // seconds after it was shown, then fading to nothing.
    float messageOpacity() const;
    void panic();

    VemraProcessor& processor;
    VemraLook look;
    juce::Image panelImage;
    std::array<VemraSlider, vemra::numParams> sliders;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, vemra::numParams> attachments;
    std::vector<Selector> selectors;
    PresetBox programBox;
    juce::TextButton previousButton { "<" };
    juce::TextButton nextButton { ">" };
    PresetStrip presetStrip { processor, programBox };
    juce::TextButton panicButton { "Panic" };
    juce::TextButton tuneMidiButton { "Tune / MIDI" };
    VemraKeyboard keyboard;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    // Hands the editor the mouse's entering and leaving of its children (and only those: a
    // component listening to itself would also pass its children's wheel events up again).
    struct HoverWatch : juce::MouseListener
    {
        explicit HoverWatch (VemraEditor& e) : editor (e) {}
        void mouseEnter (const juce::MouseEvent& e) override { editor.mouseEnter (e); }
        void mouseExit (const juce::MouseEvent& e) override { editor.mouseExit (e); }
        VemraEditor& editor;
    } hoverWatch { *this };

    TunePage tunePage { processor };
    PlayPage playPage { processor };
    juce::TextButton playButton { "Play" };   // names what is set beside plain Poly: the panel's mark
    bool showPlayPage = false;
    StatusMarks statusMarks;
    juce::String learnMessage;      // shown in the read-out instead of the control's value
    juce::uint32 learnMessageShownMs = 0;

    // The outline around the control that learning waits for; it lets the mouse through.
    struct LearnOutline : juce::Component
    {
        LearnOutline()
        {
            setName ("Learning");
            setInterceptsMouseClicks (false, false);
        }
        void paint (juce::Graphics&) override;
    } learnOutline;

    // Over the panel, under the top strip, while it is open; the filter lives on while it is closed.
    SoundBrowser browser { processor };

    bool showTunePage = false;
    bool mouseInside = false;       // between the mouse's coming into the editor and leaving it
    int focusedParameter = 0;
    float meterLevel = 0.0f;
    juce::Image renderedPanel;      // everything of paint() that never changes, at the current size
    int meterLitSegments = 0;       // what the meter shows since its last repaint

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VemraEditor)
};
