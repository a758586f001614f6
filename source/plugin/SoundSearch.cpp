#include "SoundSearch.h"
#include "SoundList.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace vemra
{
namespace
{
    // Latin letters with accents and the ligatures, folded to what a musician types without
    // them: ranges of code points (Latin-1, Latin Extended-A, the comma-below letters of
    // Romanian), each to one spelling. Case pairs sit side by side in these blocks, so one range
    // holds both cases. Letters outside the table keep their own (lower-cased) form.
    struct Fold
    {
        char32_t first, last;
        const char* to;
    };

    constexpr auto folds = std::to_array<Fold> ({
        { 0xc0, 0xc5, "a" },    { 0xc6, 0xc6, "ae" },  { 0xc7, 0xc7, "c" },   { 0xc8, 0xcb, "e" },
        { 0xcc, 0xcf, "i" },    { 0xd0, 0xd0, "d" },   { 0xd1, 0xd1, "n" },   { 0xd2, 0xd6, "o" },
        { 0xd8, 0xd8, "o" },    { 0xd9, 0xdc, "u" },   { 0xdd, 0xdd, "y" },   { 0xde, 0xde, "th" },
        { 0xdf, 0xdf, "ss" },   { 0xe0, 0xe5, "a" },   { 0xe6, 0xe6, "ae" },  { 0xe7, 0xe7, "c" },
        { 0xe8, 0xeb, "e" },    { 0xec, 0xef, "i" },   { 0xf0, 0xf0, "d" },   { 0xf1, 0xf1, "n" },
        { 0xf2, 0xf6, "o" },    { 0xf8, 0xf8, "o" },   { 0xf9, 0xfc, "u" },   { 0xfd, 0xfd, "y" },
        { 0xfe, 0xfe, "th" },   { 0xff, 0xff, "y" },
        { 0x100, 0x105, "a" },  { 0x106, 0x10d, "c" }, { 0x10e, 0x111, "d" }, { 0x112, 0x11b, "e" },
        { 0x11c, 0x123, "g" },  { 0x124, 0x127, "h" }, { 0x128, 0x131, "i" }, { 0x132, 0x133, "ij" },
        { 0x134, 0x135, "j" },  { 0x136, 0x138, "k" }, { 0x139, 0x142, "l" }, { 0x143, 0x14b, "n" },
        { 0x14c, 0x151, "o" },  { 0x152, 0x153, "oe" }, { 0x154, 0x159, "r" }, { 0x15a, 0x161, "s" },
        { 0x162, 0x167, "t" },  { 0x168, 0x173, "u" }, { 0x174, 0x175, "w" }, { 0x176, 0x178, "y" },
        { 0x179, 0x17e, "z" },  { 0x17f, 0x17f, "s" },
        { 0x218, 0x219, "s" },  { 0x21a, 0x21b, "t" },
        // The combining marks of decomposed text ("e" and U+0301): the letter before them stays.
        { 0x300, 0x36f, "" },
        { 0x1e9e, 0x1e9e, "ss" },
        // The ligatures of the Alphabetic Presentation Forms.
        { 0xfb00, 0xfb00, "ff" }, { 0xfb01, 0xfb01, "fi" }, { 0xfb02, 0xfb02, "fl" }, { 0xfb03, 0xfb03, "ffi" },
        { 0xfb04, 0xfb04, "ffl" }, { 0xfb05, 0xfb06, "st" },
    });

    constexpr bool inOrderWithoutOverlap()
    {
        for (std::size_t i = 0; i < folds.size(); ++i)
            if (folds[i].last < folds[i].first || (i > 0 && folds[i].first <= folds[i - 1].last))
                return false;
        return true;
    }
    static_assert (inOrderWithoutOverlap());

    const char* folded (char32_t c)
    {
        const auto f = std::upper_bound (folds.begin(), folds.end(), c, [] (char32_t x, const Fold& row) { return x < row.first; });
        return f != folds.begin() && c <= std::prev (f)->last ? std::prev (f)->to : nullptr;
    }

    // The query's words, folded; blanks of any kind separate them.
    std::vector<std::string> wordsOf (const juce::String& text)
    {
        std::vector<std::string> words;
        juce::StringArray tokens;
        tokens.addTokens (text, " \t\r\n", {});
        for (const auto& token : tokens)
            if (auto word = foldForSearch (token); ! word.empty())
                words.push_back (std::move (word));
        return words;
    }
}

std::string foldForSearch (const juce::String& text)
{
    std::string out;
    out.reserve ((std::size_t) text.getNumBytesAsUTF8());
    for (auto c : text)
    {
        if (c < 0x80)
        {
            out += (char) (c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
            continue;
        }
        if (const char* to = folded ((char32_t) c))
        {
            out += to;
            continue;
        }
        c = juce::CharacterFunctions::toLowerCase (c);
        char bytes[8] {};
        const auto n = juce::CharPointer_UTF8 (bytes).getBytesRequiredFor (c);
        juce::CharPointer_UTF8 (bytes).write (c);
        out.append (bytes, n);
    }
    return out;
}

std::vector<int> filterSounds (const SoundList& list, const SoundFilter& filter, const Favourites& favourites)
{
    const auto words = wordsOf (filter.text);
    const auto& sounds = list.all();
    const auto tag = filter.tag.trim();
    const auto keeps = [&] (std::size_t i)
    {
        const auto& sound = sounds[i];
        if (filter.category.isNotEmpty() && ! sound.category.equalsIgnoreCase (filter.category))
            return false;
        if (tag.isNotEmpty() && ! sound.tags.contains (tag, true))
            return false;
        const auto& text = list.searchText (i);
        return std::all_of (words.begin(), words.end(), [&text] (const std::string& w) { return text.find (w) != std::string::npos; });
    };

    std::vector<int> kept;
    if (filter.favouritesOnly)
    {
        // Far fewer stars than sounds: each star is looked up, and a star whose sound is gone
        // finds nothing.
        for (const auto& key : favourites.keys())
            if (const int i = list.indexOfKey (key); i >= 0 && keeps ((std::size_t) i))
                kept.push_back (i);
        std::sort (kept.begin(), kept.end());
        return kept;
    }
    kept.reserve (sounds.size());
    for (std::size_t i = 0; i < sounds.size(); ++i)
        if (keeps (i))
            kept.push_back ((int) i);
    return kept;
}
}
