/*
 * Loads a VST3 module, joins its component and controller and runs 512-sample blocks at 48 kHz, so
 * that a test can follow a value between plug-in and host. Reports from the plug-in pass through
 * adopt, which updates the host's copy in values and queues the change in pending; the test's own
 * calls queue there directly. process takes the queue out, hands it to the processor and adopts
 * what comes back. One mutex guards values and pending. Check isReady before the other calls,
 * since a failed start leaves null pointers behind.
 */
#pragma once

#include <juce_core/juce_core.h>

#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
// With this at 1, the JUCE header brings in the SDK's declarations without its source files, which
// would otherwise be compiled again in each file that includes this one. The #undef before it
// avoids a clash with a value set by the build.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A VST3 host that drives the bundle through its component and edit controller directly, the way
// DAWs that keep their own copy of every value do (JUCE's host, which the other tests use, hands
// an edit straight back to the plug-in and so hides what these hosts see):
// - every value the plug-in reports as an edit (performEdit) or as an output change of a block
//   becomes the host's value and goes back to the processor at the start of the next block, as
//   a host's automation control passes on what it was told;
// - when the plug-in asks it to read all values again (kParamValuesChanged), the host reads the
//   controller's and passes on the ones that differ from its own;
// - the host's own calls (a program chosen, a value set, a state restored) are made here, on the
//   thread that created the host, in the order a test gives.
namespace sessionHost
{
    using namespace Steinberg;

    // COM objects that live on the host's side and are owned by it.
    template <typename Interface>
    struct Owned : public Interface
    {
        // Answers for the one interface and for FUnknown. No reference is counted, as the object
        // belongs to the C++ scope that holds it.
        tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
        {
            if (FUnknownPrivate::iidEqual (iid, Interface::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            {
                *obj = this;
                return kResultOk;
            }
            *obj = nullptr;
            return kNoInterface;
        }
        // The constant count means a release by the plug-in never deletes the object. In return
        // the object must outlive every pointer the plug-in keeps to it, which is why ~Host takes
        // the component handler back before it goes.
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
    };

    // A growing block of memory with a single position for reading and writing. It copies like a
    // plain value, position included, which saveState and restoreState rely on.
    struct Stream : Owned<IBStream>
    {
        std::vector<char> bytes;
        int64 at = 0;

        tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
        {
            // Reads stop at the end: with 10 bytes and the position at 8, a request for 4 gives 2.
            // At the end the count is 0 and the result still kResultOk, so the reader has to look
            // at the count.
            const auto n = (int32) std::clamp<int64> ((int64) bytes.size() - at, 0, numBytes);
            std::memcpy (buffer, bytes.data() + at, (size_t) n);
            at += n;
            if (numBytesRead != nullptr)
                *numBytesRead = n;
            return kResultOk;
        }
        tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
        {
            // Grows only by what passes the end: 10 bytes, position 8 and 4 bytes to write make
            // 12, with the last two old bytes overwritten.
            if (at + numBytes > (int64) bytes.size())
                bytes.resize ((size_t) (at + numBytes));
            std::memcpy (bytes.data() + at, buffer, (size_t) numBytes);
            at += numBytes;
            if (numBytesWritten != nullptr)
                *numBytesWritten = numBytes;
            return kResultOk;
        }
        tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
        {
            // The position is kept within 0 and the size, so a later write cannot leave a gap.
            // With 10 bytes, -3 from the end gives 7 and an absolute 50 gives 10.
            at = std::clamp<int64> (mode == kIBSeekSet ? pos : mode == kIBSeekCur ? at + pos : (int64) bytes.size() + pos,
                                    0, (int64) bytes.size());
            if (result != nullptr)
                *result = at;
            return kResultOk;
        }
        tresult PLUGIN_API tell (int64* pos) override
        {
            *pos = at;
            return kResultOk;
        }
    };

    // One parameter's points in a block; a second point at the same offset replaces the first.
    struct Queue : Owned<Vst::IParamValueQueue>
    {
        Vst::ParamID id = 0;
        // Kept in the order of adding, not sorted by offset; process reads the last one added as
        // the block's final value.
        std::vector<std::pair<int32, Vst::ParamValue>> points;

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }
        tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
        {
            if (index < 0 || index >= (int32) points.size())
                return kResultFalse;
            offset = points[(size_t) index].first;
            value = points[(size_t) index].second;
            return kResultTrue;
        }
        tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
        {
            for (size_t i = 0; i < points.size(); ++i)
                if (points[i].first == offset)
                {
                    points[i].second = value;
                    index = (int32) i;
                    return kResultTrue;
                }
            index = (int32) points.size();
            points.emplace_back (offset, value);
            return kResultTrue;
        }
    };

    struct Changes : Owned<Vst::IParameterChanges>
    {
        // Held by pointer because addParameterData hands out raw Queue pointers, which have to
        // stay valid when the vector grows.
        std::vector<std::unique_ptr<Queue>> queues;

        int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
        Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
        {
            return index >= 0 && index < (int32) queues.size() ? queues[(size_t) index].get() : nullptr;
        }
        Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
        {
            // One queue per parameter: a repeated id gets its existing queue back, so its points
            // gather in one place.
            for (size_t i = 0; i < queues.size(); ++i)
                if (queues[i]->id == id)
                {
                    index = (int32) i;
                    return queues[i].get();
                }
            index = (int32) queues.size();
            queues.push_back (std::make_unique<Queue>());
            queues.back()->id = id;
            return queues.back().get();
        }
        // Always writes at offset 0, so a second value before the next block replaces the first:
        // 0.2 and then 0.7 leaves the single point 0.7.
        void set (Vst::ParamID id, Vst::ParamValue value)
        {
            int32 index = 0, point = 0;
            addParameterData (id, index)->addPoint (0, value, point);
        }
    };

    class Host : public Owned<Vst::IComponentHandler>
    {
    public:
        // Each failed step returns early with ready still false. The object counts as constructed
        // all the same, so the destructor runs and releases what was obtained up to then.
        explicit Host (const juce::File& bundleBinary)
        {
            // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test;
            // RTLD_LOCAL keeps the module's symbols from being used to resolve those of libraries
            // loaded later.
            library = dlopen (bundleBinary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
            auto* entry = library != nullptr ? (bool (*) (void*)) dlsym (library, "ModuleEntry") : nullptr;
            auto* getFactory = library != nullptr ? (IPluginFactory* (*)()) dlsym (library, "GetPluginFactory") : nullptr;
            // ModuleEntry has to succeed before the factory is asked for. The result is stored in
            // entered, because ModuleExit may only follow a successful entry.
            if (entry == nullptr || getFactory == nullptr || ! (entered = entry (library)))
                return;
            factory = getFactory();

            for (int32 i = 0; i < factory->countClasses(); ++i)
            {
                PClassInfo info;
                factory->getClassInfo (i, &info);
                // The factory also lists the controller's class; the category picks out the audio
                // effect. The controller is created below from the class id that the component
                // names.
                if (std::strcmp (info.category, kVstAudioEffectClass) == 0)
                    factory->createInstance (info.cid, Vst::IComponent::iid, (void**) &component);
            }
            if (component == nullptr || component->initialize (nullptr) != kResultOk)
                return;
            TUID controllerId;
            component->getControllerClassId (controllerId);
            factory->createInstance (controllerId, Vst::IEditController::iid, (void**) &controller);
            // The processor is another interface of the component object, with a reference of its
            // own that the destructor releases separately.
            component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor);
            if (controller == nullptr || processor == nullptr || controller->initialize (nullptr) != kResultOk)
                return;

            Vst::IConnectionPoint* componentPoint = nullptr;
            Vst::IConnectionPoint* controllerPoint = nullptr;
            component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentPoint);
            controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerPoint);
            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                // Joined in both directions, so that each half can send messages to the other. A
                // plug-in without connection points is run unjoined.
                componentPoint->connect (controllerPoint);
                controllerPoint->connect (componentPoint);
            }
            if (componentPoint != nullptr) componentPoint->release();
            if (controllerPoint != nullptr) controllerPoint->release();
            // From here on the plug-in may call back into this object. Reports that arrive before
            // values is filled are dropped by adopt, which ignores unknown parameters.
            controller->setComponentHandler (this);

            for (int32 i = 0; i < controller->getParameterCount(); ++i)
            {
                Vst::ParameterInfo info;
                controller->getParameterInfo (i, info);
                // The program parameter is kept out of ids and values, so adopt passes over
                // reports about it and it goes to the processor only through chooseProgram.
                if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
                    programId = info.id;
                else if ((info.flags & Vst::ParameterInfo::kCanAutomate) != 0)
                    ids[toUtf8 (info.title)] = info.id;
            }
            // The copies start from the controller's values, so the first report of an unchanged
            // value is recognised as no news.
            for (const auto& named : ids)
                values[named.second] = controller->getParamNormalized (named.second);

            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, 48000.0 };
            // The order is set by VST3: the setup and the bus come while the component is
            // inactive, then activation, then processing. The destructor goes back in reverse.
            processor->setupProcessing (setup);
            component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
            component->setActive (true);
            processor->setProcessing (true);
            ready = true;
        }

        ~Host()
        {
            if (ready)
            {
                processor->setProcessing (false);
                component->setActive (false);
            }
            // The handler is taken back first, so that the controller no longer points to a host
            // that is being destroyed.
            if (controller != nullptr) { controller->setComponentHandler (nullptr); controller->terminate(); controller->release(); }
            if (processor != nullptr) processor->release();
            if (component != nullptr) { component->terminate(); component->release(); }
            if (factory != nullptr) factory->release();
            if (library != nullptr)
            {
                // The module's objects are released above because their code lives in this
                // library; ModuleExit and dlclose have to come last.
                if (auto* exit = (bool (*)()) dlsym (library, "ModuleExit"); exit != nullptr && entered)
                    exit();
                dlclose (library);
            }
        }

        bool isReady() const { return ready; }

        // The parameter's id by the name the plug-in gives it.
        Vst::ParamID id (const juce::String& name) const { return ids.at (name.toStdString()); }

        // What the plug-in makes of a text for a parameter, as a host's text entry asks.
        Vst::ParamValue normalised (const juce::String& name, const juce::String& text)
        {
            Vst::String128 utf16 {};
            // Copies at most 127 units, so the last of the 128 stays 0 and ends the string.
            const auto chars = text.toUTF16();
            for (int i = 0; i < 127 && chars[i] != 0; ++i)
                utf16[i] = (Vst::TChar) chars[i];
            // Normalised values lie between 0 and 1, so a -1 that comes back shows that the
            // plug-in set no value for the text. An unknown parameter name throws from id instead.
            Vst::ParamValue value = -1.0;
            controller->getParamValueByString (id (name), utf16, value);
            return value;
        }

        // The host's calls.
        void chooseProgram (int program, int numPrograms)
        {
            // Spreads the programs over 0 to 1: program 3 of 12 becomes 3/11, about 0.273.
            // numPrograms must be at least 2, or the divisor is 0.
            const auto value = (Vst::ParamValue) program / (Vst::ParamValue) (numPrograms - 1);
            {
                const std::lock_guard<std::mutex> lock (mutex);
                pending.set (programId, value);
            }
            // Called after the lock is gone: the controller may answer at once with performEdit or
            // restartComponent on this thread, and adopt takes the same mutex, which is not
            // recursive. The host's values stay as they are until the plug-in reports the
            // program's.
            controller->setParamNormalized (programId, value);
        }

        void setValue (Vst::ParamID parameter, Vst::ParamValue value)
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                pending.set (parameter, value);
                // Stored before the controller is told, so that an echo of the same value finds it
                // equal in adopt and is not queued again.
                values[parameter] = value;
            }
            controller->setParamNormalized (parameter, value);
        }

        Stream saveState()
        {
            Stream state;
            // Leaves the position at the end of what was written; restoreState rewinds for itself.
            component->getState (&state);
            return state;
        }

        // Works on its own copy, so a test can restore one state several times. The component's
        // reading moves the position, hence the second rewind before the controller gets the same
        // bytes. The host's values are not touched here; they follow what the plug-in reports.
        void restoreState (Stream state)
        {
            state.seek (0, IBStream::kIBSeekSet, nullptr);
            component->setState (&state);
            state.seek (0, IBStream::kIBSeekSet, nullptr);
            controller->setComponentState (&state);
        }

        // Blocks of silence, each passing on what the host holds for the processor.
        void process (int blocks)
        {
            std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
            float* channels[] { left.data(), right.data() };
            for (int b = 0; b < blocks; ++b)
            {
                // No input bus and no event list is given, so no notes arrive. The output is
                // written to left and right and then dropped.
                Vst::AudioBusBuffers output {};
                output.numChannels = 2;
                output.channelBuffers32 = channels;
                Changes in;
                {
                    // The queue is swapped out under a short lock and not held during the block. A
                    // change reported while the block runs lands in the new, empty pending and
                    // goes out with the next one.
                    const std::lock_guard<std::mutex> lock (mutex);
                    std::swap (in.queues, pending.queues);
                }
                Changes out;
                Vst::ProcessData data {};
                data.processMode = Vst::kRealtime;
                data.symbolicSampleSize = Vst::kSample32;
                data.numSamples = blockSize;
                data.numOutputs = 1;
                data.outputs = &output;
                data.inputParameterChanges = &in;
                data.outputParameterChanges = &out;
                processor->process (data);

                // Only the last point of each queue counts. If the block reports 0.4 where the
                // host held 0.5, values becomes 0.4 and the next block carries 0.4 back at offset
                // 0.
                for (const auto& queue : out.queues)
                    if (! queue->points.empty())
                        adopt (queue->id, queue->points.back().second);
            }
        }

        // The host's own copy of a value.
        Vst::ParamValue hostValue (Vst::ParamID parameter)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            // Throws for an id that was neither found as an automatable parameter nor set through
            // setValue.
            return values.at (parameter);
        }

        tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
        tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
        tresult PLUGIN_API performEdit (Vst::ParamID parameter, Vst::ParamValue value) override
        {
            adopt (parameter, value);
            return kResultOk;
        }
        tresult PLUGIN_API restartComponent (int32 flags) override
        {
            // The other flags are accepted without any action.
            if ((flags & Vst::kParamValuesChanged) != 0)
            {
                // The ids are copied under the lock and the values read without it, since adopt
                // locks for itself and the controller should not be called with the mutex held.
                std::vector<Vst::ParamID> parameters;
                {
                    const std::lock_guard<std::mutex> lock (mutex);
                    for (const auto& known : values)
                        parameters.push_back (known.first);
                }
                for (const auto parameter : parameters)
                    adopt (parameter, controller->getParamNormalized (parameter));
            }
            return kResultOk;
        }

    private:
        // The plug-in may report from its own message thread.
        void adopt (Vst::ParamID parameter, Vst::ParamValue value)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            // Unknown parameters are ignored, and so is a value equal to the host's. Without the
            // second test, each value the plug-in echoes would be queued again block after block.
            // The comparison is exact, so even a slightly different rounding counts as a change.
            if (values.count (parameter) == 0 || values[parameter] == value)
                return;
            // The copy and the queue change under the same lock, so hostValue never shows a value
            // whose passing on is not yet arranged.
            values[parameter] = value;
            pending.set (parameter, value);
        }

        static std::string toUtf8 (const Vst::String128 text)
        {
            juce::String s;
            // Stops at 128 as well as at 0, because a title that fills the array has no
            // terminator.
            for (int i = 0; i < 128 && text[i] != 0; ++i)
                s += juce::String::charToString ((juce::juce_wchar) text[i]);
            return s.toStdString();
        }

        // Serves both as the largest block announced in setupProcessing and as the size of each
        // block run, so the two cannot drift apart.
        static constexpr int32 blockSize = 512;
        void* library = nullptr;
        bool entered = false;
        IPluginFactory* factory = nullptr;
        Vst::IComponent* component = nullptr;
        Vst::IEditController* controller = nullptr;
        Vst::IAudioProcessor* processor = nullptr;
        bool ready = false;
        Vst::ParamID programId = 0;
        std::map<std::string, Vst::ParamID> ids;
        std::map<Vst::ParamID, Vst::ParamValue> values;
        std::mutex mutex;
        // Changes waiting for the next block, at most one point per parameter, since set writes at
        // offset 0 only.
        Changes pending;
    };
}
