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

vemra::SoundList& PresetSession::sounds()
{
    if (! list.scanned())
        list.rescan();
    return list;
}

vemra::PresetSound PresetSession::currentPreset() const
{
    const auto o = origin();
    vemra::PresetSound sound;
    sound.name = o.name;
    sound.category = o.category;
    sound.values = values();
    if (const int index = currentSound(); index >= 0)
    {
        sound.author = list.all()[(std::size_t) index].author;
        sound.tags = list.all()[(std::size_t) index].tags;
    }
    return sound;
}

int PresetSession::currentSound() const
{
    const auto o = origin();
    if (! o.user)
    {
        const auto programs = vemra::SoundList::programs();
        const int program = processor.currentProgram.load();
        if (program >= 0 && program < (int) programs.size() && programs[(std::size_t) program].name == o.name)
            return program;
        return list.indexOf (vemra::Sound::Kind::program, {}, o.name);
    }
    return list.indexOf (o.shipped ? vemra::Sound::Kind::factory : vemra::Sound::Kind::user, o.category, o.name);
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

juce::String PresetSession::loadValuesOf (const vemra::Sound& sound)
{
    const juce::ScopedValueSetter<bool> guard (applying, true);
    if (sound.kind == vemra::Sound::Kind::program)
    {
        if ((unsigned int) sound.program >= (unsigned int) vemra::SoundList::programs().size())
            return "Not loaded: there is no factory program " + juce::String (sound.program) + ".";
        loadProgram (sound.program);
        return {};
    }

    const auto read = presets.load (sound.entry());
    if (! read.ok)
        return "Not loaded: " + read.error + ".";
    processor.loadValues (read.sound.values);
    Origin loaded;
    loaded.name = sound.name;
    loaded.category = sound.category;
    loaded.user = true;
    loaded.shipped = sound.kind == vemra::Sound::Kind::factory;
    loaded.loadedValues = values();
    setOrigin (loaded);
    return {};
}

juce::String PresetSession::loadSound (const vemra::Sound& sound)
{
    jassert (onMessageThread());
    const auto before = snapshot();
    if (auto message = loadValuesOf (sound); message.isNotEmpty())
        return message;
    record (before, snapshot());
    return {};
}

juce::String PresetSession::hostSelectedSound (const vemra::Sound& sound)
{
    return loadValuesOf (sound);
}

juce::String PresetSession::loadPreset (const vemra::PresetEntry& entry)
{
    vemra::Sound sound;
    sound.kind = entry.shipped ? vemra::Sound::Kind::factory : vemra::Sound::Kind::user;
    sound.name = entry.name;
    sound.category = entry.category;
    sound.file = entry.file;
    return loadSound (sound);
}

juce::String PresetSession::step (int direction, const vemra::SoundFilter& filter)
{
    const auto& all = sounds().all();
    const auto view = vemra::filterSounds (list, filter, stars);
    if (view.empty())
        return "No sound to step to: none is left by the filter.";

    // From the current sound's place in the whole list, so that a sound the filter hides still
    // steps to its neighbours in the view.
    const int here = currentSound();
    const int count = (int) view.size();
    int position = direction > 0 ? -1 : count;
    for (int i = 0; i < count; ++i)
    {
        if (view[(std::size_t) i] == here)
        {
            position = i;
            break;
        }
        if (here >= 0 && view[(std::size_t) i] < here)
            position = direction > 0 ? i : i + 1;
    }

    const int stride = direction > 0 ? 1 : -1;
    for (int tried = 0, next = position; tried < count; ++tried)
    {
        next = ((next + stride) % count + count) % count;
        const auto& sound = all[(std::size_t) view[(std::size_t) next]];
        if (sound.readable)
            return loadSound (sound);
    }
    return "No sound to step to: none the filter leaves can be read.";
}

vemra::PresetLibrary::Outcome PresetSession::saveAs (const juce::String& name, const juce::String& category,
                                                    const juce::StringArray& tags, bool overwrite)
{
    auto sound = currentPreset();
    sound.name = name;
    sound.category = category;
    sound.tags = tags;
    sound.author = {};
    auto outcome = presets.save (sound, overwrite);
    if (outcome.ok())
    {
        Origin saved;
        saved.name = outcome.entry.name;
        saved.category = outcome.entry.category;
        saved.user = true;
        saved.loadedValues = sound.values;
        setOrigin (saved);
        rescanIfScanned();
    }
    return outcome;
}

vemra::PresetLibrary::Outcome PresetSession::saveAs (const juce::String& name, const juce::String& category, bool overwrite)
{
    return saveAs (name, category, currentPreset().tags, overwrite);
}

void PresetSession::rescanIfScanned()
{
    if (list.scanned())
        list.rescan();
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
    if (outcome.ok())
    {
        // A starred preset keeps its star under its new name.
        const auto userKey = [] (const vemra::PresetEntry& e)
        {
            vemra::Sound sound;
            sound.kind = vemra::Sound::Kind::user;
            sound.name = e.name;
            sound.category = e.category;
            return sound.key();
        };
        stars.reload();
        if (const auto before = userKey (entry), after = userKey (outcome.entry); before != after && stars.contains (before))
            if (stars.set (after, true).isEmpty())
                stars.set (before, false);
        rescanIfScanned();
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
    if (outcome.ok())
        rescanIfScanned();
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
    if (o.shipped)
        record.setProperty ("shipped", 1, nullptr);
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
        o.shipped = o.user && record.getProperty ("shipped").toString().getIntValue() != 0;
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
