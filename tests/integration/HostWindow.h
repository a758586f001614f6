#pragma once

#include "MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace hostTest
{
    // A bare host window at the screen's top left that holds a hosted plug-in's editor and
    // follows its size, as a host's plug-in window does, in the host's own colour (0xrrggbb).
    class HostWindow : public juce::Component
    {
    public:
        HostWindow (std::unique_ptr<juce::AudioProcessorEditor> editorIn, std::uint32_t colourIn)
            : editor (std::move (editorIn)), colour (colourIn)
        {
            setOpaque (true);
            addAndMakeVisible (*editor);
            setBounds (0, 0, editor->getWidth(), editor->getHeight());
            addToDesktop (0);
            setVisible (true);
        }

        // JUCE 7.0.5's X11 embedding, through which its VST3 hosting shows the editor, answers a
        // configure event of the editor's window with a message holding a raw pointer to itself;
        // the embedding destroyed before that message runs leaves it dangling, and the message
        // loop crashes on it later. So the window lets the events of the last resize arrive and
        // runs the message loop dry before the editor goes: after that no such message is
        // queued, and none is made for an embedding that no longer exists.
        ~HostWindow() override
        {
            runMessageLoop (300);
            for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
            {
            }
            removeChildComponent (editor.get());
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff000000 | colour)); }
        void childBoundsChanged (juce::Component*) override { setSize (editor->getWidth(), editor->getHeight()); }

        std::unique_ptr<juce::AudioProcessorEditor> editor;

    private:
        std::uint32_t colour;
    };
}
