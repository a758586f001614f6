#include "PresetSession.h"
#include "VemraProcessor.h"

#include "Presets.h"

namespace
{
    bool onMessageThread() { return juce::MessageManager::existsAndIsCurrentThread(); }

    const juce::Identifier presetTag { "Preset" };
}

// One step of the history: the sound before and after. The step is recorded once the change
// has happened, so its first perform does nothing.
class PresetSession::Step : public juce::UndoableAction
{
public:
    Step (PresetSession& s, Snapshot b, Snapshot a) : session (s), before (std::move (b)), after (std::move (a)) {}

    bool perform() override
    {
        if (! done)
            done = true;
        else
            session.apply (after);
        return true;
    }

    bool undo() override
    {
        session.apply (before);
        return true;
    }

private:
    PresetSession& session;
    const Snapshot before, after;
    bool done = false;
};

PresetSession::PresetSession (VemraProcessor& owner, juce::File libraryFolder)
    : processor (owner), presets (std::move (libraryFolder))
{
    for (std::size_t row = 0; row < vemra::numParams; ++row)
        if (vemra::specs[row].exposed)
            liveValues[row] = processor.parameterTree.getRawParameterValue (vemra::specs[row].id);

    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);

    current.name = vemra::presets()[0].name;
    current.loadedValues = values();
}

PresetSession::~PresetSession()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

std::array<float, vemra::numParams> PresetSession::values() const
{
    auto result = vemra::defaultParams();
    for (std::size_t row = 0; row < vemra::numParams; ++row)
        if (liveValues[row] != nullptr)
            result[row] = liveValues[row]->load();
    return result;
}

PresetSession::Origin PresetSession::origin() const
{
    const juce::ScopedLock lock (originLock);
    return current;
}

void PresetSession::setOrigin (const Origin& newOrigin)
{
    const juce::ScopedLock lock (originLock);
    current = newOrigin;
}

bool PresetSession::isChanged() const
{
    const auto o = origin();
    return o.changedBefore || values() != o.loadedValues;
}

vemra::PresetSound PresetSession::currentSound() const
{
    const auto o = origin();
    return { o.name, o.category, values() };
}

PresetSession::Snapshot PresetSession::snapshot() const
{
    return { values(), origin(), processor.currentProgram.load(), slot };
}

void PresetSession::forgetStaleHistory()
{
    if (historyStale.exchange (false))
    {
        undoManager.clearUndoHistory();
        slots = {};
        slot = 0;
    }
}

void PresetSession::record (const Snapshot& before, const Snapshot& after)
{
    forgetStaleHistory();
    undoManager.beginNewTransaction();
    undoManager.perform (new Step (*this, before, after));
}

void PresetSession::apply (const Snapshot& target)
{
    const juce::ScopedValueSetter<bool> guard (applying, true);
    if (target.slot != slot)
        slots[(std::size_t) slot] = snapshot();   // the sound being left stays in its slot

    processor.currentProgram.store (target.program);
    processor.loadValues (target.values);
    setOrigin (target.origin);
    slot = target.slot;
}

void PresetSession::loadProgram (int index)
{
    processor.loadProgram (index);

    Origin factory;
    factory.name = vemra::presets()[(std::size_t) index].name;
    factory.loadedValues = values();
    setOrigin (factory);
}

void PresetSession::selectProgram (int index)
{
    jassert (onMessageThread());
    const auto before = snapshot();
    {
        const juce::ScopedValueSetter<bool> guard (applying, true);
        loadProgram (index);
    }
    record (before, snapshot());
}

void PresetSession::hostSelectedProgram (int index)
{
    loadProgram (index);
}

juce::String PresetSession::loadPreset (const vemra::PresetEntry& entry)
{
    const auto read = presets.load (entry);
    if (! read.ok)
        return "Not loaded: " + read.error + ".";

    const auto before = snapshot();
    {
        const juce::ScopedValueSetter<bool> guard (applying, true);
        processor.loadValues (read.sound.values);
    }
    setOrigin ({ entry.name, entry.category, true, values(), false });
    record (before, snapshot());
    return {};
}

vemra::PresetLibrary::Outcome PresetSession::saveAs (const juce::String& name, const juce::String& category, bool overwrite)
{
    auto sound = currentSound();
    sound.name = name;
    sound.category = category;
    auto outcome = presets.save (sound, overwrite);
    if (outcome.ok())
        setOrigin ({ outcome.entry.name, outcome.entry.category, true, sound.values, false });
    return outcome;
}

vemra::PresetLibrary::Outcome PresetSession::rename (const vemra::PresetEntry& entry, const juce::String& newName)
{
    auto outcome = presets.rename (entry, newName);
    auto o = origin();
    if (outcome.ok() && o.user && o.name == entry.name && o.category == entry.category)
    {
        o.name = outcome.entry.name;
        setOrigin (o);
    }
    return outcome;
}

vemra::PresetLibrary::Outcome PresetSession::remove (const vemra::PresetEntry& entry)
{
    auto outcome = presets.remove (entry);
    auto o = origin();
    if (outcome.ok() && o.user && o.name == entry.name && o.category == entry.category)
    {
        // The sound stays, but it is no longer saved anywhere.
        o.changedBefore = true;
        setOrigin (o);
    }
    return outcome;
}

bool PresetSession::canUndo()
{
    forgetStaleHistory();
    return undoManager.canUndo();
}

bool PresetSession::canRedo()
{
    forgetStaleHistory();
    return undoManager.canRedo();
}

bool PresetSession::undo()
{
    forgetStaleHistory();
    return undoManager.undo();
}

bool PresetSession::redo()
{
    forgetStaleHistory();
    return undoManager.redo();
}

void PresetSession::switchSlot()
{
    forgetStaleHistory();
    const auto before = snapshot();
    const int other = 1 - slot;
    auto target = slots[(std::size_t) other].value_or (before);
    target.slot = other;
    apply (target);
    record (before, snapshot());
}

void PresetSession::copyToOtherSlot()
{
    forgetStaleHistory();
    auto copy = snapshot();
    copy.slot = 1 - slot;
    slots[(std::size_t) copy.slot] = copy;
}

void PresetSession::parameterGestureChanged (int, bool starting)
{
    if (! onMessageThread() || applying)
        return;

    if (starting)
    {
        if (gestures++ == 0)
            beforeGesture = snapshot();
        return;
    }

    if (gestures == 0 || --gestures > 0)
        return;
    if (const auto after = snapshot(); after.values != beforeGesture.values)
        record (beforeGesture, after);
}

void PresetSession::writeState (juce::ValueTree& root) const
{
    const auto o = origin();
    juce::ValueTree record { presetTag };
    record.setProperty ("name", o.name, nullptr);
    record.setProperty ("category", o.category, nullptr);
    record.setProperty ("user", o.user ? 1 : 0, nullptr);
    record.setProperty ("changed", isChanged() ? 1 : 0, nullptr);
    root.appendChild (record, nullptr);
}

void PresetSession::takeState (juce::ValueTree& root)
{
    std::optional<Origin> stored;
    if (const auto record = root.getChildWithName (presetTag); record.isValid())
    {
        Origin o;
        o.name = record.getProperty ("name").toString();
        o.category = record.getProperty ("category").toString();
        o.user = record.getProperty ("user").toString().getIntValue() != 0;
        o.changedBefore = record.getProperty ("changed").toString().getIntValue() != 0;
        stored = o;
    }

    // Only the parameters stay in the tree; the record is written afresh at every save.
    for (int i = root.getNumChildren(); --i >= 0;)
        if (root.getChild (i).hasType (presetTag))
            root.removeChild (i, nullptr);

    const juce::ScopedLock lock (originLock);
    pendingOrigin = stored;
}

void PresetSession::restored (int program)
{
    Origin o;
    {
        const juce::ScopedLock lock (originLock);
        if (pendingOrigin)
            o = *pendingOrigin;
        else
            o.name = vemra::presets()[(std::size_t) program].name;
        pendingOrigin.reset();
    }
    o.loadedValues = values();
    setOrigin (o);

    // A restored project starts a new history; the history belongs to the message thread.
    historyStale = true;
    if (onMessageThread())
        forgetStaleHistory();
}
