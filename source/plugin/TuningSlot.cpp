#include "TuningSlot.h"

namespace vemra
{
namespace
{
    std::string latin1ToUtf8 (std::string_view bytes)
    {
        std::string text;
        for (const char c : bytes)
        {
            const auto byte = (unsigned char) c;
            if (byte < 0x80)
                text += c;
            else
            {
                text += (char) (0xc0 | (byte >> 6));
                text += (char) (0x80 | (byte & 0x3f));
            }
        }
        return text;
    }
}

std::string TuningSlot::load (const Texts& texts)
{
    if (texts.scale.empty())
    {
        useEqualTemperament();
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
    published.store (nullptr, std::memory_order_release);
    current = {};
    scaleDescription.clear();
    notes = 12;
}

std::string TuningSlot::readFile (const juce::File& file, std::string& text)
{
    const auto name = file.getFileName().toStdString();
    if (! file.existsAsFile())
        return name + ": no such file";
    if ((std::size_t) file.getSize() > maxTuningFileBytes)
        return name + ": the file is larger than " + std::to_string (maxTuningFileBytes / 1024) + " KiB";

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return name + ": the file cannot be read";
    const std::string_view bytes (static_cast<const char*> (data.getData()), data.getSize());
    const bool utf8 = juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size());
    text = utf8 ? std::string (bytes) : latin1ToUtf8 (bytes);
    return {};
}

} // namespace vemra
