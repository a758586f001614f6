#pragma once

#include "VemraEditor.h"

#include <gtest/gtest.h>

#include <memory>

namespace editorTest
{
    // The first component below `parent`, at any depth, with this name.
    inline juce::Component* findByName (juce::Component& parent, const juce::String& name)
    {
        for (auto* c : parent.getChildren())
        {
            if (c->getName() == name)
                return c;
            if (auto* found = findByName (*c, name))
                return found;
        }
        return nullptr;
    }

    // A processor with its editor open, as a host has it after opening the window.
    struct OpenEditor : public testing::Test
    {
        VemraProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };

        ~OpenEditor() override { editor.reset(); }

        // The editor's child with this name: sliders carry the parameter's display name,
        // selector buttons the name and the label ("Octave 8′"), text buttons their text.
        template <typename ComponentType = juce::Component>
        ComponentType& child (const juce::String& name)
        {
            for (auto* c : editor->getChildren())
                if (c->getName() == name)
                    if (auto* typed = dynamic_cast<ComponentType*> (c))
                        return *typed;
            ADD_FAILURE() << "no child named " << name;
            throw std::runtime_error ("missing child");
        }

        template <typename ComponentType>
        ComponentType& childOfType()
        {
            for (auto* c : editor->getChildren())
                if (auto* typed = dynamic_cast<ComponentType*> (c))
                    return *typed;
            throw std::runtime_error ("missing child");
        }

        juce::Slider& slider (int parameter) { return child<juce::Slider> (vemra::specs[(size_t) parameter].name); }

        void click (const juce::String& buttonName) { child<juce::Button> (buttonName).onClick(); }

        float value (const char* id) { return processor.parameterTree.getRawParameterValue (id)->load(); }

        void setValue (const char* id, float v)
        {
            auto* parameter = processor.parameterTree.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
        }
    };

    inline juce::String octaveButton (const char* footage) { return "Octave " + juce::String::fromUTF8 (footage); }
}
