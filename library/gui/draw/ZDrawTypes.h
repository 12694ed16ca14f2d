#pragma once
// The value types of all drawing: rectangles and points (integer and fractional), the pen of the line
// operations, the blend modes, and the kinds the drawer's operations and style queries take by name. GUI thread
// only, like everything that draws.

#include "library/core/ZColor.h"
#include "library/core/ZFlagSet.h"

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

// Per-edge union and intersection of inclusive rectangles; an empty operand leaves the other.
ZRect UnionRect(const ZRect& a, const ZRect& b);
ZRect IntersectRect(const ZRect& a, const ZRect& b);
bool ContainsRect(const ZRect& outer, const ZRect& inner);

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

// How a text sits in its rectangle; combine with |. Centre and Right together justify, neither starts the lines
// at the left; VerticalCentre (which wins) and Bottom place the block, else it starts at the top. A single line
// neither wraps nor goes past the first newline.
enum class ZTextFlags : uint8_t
{
    None = 0,
    Centre = 1,
    Right = 2,
    Justify = 3,
    Bottom = 4,
    VerticalCentre = 8,
    SingleLine = 16,
};
template <>
struct ZFlagSet<ZTextFlags> : std::true_type
{
};

// The horizontal alignment of a line: None (left), Centre, Right or Justify.
constexpr ZTextFlags HorizontalAlignment(ZTextFlags flags) { return flags & ZTextFlags::Justify; }

// The fonts a style offers for controls, by the names descriptions give them ("normal" to "large4"); Control
// asks for the font of the control being painted.
enum class ZFontSlot : int32_t
{
    Control = -1,
    Normal = 0,
    Bold = 1,
    Italic = 2,
    Small = 3,
    Large1 = 4,
    Large2 = 5,
    Large3 = 6,
    Large4 = 7,
};
inline constexpr int32_t kFontSlotCount = 8;
// The keywords of the font slots from Normal on, in value order.
extern const char* const kFontSlotNames[kFontSlotCount];

// The state a style chooses a control's look by; combine with |.
enum class ZControlState : uint8_t
{
    None = 0,
    Enabled = 1,  // with every ancestor up to the window
    Focused = 2,
    Hovered = 4,
    Pressed = 8,
};
template <>
struct ZFlagSet<ZControlState> : std::true_type
{
};

// How resampling reads between source pixels. Enlarging never uses Nearest (it takes Bilinear instead);
// alpha masks read Bicubic as Bilinear.
enum class ZInterpolation : int32_t
{
    Nearest = 0,
    Bilinear = 1,
    Bicubic = 2,
};

// The direction of a two-colour gradient from its first colour to its second; a value that is not LeftToRight
// runs top to bottom.
enum class ZGradientDirection : int32_t
{
    LeftToRight = 1,
    TopToBottom = 2,
};

// The gradient fills of styles and frames, by the names style definitions give them, with colours A and B:
// Vertical A to B top to bottom, Inverted B to A, Double A to B in the upper (left) half and back to A in the
// lower (right) one, Double inverted the reverse. Other values draw nothing.
enum class ZGradientType : int32_t
{
    Vertical = 0,
    VerticalInverted = 1,
    VerticalDouble = 2,
    VerticalDoubleInverted = 3,
    Horizontal = 4,
    HorizontalInverted = 5,
    HorizontalDouble = 6,
    HorizontalDoubleInverted = 7,
};

// How a bitmap part fills a destination, by the names style definitions give them: Stretch scales it,
// HPattern repeats it across and stretches it down, VPattern repeats it down and stretches it across, Pattern
// repeats it both ways. A value with bit 2 set (Disabled) draws nothing.
enum class ZBitmapLayout : uint8_t
{
    Stretch = 0,
    HPattern = 1,
    VPattern = 2,
    Pattern = 3,
    Disabled = 4,
};

// Where a fitted image goes in its target; combine with |. Without a horizontal (vertical) flag it is centred
// that way. Stretch wins over alignment, Left over Right, Top over Bottom.
enum class ZFitFlags : int32_t
{
    Centre = 0,
    Left = 1,
    Right = 2,
    StretchWidth = 4,
    Top = 8,
    Bottom = 16,
    StretchHeight = 32,
};
template <>
struct ZFlagSet<ZFitFlags> : std::true_type
{
};
