// Reading the textured style's elements from its definition: states with their shapes, placement, colourisation
// and images (recoloured by the main colours and adjusted as they load), and the element groups of frames,
// captions, knobs, sliders, buttons, check boxes, scroll bars and list items.
#include "library/core/ZException.h"
#include "library/core/ZRounding.h"
#include "library/core/strings/ZKeywordTable.h"
#include "library/gui/styles/ZStyleHelpers.h"
#include "library/gui/styles/ZTexturedStyle.h"
#include "library/io/resources/ZResourceLibrary.h"
#include "library/io/streams/ZZlibStream.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace
{
// Returns null when the node has no such attribute, which lets the readers below tell a missing
// attribute from one that holds zero or an empty text.
const ZVariant* Find(const ZXMLNode& node, const std::string& name)
{
    return node.FindAttribute(ZXMLKey(ZString::FromCString(name.c_str())));
}

// A value from the definition goes through HeldInteger, while the fallback is returned as it
// stands. The boolean, byte and enumeration-free size attributes of this reader all come through
// here.
int32_t IntOr(const ZXMLNode& node, const std::string& name, int32_t fallback)
{
    const ZVariant* v = Find(node, name);
    return v != nullptr ? stylehelp::HeldInteger(v->ToInt32()) : fallback;
}

// Not-a-number and infinities read as the fallback; the rest held within +-65536.
double DoubleOr(const ZXMLNode& node, const char* name, double fallback)
{
    const ZVariant* v = Find(node, name);
    const double d = v != nullptr ? v->ToDouble() : fallback;
    // The bound matters to callers that convert to integers. ChangeContrastBrightness multiplies
    // by 255 and then by at most 128, and 65536 * 255 * 128 = 2139095040 still fits in an int32_t.
    return std::isfinite(d) ? std::clamp(d, -65536.0, 65536.0) : fallback;
}

float FloatOr(const ZXMLNode& node, const char* name, float fallback)
{
    return float(DoubleOr(node, name, double(fallback)));
}

// Goes through the integer reader, so any nonzero number counts as true, negative ones included.
bool BoolOr(const ZXMLNode& node, const char* name, bool fallback) { return IntOr(node, name, fallback ? 1 : 0) != 0; }

// The index of the text among the names, matched exactly (letter case included); -1 when it is none of them.
template <size_t N>
int32_t IndexOf(const ZString& text, const char* const (&names)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (text == ZString::FromCString(names[i]))
            return int32_t(i);
    return -1;
}

// Overload for keyword tables. Whatever spelling Find accepts, the hit counts only if the stored
// keyword equals the text, so both overloads match by the same rule and EnumOr can take either
// kind of name list.
template <int32_t N>
int32_t IndexOf(const ZString& text, ZKeywordTable<N>& names)
{
    const int32_t index = names.Find(text);
    return index >= 0 && names.GetKeywordString(index) == text ? index : -1;
}

// An enumerated attribute: absent (and, with emptyInherits, empty) inherits; an unknown text gives the fallback.
template <class Names>
int32_t EnumOr(const ZXMLNode& node, const char* name, Names& names, int32_t inherited, int32_t unknown,
               bool emptyInherits)
{
    const ZVariant* v = Find(node, name);
    if (v == nullptr)
        return inherited;
    const ZString text = v->ToString();
    if (text.IsEmpty() && emptyInherits)
        return inherited;
    // With emptyInherits off, an empty text reaches this lookup and, unless it is itself a listed
    // name, ends as the unknown value. A misspelt name therefore does not inherit: it replaces the
    // inherited choice.
    const int32_t index = IndexOf(text, names);
    return index >= 0 ? index : unknown;
}

using stylehelp::Child;
using stylehelp::FindChild;
using stylehelp::WithAlpha;

// Contrast and brightness around 127: x becomes k (x - 127) / 255 + o, clamped.
void ChangeContrastBrightness(ZBitmap& bitmap, double contrast, double brightness)
{
    uint32_t* pixels = bitmap.GetPixels();
    if (pixels == nullptr)
        return;
    // Neutral settings give k = 255 and o = 127, which maps each channel to itself: 200 becomes
    // 255 * 73 / 255 + 127 = 200. With contrast 0.5, k truncates to 127 and 200 becomes 127 * 73 /
    // 255 + 127 = 36 + 127 = 163.
    const auto k = int32_t(contrast * 255);
    const auto o = int32_t(brightness * 255) + 127;
    const ZRect clip = bitmap.GetClipRect();
    // The clip rectangle's right and bottom edges are inclusive, hence the <= in both loops.
    for (int32_t y = clip.top; y <= clip.bottom; ++y)
        for (int32_t x = clip.left; x <= clip.right; ++x)
        {
            uint32_t& p = bitmap.PixelAt(x, y);
            // The top byte is carried over unchanged; the loop below rebuilds only the three lower
            // channels.
            uint32_t out = p & 0xFF000000u;
            for (int32_t shift = 0; shift < 24; shift += 8)
            {
                const int32_t c = int32_t((p >> shift) & 255);
                out |= uint32_t(std::clamp(k * (c - 127) / 255 + o, 0, 255)) << shift;
            }
            p = out;
        }
}

}  // namespace

// A missing attribute gives defaultIndex, but a name the table does not know gives index 0, not
// the default.
int32_t ZTexturedStyle::ReadFontAttribute(const ZXMLNode& node, const char* name, int32_t defaultIndex)
{
    const ZVariant* v = Find(node, name);
    if (v == nullptr)
        return defaultIndex;
    return std::max(ZKeywords::FontStyle().Find(v->ToString()), 0);
}

// ---- Colourisation and placement ----

void ZTexturedStyle::LoadColorization(ZStyleColorization& target, const ZXMLNode& node,
                                      const ZStyleColorization& defaults, const char* prefix)
{
    const std::string p = prefix;
    // Starting from a full copy lets fields without an attribute, such as the algorithm, keep the
    // inherited value.
    target = defaults;
    for (int32_t i = 0; i < 5; ++i)
    {
        // The prefix goes in front of each attribute name, so one node can hold several sets: with
        // "label" the first name is "labelchangecolortomain0", with an empty prefix plain
        // "changecolortomain0".
        const std::string digit = std::to_string(i);
        target.colorAmounts[size_t(i)] =
            uint8_t(IntOr(node, p + "changecolortomain" + digit, defaults.colorAmounts[size_t(i)]));
        target.rectAmounts[size_t(i)] =
            uint8_t(IntOr(node, p + "changerectcolortomain" + digit, defaults.rectAmounts[size_t(i)]));
    }
    // Default strength for the colorize amounts when the node names none: the largest of entries 0
    // to 3. The fifth entry is not considered, so 0, 128, 64, 0, 255 gives 128.
    const auto largest = [](const std::array<uint8_t, 5>& a) { return int32_t(std::max({a[0], a[1], a[2], a[3]})); };
    target.colorizeAmount = IntOr(node, p + "changecolorbycolorize", largest(target.colorAmounts));
    target.rectColorizeAmount = IntOr(node, p + "changerectcolorbycolorize", largest(target.rectAmounts));
    // Both flags start out equal, and the inherited value for both is withSaturation. A difference
    // between the two flags in the defaults is therefore not passed on; a node that wants it has
    // to state it again.
    if (const ZVariant* v = Find(node, p + "colorizewithsaturation"))
        target.withSaturation = target.colorizeWithSaturation = v->ToInt32() != 0;
    else
        target.withSaturation = target.colorizeWithSaturation = defaults.withSaturation;
    // Flips only colorizeWithSaturation and leaves withSaturation alone, which is the flag the
    // bitmap tint uses. It must follow the assignment above, since it negates the value set there.
    if (IntOr(node, p + "colorizewithsaturation2", 0) != 0)
        target.colorizeWithSaturation = !target.colorizeWithSaturation;
    target.withBrightness = IntOr(node, p + "colorizewithbrightness", defaults.withBrightness ? 1 : 0) != 0;
    // An unknown algorithm name selects entry 0; a missing attribute leaves the inherited
    // algorithm in place.
    if (const ZVariant* v = Find(node, p + "colorizationalgorithm"))
        target.algorithm = std::max(IndexOf(v->ToString(), ZKeywords::ColorizeAlgorithm()), 0);
}

void ZTexturedStyle::LoadImagePlacement(ZStyleStateValues& target, const ZXMLNode& node,
                                        const ZStyleStateValues& defaults)
{
    ZStylePlacement& p = target.placement;
    const ZStylePlacement& d = defaults.placement;
    p.minw = IntOr(node, "minw", d.minw);
    p.minh = IntOr(node, "minh", d.minh);
    p.hcorner = IntOr(node, "hcorner", d.hcorner);
    p.vcorner = IntOr(node, "vcorner", d.vcorner);
    // Not inherited, unlike its neighbours: a node without the attribute gets 1. An image
    // therefore has to carry its own oversampling factor, even if the state or element around it
    // names one.
    p.oversampling = IntOr(node, "Oversampling", 1);
    // A missing or empty fill inherits, an unknown one becomes value 0.
    const auto fill = [&node](const char* name, ZBitmapLayout inherited)
    { return ZBitmapLayout(EnumOr(node, name, ZKeywords::ImageFill(), int32_t(inherited), 0, true)); };
    p.hfill = fill("hfill", d.hfill);
    p.vfill = fill("vfill", d.vfill);
    p.fill = fill("fill", d.fill);
    LoadColorization(target.colorization, node, defaults.colorization, "");
}

// ---- Shapes ----

void ZTexturedStyle::LoadShapeElement(ZStyleShape& target, const ZXMLNode& node, const ZStyleShape& d)
{
    target = d;
    target.width = IntOr(node, "width", d.width);
    target.height = IntOr(node, "height", d.height);
    target.minimalSizeByCorners = IntOr(node, "minimalsizebycorners", d.minimalSizeByCorners ? 1 : 0) != 0;
    target.cornerSize = IntOr(node, "cornersize", d.cornerSize);
    target.lineWidth = IntOr(node, "linewidth", d.lineWidth);
    target.alpha = uint8_t(IntOr(node, "alpha", d.alpha));
    target.rectBorderX = IntOr(node, "rectangleborderx", d.rectBorderX);
    target.rectBorderY = IntOr(node, "rectanglebordery", d.rectBorderY);
    target.rectOfsX = IntOr(node, "rectangleofsx", d.rectOfsX);
    target.rectOfsY = IntOr(node, "rectangleofsy", d.rectOfsY);
    target.gradient = IntOr(node, "gradient", d.gradient);
    // An empty text inherits the blend mode here, whereas the enumerations further down treat an
    // empty text as unknown and take their fixed fallback.
    target.op = ZBlendMode(EnumOr(node, "op", kBlendModeNames, int32_t(d.op), 1, true));
    // Inversion applies only to a colour read from this node. An inherited colour is returned as
    // it is, because one that came from an outer node was already inverted when that node was read
    // and would otherwise be inverted once per level.
    const auto color = [this, &node](const char* name, ZColor inherited)
    {
        const ZVariant* v = Find(node, name);
        const ZString text = v != nullptr ? v->ToString() : ZString();
        if (text.IsEmpty())
            return inherited;
        const ZColor read = ZColor::FromHexString(text);
        return IsInvertColors() ? stylehelp::InvertBrightness(read) : read;
    };
    target.color = color("color", d.color);
    target.rectColor = color("rectanglecolor", d.rectColor);
    target.gradientType =
        ZGradientType(EnumOr(node, "gradienttype", ZKeywords::ElementOrientation(), int32_t(d.gradientType), 2, false));
    target.cornerType = EnumOr(node, "cornertype", ZKeywords::ElementShape(), d.cornerType, 1, false);
    target.inversion =
        ZStyleInversion(EnumOr(node, "inversion", ZKeywords::Inversion(), int32_t(d.inversion), 3, false));
}

// ---- Images ----

void ZTexturedStyle::LoadBitmapAdjustments(ZStyleImage& image, const ZXMLNode& node, const ZStyleStateValues& state)
{
    // Works on a copy, so attributes on the image node override the state's placement and
    // colourisation for this image only and do not leak into the images that follow.
    ZStyleStateValues values = state;
    LoadImagePlacement(values, node, state);
    image.colorization = values.colorization;
    image.placement = values.placement;
    ZStylePlacement& p = image.placement;
    // Keeps at least one pixel between the two corners: with hcorner 5, any minw up to 10 becomes
    // 11. The same holds for the height below.
    if (p.minw <= 2 * p.hcorner)
        p.minw = 2 * p.hcorner + 1;
    if (p.minh <= 2 * p.vcorner)
        p.minh = 2 * p.vcorner + 1;

    const ZString id = node.GetAttributeText(ZXMLKey("id"), ZString());
    // The test is for the attribute's presence, and it comes before the bitmap is loaded, so an
    // image node without an id ends the loading with an exception.
    if (Find(node, "id") == nullptr)
        throw ZException(ZString("Could not find required attribute (id)."));
    ZBitmap& bitmap = image.bitmap;
    LoadStdBitmap(bitmap, id, false);
    // Decoding has to come before every colour change below, since it works on the pixel values as
    // they were stored. Both forms take the bitmap's width as the frame size, held at 1 or more
    // for an empty bitmap.
    const int32_t compression = IntOr(node, "knobcompression", 0);
    if (compression == 1)
        bitmap.DecodeFrameDelta(std::max(bitmap.GetWidth(), 1));
    else if (compression == 2)
    {
        ZResourceLibrary& resources = GetResources();
        // The alpha plane is a second resource named after the image: for the id "knob" it is
        // "knobalpha". Its data is inflated while ReadFrameAlpha reads it.
        ZStream& plane = resources.GetResourceStream(resources.FindResource(id + ZString("alpha")));
        ZZlibStream inflater;
        inflater.Attach(&plane, false, 100);
        bitmap.ReadFrameAlpha(std::max(bitmap.GetWidth(), 1), inflater);
    }
    // Inversion precedes the contrast, saturation and tint steps, so those act on the inverted
    // picture and the main colours themselves are not inverted along with it.
    if (IsInvertColors())
        bitmap.InvertBrightness();

    bool changed = false;
    const double contrast = DoubleOr(node, "changecontrast", 1.0);
    const double brightness = DoubleOr(node, "changebrightness", 0.0);
    // Neutral settings skip the pass over the pixels; the small tolerance absorbs rounding in the
    // parsed numbers.
    if (std::abs(contrast - 1) >= 1e-10 || std::abs(brightness) >= 1e-10)
    {
        changed = true;
        // The pixel loop treats each pixel as a 32-bit colour, which does not hold for indexed
        // bitmaps.
        if (!bitmap.IsIndexed())
            ChangeContrastBrightness(bitmap, contrast, brightness);
    }
    const double saturation = DoubleOr(node, "changesaturation", 0.0);
    const float multiply = FloatOr(node, "multiplysaturation", 1.0f);
    if (std::abs(saturation) >= 1e-10 || std::abs(multiply - 1) >= 1e-10)
    {
        changed = true;
        // The additive part is truncated to a whole number, so 0.5 adds nothing, while the
        // multiplier keeps its fraction.
        bitmap.ChangeSaturation(int32_t(saturation), multiply);
    }
    // The tints are applied one after the other, each on the result of the one before, so the
    // order of the main colours affects the outcome.
    for (int32_t i = 0; i < 5; ++i)
    {
        const uint32_t amount = image.colorization.colorAmounts[size_t(i)];
        if (amount == 0)
            continue;
        changed = true;
        const ZColor main = GetMainColor(i);
        ZColorAdjustments tint;
        tint.enable = true;
        // The tint's alpha carries its strength. Adding 1 before dividing by 256 lets an opaque
        // main colour pass the amount through exactly: 256 * 128 / 256 = 128. A main colour with
        // alpha 127 gives 128 * 128 / 256 = 64.
        tint.color = WithAlpha(main, ((uint32_t(main.GetAlpha()) + 1) * amount) / 256);
        tint.keepTintSaturation = image.colorization.withSaturation;
        tint.combineBrightness = image.colorization.withBrightness;
        tint.algorithm = image.colorization.algorithm;
        bitmap.ChangeColors(tint);
    }
    if (changed)
        bitmap.MarkChanged();
}

// ---- Elements and states ----

int32_t ZTexturedStyle::LoadElementState(ZStyleState& state, ZXMLNode& node, const ZStyleStateValues& defaults,
                                         int32_t scaleMode)
{
    // Attributes missing on the state node come from defaults, and the merged values in turn serve
    // as defaults for its images. scaleMode 1 scales images and shape, 0 does so only for images
    // with an oversampling of 2 or more, and -1 scales the shape but leaves the images at their
    // stored size.
    ZStyleStateValues values = defaults;
    LoadShapeElement(values.shape, node, defaults.shape);
    LoadImagePlacement(values, node, defaults);
    state.SetValues(values);
    // Dropping the old images lets a state be loaded again without collecting duplicates.
    state.images.clear();
    int32_t result = 1;
    for (ZXMLNode* child = node.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        if (!child->IsNamed(ZString("image")))
            continue;
        state.images.push_back(std::make_unique<ZStyleImage>());
        ZStyleImage& image = *state.images.back();
        LoadBitmapAdjustments(image, *child, values);
        const int32_t n = image.placement.oversampling;
        if (scaleMode == 1 || (scaleMode == 0 && n >= 2))
        {
            const int32_t d = std::max(n, 1);
            // Division by the oversampling comes first, then the interface scale. An image 400
            // pixels wide with oversampling 4 stands for 100 units, and where ScaleSize turns 100
            // into 150 it is resampled to 150 pixels.
            ResampleStyleBitmap(image.bitmap, ScaleSize(image.bitmap.GetWidth() / d),
                                ScaleSize(image.bitmap.GetHeight() / d));
            // The corners are measured in the stored image's pixels, so they must shrink and scale
            // with it or the stretched areas would no longer line up. The oversampling itself
            // stays as read, because later steps still consult it.
            image.placement.hcorner = ScaleSize(image.placement.hcorner / d);
            image.placement.vcorner = ScaleSize(image.placement.vcorner / d);
            // Reports the factor of the last image resampled; the result stays 1 if none was.
            // LoadElementStates uses it to convert the borders.
            result = n;
        }
    }
    // Shape sizes are not divided by the oversampling, only scaled. The decision waits until the
    // image loop is over because, in mode 0, it depends on whether an oversampled image turned up.
    if (scaleMode != 0 || result >= 2)
    {
        ZStyleShape& s = state.shape;
        s.width = ScaleSize(s.width);
        s.height = ScaleSize(s.height);
        s.rectBorderX = ScaleSize(s.rectBorderX);
        s.rectBorderY = ScaleSize(s.rectBorderY);
        s.rectOfsX = ScaleSize(s.rectOfsX);
        s.rectOfsY = ScaleSize(s.rectOfsY);
        s.lineWidth = ScaleSize(s.lineWidth);
        s.cornerSize = ScaleSize(s.cornerSize);
    }
    // Comes last so that it sees the resampled bitmaps and the final shape sizes.
    state.FinishLoading(*this);
    return result;
}

void ZTexturedStyle::LoadElementStates(ZStyleElement& element, ZXMLNode& node, int32_t scaleMode)
{
    // Values pass down in a chain: built-in defaults, then the element node, then the state node,
    // then the image node, each overriding the one before where it has the attribute.
    const ZStyleStateValues root;
    ZStyleStateValues defaults;
    LoadImagePlacement(defaults, node, root);
    LoadShapeElement(defaults.shape, node, root.shape);

    // Only the normal state's oversampling is kept and applied to the borders of the whole
    // element; the results for the other states are ignored.
    const int32_t b =
        LoadElementState(element.states[ZStyleElement::kNormal], Child(node, "normal"), defaults, scaleMode);
    element.alphas[ZStyleElement::kNormal] = uint8_t(IntOr(node, "normalalpha", 255));
    struct Other
    {
        int32_t index;
        const char* child;
        const char* alpha;
    };
    static constexpr Other kOthers[] = {
        {ZStyleElement::kFocused, "focused", "Focusedalpha"},
        {ZStyleElement::kHighlighted, "hl", "HLalpha"},
        {ZStyleElement::kFocusedHighlighted, "focusedhl", "FocusedHLalpha"},
        {ZStyleElement::kClicked, "clicked", "Clickedalpha"},
        {ZStyleElement::kClickedHighlighted, "clickedhl", "ClickedHLalpha"},
        {ZStyleElement::kDisabled, "disabled", "Disabledalpha"},
    };
    for (const Other& other : kOthers)
    {
        ZStyleState& state = element.states[size_t(other.index)];
        // A state without a node is released, so nothing from an earlier load remains in it. Its
        // alpha is still read below, as that attribute sits on the element node.
        if (ZXMLNode* child = FindChild(node, other.child))
            LoadElementState(state, *child, defaults, scaleMode);
        else
            state.Release();
        element.alphas[size_t(other.index)] = uint8_t(IntOr(node, other.alpha, 255));
    }
    element.borderx = IntOr(node, "borderx", 2);
    element.bordery = IntOr(node, "bordery", 2);
    element.contentoffsetx = IntOr(node, "contentoffsetx", 0);
    element.contentoffsety = IntOr(node, "contentoffsety", 0);
    // With an oversampled normal state the borders are given in the stored image's pixels. Scaling
    // before dividing loses less to rounding: 8 scaled to 12 and divided by 4 gives 3. Without
    // oversampling they stay unscaled.
    if (b >= 2)
    {
        element.borderx = ScaleSize(element.borderx) / b;
        element.bordery = ScaleSize(element.bordery) / b;
        element.contentoffsetx = ScaleSize(element.contentoffsetx) / b;
        element.contentoffsety = ScaleSize(element.contentoffsety) / b;
    }
    // These two are in plain units, so they are scaled in every case and never divided.
    element.deflayoutborderx = ScaleSize(IntOr(node, "deflayoutborderx", 0));
    element.deflayoutbordery = ScaleSize(IntOr(node, "deflayoutbordery", 0));
    element.invertClicked = IntOr(node, "invertclicked", 0) != 0;
}

// ---- Frames and captions ----

void ZTexturedStyle::LoadFrameElement(ZStyleFrameElement& element, ZXMLNode& node)
{
    LoadElementStates(element.frame, Child(node, "image"), 0);
    const ZStyleState& normal = element.frame.Normal();
    // Must follow the loading of the frame, since it reads the first normal image's factor. A
    // frame without images counts as not oversampled.
    const int32_t frameScale = normal.images.empty() ? 1 : normal.images.front()->placement.oversampling;
    static constexpr const char* kCaptions[3] = {"smallcaption", "normalcaption", "largecaption"};
    for (size_t i = 0; i < 3; ++i)
        LoadCaptionMetrics(element.captions[i], Child(node, kCaptions[i]), frameScale);
}

void ZTexturedStyle::LoadCaptionMetrics(ZStyleCaption& caption, ZXMLNode& node, int32_t frameScale)
{
    // An oversampled frame forces scaling on its captions, even if their own images have a factor
    // of 1, so that both end up at the same scale.
    LoadElementStates(caption, node, frameScale > 1 ? 1 : 0);
    caption.textColorBW = BoolOr(node, "captiontextcolorbw", true);
    caption.captionFont = ReadFontAttribute(node, "captionfont", 0);
    caption.captionHeight = IntOr(node, "captionheight", 0);
    caption.topBorder = IntOr(node, "topborder", 0);
    caption.captionImageHeight = IntOr(node, "captionimageheight", caption.captionHeight);
    caption.contentTopBorder = IntOr(node, "contenttopborder", 0);
    caption.contentBottomBorder = IntOr(node, "contentbottomborder", 0);
    caption.contentLeftBorder = IntOr(node, "contentleftborder", 0);
    caption.contentRightBorder = IntOr(node, "contentrightborder", 0);
    caption.textOffset = IntOr(node, "captiontextoffset", 0);
    caption.backgroundUnderCaption = BoolOr(node, "backgroundundercaption", false);
    caption.paintHighCaption = BoolOr(node, "painthighcaption", true);
    caption.centerText = BoolOr(node, "centertext", true);
    // Remembers the unscaled image height, which is overwritten before the caption height is
    // worked out from it.
    const int32_t h0 = caption.captionImageHeight;
    if (frameScale < 2)
    {
        const ZStyleShape& s = caption.Normal().shape;
        const int32_t bx = s.rectBorderX, by = s.rectBorderY, ox = s.rectOfsX, oy = s.rectOfsY;
        // The part covered by the shape's offset and border keeps its size and only the rest is
        // scaled. With ox 0, bx 4 and a border of 14, a scale of 150 percent gives 4 + 15 = 19. A
        // border smaller than that part is left alone.
        if (BoolOr(node, "resizeleftborder", true) && caption.contentLeftBorder >= ox + bx)
            caption.contentLeftBorder = (ox + bx) + ScaleSize(caption.contentLeftBorder - ox - bx);
        // On the right side the horizontal offset counts the other way, hence bx - ox.
        if (BoolOr(node, "resizerightborder", true) && caption.contentRightBorder >= bx - ox)
            caption.contentRightBorder = (bx - ox) + ScaleSize(caption.contentRightBorder - (bx - ox));
        // Taken before the top and bottom borders are resized below, because the image height has
        // to be split by its original proportions. Height 30 with borders 4 and 2 becomes 6 + 36 =
        // 42 at 150 percent.
        const int32_t top = caption.contentTopBorder, bottom = caption.contentBottomBorder;
        if (caption.captionImageHeight >= top + bottom)
            caption.captionImageHeight = top + bottom + ScaleSize(caption.captionImageHeight - top - bottom);
        // Only the excess over the image height is scaled and added: a caption of 34 over an image
        // of 30 gives 42 + 6 = 48. A caption no higher than its image takes the image's height.
        caption.captionHeight = caption.captionImageHeight + ScaleSize(std::max(caption.captionHeight - h0, 0));
        // Top and bottom borders are resized only on request, whereas left and right are resized
        // unless the definition forbids it.
        if (BoolOr(node, "resizetopborder", false) && caption.contentTopBorder >= oy + by)
            caption.contentTopBorder = (oy + by) + ScaleSize(caption.contentTopBorder - oy - by);
        if (BoolOr(node, "resizebottomborder", false))
            caption.contentBottomBorder = ScaleSize(caption.contentBottomBorder);
        caption.topBorder = ScaleSize(caption.topBorder);
    }
    else
    {
        // For an oversampled frame the metrics are in stored pixels, so each is scaled as a whole
        // and divided by the factor; the resize attributes play no part here.
        const int32_t f = frameScale;
        caption.captionHeight = ScaleSize(caption.captionHeight) / f;
        caption.topBorder = ScaleSize(caption.topBorder) / f;
        caption.captionImageHeight = ScaleSize(caption.captionImageHeight) / f;
        caption.contentTopBorder = ScaleSize(caption.contentTopBorder) / f;
        caption.contentBottomBorder = ScaleSize(caption.contentBottomBorder) / f;
        caption.contentLeftBorder = ScaleSize(caption.contentLeftBorder) / f;
        caption.contentRightBorder = ScaleSize(caption.contentRightBorder) / f;
    }
}

// ---- Knobs ----

void ZTexturedStyle::LoadKnobDefinition(ZStyleKnobElement& knob, ZXMLNode& node, bool rotator)
{
    // The centre image counts only if the main image exists, the attribute asks for it and its
    // node is there.
    knob.hasCenterImage = false;
    if (ZXMLNode* image = FindChild(node, "image"))
    {
        // Mode -1 keeps the bitmaps at their stored size, since the choice between reducing and
        // rescaling needs enablemultiimage and is made further down.
        LoadElementStates(knob.image, *image, -1);
        ZXMLNode* center = FindChild(node, "imagecenter");
        if (IntOr(node, "hascenterimage", 0) != 0 && center != nullptr)
        {
            knob.hasCenterImage = true;
            LoadElementStates(knob.centerImage, *center, -1);
        }
    }
    if (ZXMLNode* selector = FindChild(node, "selector"))
        LoadElementStates(knob.selector, *selector, -1);
    knob.enabled = BoolOr(node, "enabled", false);
    knob.hasArc = BoolOr(node, "hasarc", false);
    if (knob.hasArc)
        LoadElementStates(knob.arc, Child(node, "imagearc"), 1);
    knob.hasBackground = BoolOr(node, "hasbackground", false);
    if (knob.hasBackground)
        LoadElementStates(knob.background, Child(node, "imagebackground"), 1);
    knob.baseAngle = DoubleOr(node, "baseangle", std::numbers::pi / 4);
    knob.selectorRatio = DoubleOr(node, "selectorratio", 0.5);
    knob.valueButtonEnabled = BoolOr(node, "enablevaluebutton", false);
    knob.pointerEnabled = BoolOr(node, "enablepointer", false);
    knob.multiImage = BoolOr(node, "enablemultiimage", false);
    const bool rotation = BoolOr(node, "enablerotation", false);

    knob.value = 0;
    knob.startValue = 0;
    // The states hold pointers to this knob's value and startValue, so a change of value reaches
    // them without reloading. The knob must therefore stay at its address while they are bound; a
    // move or copy would leave them pointing at the old object.
    const auto bind = [&knob](ZStyleElement& element, bool arc, bool rotate)
    {
        for (ZStyleState& state : element.states)
            state.binding = ZStyleBinding{&knob.value, &knob.startValue, arc, rotate, knob.baseAngle};
    };
    bind(knob.image, false, rotation);
    if (knob.hasCenterImage)
        bind(knob.centerImage, false, rotation);
    // The arc is marked as such and does not rotate, whatever enablerotation says.
    if (knob.hasArc)
        bind(knob.arc, true, false);

    // Scaling 100 yields the interface scale in percent, which the branches below compare with
    // 100.
    const int32_t percent = ScaleSize(100);
    const auto rescaleNormal = [this](ZStyleElement& element)
    {
        for (const auto& image : element.Normal().images)
        {
            const int32_t n = image->placement.oversampling < 2 ? 1 : image->placement.oversampling;
            ResampleStyleBitmap(image->bitmap, ScaleSize(image->bitmap.GetWidth() / n),
                                ScaleSize(image->bitmap.GetHeight() / n));
        }
    };
    if (knob.multiImage)
    {
        // Multi-image knobs are never resampled to the exact scale here. Up to 100 percent their
        // oversampled images are reduced; above it they keep the stored size, and with it the
        // extra detail.
        if (percent <= 100)
        {
            knob.image.ReduceOversampledImages();
            if (knob.hasCenterImage)
                knob.centerImage.ReduceOversampledImages();
        }
    }
    else if (percent != 100)
    {
        rescaleNormal(knob.image);
        if (knob.hasCenterImage)
            rescaleNormal(knob.centerImage);
    }
    knob.centerText = BoolOr(node, "centertext", true);
    knob.upperCaseName = BoolOr(node, "uppercasename", true);
    knob.valueButtonOffsetX = IntOr(node, "valuebuttonoffsetx", 0);
    knob.valueButtonOffsetY = IntOr(node, "valuebuttonoffsety", 0);
    // The default label font depends on the kind of knob: index 4 for a rotator, 1 otherwise.
    knob.labelFont = ReadFontAttribute(node, "fontlabel", rotator ? 4 : 1);
    knob.unitsFont = ReadFontAttribute(node, "fontunits", 0);
    const ZStyleColorization defaults;
    LoadColorization(knob.labelColorization, node, defaults, "label");
    LoadColorization(knob.unitsColorization, node, defaults, "units");
    knob.valueAlpha = IntOr(node, "valuealpha", 255);
    knob.valueLightness = IntOr(node, "valuelightness", 0);
    if (knob.valueButtonEnabled)
    {
        LoadElementStates(knob.valueButton, Child(node, "valuebutton"), 0);
        ZStyleState& normal = knob.valueButton.Normal();
        if (!normal.images.empty())
        {
            int32_t& minw = normal.images.front()->placement.minw;
            // The minimum of 60 applies before scaling, so a width of 40 becomes 60 and then 90 at
            // 150 percent.
            minw = ScaleSize(std::max(minw, 60));
        }
        normal.shape.width = ScaleSize(std::max(normal.shape.width, 60));
    }
    else if (ZXMLNode* hidden = FindChild(node, "valuebutton"))
    {
        // Neither painted nor measured: it only tells whether the texts on the knob are drawn light or dark.
        LoadElementStates(knob.valueButton, *hidden, 0);
    }
}

// ---- Sliders, buttons, check boxes, scroll bars, list items ----

void ZTexturedStyle::LoadSliderDefinition(ZStyleSliderElement& slider, ZXMLNode& node)
{
    LoadElementStates(slider.track, Child(node, "image"), 0);
    LoadElementStates(slider.filled, Child(node, "selector"), 0);
    slider.selectorOverlay = IntOr(node, "selectoroverlay", 0);
    slider.borderSize = IntOr(node, "bordersize", 0);
    slider.valueBorderSize = IntOr(node, "valuebordersize", 0);
    slider.valueButtonEnabled = BoolOr(node, "enablevaluebutton", false);
    // A disabled value button is not read at all, unlike on a knob, where its node is loaded even
    // then.
    if (slider.valueButtonEnabled)
    {
        LoadElementStates(slider.valueButton, Child(node, "valuebutton"), 0);
        ZStyleState& normal = slider.valueButton.Normal();
        if (!normal.images.empty())
        {
            int32_t& minw = normal.images.front()->placement.minw;
            minw = ScaleSize(std::max(minw, 60));
        }
        normal.shape.width = ScaleSize(std::max(normal.shape.width, 60));
    }
    slider.pointerEnabled = BoolOr(node, "enablepointer", false);
    // Without a pointer, the pointer element and its two resize settings keep whatever they held
    // before.
    if (slider.pointerEnabled)
    {
        slider.resizePointerX = IntOr(node, "resizepointerx", 1);
        slider.resizePointerY = IntOr(node, "resizepointery", 1);
        LoadElementStates(slider.pointer, Child(node, "pointer"), 0);
    }
}

void ZTexturedStyle::LoadButtonDefinition(ZStyleButtonElement& button, ZXMLNode& node)
{
    LoadElementStates(button.image, Child(node, "image"), 0);
    button.contentMoveX = IntOr(node, "contentmovex", 0);
    button.contentMoveY = IntOr(node, "contentmovey", 0);
}

void ZTexturedStyle::LoadCheckDefinition(ZStyleCheckElement& check, ZXMLNode& node)
{
    LoadElementStates(check.image, Child(node, "image"), 0);
    // The three marks are scaled in every case, while the box image above is scaled only when it
    // is oversampled.
    LoadElementStates(check.on, Child(node, "on"), 1);
    LoadElementStates(check.off, Child(node, "off"), 1);
    LoadElementStates(check.grayed, Child(node, "grayed"), 1);
    check.contentSpace = IntOr(node, "contentspace", 2);
}

void ZTexturedStyle::LoadScrollBarDefinition(ZStyleScrollBarElement& scrollBar, ZXMLNode& node)
{
    LoadElementStates(scrollBar.image, Child(node, "image"), 1);
    LoadElementStates(scrollBar.locator, Child(node, "locator"), 1);
    // Without dark variants the light ones are copied, which is why the image and locator have to
    // be loaded first.
    if (ZXMLNode* dark = FindChild(node, "imagedark"))
        LoadElementStates(scrollBar.imageDark, *dark, 1);
    else
        scrollBar.imageDark.CopyFrom(scrollBar.image);
    if (ZXMLNode* dark = FindChild(node, "locatordark"))
        LoadElementStates(scrollBar.locatorDark, *dark, 1);
    else
        scrollBar.locatorDark.CopyFrom(scrollBar.locator);
    const int32_t arrow = IntOr(node, "arrowsize", 16);
    scrollBar.arrowSize = ZPoint{ScaleSize(arrow), ScaleSize(arrow)};
    const ZStyleState& locator = scrollBar.locator.Normal();
    ZPoint minimum{0, 0};
    if (!locator.images.empty())
        minimum = ZPoint{locator.naturalWidth, locator.GetFrameHeight()};
    // The locator never gets a minimum below 16 units in either direction, measured before
    // scaling. Without images both sides start from 16, which makes 24 at 150 percent.
    scrollBar.minLocatorSize = ZPoint{ScaleSize(std::max(minimum.x, 16)), ScaleSize(std::max(minimum.y, 16))};
    scrollBar.scrollBarSize = ScaleSize(IntOr(node, "scrollbarsize", 12));
}

void ZTexturedStyle::LoadListItemDefinition(ZStyleListItemElement& list, ZXMLNode& node)
{
    // Mode 0 for all three parts: list items keep the sizes in the definition unless their images
    // are oversampled.
    LoadElementStates(list.image, Child(node, "image"), 0);
    LoadElementStates(list.item, Child(node, "item"), 0);
    LoadElementStates(list.selectedItem, Child(node, "selecteditem"), 0);
}
