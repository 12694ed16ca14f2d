#pragma once
// What every skinned control reads of its skin node (one element of the editor layout) and how it draws what it
// read: pairs, colours, the disabled alpha, images by name with their disabled companions, nine-slice corners,
// and the window scale its skin lengths are multiplied by. Skin lengths are unscaled pixels. GUI thread only;
// readers never throw: a missing attribute gives the default, a number that does not parse 0.

#include "library/gui/draw/ZColorAdjustments.h"
#include "library/gui/draw/ZDrawTypes.h"
#include "library/io/xml/ZXMLKey.h"

#include <cstdint>
#include <vector>

class ZBitmap;
class ZDrawer;
class ZImageList;
class ZImageRegistry;
class ZString;
class ZXMLNode;

// The window's horizontal and vertical scale, which the editor keeps every skinned control's pair equal to.
struct ZSkinScale
{
    double x = 1.0;
    double y = 1.0;
    friend constexpr bool operator==(const ZSkinScale&, const ZSkinScale&) = default;
};

// A skin length on an axis: length x scale to the nearest integer, ties to even.
int32_t ScaleSkinLength(double length, double scale);
// A real to the nearest integer, ties to even, saturated to int32 (NaN gives 0).
int32_t RoundSkin(double value);

// The largest extent a skin gives a control: a size read from a layout element (or an image) is limited to
// 0 .. this on each axis, so that a negative size paints nothing and a huge one stays inside the drawers'
// integer arithmetic.
inline constexpr int32_t kMaxSkinExtentPx = 16384;
ZPoint ClampSkinSize(ZPoint size);

// An optional '-' and decimal digits from the start of the text, anything else ending the number (saturated to
// int32); an empty text or one without digits gives 0. The "width" of a slider, each piece of a filler list.
int32_t ParseSkinInteger(const ZString& text);
// Two integers separated by a comma, else by a semicolon; a field that does not read stays 0.
ZPoint ParseSkinPair(const ZString& text);
// The pair of the attribute, or the default when the node has none.
ZPoint ReadSkinPair(const ZXMLNode& node, const ZXMLKey& key, ZPoint defaultPair);
// RRGGBB (opaque) or RRGGBBAA, either case; the default when absent.
ZColor ReadSkinColor(const ZXMLNode& node, const ZXMLKey& key, ZColor defaultColor);
// "disabledalpha" of the node, else of its parent element, else 30.
uint8_t ReadSkinDisabledAlpha(const ZXMLNode& node);
// Integer, flag and real forms.
int32_t ReadSkinInteger(const ZXMLNode& node, const ZXMLKey& key, int32_t defaultValue);
bool ReadSkinFlag(const ZXMLNode& node, const ZXMLKey& key, bool defaultValue);
double ReadSkinReal(const ZXMLNode& node, const ZXMLKey& key, double defaultValue);
// Degrees in the description, radians in the control.
double ReadSkinAngle(const ZXMLNode& node, const ZXMLKey& key, double defaultDegrees);

// 8-bit opacities combined: (a x (b + 1)) >> 8.
constexpr uint8_t CombineSkinAlpha(uint8_t a, uint8_t b) { return uint8_t((uint32_t(a) * (uint32_t(b) + 1)) >> 8); }
// A text or shape colour of a disabled control: alpha A becomes ((A + 1) x disabled alpha) >> 8.
constexpr ZColor DisabledSkinColor(ZColor color, uint8_t disabledAlpha)
{
    const uint32_t alpha = ((uint32_t(color.GetAlpha()) + 1) * disabledAlpha) >> 8;
    return ZColor((color.GetARGB() & 0x00FFFFFFu) | (alpha << 24));
}

// The colour adjustments of the control's element (the "Colorize..." and "Adjust..." keys), read once per loader
// before its images.
ZColorAdjustments ReadSkinColorAdjustments(const ZXMLNode& node);
// Loads the image the attribute names, with its numbered size variants, into the list: the editor's image set
// first (images may be null), then the global registry, recoloured by the adjustments. An empty or missing name
// loads nothing; an unknown one leaves the list empty too.
void LoadSkinImage(ZImageList& list, const ZXMLNode& node, const ZXMLKey& key, ZImageRegistry* images,
                   const ZColorAdjustments& adjustments);

// The layer an image with a disabled companion draws: the disabled list at 255 when the control is disabled and
// that list has variants, else the normal list at 255 (enabled) or the disabled alpha (disabled); null when the
// chosen list is empty (the layer is not drawn).
struct ZSkinImageLayer
{
    ZImageList* list = nullptr;
    uint8_t alpha = 255;
};
ZSkinImageLayer ChooseSkinImage(ZImageList& normal, ZImageList* disabled, bool enabled, uint8_t disabledAlpha);
// The variant of a stretched layer: the one for the control's width, a half-size variant allowed. Null for an
// empty list or an image that cannot be read.
ZBitmap* SelectSkinVariant(ZImageList& list, int32_t widthPx, bool allowHalf);
// The whole of a variant as a source rectangle.
ZRect WholeSkinRect(const ZBitmap& variant);
// A nine-slice corner of the natural image converted to the variant drawn (integer division per axis).
ZPoint ConvertSkinCorner(ZPoint corner, const ZBitmap& variant, ZPoint naturalSize);
// The natural size of a list: its largest variant's (the last one added), {0, 0} for an empty list.
ZPoint NaturalSkinSize(const ZImageList& list);

// The parts of a skin text between its separators, in order (an empty text is one empty part).
std::vector<ZString> SplitSkinText(const ZString& text, char16_t separator);

// Required attributes of a layout element: a missing one throws the node's "Could not find required attribute
// ({0})." (the editor reports it as the control's load error).
ZPoint RequireSkinPair(const ZXMLNode& node, const ZXMLKey& key);
ZString RequireSkinText(const ZXMLNode& node, const ZXMLKey& key);

// A background layer with a disabled companion, nine-sliced into (0, 0, size - 1): with corner.x 0 the variant for
// the width stretched whole (a half-size variant allowed); otherwise the variant for the natural width x resize x
// scale, its corners (natural pixels, converted to the variant) drawn at resize x scale. The opacity is the layer's
// blended with the bitmap alpha, ((layer + 1) x bitmap alpha) >> 8. Nothing for an empty list or an unreadable image.
void PaintSkinNineSlice(ZDrawer& drawer, ZImageList& normal, ZImageList* disabled, bool enabled, uint8_t disabledAlpha,
                        ZPoint corner, double resize, double scaleX, uint8_t bitmapAlpha, ZPoint sizePx);

// The colour with another alpha.
constexpr ZColor SkinColorWithAlpha(ZColor color, uint8_t alpha)
{
    return ZColor((color.GetARGB() & 0x00FFFFFFu) | uint32_t(alpha) << 24);
}
// A pixel coordinate summed from scaled skin lengths, kept inside int32 (huge lengths saturate).
constexpr int32_t SaturateSkinPx(int64_t value)
{
    return int32_t(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
}
