#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace vemra
{
    class Favourites;
    class SoundList;

    // What the browser shows of the list: every word of the text must occur in the sound's
    // name, category, tags or author, regardless of case and of Latin accents ("cafe" finds
    // "Café", "strasse" finds "Straße"); a category and a tag must equal one of the sound's
    // (regardless of case); favouritesOnly keeps the starred ones. Empty fields keep every sound.
    struct SoundFilter
    {
        juce::String text;
        juce::String category;
        juce::String tag;
        bool favouritesOnly = false;

        bool keepsAll() const { return text.trim().isEmpty() && category.isEmpty() && tag.isEmpty() && ! favouritesOnly; }
    };

    // Indices into list.all() of the sounds the filter keeps, in list order. Cheap enough for
    // every keystroke: the list holds each sound's text folded already.
    std::vector<int> filterSounds (const SoundList& list, const SoundFilter& filter, const Favourites& favourites);

    // Text as the search compares it: lower case, Latin letters without their accents (ligatures
    // and ß spelled out), combining marks dropped, as UTF-8.
    std::string foldForSearch (const juce::String& text);
}
