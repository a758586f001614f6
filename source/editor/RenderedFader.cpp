#include "RenderedFader.h"

#include "PanelLayout.h"

void RenderedFader::draw (juce::Graphics& g, const juce::Image& strip, int line, float proportion, juce::Rectangle<float> area)
{
    const float p = juce::jlimit (0.0f, 1.0f, proportion);
    const int cell = strip.getWidth() / vemra::faderColumns;

    if (cache.isNull())
        cache = juce::Image (juce::Image::ARGB, juce::jmax (1, cell), juce::jmax (1, cell), true);

    if (p != lastProportion)
    {
        constexpr int lastColumn = vemra::faderColumns - 1;
        const float f = p * (float) lastColumn;
        const int i = (int) f;
        const int j = juce::jmin (i, lastColumn - 1) + 1;
        const auto t = (std::uint32_t) juce::roundToInt ((f - (float) i) * 256.0f);

        {
            const juce::Image::BitmapData source (strip, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData target (cache, juce::Image::BitmapData::writeOnly);

            if (strip.getWidth() >= vemra::faderColumns)
            {
                for (int y = 0; y < cell; ++y)
                {
                    const auto* from = reinterpret_cast<const std::uint32_t*> (source.getLinePointer (line * cell + y));
                    const auto* a = from + i * cell;
                    const auto* b = from + j * cell;
                    auto* to = reinterpret_cast<std::uint32_t*> (target.getLinePointer (y));

                    for (int x = 0; x < cell; ++x)
                        to[x] = blendPixel (a[x], b[x], t);
                }
            }
        }
        lastProportion = p;
    }

    g.drawImage (cache, area, juce::RectanglePlacement::stretchToFit);
}
