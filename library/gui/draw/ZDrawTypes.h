#pragma once
// The value types of all drawing: rectangles and points (integer and fractional), the pen of the line
// operations and the blend modes. GUI thread only, like everything that draws.

#include "library/core/ZColor.h"

#include <concepts>
#include <cstdint>
#include <type_traits>
#include <utility>

// An inclusive pixel rectangle: width is right - left + 1; empty when right < left or bottom < top.
struct ZRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = -1;
    int32_t bottom = -1;

    constexpr bool IsEmpty() const { return right < left || bottom < top; }
    // Puts reversed corners in order.
    constexpr void Normalize()
    {
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
    }
    friend constexpr bool operator==(const ZRect&, const ZRect&) = default;

    // Cuts the segment a-b to this rectangle; true when something is left, the points then inside and ordered by
    // x (a.x <= b.x). On false the points may be reordered or partly cut.
    bool ClipLine(int32_t& ax, int32_t& ay, int32_t& bx, int32_t& by) const;
};

// A rectangle in fractional pixels.
struct ZRectF
{
    double left = 0;
    double top = 0;
    double right = -1;
    double bottom = -1;
    friend constexpr bool operator==(const ZRectF&, const ZRectF&) = default;
};

struct ZPoint
{
    int32_t x = 0;
    int32_t y = 0;
    friend constexpr bool operator==(const ZPoint&, const ZPoint&) = default;
};

// Integer coordinates are pixel centres: (i, j) lands wholly on pixel (i, j).
struct ZPointF
{
    double x = 0;
    double y = 0;
    friend constexpr bool operator==(const ZPointF&, const ZPointF&) = default;
};

// The blend modes, in the order of their names; None and every value outside AlphaBlend..DarkenByContrast
// draw nothing.
enum class ZBlendMode : int32_t
{
    None = 0,
    AlphaBlend,
    Combine,
    Modulate,
    Screen,
    ModulateScreen,
    ScreenModulate,
    Color,
    ColorWithSaturation,
    ColorMulSaturation,
    CopyS,
    CopyV,
    Copy,
    Overlay,
    Invert,
    Add,
    Subtract,
    Average,
    Min,
    Max,
    Lighten,
    Darken,
    Difference,
    IncContrast,
    DecContrast,
    LightenByContrast,
    DarkenByContrast,
};

inline constexpr int32_t kBlendModeCount = 27;
inline constexpr int32_t kFirstDrawingBlendMode = 1;
inline constexpr int32_t kLastDrawingBlendMode = 26;

// The 27 names in value order, then an empty entry.
extern const char* const kBlendModeNames[kBlendModeCount + 1];

// Whether the mode draws at all (1 to 26).
constexpr bool IsDrawingBlendMode(ZBlendMode mode)
{
    const auto value = static_cast<int32_t>(mode);
    return value >= kFirstDrawingBlendMode && value <= kLastDrawingBlendMode;
}

// A mode from any integer: values outside 0..26 become None rather than being cut to 32 bits.
template <std::integral Integer>
constexpr ZBlendMode ToBlendMode(Integer value)
{
    if constexpr (std::is_signed_v<Integer>)
    {
        if (value < 0)
            return ZBlendMode::None;
    }
    if (static_cast<std::make_unsigned_t<Integer>>(value) > static_cast<unsigned>(kLastDrawingBlendMode))
        return ZBlendMode::None;
    return static_cast<ZBlendMode>(static_cast<int32_t>(value));
}

// The line style of the line operations; the software drawer ignores the width (its lines are one pixel wide).
struct ZPen
{
    ZColor color;
    int32_t width = 1;
    ZBlendMode mode = ZBlendMode::AlphaBlend;
};
