#include "PluginHost.h"
#include "ClapInstance.h"

#include "Presets.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

namespace juce
{
    // JUCE's own step of its Linux message loop (juce_events); the tool runs no loop of its own.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace render
{

juce::File defaultBundle()
{
    // The build puts the renderer into the artefacts folder of its configuration, beside VST3/.
    const auto built = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                           .getSiblingFile ("VST3")
                           .getChildFile (bundleName);
    if (built.isDirectory())
        return built;

    // Then the installed one, in the order VST3 hosts search: the user's folder before the
    // system's, so that a copy of one's own wins over the packaged one.
    const auto user = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3").getChildFile (bundleName);
    for (const auto& installed : { user, juce::File ("/usr/local/lib/vst3").getChildFile (bundleName),
                                   juce::File ("/usr/lib/vst3").getChildFile (bundleName) })
        if (installed.isDirectory())
            return installed;

    return user;
}

namespace
{
    // JUCE's LV2 host loads bundles by the folder, never one bundle alone. A folder of our own
    // holding only a link to the chosen bundle loads that bundle and none of its neighbours.
    // The instance reads its presets from there for as long as it lives, so the folders stay
    // until the program ends.
    class Lv2ScanFolders
    {
    public:
        ~Lv2ScanFolders()
        {
            for (const auto& folder : folders)
                folder.deleteRecursively (false);
        }

        // The folder's name is chosen and the folder made in one step (mkdtemp), private to this
        // user: two renders started together never share one and delete each other's link, and
        // no other user can put a bundle of their own where this one is looked up.
        juce::File linkTo (const juce::File& bundle)
        {
            std::string path = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vemra-lv2-XXXXXX").getFullPathName().toStdString();
            if (mkdtemp (path.data()) == nullptr)
                return {};
            const juce::File folder (path);
            folders.add (folder);
            if (! bundle.createSymbolicLink (folder.getChildFile (bundle.getFileName()), false))
                return {};
            return folder;
        }

    private:
        juce::Array<juce::File> folders;
    };

    // The IRIs a bundle's manifest names: its plug-ins among them. JUCE's LV2 host lists every
    // plug-in it knows, not only those of the folders it was asked to search, so the bundle's
    // own are picked out by their URIs.
    juce::StringArray irisInManifest (const juce::File& bundle)
    {
        juce::StringArray iris;
        const auto text = bundle.getChildFile ("manifest.ttl").loadFileAsString();
        for (int start = text.indexOfChar ('<'); start >= 0; start = text.indexOfChar (start + 1, '<'))
        {
            const int end = text.indexOfChar (start + 1, '>');
            if (end < 0)
                break;
            iris.addIfNotAlreadyThere (text.substring (start + 1, end));
            start = end;
        }
        return iris;
    }

    // JUCE's LV2 host first loads every bundle in the user's and the system's LV2 folders, and
    // of two bundles with the same plug-in the first loaded is the one played: an installed copy
    // in ~/.lv2 would stand in for the bundle asked for. The user's folder is hidden while the
    // host loads (~ is read from HOME), so that the bundle given is the one played.
    std::unique_ptr<juce::LV2PluginFormat> lv2HostWithoutUserFolder()
    {
        const auto* home = std::getenv ("HOME");
        const juce::String savedHome = home != nullptr ? juce::String (home) : juce::String();
        const juce::TemporaryFile emptyHome;
        emptyHome.getFile().createDirectory();
        setenv ("HOME", emptyHome.getFile().getFullPathName().toRawUTF8(), 1);
        auto format = std::make_unique<juce::LV2PluginFormat>();
        if (home != nullptr)
            setenv ("HOME", savedHome.toRawUTF8(), 1);
        else
            unsetenv ("HOME");
        emptyHome.getFile().deleteRecursively();
        return format;
    }

    LoadedInstrument instantiate (juce::AudioPluginFormat& format, const juce::OwnedArray<juce::PluginDescription>& classes,
                                  const juce::String& path, double sampleRate, int blockSize)
    {
        LoadedInstrument result;
        const auto kind = format.getName();

        if (classes.isEmpty())
        {
            result.error = "cannot load the " + kind + " bundle " + path;
            return result;
        }

        const juce::PluginDescription* instrument = nullptr;
        for (const auto* description : classes)
            if (description->isInstrument)
            {
                instrument = description;
                break;
            }

        if (instrument == nullptr)
        {
            result.error = path + " is not an instrument (" + classes.getFirst()->name + ", category "
                           + classes.getFirst()->category + ")";
            return result;
        }

        juce::String message;
        result.instance = format.createInstanceFromDescription (*instrument, sampleRate, blockSize, message);
        if (result.instance == nullptr)
        {
            result.error = "cannot create the instrument of " + path + (message.isEmpty() ? juce::String() : ": " + message);
            return result;
        }

        result.description = *instrument;
        return result;
    }
}

LoadedInstrument loadInstrument (const juce::File& bundle, double sampleRate, int blockSize)
{
    const auto path = bundle.getFullPathName();

    if (! bundle.exists())
        return { nullptr, {}, "no plug-in bundle at " + path };

    juce::OwnedArray<juce::PluginDescription> classes;

    if (bundle.hasFileExtension ("vst3"))
    {
        juce::VST3PluginFormat format;
        format.findAllTypesForFile (classes, path);
        return instantiate (format, classes, path, sampleRate, blockSize);
    }

    if (bundle.hasFileExtension ("lv2") && bundle.isDirectory())
    {
        static Lv2ScanFolders scanFolders;
        const auto format = lv2HostWithoutUserFolder();
        const auto folder = scanFolders.linkTo (bundle);
        if (folder == juce::File())
            return { nullptr, {}, "cannot make a search folder for " + path };

        const auto ownUris = irisInManifest (bundle);
        for (const auto& uri : format->searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), false, false))
            if (ownUris.contains (uri))
                format->findAllTypesForFile (classes, uri);
        return instantiate (*format, classes, path, sampleRate, blockSize);
    }

    // A CLAP plug-in is one shared object, not a bundle folder.
    if (bundle.hasFileExtension ("clap"))
        return loadClapInstrument (bundle, sampleRate, blockSize);

    return { nullptr, {}, path + " is not a plug-in bundle (the name must end in .vst3, .lv2 or .clap)" };
}

bool isLv2 (const juce::AudioPluginInstance& instance)
{
    return instance.getPluginDescription().pluginFormatName == juce::LV2PluginFormat::getFormatName();
}

std::vector<int> programOrder (juce::AudioPluginInstance& instance)
{
    std::vector<int> order;
    const int count = instance.getNumPrograms();
    if (! isLv2 (instance))
    {
        for (int i = 0; i < count; ++i)
            order.push_back (i);
        return order;
    }

    for (const auto& preset : vemra::presets())
        for (int i = 0; i < count; ++i)
            if (instance.getProgramName (i) == juce::String (preset.name))
            {
                order.push_back (i);
                break;
            }
    for (int i = 0; i < count; ++i)
        if (std::find (order.begin(), order.end(), i) == order.end())
            order.push_back (i);
    return order;
}

std::vector<juce::AudioProcessorParameter*> visibleParameters (juce::AudioProcessor& processor)
{
    std::vector<juce::AudioProcessorParameter*> visible;
    for (auto* parameter : processor.getParameters())
        if (! parameter->getName (64).startsWith ("MIDI CC "))
            visible.push_back (parameter);
    return visible;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : visibleParameters (processor))
        if (parameter->getName (128) == name)
            return parameter;
    return nullptr;
}

bool prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize, int outputChannels)
{
    instance.releaseResources();

    auto layout = instance.getBusesLayout();
    if (layout.outputBuses.isEmpty())
        return false;
    layout.outputBuses.getReference (0) = outputChannels == 1 ? juce::AudioChannelSet::mono()
                                                              : juce::AudioChannelSet::stereo();
    if (! instance.setBusesLayout (layout))
        return false;

    instance.setNonRealtime (true);
    instance.prepareToPlay (sampleRate, blockSize);

    if (isLv2 (instance))
    {
        // The plug-in reports its latency from its first block; preparing again restarts the
        // new instance from the same state, with its modulation phases at zero.
        deliverPendingChanges (instance);
        instance.releaseResources();
        instance.prepareToPlay (sampleRate, blockSize);
        // The new instance starts with the host's default, real-time processing.
        instance.setNonRealtime (true);
    }
    return isPlaying (instance);
}

void deliverPendingChanges (juce::AudioPluginInstance& instance)
{
    const int channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, juce::jmax (1, instance.getBlockSize()));
    juce::MidiBuffer midi;

    buffer.clear();
    instance.processBlock (buffer, midi);
}

bool chooseProgram (juce::AudioPluginInstance& instance, int index)
{
    // Told by the host's side of the instance, once it has read the values again.
    struct Reread : juce::AudioProcessorListener
    {
        std::atomic<bool> done { false };
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.parameterInfoChanged || details.programChanged)
                done = true;
        }
    };

    // Only a VST3 instance answers later, and only when the program changes.
    const bool answersLater = instance.getPluginDescription().pluginFormatName == "VST3"
                              && instance.getCurrentProgram() != index;
    Reread reread;
    instance.addListener (&reread);
    instance.setCurrentProgram (index);

    const auto end = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    while (answersLater && ! reread.done && juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);

    instance.removeListener (&reread);
    return ! answersLater || reread.done;
}

} // namespace render
