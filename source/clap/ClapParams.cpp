/*
 * Presents the processor's exposed parameters to a CLAP host and carries changes both ways. A host
 * value is set on the parameter at once in applyHostValue; its listeners hear of it there when on
 * the message thread, otherwise later from deliverHostValues, through one bit per row in
 * `undelivered`. Changes made on the plug-in's side arrive in the listener callbacks, wait in a
 * queue and leave through writeOutput. `echoing` names the row whose host value is being
 * announced, so that it is not sent back to the host.
 */
#include "ClapParams.h"

#include "ParamText.h"
#include "VemraProcessor.h"

#include <algorithm>
#include <cstring>

namespace vemra::clap
{
namespace
{
    // At most `size` bytes with the NUL, cut before a UTF-8 sequence that would not fit whole.
    void copyText (const std::string& text, char* destination, uint32_t size)
    {
        // With a size of 0, size - 1 below would wrap round to a huge length.
        if (size == 0)
            return;
        std::size_t length = std::min<std::size_t> (text.size(), size - 1);
        // text[length] is the first byte left out; while it is a continuation byte, the cut would
        // split a character. "aé" is three bytes: in a size of 3 the length starts at 2, finds é's
        // second byte there and drops to 1, leaving "a".
        if (length < text.size())
            while (length > 0 && (static_cast<unsigned char> (text[length]) & 0xc0) == 0x80)
                --length;
        std::memcpy (destination, text.data(), length);
        destination[length] = 0;
    }

    void copyName (const char* name, char* destination, std::size_t size)
    {
        copyText (name, destination, (uint32_t) size);
    }
}

clap_id parameterId (const char* stringId)
{
    // The id depends on the string alone, so changing a parameter's string id changes what hosts
    // have stored. Clearing the top bit also keeps it from ever equalling CLAP_INVALID_ID, which
    // has all bits set.
    return static_cast<clap_id> (juce::String::fromUTF8 (stringId).hashCode()) & 0x7fffffffu;
}

Params::Params (VemraProcessor& p, std::function<void()> wake, std::function<void()> flush)
    : processor (p), wakeMain (std::move (wake)), requestFlush (std::move (flush))
{
    // -1 marks a parameter that has no exposed row.
    rowByParameterIndex.fill (-1);
    for (int row = 0; row < (int) numParams; ++row)
    {
        const auto& spec = specs[(std::size_t) row];
        // Skipping makes two numberings: `row` counts in specs, while the position in `rows`
        // counts exposed ones only. If specs 1 is hidden, specs 2 sits at rows[1]. The bits in
        // `undelivered`, `echoing` and rowByParameterIndex use the position in `rows`.
        if (! spec.exposed)
            continue;
        auto* parameter = processor.parameterTree.getParameter (spec.id);
        jassert (parameter != nullptr);
        const int index = parameter->getParameterIndex();
        // The cast turns a negative index into a huge one, so one comparison covers both ends.
        if ((std::size_t) index < rowByParameterIndex.size())
            rowByParameterIndex[(std::size_t) index] = (int) rows.size();
        rows.push_back ({ row, parameterId (spec.id), parameter, processor.rawValues[(std::size_t) row] });
    }
    static_assert (numParams <= 64, "one bit per row in `undelivered`");
    // Added last, since callbacks look changes up in the finished tables.
    processor.addListener (this);
}

Params::~Params()
{
    processor.removeListener (this);
}

const Params::Row* Params::find (clap_id id) const
{
    for (const auto& r : rows)
        if (r.id == id)
            return &r;
    return nullptr;
}

int Params::rowOf (clap_id id) const
{
    // Gives the index into specs, not the position in `rows`.
    const auto* r = find (id);
    return r != nullptr ? r->row : -1;
}

const Params::Row* Params::rowOfParameter (int parameterIndex) const
{
    if ((std::size_t) parameterIndex >= rowByParameterIndex.size() || rowByParameterIndex[(std::size_t) parameterIndex] < 0)
        return nullptr;
    return &rows[(std::size_t) rowByParameterIndex[(std::size_t) parameterIndex]];
}

bool Params::info (uint32_t index, clap_param_info_t& out) const
{
    if (index >= rows.size())
        return false;
    const auto& r = rows[index];
    const auto& spec = specs[(std::size_t) r.row];
    out = {};
    out.id = r.id;
    // A stepped row's values are whole steps (octave, key follow, the ways of playing). No
    // row is modulatable: the engine glides to each value anyway, and a host's modulation
    // would need an offset kept apart from the value.
    out.flags = CLAP_PARAM_IS_AUTOMATABLE | (spec.interval >= 1.0f ? (clap_param_info_flags) CLAP_PARAM_IS_STEPPED : 0u);
    // With no cookie, a value event is matched by its id alone, in find.
    out.cookie = nullptr;
    copyName (spec.name, out.name, sizeof (out.name));
    copyName ("", out.module, sizeof (out.module));
    out.min_value = spec.minValue;
    out.max_value = spec.maxValue;
    out.default_value = spec.defaultValue;
    return true;
}

bool Params::value (clap_id id, double& value) const
{
    const auto* r = find (id);
    if (r == nullptr)
        return false;
    // Hosts get values in the parameter's own range, not JUCE's 0 to 1.
    value = r->parameter->convertFrom0to1 (r->parameter->getValue());
    return true;
}

bool Params::valueToText (clap_id id, double value, char* display, uint32_t size) const
{
    const auto* r = find (id);
    if (r == nullptr || display == nullptr || size == 0)
        return false;
    // The text of the value the parameter takes for it (through its normalised form, as the
    // VST3 shows it), which is also what the editor shows once the value is set.
    const float normalised = r->parameter->convertTo0to1 (cleanValue ((std::size_t) r->row, (float) value));
    copyText (r->parameter->getText (normalised, 0).toStdString(), display, size);
    return true;
}

bool Params::textToValue (clap_id id, const char* display, double& value) const
{
    const auto* r = find (id);
    if (r == nullptr || display == nullptr)
        return false;
    const auto parsed = parseValueText (r->row, display);
    if (! parsed)
        return false;
    value = *parsed;
    return true;
}

void Params::applyHostValue (const clap_event_param_value_t& event)
{
    const auto* r = find (event.param_id);
    if (r == nullptr || ! std::isfinite (event.value))
        return;

    // As JUCE's VST3 wrapper sets a parameter from the host: the normalised value, and the
    // raw value the processor reads is the parameter's reading of it.
    const float normalised = r->parameter->convertTo0to1 (cleanValue ((std::size_t) r->row, (float) event.value));
    // setValue tells no listeners, which is why they are notified separately below.
    r->parameter->setValue (normalised);
    r->raw->store (r->parameter->convertFrom0to1 (normalised));

    // Listeners may do work unfit for the audio thread, so they are called directly only on the
    // message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // The notification calls audioProcessorParameterChanged before it returns, and that skips
        // the row named here.
        echoing = (int) (r - rows.data());
        r->parameter->sendValueChangedMessageToListeners (normalised);
        echoing = -1;
        return;
    }
    // The row at position 3 owns bit 3, the value 8. fetch_or returns the bits as they were, so
    // several values for one row before a delivery wake the main thread once.
    const auto bit = std::uint64_t { 1 } << (r - rows.data());
    if ((undelivered.fetch_or (bit) & bit) == 0)
        wakeMain();
}

void Params::deliverHostValues()
{
    // Taking all bits in one step loses none: a bit set after this was seen as clear by
    // applyHostValue, which wakes the main thread again.
    auto pending = undelivered.exchange (0);
    for (int i = 0; pending != 0; ++i, pending >>= 1)
        if ((pending & 1) != 0)
        {
            echoing = i;
            // The value is read now, so listeners hear the latest one even if several came in
            // since the bit was set. Pending bits of 5 announce positions 0 and 2.
            rows[(std::size_t) i].parameter->sendValueChangedMessageToListeners (rows[(std::size_t) i].parameter->getValue());
            echoing = -1;
        }
}

void Params::queue (const Change& change)
{
    bool first = false;
    {
        // The FIFO allows one writer at a time, and changes can come from several threads; the
        // lock makes them take turns. The reader, writeOutput, does not take it.
        const std::lock_guard<std::mutex> lock (producers);
        // Must be read before the write, which would make the queue non-empty.
        first = fifo.getNumReady() == 0;
        // The slot becomes visible to the reader when `scope` is destroyed at the closing brace,
        // after the change has been stored in it.
        const auto scope = fifo.write (1);
        // A full queue drops this change and sets a flag instead of waiting for room.
        if (scope.blockSize1 + scope.blockSize2 == 0)
        {
            overflowed.store (true);
            wakeMain();
            return;
        }
        // The one slot lies in the first block, or in the second when the ring has wrapped.
        changes[(std::size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = change;
    }
    // One request covers everything queued until the host takes it.
    if (first)
        requestFlush();
}

void Params::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
{
    const auto* r = rowOfParameter (parameterIndex);
    // quietDepth above 0 silences every row; echoing silences only the one being announced.
    if (r == nullptr || quietDepth > 0 || echoing == (int) (r - rows.data()))
        return;
    // JUCE passes the normalised value, so it is converted to the parameter's range for the event.
    queue ({ CLAP_EVENT_PARAM_VALUE, r->id, (double) r->parameter->convertFrom0to1 (newValue) });
}

void Params::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    // A gesture has no value; the 0.0 only fills the field, and writeOutput does not read it.
    if (const auto* r = rowOfParameter (parameterIndex); r != nullptr && quietDepth == 0)
        queue ({ CLAP_EVENT_PARAM_GESTURE_BEGIN, r->id, 0.0 });
}

void Params::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    if (const auto* r = rowOfParameter (parameterIndex); r != nullptr && quietDepth == 0)
        queue ({ CLAP_EVENT_PARAM_GESTURE_END, r->id, 0.0 });
}

void Params::writeOutput (const clap_output_events_t* out)
{
    if (out == nullptr)
        return;
    // Read in place: a change leaves the queue only once the host has taken it.
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);
    int written = 0;
    for (; written < size1 + size2; ++written)
    {
        // The ready changes may lie in two pieces of the ring. With 2 from slot 6 and 3 from slot
        // 0, `written` 3 reads slot 0 + (3 - 2) = 1.
        const int index = written < size1 ? start1 + written : start2 + (written - size1);
        const auto& change = changes[(std::size_t) index];

        bool taken = false;
        if (change.type == CLAP_EVENT_PARAM_VALUE)
        {
            clap_event_param_value_t event {};
            event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            event.param_id = change.id;
            event.cookie = nullptr;
            // -1 in these four fields is CLAP's wildcard: the value is the whole parameter's, not
            // one note's.
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = change.value;
            taken = out->try_push (out, &event.header);
        }
        else
        {
            clap_event_param_gesture_t event {};
            event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, change.type, 0 };
            event.param_id = change.id;
            taken = out->try_push (out, &event.header);
        }
        // Stopping at the first refusal keeps the order, so a gesture's end cannot overtake its
        // values; the rest goes out on the next call.
        if (! taken)
            break;
    }
    fifo.finishedRead (written);
}

} // namespace vemra::clap
