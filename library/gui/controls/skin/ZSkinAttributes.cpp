/*
 * Turns the attributes of a skin node into numbers, colours and image lists, and draws the image
 * layers made from them. The optional readers look an attribute up and fall back to a default,
 * while the required ones let the node throw. To paint, a layer goes through a fixed chain:
 * ChooseSkinImage gives the list and its opacity, NaturalSkinSize the full size, SelectSkinVariant
 * the bitmap and ConvertSkinCorner the corners on that bitmap. PaintSkinNineSlice runs the whole
 * chain. The functions keep no state between calls.
 */
#include "library/gui/controls/skin/ZSkinAttributes.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/images/ZImageRegistry.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Rounds with nearbyint, so under the default rounding mode 5 x 0.5 = 2.5 gives 2 and 7 x 0.5 =
// 3.5 gives 4.
int32_t ScaleSkinLength(double length, double scale)
{
    const double scaled = std::nearbyint(length * scale);
    // Written as a negation so that NaN, which fails every comparison, also ends here; converting
    // NaN or an out-of-range double to int32_t is undefined.
    if (!(scaled > -2147483648.0))
        return INT32_MIN;
    return scaled < 2147483647.0 ? int32_t(scaled) : INT32_MAX;
}

int32_t RoundSkin(double value)
{
    // NaN is the one value unequal to itself. It is caught first because ScaleSkinLength would
    // turn it into INT32_MIN.
    if (!(value == value))
        return 0;
    return ScaleSkinLength(value, 1.0);
}

ZPoint ClampSkinSize(ZPoint size)
{
    // The axes are limited independently: {-5, 20000} becomes {0, 16384}.
    return ZPoint{std::clamp(size.x, 0, kMaxSkinExtentPx), std::clamp(size.y, 0, kMaxSkinExtentPx)};
}

// "12px" gives 12 and "-7" gives -7, but "+5" and " 5" give 0 because the first character is
// neither '-' nor a digit.
int32_t ParseSkinInteger(const ZString& text)
{
    int32_t i = 0;
    const bool negative = text.Length() > 0 && text[0] == u'-';
    if (negative)
        ++i;
    int64_t magnitude = 0;
    // Capping after each digit keeps a long run of digits from overflowing int64. The cap is one
    // above INT32_MAX so that "-2147483648" still reads exactly; the clamp below brings the
    // positive case back to INT32_MAX.
    for (; i < text.Length() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        magnitude = std::min<int64_t>(magnitude * 10 + (text[i] - u'0'), int64_t(INT32_MAX) + 1);
    const int64_t value = negative ? -magnitude : magnitude;
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

ZPoint ParseSkinPair(const ZString& text)
{
    ZPoint pair;
    ZFormatParser comma(ZString("{0},{1}"), text);
    comma.ReadInt32(pair.x).ReadInt32(pair.y);
    // Both separators are needed for the count to reach 2 in either notation: "12;7" does not
    // complete the comma form and is read again here into the same pair.
    if (comma.GetMatchedCount() < 2)
    {
        ZFormatParser semicolon(ZString("{0};{1}"), text);
        semicolon.ReadInt32(pair.x).ReadInt32(pair.y);
    }
    return pair;
}

ZPoint ReadSkinPair(const ZXMLNode& node, const ZXMLKey& key, ZPoint defaultPair)
{
    if (const ZVariant* attribute = node.FindAttribute(key))
        return ParseSkinPair(attribute->ToString());
    return defaultPair;
}

ZColor ReadSkinColor(const ZXMLNode& node, const ZXMLKey& key, ZColor defaultColor)
{
    if (const ZVariant* attribute = node.FindAttribute(key))
        return ZColor::FromHexString(attribute->ToString());
    return defaultColor;
}

uint8_t ReadSkinDisabledAlpha(const ZXMLNode& node)
{
    static constexpr ZXMLKey kDisabledAlpha("disabledalpha");
    // The node's own value wins over its parent's. The search stops one level up, so a value on a
    // grandparent has no effect.
    if (const ZVariant* own = node.FindAttribute(kDisabledAlpha))
        return uint8_t(own->ToInt32());
    if (const ZXMLNode* parent = node.GetParent())
        if (const ZVariant* group = parent->FindAttribute(kDisabledAlpha))
            return uint8_t(group->ToInt32());
    return 30;
}

int32_t ReadSkinInteger(const ZXMLNode& node, const ZXMLKey& key, int32_t defaultValue)
{
    const ZVariant* attribute = node.FindAttribute(key);
    return attribute != nullptr ? attribute->ToInt32() : defaultValue;
}

bool ReadSkinFlag(const ZXMLNode& node, const ZXMLKey& key, bool defaultValue)
{
    const ZVariant* attribute = node.FindAttribute(key);
    // Any nonzero integer is true, so 2 and -1 set the flag as 1 does.
    return attribute != nullptr ? attribute->ToInt32() != 0 : defaultValue;
}

double ReadSkinReal(const ZXMLNode& node, const ZXMLKey& key, double defaultValue)
{
    const ZVariant* attribute = node.FindAttribute(key);
    return attribute != nullptr ? attribute->ToDouble() : defaultValue;
}

double ReadSkinAngle(const ZXMLNode& node, const ZXMLKey& key, double defaultDegrees)
{
    // The default goes through the conversion too, so callers must pass it in degrees: 90 comes
    // back as about 1.5708.
    return ReadSkinReal(node, key, defaultDegrees) * std::numbers::pi / 180.0;
}

ZColorAdjustments ReadSkinColorAdjustments(const ZXMLNode& node)
{
    ZColorAdjustments adjustments;
    // Loading only reads the element.
    const ZStoreContext context{0, const_cast<ZXMLNode*>(&node)};
    adjustments.Store(context);
    return adjustments;
}

void LoadSkinImage(ZImageList& list, const ZXMLNode& node, const ZXMLKey& key, ZImageRegistry* images,
                   const ZColorAdjustments& adjustments)
{
    const ZVariant* attribute = node.FindAttribute(key);
    // Returning here, or for an empty name, leaves the list as it was, including images it already
    // held.
    if (attribute == nullptr)
        return;
    const ZString name = attribute->ToString();
    if (name.IsEmpty())
        return;
    // The editor's set is searched first; FindImage falls back to the global registry by itself.
    ZImageRegistry::FindImageSeries(list, name, images, adjustments, ZString());
}

ZSkinImageLayer ChooseSkinImage(ZImageList& normal, ZImageList* disabled, bool enabled, uint8_t disabledAlpha)
{
    // A disabled companion is drawn at full opacity; the disabled alpha applies only when the
    // normal image has to stand in for it.
    if (!enabled && disabled != nullptr && disabled->GetCount() > 0)
        return ZSkinImageLayer{disabled, 255};
    if (normal.GetCount() == 0)
        return ZSkinImageLayer{};
    return ZSkinImageLayer{&normal, enabled ? uint8_t(255) : disabledAlpha};
}

ZBitmap* SelectSkinVariant(ZImageList& list, int32_t widthPx, bool allowHalf)
{
    if (list.GetCount() == 0)
        return nullptr;
    try
    {
        ZBitmap* bitmap = list.SelectForSize(widthPx, allowHalf);
        // A bitmap without area counts as no bitmap. PaintSkinNineSlice relies on this when it
        // divides by the variant's width.
        return bitmap != nullptr && bitmap->GetWidth() > 0 && bitmap->GetHeight() > 0 ? bitmap : nullptr;
    }
    catch (const ZException&)
    {
        // An image that cannot be read draws nothing; the layout element's other layers still do.
        return nullptr;
    }
}

// Right and bottom are inclusive: a 64 x 32 variant gives {0, 0, 63, 31}.
ZRect WholeSkinRect(const ZBitmap& variant) { return ZRect{0, 0, variant.GetWidth() - 1, variant.GetHeight() - 1}; }

ZPoint ConvertSkinCorner(ZPoint corner, const ZBitmap& variant, ZPoint naturalSize)
{
    // Without a natural size there is no ratio to apply, and the divisions below would be by zero.
    if (naturalSize.x <= 0 || naturalSize.y <= 0)
        return corner;
    // The product is formed in 64 bits and the quotient truncated: a corner of 15 on an image 200
    // wide, drawn from a 100 wide variant, becomes 15 x 100 / 200 = 7.
    return ZPoint{int32_t(int64_t(corner.x) * variant.GetWidth() / naturalSize.x),
                  int32_t(int64_t(corner.y) * variant.GetHeight() / naturalSize.y)};
}

ZPoint NaturalSkinSize(const ZImageList& list)
{
    if (list.GetCount() == 0)
        return ZPoint{};
    // Depends on the list being ordered with its largest variant last; the empty check above keeps
    // the index from becoming -1.
    const ZImageEntry& natural = *list.GetEntry(list.GetCount() - 1);
    return ZPoint{natural.bitmap.GetWidth(), natural.bitmap.GetHeight()};
}

// The required form only reads; it leaves the node's lookup cache alone.
std::vector<ZString> SplitSkinText(const ZString& text, char16_t separator)
{
    std::vector<ZString> parts;
    // Leaves only through the return for the last part, so the result has at least one entry.
    // "a;;b" gives "a", "" and "b", and a trailing separator adds an empty part at the end.
    for (int32_t start = 0;;)
    {
        const int32_t end = text.Find(separator, start);
        parts.push_back(text.Mid(start, (end < 0 ? text.Length() : end) - start));
        if (end < 0)
            return parts;
        start = end + 1;
    }
}

ZPoint RequireSkinPair(const ZXMLNode& node, const ZXMLKey& key)
{
    // Only a missing attribute throws; one that is present but unreadable still goes through
    // ParseSkinPair and its zeros.
    return ParseSkinPair(const_cast<ZXMLNode&>(node).GetRequiredAttribute(key).ToString());
}

ZString RequireSkinText(const ZXMLNode& node, const ZXMLKey& key)
{
    return const_cast<ZXMLNode&>(node).GetRequiredAttribute(key).ToString();
}

void PaintSkinNineSlice(ZDrawer& drawer, ZImageList& normal, ZImageList* disabled, bool enabled, uint8_t disabledAlpha,
                        ZPoint corner, double resize, double scaleX, uint8_t bitmapAlpha, ZPoint sizePx)
{
    const ZSkinImageLayer layer = ChooseSkinImage(normal, disabled, enabled, disabledAlpha);
    if (layer.list == nullptr || sizePx.x < 1 || sizePx.y < 1)
        return;
    const ZPoint natural = NaturalSkinSize(*layer.list);
    // Without a corner the image is stretched whole, so the control's width decides the variant.
    // With one, the scaled natural width decides, and resizing the control does not change how its
    // corners look.
    ZBitmap* variant = corner.x == 0
                           ? SelectSkinVariant(*layer.list, sizePx.x, true)
                           : SelectSkinVariant(*layer.list, ScaleSkinLength(natural.x, resize * scaleX), false);
    if (variant == nullptr)
        return;
    // Converts variant pixels to device pixels. With a natural width of 200, a variant 100 wide,
    // resize 1 and scale 1.5 this is 3: a corner of 20 becomes 10 in the variant and is drawn 30
    // wide, which is 20 x 1.5.
    const double scale = resize * scaleX * natural.x / variant->GetWidth();
    // The bitmap alpha comes first because the combination is not symmetric: 200 with a layer
    // alpha of 30 gives (200 x 31) >> 8 = 24, and a layer at 255 leaves the bitmap alpha
    // unchanged.
    drawer.PaintNineSlice(ZRect{0, 0, sizePx.x - 1, sizePx.y - 1}, *variant,
                          ZRect{0, 0, variant->GetWidth() - 1, variant->GetHeight() - 1},
                          ConvertSkinCorner(corner, *variant, natural), ZBitmapLayout::Stretch, ZBitmapLayout::Stretch,
                          ZBitmapLayout::Stretch, CombineSkinAlpha(bitmapAlpha, layer.alpha), ZBlendMode::AlphaBlend,
                          std::isfinite(scale) ? scale : 1.0);
}
