#include "VemraFonts.h"

#include "Artwork.h"

namespace
{
    juce::Font fontOf (const juce::Typeface::Ptr& type, float height)
    {
       #if JUCE_MAJOR_VERSION >= 8
        return juce::Font (juce::FontOptions (type).withHeight (height));
       #else
        return juce::Font (type).withHeight (height);
       #endif
    }
}

juce::Font sat (float height)
{
    static const juce::Typeface::Ptr type =
        juce::Typeface::createSystemTypefaceFor (Artwork::SatoshiRegular_otf, (size_t) Artwork::SatoshiRegular_otfSize);
    return fontOf (type, height);
}

juce::Font satBold (float height)
{
    static const juce::Typeface::Ptr type =
        juce::Typeface::createSystemTypefaceFor (Artwork::SatoshiBold_otf, (size_t) Artwork::SatoshiBold_otfSize);
    return fontOf (type, height);
}

juce::Font brand (float height)
{
    static const juce::Typeface::Ptr type =
        juce::Typeface::createSystemTypefaceFor (Artwork::ClashDisplayBold_otf, (size_t) Artwork::ClashDisplayBold_otfSize);
    return fontOf (type, height);
}
