#include "library/gui/draw/ZDrawTypes.h"

#include <algorithm>

const char* const kBlendModeNames[kBlendModeCount + 1] = {"None",
                                                          "AlphaBlend",
                                                          "Combine",
                                                          "Modulate",
                                                          "Screen",
                                                          "ModulateScreen",
                                                          "ScreenModulate",
                                                          "Color",
                                                          "ColorWithSaturation",
                                                          "ColorMulSaturation",
                                                          "CopyS",
                                                          "CopyV",
                                                          "Copy",
                                                          "Overlay",
                                                          "Invert",
                                                          "Add",
                                                          "Subtract",
                                                          "Average",
                                                          "Min",
                                                          "Max",
                                                          "Lighten",
                                                          "Darken",
                                                          "Difference",
                                                          "IncContrast",
                                                          "DecContrast",
                                                          "LightenByContrast",
                                                          "DarkenByContrast",
                                                          ""};

const char* const kFontSlotNames[kFontSlotCount] = {"normal", "bold",   "italic", "small",
                                                    "large1", "large2", "large3", "large4"};

ZRect UnionRect(const ZRect& a, const ZRect& b)
{
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return ZRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom)};
}

ZRect IntersectRect(const ZRect& a, const ZRect& b)
{
    const ZRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
    return r.IsEmpty() ? ZRect{} : r;
}

bool ContainsRect(const ZRect& outer, const ZRect& inner)
{
    return !outer.IsEmpty() && inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}
