#pragma once

#include <array>
#include <cstdint>

// Where the controls sit on the front-panel picture. All positions are design units in picture
// coordinates: the picture covers the editor's design rectangle (0, 44, 1000, 560), so the
// editor adds 44 to every y. The editor lays its components out from these tables, the
// look-and-feel reads the knob sizes and atlas blocks from them, and the artwork generator
// prints the panel around them, so the three can never disagree.
namespace vemra
{

// One knob: centre and top-face radii in design units, the visible side below the top face,
// and its block of frames in the knob atlas (pixels; frames are drawn at two pixels per unit).
struct KnobGeometry
{
    std::int32_t parameter;
    float centreX, centreY;
    float radiusX, radiusY;
    float depth;
    std::int32_t frameSize;
    std::int32_t atlasTop;
};

// One fader: the rail's centre line and the extreme positions of the cap's centre;
// `top` is the maximum value.
struct FaderRail
{
    std::int32_t parameter;
    float x, top, bottom;
};

// One selector button printed on the panel: it sets `parameter` to `value`.
struct PanelButton
{
    std::int32_t parameter;
    std::int32_t value;
    const char* label;   // UTF-8; the footage labels end in U+2032 PRIME
    float x, y, width, height;
};

constexpr int numKnobs = 10;
constexpr int numFaders = 10;
constexpr int numPanelButtons = 6;

// Frames per knob in the atlas: position f / 180 of the travel for f = 0 ... 180.
constexpr int knobFrames = 181;

// The fader strip: eight views of each cap along its travel, in cells of 84 pixels.
constexpr int faderColumns = 8;
constexpr int faderCellPixels = 84;

// Half a cap cell in design units: a fader component reaches this far beyond both ends of its
// rail, and the look-and-feel takes it off again, so the cap's centre travels from top to bottom.
constexpr float faderHalfCell = 21.0f;

// The panel picture's design rectangle inside the editor.
constexpr float panelTop = 44.0f;
constexpr float panelWidth = 1000.0f;
constexpr float panelHeight = 560.0f;

// The knob atlas is 4096 pixels wide: every block's atlasTop below is the running sum of the
// block heights at that width, so the ten blocks fill 11000 lines exactly.
constexpr int knobAtlasWidth = 4096;
constexpr int knobAtlasHeight = 11000;

constexpr std::array<KnobGeometry, numKnobs> geometry {{
    { 0,  446.2519f, 214.8039f, 63.9764f, 61.5753f, 5.8761f, 288, 0 },
    { 1,  423.2509f, 344.8229f, 28.7151f, 27.6375f, 5.876f,  148, 3744 },
    { 2,  196.7975f, 443.7645f, 21.689f,  20.8749f, 5.876f,  120, 4780 },
    { 3,  355.7074f, 443.7645f, 21.6889f, 20.8749f, 5.876f,  120, 5500 },
    { 5,  578.2129f, 258.5715f, 24.6281f, 23.7038f, 5.876f,  132, 6220 },
    { 4,  602.3539f, 186.7847f, 24.6384f, 23.7137f, 5.876f,  132, 7012 },
    { 6,  836.3488f, 101.3849f, 28.7151f, 27.6375f, 5.876f,  148, 7804 },
    { 7,  882.0287f, 443.7645f, 21.6889f, 20.8749f, 5.876f,  120, 8840 },
    { 20, 524.7529f, 443.7645f, 21.6888f, 20.8749f, 5.876f,  120, 9560 },
    { 21, 682.2149f, 443.7645f, 21.6888f, 20.8749f, 5.876f,  120, 10280 },
}};

constexpr std::array<FaderRail, numFaders> rails {{
    { 13, 86.6055f,  207.9908f, 327.7255f },
    { 14, 133.945f,  207.9908f, 327.7255f },
    { 15, 181.2844f, 207.9908f, 327.7255f },
    { 16, 228.6239f, 207.9908f, 327.7255f },
    { 17, 275.9633f, 207.9908f, 327.7255f },
    { 18, 323.3027f, 207.9908f, 327.7255f },
    { 8,  740.0f,    234.4808f, 338.3215f },
    { 9,  796.1468f, 234.4808f, 338.3215f },
    { 10, 852.2936f, 234.4808f, 338.3215f },
    { 11, 908.4404f, 234.4808f, 338.3215f },
}};

constexpr std::array<PanelButton, numPanelButtons> panelButtons {{
    { 12, 0, "4\xe2\x80\xb2",  109.7248f, 374.5989f, 55.0459f, 23.5283f },
    { 12, 1, "8\xe2\x80\xb2",  173.0275f, 374.5989f, 55.0459f, 23.5283f },
    { 12, 2, "16\xe2\x80\xb2", 236.3303f, 374.5989f, 55.0458f, 23.5283f },
    { 23, 1, "1/3", 487.3394f, 347.1862f, 51.7432f, 23.5284f },
    { 23, 2, "2/3", 547.3394f, 347.1862f, 51.7432f, 23.5284f },
    { 23, 3, "3/3", 607.8899f, 347.1862f, 51.7431f, 23.5284f },
}};

// Rows 4 and 5 hold filter velocity before envelope amount; the knob's row, not its
// parameter, picks its block in the atlas.
static_assert (geometry[0].parameter == 0 && geometry[4].parameter == 5 && geometry[5].parameter == 4
               && geometry[8].parameter == 20 && geometry[9].parameter == 21);
constexpr bool atlasBlocksAreContiguous()
{
    int top = 0;
    for (const auto& knob : geometry)
    {
        const int perLine = knobAtlasWidth / knob.frameSize;
        const int lines = (knobFrames + perLine - 1) / perLine;
        if (knob.atlasTop != top)
            return false;
        top += lines * knob.frameSize;
    }
    return top == knobAtlasHeight;
}
static_assert (atlasBlocksAreContiguous());

static_assert (rails[0].parameter == 13 && rails[6].parameter == 8 && rails[9].parameter == 11);
static_assert (panelButtons[0].parameter == 12 && panelButtons[3].parameter == 23);

} // namespace vemra
