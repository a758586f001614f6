#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vemra
{
// Strict UTF-8, the one form every reader of ours accepts: each lead byte announces its
// continuation bytes, with no overlong form, no surrogate and nothing above U+10FFFF. A looser
// reading lets two different byte strings mean one character: JUCE's pool of names matches names
// by their characters, so after "V\xC0\xB2" a later "V2" came back as the first one's bytes.

// The character at `text[at]`, moving `at` past it; none when the bytes there are not strict UTF-8.
std::optional<char32_t> nextUtf8Character (std::string_view text, std::size_t& at);

bool isStrictUtf8 (std::string_view text);
}
