#include "PlayingState.h"
#include "AtomicWrite.h"
#include "StateReader.h"
#include "UserFile.h"

namespace vemra
{
namespace
{
    const juce::Identifier midiMapTag ("MidiMap"), controllerTag ("Controller"), tuningTag ("Tuning");
    const juce::Identifier numberAttribute ("number"), paramAttribute ("param");
    const juce::Identifier scaleAttribute ("scale"), scaleFileAttribute ("scaleFile");
    const juce::Identifier mappingAttribute ("mapping"), mappingFileAttribute ("mappingFile");

    juce::ValueTree midiMapTree (const MidiLearn& learn)
    {
        juce::ValueTree map (midiMapTag);
        for (const auto& [controller, row] : learn.mappings())
            map.appendChild (juce::ValueTree (controllerTag, { { numberAttribute, controller },
                                                               { paramAttribute, juce::String (specs[(std::size_t) row].id) } }),
                             nullptr);
        return map;
    }

    int rowWithId (const juce::String& id)
    {
        for (std::size_t row = 0; row < numParams; ++row)
            if (specs[row].exposed && id == specs[row].id)
                return (int) row;
        return MidiLearn::none;
    }

    // Entries that name no parameter or a controller out of range or fixed are passed over.
    void readMidiMap (const juce::ValueTree& map, MidiLearn& learn)
    {
        learn.clear();
        for (const auto& entry : map)
        {
            if (! entry.hasType (controllerTag))
                continue;
            const auto number = entry.getProperty (numberAttribute).toString();
            if (number.isEmpty() || ! number.containsOnly ("0123456789") || number.length() > 3)
                continue;
            learn.assign (number.getIntValue(), rowWithId (entry.getProperty (paramAttribute).toString()));
        }
    }

    std::string text (const juce::ValueTree& tree, const juce::Identifier& name)
    {
        return tree.getProperty (name).toString().toStdString();
    }
}

void writePlayingState (juce::ValueTree& root, const MidiLearn& learn, const TuningSlot& tuning)
{
    root.appendChild (midiMapTree (learn), nullptr);
    const auto texts = tuning.texts();
    if (texts.scale.empty())
        return;
    root.appendChild (juce::ValueTree (tuningTag, { { scaleFileAttribute, juce::String::fromUTF8 (texts.scaleName.c_str()) },
                                                    { scaleAttribute, juce::String::fromUTF8 (texts.scale.c_str()) },
                                                    { mappingFileAttribute, juce::String::fromUTF8 (texts.mappingName.c_str()) },
                                                    { mappingAttribute, juce::String::fromUTF8 (texts.mapping.c_str()) } }),
                      nullptr);
}

void readPlayingState (juce::ValueTree& root, MidiLearn& learn, TuningSlot& tuning)
{
    const auto map = root.getChildWithName (midiMapTag);
    if (map.isValid())
        readMidiMap (map, learn);

    const auto stored = root.getChildWithName (tuningTag);
    tuning.useEqualTemperament();
    if (stored.isValid())
        tuning.load ({ text (stored, scaleFileAttribute), text (stored, scaleAttribute),
                       text (stored, mappingFileAttribute), text (stored, mappingAttribute) });

    // The parameter tree keeps only parameters; these two live in the processor.
    for (int i = root.getNumChildren(); --i >= 0;)
        if (root.getChild (i).hasType (midiMapTag) || root.getChild (i).hasType (tuningTag))
            root.removeChild (i, nullptr);
}

juce::File defaultMappingsFile()
{
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto config = juce::File::isAbsolutePath (xdg) ? juce::File (xdg)
                                                         : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    return config.getChildFile ("vemra-duru").getChildFile ("midi-map.xml");
}

juce::String writeDefaultMappings (const MidiLearn& learn)
{
    const auto file = defaultMappingsFile();
    const auto xml = midiMapTree (learn).createXml();
    if (xml == nullptr)
        return "cannot write the controller mappings";
    if (auto made = file.getParentDirectory().createDirectory(); made.failed())
        return "cannot make the folder " + file.getParentDirectory().getFullPathName() + ": " + made.getErrorMessage();
    return writeFileAtomically (file, xml->toString().toStdString());
}

bool saveDefaultMappings (const MidiLearn& learn)
{
    return writeDefaultMappings (learn).isEmpty();
}

void loadDefaultMappings (MidiLearn& learn)
{
    // Every instance reads this as it is made, in whatever host: whatever is at the name (a FIFO,
    // a device, a huge file) must neither hold up nor fill the host. A file that is not there is
    // the usual case; anything else that cannot be read goes to the log and gives no mappings.
    const auto file = defaultMappingsFile();
    const auto read = readUserFile (file, maxMappingsFileBytes);
    if (! read.ok())
    {
        if (! read.missing)
            juce::Logger::writeToLog ("Vemra Duru: the default controller mappings are not used: " + read.error);
        return;
    }
    const auto map = readStateDocument (withoutByteOrderMark (read.bytes));
    if (map.hasType (midiMapTag))
        readMidiMap (map, learn);
}

} // namespace vemra
