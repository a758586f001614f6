#include "EditorFixture.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace juce
{
    // JUCE's own step of its Linux message loop (defined in juce_events): how a test lets the
    // message thread handle what other threads posted to it.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// What an open editor marks for repainting. A recorder takes the place of the editor's cached
// image, which JUCE tells about every area of the editor and its children that needs painting
// again. The recorded areas are then painted over an earlier picture of the editor, as a window
// does, and the result must equal a fresh picture: nothing that changed was left out.

namespace
{
    struct RepaintRecorder : juce::CachedComponentImage
    {
        explicit RepaintRecorder (juce::Component& c) : component (c) {}

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { areas.add (component.getLocalBounds()); return false; }
        bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return false; }
        void releaseResources() override {}

        juce::Component& component;
        juce::RectangleList<int> areas;
    };

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
            return false;

        const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (first.getLinePointer (y), second.getLinePointer (y), (size_t) (a.getWidth() * first.pixelStride)) != 0)
                return false;
        return true;
    }

    // A design-unit rectangle of the editor in pixels at `width`, with a margin of `margin` pixels.
    juce::Rectangle<int> designArea (float x, float y, float w, float h, int width, int margin)
    {
        return (juce::Rectangle<float> (x, y, w, h) * ((float) width / 1000.0f)).getSmallestIntegerContainer().expanded (margin);
    }

    // The read-out's name and value, and the meter's 24 segments.
    juce::Rectangle<int> readoutArea (int width) { return designArea (18, 605, 467, 32, width, 3); }
    juce::Rectangle<int> meterArea (int width) { return designArea (863, 620, 118, 5, width, 3); }

    struct WatchedEditor : editorTest::OpenEditor
    {
        WatchedEditor()
        {
            editor->setVisible (true);
            editor->setCachedComponentImage (recorder);
        }

        juce::Image picture() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }

        // Sizes the editor to `width`, puts its picture on the screen and forgets what the resize marked.
        void showAt (int width)
        {
            editor->setSize (width, width * 7 / 10);
            screen = picture();
            recorder->areas.clear();
        }

        void hover (int parameter) { child<VemraSlider> (vemra::specs[(size_t) parameter].name).onMouseEnter(); }

        void ticks (int count)
        {
            for (int i = 0; i < count; ++i)
                dynamic_cast<VemraEditor&> (*editor).timerCallback();
        }

        // Lets the message thread run until something is marked for repainting, or a second passes.
        void runMessagesUntilRepaint()
        {
            const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0;
            while (recorder->areas.isEmpty() && juce::Time::getMillisecondCounterHiRes() < end)
                if (! juce::dispatchNextMessageOnSystemQueue (true))
                    juce::Thread::sleep (1);
        }

        // Paints the recorded areas over the picture on the screen, as the window would, and
        // forgets them; true when the screen then shows what a fresh picture shows.
        bool repaintedScreenIsUpToDate()
        {
            {
                juce::Graphics g (screen);
                g.reduceClipRegion (recorder->areas);
                editor->paintEntireComponent (g, true);
            }
            recorder->areas.clear();
            return samePixels (screen, picture());
        }

        // True when every recorded area lies inside one of `allowed`.
        bool recordedOnlyWithin (std::initializer_list<juce::Rectangle<int>> allowed) const
        {
            for (const auto& area : recorder->areas)
                if (std::none_of (allowed.begin(), allowed.end(), [&] (const auto& a) { return a.contains (area); }))
                    return false;
            return true;
        }

        RepaintRecorder* recorder = new RepaintRecorder (*editor);   // owned by the editor
        juce::Image screen;
    };

    constexpr int widths[] { 1000, 850, 1500 };
}

TEST_F (WatchedEditor, IdleEditorMarksNothingForRepainting)
{
    for (int width : widths)
    {
        SCOPED_TRACE (width);
        showAt (width);
        ticks (90);
        EXPECT_TRUE (recorder->areas.isEmpty()) << recorder->areas.getBounds().toString();
    }
}

// The meter repaints its own area, and only at the ticks where a segment lights or goes out.
TEST_F (WatchedEditor, MeterRepaintsOnlyItsAreaWhenASegmentChanges)
{
    for (int width : widths)
    {
        SCOPED_TRACE (width);
        showAt (width);

        processor.outputPeak = 0.3f;   // 0.9 of the meter's range: segments 0 to 21 light
        ticks (1);
        EXPECT_FALSE (recorder->areas.isEmpty());
        EXPECT_TRUE (recordedOnlyWithin ({ meterArea (width) })) << recorder->areas.getBounds().toString();
        EXPECT_TRUE (repaintedScreenIsUpToDate());

        ticks (30);   // a steady peak holds the level
        EXPECT_TRUE (recorder->areas.isEmpty());

        // Falling by 0.85 per tick, the level passes the thresholds of 21 segments and then
        // keeps only the first lit.
        processor.outputPeak = 0.0f;
        int repaintingTicks = 0;
        for (int tick = 0; tick < 45; ++tick)
        {
            ticks (1);
            if (recorder->areas.isEmpty())
                continue;
            ++repaintingTicks;
            EXPECT_TRUE (recordedOnlyWithin ({ meterArea (width) })) << "tick " << tick;
            EXPECT_TRUE (repaintedScreenIsUpToDate()) << "tick " << tick;
        }
        EXPECT_GE (repaintingTicks, 1);
        EXPECT_LE (repaintingTicks, 21);

        ticks (30);
        EXPECT_TRUE (recorder->areas.isEmpty());
    }
}

// A control that moves repaints itself, and the read-out when it is the control the read-out
// shows; a new control under the mouse repaints the read-out only.
TEST_F (WatchedEditor, MovedControlsAndTheReadoutRepaintOnlyTheirAreas)
{
    for (int width : widths)
    {
        SCOPED_TRACE (width);
        showAt (width);
        const auto readout = readoutArea (width);
        const auto boundsOf = [this] (int parameter) { return slider (parameter).getBounds(); };

        setValue ("cutoff", 5000.0f);   // the control the read-out shows
        EXPECT_TRUE (recordedOnlyWithin ({ boundsOf (vemra::param::cutoff), readout }));
        EXPECT_TRUE (repaintedScreenIsUpToDate());

        setValue ("attack", 2000.0f);   // a fader, not shown in the read-out
        EXPECT_TRUE (recordedOnlyWithin ({ boundsOf (vemra::param::attack) }));
        EXPECT_TRUE (repaintedScreenIsUpToDate());

        hover (vemra::param::resonance);
        EXPECT_FALSE (recorder->areas.isEmpty());
        EXPECT_TRUE (recordedOnlyWithin ({ readout }));
        EXPECT_TRUE (repaintedScreenIsUpToDate());

        setValue ("resonance", 0.8f);
        EXPECT_TRUE (recordedOnlyWithin ({ boundsOf (vemra::param::resonance), readout }));
        EXPECT_TRUE (repaintedScreenIsUpToDate());

        // A selector light follows at the next tick and repaints its buttons; at the same tick
        // the program box marks the sound as changed.
        setValue ("octave", 2.0f);
        ticks (1);
        const auto octaveButtons = child (editorTest::octaveButton ("4\xe2\x80\xb2")).getBounds()
                                       .getUnion (child (editorTest::octaveButton ("16\xe2\x80\xb2")).getBounds());
        EXPECT_FALSE (recorder->areas.isEmpty());
        EXPECT_TRUE (recordedOnlyWithin ({ octaveButtons, childOfType<juce::ComboBox>().getBounds() }));
        EXPECT_TRUE (repaintedScreenIsUpToDate());

        ticks (30);
        EXPECT_TRUE (recorder->areas.isEmpty());

        // Back to the opening state for the next width.
        hover (vemra::param::cutoff);
        for (int parameter : { vemra::param::cutoff, vemra::param::attack, vemra::param::resonance, vemra::param::octave })
            setValue (vemra::specs[(size_t) parameter].id, vemra::specs[(size_t) parameter].defaultValue);
        ticks (1);
    }
}

// The panel is rendered once per size: after a resize the editor shows what an editor opened
// at that size shows.
TEST_F (WatchedEditor, PanelIsRenderedAgainForANewSize)
{
    showAt (1000);
    editor->setSize (1500, 1050);

    VemraProcessor otherProcessor;
    std::unique_ptr<juce::AudioProcessorEditor> other (otherProcessor.createEditor());
    other->setSize (1500, 1050);
    EXPECT_TRUE (samePixels (picture(), other->createComponentSnapshot (other->getLocalBounds(), true, 1.0f)));
}

// The keyboard runs no timer: a note played on another thread (the audio thread's host notes)
// reaches it through the message thread and repaints that key alone. The state's reset (panic,
// a new start) tells nobody; the editor's tick finds it and repaints the key again.
TEST_F (WatchedEditor, NotesFromAnotherThreadRepaintOnlyTheirKey)
{
    showAt (1000);
    auto& keyboard = childOfType<VemraKeyboard>();
    const auto keyArea = [&] (int note)
    {
        return keyboard.getRectangleForKey (note).getSmallestIntegerContainer() + keyboard.getPosition();
    };

    for (int note : { 60, 61 })   // a white key and a black one
    {
        SCOPED_TRACE (note);
        std::thread player ([this, note] { processor.keyboardState.noteOn (1, note, 0.8f); });
        player.join();
        runMessagesUntilRepaint();
        EXPECT_FALSE (recorder->areas.isEmpty());
        EXPECT_TRUE (recordedOnlyWithin ({ keyArea (note) })) << recorder->areas.getBounds().toString();
        EXPECT_TRUE (repaintedScreenIsUpToDate());

        player = std::thread ([this, note] { processor.keyboardState.noteOff (1, note, 0.0f); });
        player.join();
        runMessagesUntilRepaint();
        EXPECT_TRUE (recordedOnlyWithin ({ keyArea (note) }));
        EXPECT_TRUE (repaintedScreenIsUpToDate());
    }

    processor.keyboardState.noteOn (1, 64, 0.8f);
    runMessagesUntilRepaint();
    recorder->areas.clear();
    screen = picture();
    processor.keyboardState.reset();
    ticks (1);
    EXPECT_FALSE (recorder->areas.isEmpty());
    EXPECT_TRUE (recordedOnlyWithin ({ keyArea (64) }));
    EXPECT_TRUE (repaintedScreenIsUpToDate());
}
