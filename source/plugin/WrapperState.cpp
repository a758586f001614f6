#include "WrapperState.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace vemra
{
namespace
{
    constexpr std::string_view trailerMark = "JUCEPrivateData";

    // Reads the binary value tree JUCE's wrapper writes as its private data, and nothing else:
    // the tree's type, then properties whose values are booleans or 32-bit integers (any other
    // value is stepped over by its length), then no children. Anything else gives no flag.
    class PrivateDataReader
    {
    public:
        PrivateDataReader (const unsigned char* bytes, std::size_t size) : next (bytes), end (bytes + size) {}

        std::optional<bool> bypass()
        {
            const auto type = string();
            const auto properties = count();
            if (! type || *type != trailerMark || ! properties)
                return {};

            std::optional<bool> found;
            for (std::uint32_t i = 0; i < *properties; ++i)
            {
                const auto name = string();
                const auto length = count();
                if (! name || ! length || *length == 0 || *length > (std::uint32_t) (end - next))
                    return {};

                const unsigned char* value = next;
                next += *length;
                if (*name != "Bypass")
                    continue;

                // The markers of JUCE's var: 1 an int (four bytes follow), 2 true, 3 false.
                if (*length == 1 && (value[0] == 2 || value[0] == 3))
                    found = value[0] == 2;
                else if (*length == 5 && value[0] == 1)
                    found = (value[1] | value[2] | value[3] | value[4]) != 0;
                else
                    return {};
            }

            const auto children = count();
            if (! children || *children != 0)
                return {};
            return found;
        }

    private:
        // A NUL-terminated string inside the bytes.
        std::optional<std::string_view> string()
        {
            const auto* nul = static_cast<const unsigned char*> (std::memchr (next, 0, (std::size_t) (end - next)));
            if (nul == nullptr)
                return {};
            const std::string_view text (reinterpret_cast<const char*> (next), (std::size_t) (nul - next));
            next = nul + 1;
            return text;
        }

        // JUCE's compressed integer: a byte giving the number of little-endian bytes that follow
        // (its top bit the sign); only small non-negative counts are ever written here.
        std::optional<std::uint32_t> count()
        {
            if (next == end)
                return {};
            const unsigned lengthByte = *next++;
            if ((lengthByte & 0x80) != 0 || lengthByte > 4 || lengthByte > (std::size_t) (end - next))
                return {};

            std::uint32_t value = 0;
            for (unsigned i = 0; i < lengthByte; ++i)
                value |= (std::uint32_t) *next++ << (8 * i);
            return value;
        }

        const unsigned char* next;
        const unsigned char* const end;
    };

    // JUCE's base64 alphabet (MemoryBlock::toBase64Encoding), not the usual one.
    bool isBase64Character (char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+';
    }
}

Vst3ComponentState splitVst3ComponentState (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    Vst3ComponentState state;
    state.pluginBytes = size;

    constexpr std::size_t sizeField = sizeof (std::uint64_t);
    if (bytes == nullptr || size < trailerMark.size() + 2 * sizeField
        || std::memcmp (bytes + size - trailerMark.size(), trailerMark.data(), trailerMark.size()) != 0)
        return state;

    const auto* field = bytes + size - trailerMark.size() - sizeField;
    std::uint64_t privateSize = 0;
    for (std::size_t i = 0; i < sizeField; ++i)
        privateSize |= (std::uint64_t) field[i] << (8 * i);

    // Room for the private data and the eight zero bytes before it.
    const std::uint64_t room = size - trailerMark.size() - 2 * sizeField;
    if (privateSize > room)
        return state;

    const auto* privateData = field - privateSize;
    state.pluginBytes = (std::size_t) (room - privateSize);
    if (privateSize > 0)
        state.bypassed = PrivateDataReader (privateData, (std::size_t) privateSize).bypass();
    return state;
}

bool decodeLv2StateString (const char* text, std::size_t size, juce::MemoryBlock& decoded)
{
    decoded.reset();
    if (text == nullptr)
        return false;

    // The string as stored ends at its NUL, if it has one inside the given size.
    const std::string_view whole (text, size);
    const auto stringEnd = whole.find ('\0');
    const auto string = whole.substr (0, stringEnd);

    const auto dot = string.find ('.');
    if (dot == std::string_view::npos || dot == 0 || dot > 10)
        return false;

    std::uint64_t length = 0;
    for (const char c : string.substr (0, dot))
    {
        if (c < '0' || c > '9')
            return false;
        length = length * 10 + (std::uint64_t) (c - '0');
    }

    const auto encoded = string.substr (dot + 1);
    for (const char c : encoded)
        if (! isBase64Character (c))
            return false;

    // Six bits a character: a length the text cannot fill is damage.
    if (length > maxStateBytes || length > ((std::uint64_t) encoded.size() * 6 + 7) / 8)
        return false;

    return decoded.fromBase64Encoding (juce::String (juce::CharPointer_UTF8 (string.data()), juce::CharPointer_UTF8 (string.data() + string.size())))
        && decoded.getSize() == length;
}
}
