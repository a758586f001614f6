#include "VemraProcessor.h"
#include "Presets.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow", "-Wzero-as-null-pointer-constant",
                                     "-Wsign-conversion", "-Wconversion", "-Wextra-semi")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace
{
    // The id under which JUCE's VST3 wrapper publishes a parameter: the hash of its text id
    // with the top bit clear (the wrapper's default, JUCE_USE_STUDIO_ONE_COMPATIBLE_PARAMETERS).
    Steinberg::Vst::ParamID vst3ParamId (const char* id)
    {
        return static_cast<Steinberg::Vst::ParamID> (juce::String (id).hashCode()) & 0x7fffffffu;
    }
}

int VemraProcessor::getNumPrograms() { return (int) vemra::presets().size(); }

int VemraProcessor::getCurrentProgram() { return currentProgram.load(); }

void VemraProcessor::setCurrentProgram (int index)
{
    // Compared unsigned, so a negative index is out of range too.
    if ((unsigned int) index >= (unsigned int) getNumPrograms())
        return;

    // The host's change: the editor chooses programs through the session, as steps of its history.
    presetSession.hostSelectedProgram (index);
}

void VemraProcessor::loadProgram (int index)
{
    currentProgram.store (index);
    loadValues (vemra::presets()[(std::size_t) index].values);
}

void VemraProcessor::loadValues (const std::array<float, vemra::numParams>& values)
{
    auto* host = hostOnThisThread();
    for (std::size_t row = 0; row < vemra::numParams; ++row)
    {
        auto* parameter = parameterTree.getParameter (vemra::specs[row].id);
        if (parameter == nullptr)
            continue;

        const float value = parameter->convertTo0to1 (values[row]);
        if (host != nullptr)
        {
            host->performEdit (vst3ParamId (vemra::specs[row].id), value);

            // A host that hands the edit straight back to the edit controller (JUCE's does) has
            // set the parameter already; what it stores is what a write of `value` stores.
            if (parameter->getValue() == parameter->convertTo0to1 (parameter->convertFrom0to1 (value)))
                continue;
        }
        parameter->setValueNotifyingHost (value);
    }

    // On the plug-in's message thread JUCE's wrapper has handed each value to the host
    // (setParamNormalized and performEdit); this moves the host's program parameter along and
    // restarts the host's view of all values (kParamValuesChanged).
    if (juce::MessageManager::existsAndIsCurrentThread())
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

// Off the plug-in's message thread, JUCE's wrapper only queues a changed value as an output
// change of the next processed block. A host that does not take those over (JUCE's own) keeps
// showing the old values, and a queued value that a state restore overtakes still goes out
// after it and undoes the restored value. That is the usual case on Linux: until an editor
// attaches to the host's run loop, the plug-in runs a message thread of its own, and the host
// selects programs from its UI thread. There the values go to the host's component handler
// directly, as automation does; no other thread uses the handler, since a performEdit from a
// thread the host does not expect may reach the plug-in late.
Steinberg::Vst::IComponentHandler* VemraProcessor::hostOnThisThread() const
{
    auto* handler = componentHandler.load();
    if (handler == nullptr || juce::MessageManager::existsAndIsCurrentThread()
        || juce::Thread::getCurrentThreadId() != hostThread.load())
        return nullptr;

    // The wrapper hands over its IComponentHandler as the FUnknown it derives from.
    return static_cast<Steinberg::Vst::IComponentHandler*> (handler);
}

void VemraProcessor::setIComponentHandler (Steinberg::FUnknown* handler)
{
    hostThread.store (juce::Thread::getCurrentThreadId());
    componentHandler.store (handler);
}

const juce::String VemraProcessor::getProgramName (int index)
{
    if ((unsigned int) index >= (unsigned int) getNumPrograms())
        return {};
    return vemra::presets()[(std::size_t) index].name;
}

// The bank is constant: its names are fixed.
void VemraProcessor::changeProgramName (int, const juce::String&) {}
