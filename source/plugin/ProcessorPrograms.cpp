#include "VemraProcessor.h"
#include "Presets.h"

// The host's program list is the factory programs of the one list of sounds: projects and
// LV2 preset files refer to them by number.
int VemraProcessor::getNumPrograms() { return (int) vemra::SoundList::programs().size(); }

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
    // A change the editor makes reaches a VST3 host as edits of its values. One the host makes
    // itself (its program-change parameter) goes back to it as a state restore does: the build's
    // VST3 wrapper holds the values back and has the host read them all again afterwards, so
    // that a restore right after the program change keeps the restored sound.
    for (std::size_t row = 0; row < vemra::numParams; ++row)
        if (auto* parameter = parameterTree.getParameter (vemra::specs[row].id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[row]));

    // On the plug-in's message thread this also moves the host's program parameter along and
    // restarts the host's view of all values (kParamValuesChanged).
    if (juce::MessageManager::existsAndIsCurrentThread())
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

const juce::String VemraProcessor::getProgramName (int index)
{
    if ((unsigned int) index >= (unsigned int) getNumPrograms())
        return {};
    return vemra::SoundList::programs()[(std::size_t) index].name;
}

// The bank is constant: its names are fixed.
void VemraProcessor::changeProgramName (int, const juce::String&) {}

// MIDI Program Change: recorded on the audio thread, applied on the message thread.
namespace
{
    const juce::Identifier programChangeTag ("ProgramChange"), modeAttribute ("mode");

    constexpr int programsPerBank = 128;
}

void VemraProcessor::setProgramChangeMode (ProgramChangeMode mode)
{
    programChangeSetting.store ((int) mode);
    programChangeWaiting.store (-1);
}

void VemraProcessor::recordProgramChange (const juce::MidiMessage& message)
{
    // Bank Select is kept whatever the mode, as a keyboard sends it once before its programs.
    if (message.isController())
    {
        bankSelected.store (message.getControllerValue());
        return;
    }
    if (programChangeSetting.load() != (int) ProgramChangeMode::ignore)
        programChangeWaiting.store (bankSelected.load() * programsPerBank + message.getProgramChangeNumber());
}

void VemraProcessor::applyProgramChange()
{
    // The list of sounds is read once, on the timer's first turn in this mode rather than at
    // the first Program Change; after that it changes only by the editor's rescans and saves,
    // never under the editor's view of it.
    if (programChangeMode() == ProgramChangeMode::favourites)
        presetSession.sounds();

    const int waiting = programChangeWaiting.exchange (-1);
    if (waiting < 0)
        return;

    switch (programChangeMode())
    {
        case ProgramChangeMode::ignore:
            return;
        case ProgramChangeMode::programs:
            // The factory programs fit in one bank: Bank Select does not move them.
            if (const int program = waiting % programsPerBank; program < getNumPrograms())
                presetSession.hostSelectedProgram (program);
            return;
        case ProgramChangeMode::favourites:
        {
            // The stars as they are now: another instance may have set one since.
            presetSession.favourites().reload();
            vemra::SoundFilter starred;
            starred.favouritesOnly = true;
            const auto& list = presetSession.sounds();
            const auto view = vemra::filterSounds (list, starred, presetSession.favourites());
            if (waiting < (int) view.size())
                presetSession.hostSelectedSound (list.all()[(std::size_t) view[(std::size_t) waiting]]);
            return;
        }
    }
}

void VemraProcessor::writeProgramChangeMode (juce::ValueTree& root) const
{
    const auto& row = vemra::programChangeModes[(std::size_t) programChangeSetting.load()];
    root.appendChild (juce::ValueTree (programChangeTag, { { modeAttribute, juce::String (row.id) } }), nullptr);
}

void VemraProcessor::readProgramChangeMode (juce::ValueTree& root)
{
    // A state without the child, or with a mode this build does not know, ignores them.
    auto mode = ProgramChangeMode::ignore;
    const auto stored = root.getChildWithName (programChangeTag).getProperty (modeAttribute).toString();
    for (const auto& row : vemra::programChangeModes)
        if (stored == row.id)
            mode = row.mode;
    setProgramChangeMode (mode);
    for (int i = root.getNumChildren(); --i >= 0;)
        if (root.getChild (i).hasType (programChangeTag))
            root.removeChild (i, nullptr);
}
