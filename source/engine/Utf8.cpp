#include "Utf8.h"

namespace vemra
{
std::optional<char32_t> nextUtf8Character (std::string_view text, std::size_t& at)
{
    if (at >= text.size())
        return std::nullopt;

    const auto lead = (unsigned char) text[at];
    const int more = lead < 0x80 ? 0
                   : lead >= 0xc2 && lead < 0xe0 ? 1
                   : lead >= 0xe0 && lead < 0xf0 ? 2
                   : lead >= 0xf0 && lead < 0xf5 ? 3 : -1;
    if (more < 0 || at + (std::size_t) more >= text.size())
        return std::nullopt;

    char32_t code = more == 0 ? lead : more == 1 ? (lead & 0x1fu) : more == 2 ? (lead & 0x0fu) : (lead & 0x07u);
    for (int k = 1; k <= more; ++k)
    {
        const auto next = (unsigned char) text[at + (std::size_t) k];
        if ((next & 0xc0) != 0x80)
            return std::nullopt;
        code = (code << 6) | (next & 0x3fu);
    }

    // The shortest form only, and characters only.
    static constexpr char32_t smallest[] { 0, 0x80, 0x800, 0x10000 };
    if (code < smallest[more] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return std::nullopt;

    at += (std::size_t) more + 1;
    return code;
}

bool isStrictUtf8 (std::string_view text)
{
    for (std::size_t at = 0; at < text.size();)
        if (! nextUtf8Character (text, at))
            return false;
    return true;
}
}
