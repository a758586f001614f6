/*
 * Decodes the text form of a memory block and tells whether bytes are the instrument's own state.
 * The two functions share no data: a caller holding text decodes it first, then passes the bytes
 * on. Refusal is an empty optional in one and a message fragment in the other.
 */
#include "StateParts.h"
#include "MessageText.h"

#include "StateReader.h"

namespace render::stateParts
{
namespace
{
    // The root element of the instrument's own state, as its processor writes it.
    constexpr const char* instrumentStateType = "VemraZivoState";

    // JUCE's MemoryBlock text form in this alphabet.
    constexpr std::string_view blockAlphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
}

std::optional<std::string> decodeBlockText (std::string_view text)
{
    const auto dot = text.find ('.');
    // A missing dot gives npos, which the second test refuses too. At most nine digits keep count
    // * 8 far from overflowing a 64-bit size_t.
    if (dot == 0 || dot > 9)      // no count, or one far beyond any state file
        return std::nullopt;

    std::size_t count = 0;
    for (const char c : text.substr (0, dot))
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        count = count * 10 + (std::size_t) (c - '0');
    }
    const auto characters = text.substr (dot + 1);
    // Six bits a character, rounded up: 4 bytes are 32 bits, and (32 + 5) / 6 gives 6 characters.
    if (characters.size() != (count * 8 + 5) / 6 || characters.find_first_not_of (blockAlphabet) != std::string_view::npos)
        return std::nullopt;

    juce::MemoryBlock block;
    block.fromBase64Encoding (juce::String (text.data(), text.size()));
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

juce::String checkInstrumentState (std::string_view bytes)
{
    if (bytes.empty())
        return "holds no state of the instrument";
    const auto state = vemra::readStateBlob (bytes.data(), (int) bytes.size());
    if (! state.isValid())
        return "is damaged: the instrument's state in it is cut short or unreadable";
    if (! state.hasType (instrumentStateType))
        return "holds the state of another plug-in (its root element is <" + shortened (state.getType().toString()) + ">)";
    return {};
}

} // namespace render::stateParts
