/*
 * Plays the host's part for a VST3 and an LV2 build of one plug-in, so that state can be pushed in
 * and read back through JUCE's wrappers. On the VST3 side, bytes travel through a memory stream on
 * the stack that the component reads or writes during the call. On the LV2 side, the plug-in calls
 * back into static functions, which find the current input or output through two pointers set just
 * for that call. Constructors load and check each wrapper, and destructors undo those steps in
 * reverse. The event loop has to be attached before either wrapper is made.
 */
#include "WrapperHosts.h"

#include "FuzzCheck.h"

// JUCE's message thread of its Linux plug-ins, the one class the wrappers share with a host of
// them (juce_LinuxMessageThread.h needs the X11 declarations of juce_gui_basics).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

// Has to come before the include: it limits the header to declarations, so the SDK's own sources
// are not compiled a second time here.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wzero-as-null-pointer-constant", "-Wsign-conversion")
extern "C"
{
    #include "lv2/atom/atom.h"
    #include "lv2/buf-size/buf-size.h"
    #include "lv2/core/lv2.h"
    #include "lv2/options/options.h"
    #include "lv2/state/state.h"
    #include "lv2/urid/urid.h"
}
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

// The modules' entry points, compiled into this program from the wrappers.
extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();
extern "C" bool ModuleEntry (void* sharedLibraryHandle);
extern "C" bool ModuleExit();

namespace fuzzHosts
{
namespace
{
    // Null until attachEventLoop() has run, and then the same object until the process ends.
    juce::HostDrivenEventLoop* eventLoop = nullptr;
}

void attachEventLoop()
{
    // Never deleted: its destructor would start the wrappers' thread again at exit.
    if (eventLoop == nullptr)
        eventLoop = new juce::HostDrivenEventLoop();
}

void runPendingEvents()
{
    // Without an attached loop this does nothing, since the messages then belong to the wrappers'
    // own thread.
    if (eventLoop != nullptr)
        eventLoop->processPendingEvents();
}

//==============================================================================
namespace
{
    using namespace Steinberg;

    // A host's memory stream: reads what it was given, or collects what is written.
    class MemoryStream final : public IBStream, public ISizeableStream
    {
    public:
        // Keeps a reference to the block, not a copy, so the block must outlive the stream. What
        // is written shows up directly in the caller's block.
        MemoryStream (juce::MemoryBlock& bytesIn, bool sizeableIn) : bytes (bytesIn), sizeable (sizeableIn) {}

        tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
        {
            // FUnknown is a base of both interfaces, so the cast has to go through one of them;
            // IBStream is the one chosen. Each interface has its own address within the object,
            // hence the separate casts.
            if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
                *object = static_cast<IBStream*> (this);
            else if (sizeable && FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
                *object = static_cast<ISizeableStream*> (this);
            else
            {
                *object = nullptr;
                // With `sizeable` false, a request for ISizeableStream ends here too, which is how
                // a caller learns that the size can't be asked for.
                return kNoInterface;
            }
            // A successful query hands out a reference that the caller has to release.
            addRef();
            return kResultOk;
        }

        // It lives on its caller's stack; the count only shows that every reference was returned.
        uint32 PLUGIN_API addRef() override   { return (uint32) ++references; }
        uint32 PLUGIN_API release() override  { return (uint32) --references; }

        tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
        {
            // A read near the end is cut short: with 10 bytes and the position at 8, a request for
            // 16 gives 2, and the next one gives 0. Both return kResultOk, so the end shows only
            // in the count. A negative request counts as 0.
            const auto count = (int32) std::clamp<juce::int64> (numBytes, 0, (juce::int64) bytes.getSize() - position);
            if (count > 0)
                std::memcpy (buffer, static_cast<const char*> (bytes.getData()) + position, (std::size_t) count);
            position += count;
            if (numBytesRead != nullptr)
                *numBytesRead = count;
            return kResultOk;
        }

        tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
        {
            if (numBytes < 0)
                return kInvalidArgument;
            // Grows the block only when the write passes its end: 4 bytes at position 8 of 10 make
            // it 12. A write that ends earlier overwrites in place and keeps the bytes after it.
            if ((std::size_t) (position + numBytes) > bytes.getSize())
                bytes.setSize ((std::size_t) (position + numBytes));
            bytes.copyFrom (buffer, (int) position, (std::size_t) numBytes);
            position += numBytes;
            if (numBytesWritten != nullptr)
                *numBytesWritten = numBytes;
            return kResultOk;
        }

        tresult PLUGIN_API seek (int64 offset, int32 mode, int64* result) override
        {
            // An unknown mode also falls through to the block's size here, but the next line
            // rejects it before the position changes. In a block of 10 bytes, an offset of -4 from
            // the end gives position 6.
            const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) bytes.getSize();
            if (mode < kIBSeekSet || mode > kIBSeekEnd || base + offset < 0)
                return kInvalidArgument;
            position = base + offset;
            if (result != nullptr)
                *result = position;
            return kResultOk;
        }

        tresult PLUGIN_API tell (int64* result) override
        {
            if (result == nullptr)
                return kInvalidArgument;
            *result = position;
            return kResultOk;
        }

        tresult PLUGIN_API getStreamSize (int64& size) override
        {
            // The whole block's size, wherever the position is, not what is left to read.
            size = (int64) bytes.getSize();
            return kResultOk;
        }

        tresult PLUGIN_API setStreamSize (int64 size) override
        {
            if (size < 0)
                return kInvalidArgument;
            // The `true` zeroes the bytes that growing adds.
            bytes.setSize ((std::size_t) size, true);
            return kResultOk;
        }

        // The count starts at 1 for the stream's owner, so 0 here means that each addRef,
        // including those made by queryInterface, was matched by a release.
        int outstandingReferences() const { return references - 1; }

    private:
        juce::MemoryBlock& bytes;
        const bool sizeable;
        int64 position = 0;
        int references = 1;
    };
}

// Defined here so that the header needs none of the VST3 SDK's types. The pointers are plain ones,
// released by hand in Vst3Component's destructor.
struct Vst3Component::Module
{
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
};

Vst3Component::Vst3Component() : module (std::make_unique<Module>())
{
    // What a Linux host does after loading the module: its entry, the factory, the factory's
    // class of the audio processor's category, made and initialised.
    fuzzCheck (ModuleEntry (nullptr), "the VST3 module's entry failed", "ModuleEntry", 0.0f);
    module->factory = GetPluginFactory();
    fuzzCheck (module->factory != nullptr, "the VST3 module has no factory", "GetPluginFactory", 0.0f);

    // Stops at the first class of the right category that yields a component. If createInstance
    // leaves the pointer null, the search goes on with the next class.
    for (int32 i = 0; i < module->factory->countClasses() && module->component == nullptr; ++i)
    {
        PClassInfo info {};
        if (module->factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            module->factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&module->component));
    }
    fuzzCheck (module->component != nullptr, "the VST3 factory made no component", "createInstance", 0.0f);
    // The component gets no host context, so it has to initialise without one.
    fuzzCheck (module->component->initialize (nullptr) == kResultOk, "the VST3 component did not initialise", "initialize", 0.0f);
}

Vst3Component::~Vst3Component()
{
    // The order matters: the component is terminated before its last reference goes, and both
    // objects are released while the module is still entered.
    module->component->terminate();
    module->component->release();
    module->factory->release();
    ModuleExit();
}

bool Vst3Component::setState (const void* data, std::size_t size, bool sizeable)
{
    // A copy, because the stream works on a block it may change while the caller's data is const.
    juce::MemoryBlock bytes (data, size);
    MemoryStream stream (bytes, sizeable);
    const bool restored = module->component->setState (&stream) == kResultOk;
    // The stream dies when this method returns, so a reference kept by the component would point
    // at a dead stack object.
    fuzzCheck (stream.outstandingReferences() == 0, "the VST3 component kept a reference to the host's stream", "setState", 0.0f);
    return restored;
}

juce::MemoryBlock Vst3Component::getState()
{
    juce::MemoryBlock bytes;
    // The block starts empty and grows as the component writes to it.
    MemoryStream stream (bytes, true);
    fuzzCheck (module->component->getState (&stream) == kResultOk, "the VST3 component did not save its state", "getState", 0.0f);
    return bytes;
}

//==============================================================================
namespace
{
    // The host's URID map: every URI gets the next number, for good.
    class UridMap
    {
    public:
        LV2_URID map (const char* uri)
        {
            // Numbers start at 1 because LV2 reserves 0 for "no URID". The first URI gets 1 and
            // the second 2; mapping the first again offers 3, but try_emplace leaves the entry
            // alone and 1 comes back.
            const auto [entry, added] = ids.try_emplace (uri, (LV2_URID) ids.size() + 1);
            return entry->second;
        }

        // Holds this object's address, so the map must stay where it was made.
        LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle self, const char* uri) { return static_cast<UridMap*> (self)->map (uri); } };

    private:
        // The keys are copies of the text, so a caller may pass a string that is gone after the
        // call.
        std::map<std::string, LV2_URID> ids;
    };
}

// The order of the members is part of the design: `urids` must come first because later
// initialisers call it, and the options and features point at members above them. These inner
// addresses also mean that the object must not be copied or moved.
struct Lv2Instance::Plugin
{
    UridMap urids;
    const std::int32_t maxBlockLength = 512;
    // The value is passed by address, so `maxBlockLength` has to live as long as the instance. The
    // entry with key 0 and a null value ends the list.
    const LV2_Options_Option options[2] {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t), urids.map (LV2_ATOM__Int), &maxBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    // Carries no data; its presence in the list is the whole message.
    const LV2_Feature boundedBlockLength { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* const features[4] { &mapFeature, &optionsFeature, &boundedBlockLength, nullptr };

    // JUCE's client keeps its state in these two properties of the plug-in's URI.
    const LV2_URID stateKey = urids.map ((juce::String (JucePlugin_LV2URI) + ":StateString").toRawUTF8());
    const LV2_URID programKey = urids.map ((juce::String (JucePlugin_LV2URI) + ":Program").toRawUTF8());
    const LV2_URID atomString = urids.map (LV2_ATOM__String);
    // Already mapped for the options, so it gets the same number again: the URIs there took 1 and
    // 2, the two state keys 3 and 4, atom:String 5, and this is 2.
    const LV2_URID atomInt = urids.map (LV2_ATOM__Int);

    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    const LV2_State_Interface* state = nullptr;

    // What the retrieve and store functions work on during one call.
    const Saved* retrieving = nullptr;
    juce::MemoryBlock* storing = nullptr;

    // A null result tells the plug-in that the property is not in the session. Any other result
    // points into the caller's Saved, which therefore has to live until the restore returns.
    static const void* retrieve (LV2_State_Handle self, std::uint32_t key, std::size_t* size, std::uint32_t* type, std::uint32_t* flags)
    {
        const auto& plugin = *static_cast<const Plugin*> (self);
        const auto& saved = *plugin.retrieving;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        if (key == plugin.programKey && saved.kind == Saved::Kind::program)
        {
            *size = sizeof (saved.program);
            *type = plugin.atomInt;
            return &saved.program;
        }
        // Both string kinds answer to the same key with the same bytes; only the reported type
        // differs. A Saved whose data is null looks like a missing property.
        if (key == plugin.stateKey && saved.kind != Saved::Kind::program)
        {
            *size = saved.size;
            *type = saved.kind == Saved::Kind::stateString ? plugin.atomString : plugin.atomInt;
            return saved.data;
        }
        return nullptr;
    }

    static LV2_State_Status store (LV2_State_Handle self, std::uint32_t key, const void* value, std::size_t size, std::uint32_t type, std::uint32_t)
    {
        const auto& plugin = *static_cast<const Plugin*> (self);
        fuzzCheck (key == plugin.stateKey && type == plugin.atomString, "the LV2 plug-in stored another property", "store", (float) key);
        // Copies the value, as the plug-in's pointer need not outlast this call. A second store in
        // one save would replace the first.
        plugin.storing->replaceAll (value, size);
        return LV2_STATE_SUCCESS;
    }
};

Lv2Instance::Lv2Instance() : plugin (std::make_unique<Plugin>())
{
    plugin->descriptor = lv2_descriptor (0);
    fuzzCheck (plugin->descriptor != nullptr, "the LV2 library has no plug-in", "lv2_descriptor", 0.0f);
    plugin->handle = plugin->descriptor->instantiate (plugin->descriptor, 48000.0, "/nonexistent/vemra-fuzz.lv2/", plugin->features);
    fuzzCheck (plugin->handle != nullptr, "the LV2 plug-in did not instantiate", "instantiate", 0.0f);
    plugin->state = static_cast<const LV2_State_Interface*> (plugin->descriptor->extension_data (LV2_STATE__interface));
    fuzzCheck (plugin->state != nullptr, "the LV2 plug-in has no state interface", "extension_data", 0.0f);
}

Lv2Instance::~Lv2Instance()
{
    // Runs before the Plugin member is destroyed, so the URID map and features the instance was
    // given still exist during the cleanup.
    plugin->descriptor->cleanup (plugin->handle);
}

bool Lv2Instance::restore (const Saved& saved)
{
    plugin->retrieving = &saved;
    // plugin.get() is the handle that retrieve gets back as `self`, and through it finds
    // `retrieving`. The pointer is cleared afterwards so that none to the caller's Saved remains.
    const auto status = plugin->state->restore (plugin->handle, Plugin::retrieve, plugin.get(), 0, nullptr);
    plugin->retrieving = nullptr;
    return status == LV2_STATE_SUCCESS;
}

juce::MemoryBlock Lv2Instance::store()
{
    juce::MemoryBlock text;
    // Has to be set before the save, as the store function writes straight into this local block.
    plugin->storing = &text;
    fuzzCheck (plugin->state->save (plugin->handle, Plugin::store, plugin.get(), 0, nullptr) == LV2_STATE_SUCCESS,
               "the LV2 plug-in did not save its state", "save", 0.0f);
    plugin->storing = nullptr;
    return text;
}
}
