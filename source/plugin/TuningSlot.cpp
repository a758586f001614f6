#include "TuningSlot.h"
#include "UserFile.h"

namespace vemra
{
std::string TuningSlot::load (const Texts& texts)
{
    const std::scoped_lock hold (lock);
    if (texts.scale.empty())
    {
        setEqualTemperament();
        return {};
    }

    const auto scale = parseScale (texts.scale, texts.scaleName);
    if (! scale.ok())
        return scale.error;
    const auto mapping = texts.mapping.empty() ? Parsed<KeyboardMapping> { defaultKeyboardMapping(), {} }
                                               : parseKeyboardMapping (texts.mapping, texts.mappingName);
    if (! mapping.ok())
        return mapping.error;
    auto keys = tuneKeys (scale.value, mapping.value, texts.mappingName);
    if (! keys.ok())
        return keys.error;

    tables.push_back (std::make_unique<const KeyTuning> (keys.value));
    published.store (tables.back().get(), std::memory_order_release);
    current = texts;
    scaleDescription = scale.value.description;
    notes = (int) scale.value.cents.size();
    return {};
}

void TuningSlot::useEqualTemperament()
{
    const std::scoped_lock hold (lock);
    setEqualTemperament();
}

TuningSlot::Texts TuningSlot::texts() const
{
    const std::scoped_lock hold (lock);
    return current;
}

bool TuningSlot::isEqualTemperament() const
{
    const std::scoped_lock hold (lock);
    return current.scale.empty();
}

std::string TuningSlot::description() const
{
    const std::scoped_lock hold (lock);
    return scaleDescription;
}

int TuningSlot::noteCount() const
{
    const std::scoped_lock hold (lock);
    return notes;
}

void TuningSlot::setEqualTemperament()
{
    published.store (nullptr, std::memory_order_release);
    current = {};
    scaleDescription.clear();
    notes = 12;
}

std::string TuningSlot::readFile (const juce::File& file, std::string& text)
{
    const auto read = readUserFile (file, maxTuningFileBytes);
    if (! read.ok())
        return read.error.toStdString();
    // An empty file is no tuning: it would otherwise be taken as none given (for a mapping,
    // one degree per key), silently.
    if (read.bytes.empty())
        return file.getFileName().toStdString() + ": the file is empty";
    text = asUtf8 (read.bytes);
    return {};
}

} // namespace vemra
