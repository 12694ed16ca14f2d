#pragma once
// A style that answers fixed colours by index and metrics by number, and scales nothing: for pixel tests of what a
// control paints with its style's colours.
#include "library/gui/draw/ZStyleQueries.h"

#include <map>

namespace controls_test
{
class FixedStyle : public ZStyleQueries
{
public:
    const ZAlphaMask* GetStdIcon(int32_t, const ZControl*, ZControlState) override { return nullptr; }
    const ZBitmap* GetStdBitmap(int32_t, const ZControl*, ZControlState) override { return nullptr; }
    const ZGlyphLayout* GetFont(ZFontSlot, const ZControl*, ZControlState) override { return nullptr; }
    ZColor GetColor(int32_t index, const ZControl*, ZControlState) override { return colors[index]; }
    ZColor GetContrastColor(ZColor color, const ZControl*, ZControlState) override { return color; }
    int32_t GetMetric(int32_t index) override { return metrics.count(index) != 0 ? metrics[index] : 0; }
    double ScaleX(double value) override { return value; }
    double ScaleY(double value) override { return value; }
    uint8_t GetTextShadowAlpha(const ZControl*) override { return 0; }

    std::map<int32_t, ZColor> colors{{1, ZColor(0xFFFF0000u)}, {2, ZColor(0xFF00FF00u)}, {3, ZColor(0xFF0000FFu)}};
    std::map<int32_t, int32_t> metrics;
};
}  // namespace controls_test
