/*
 * Loads, copies and draws the pictures and frames of a style element, which holds a set of states,
 * each with images and a shape. Once loaded, FinishLoading settles a state's sizes and bakes the
 * style's main colours into its shape. At paint time ZStyleElement::Paint picks a state and an
 * alpha from the control's flags; the state then draws one image and lays its frame over it. A
 * control's own colour is mixed in while painting, through a cache of recoloured bitmaps per
 * image, so the loaded picture stays unchanged. ApplyInversion writes its result into the
 * control's look, where children that follow their parent read it.
 */
#include "library/gui/styles/ZStyleElement.h"

#include "library/core/ZRounding.h"
#include "library/gui/draw/ZColorAdjustments.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/draw/ZFrameStyle.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/styles/ZStyleHelpers.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace
{
using stylehelp::MaxChannel;
using stylehelp::WithAlpha;

// The strength's share of a colour's alpha: ((A + 1) * amount) >> 8.
uint32_t Strength(ZColor c, uint32_t amount) { return ((uint32_t(c.GetAlpha()) + 1) * (amount & 255u)) >> 8; }

ZColor Tinted(ZColor color, ZColor tint, bool withSaturation, bool withBrightness, int32_t algorithm)
{
    color.Tint(tint, withSaturation, withBrightness, algorithm);
    return color;
}

// The second colour of a fill gradient: brightness g lower (light fills) or higher (dark fills).
ZColor GradientEnd(ZColor fill, int32_t gradient)
{
    if (gradient <= 0)
        return fill;
    // Only the low eight bits count, so a gradient of 300 acts as 44.
    const uint32_t g = uint32_t(gradient) & 255u;
    const uint32_t m = MaxChannel(fill);
    // Black has no channel ratio to keep, and the scaling below would divide by zero; it becomes a
    // grey of level g with the fill's alpha.
    if (m == 0)
    {
        ZColor grey = fill;
        grey.SetRGB(uint8_t(g), uint8_t(g), uint8_t(g));
        return grey;
    }
    // The brightest channel moves to o and the others follow in proportion, which keeps the hue.
    // With gradient 40, (200, 100, 50) gives o = 160 and ends at (160, 80, 40); the dark (60, 30,
    // 0) gives o = 100 and ends at (100, 50, 0).
    const uint32_t o = m >= 128 ? (m > g ? m - g : 0) : std::min<uint32_t>(m + g, 255);
    ZColor end = fill;
    end.SetRGB(uint8_t(fill.GetRed() * o / m), uint8_t(fill.GetGreen() * o / m), uint8_t(fill.GetBlue() * o / m));
    return end;
}
}  // namespace

void ResampleStyleBitmap(ZBitmap& bitmap, int32_t width, int32_t height)
{
    // A target of at least 1 also lets the halving loop end: with 0 its condition would hold for
    // every bitmap.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0 || bitmap.IsIndexed())
        return;
    // Halving first keeps the bicubic step below a reduction of two in at least one direction.
    // From 400 x 200 to 50 x 30 it passes 200 x 100 and stops at 100 x 50, because 50 is less than
    // 2 * 30.
    while (bitmap.GetWidth() >= 2 * width && bitmap.GetHeight() >= 2 * height)
    {
        ZBitmap half;
        half.HalveFrom(bitmap);
        bitmap.Assign(half);
    }
    bitmap.Rescale(width, height, ZInterpolation::Bicubic);
    bitmap.MarkChanged();
}

// ---- Colourisation ----

ZColor ZStyleColorization::ApplyMainColors(ZColor color, const ZStyle& style, bool rectangle) const
{
    const std::array<uint8_t, 5>& amounts = rectangle ? rectAmounts : colorAmounts;
    // The tints build on each other in index order, so the order affects the result. Each main
    // colour's alpha is scaled by its amount: alpha 255 with amount 128 tints at 256 * 128 / 256 =
    // 128.
    for (int32_t i = 0; i < 5; ++i)
    {
        if (amounts[size_t(i)] == 0)
            continue;
        const ZColor main = style.GetMainColor(i);
        color = Tinted(color, WithAlpha(main, ((uint32_t(main.GetAlpha()) + 1) * amounts[size_t(i)]) / 256),
                       withSaturation, withBrightness, algorithm);
    }
    return color;
}

// ---- Images ----

std::unique_ptr<ZStyleImage> ZStyleImage::Duplicate() const
{
    // The copy starts with an empty recolour cache and fills its own when painted.
    auto copy = std::make_unique<ZStyleImage>();
    copy->colorization = colorization;
    copy->placement = placement;
    if (bitmap.GetWidth() > 0)
        copy->bitmap.CopyFrom(bitmap);
    copy->bitmap.SetFlags(bitmap.GetFlags());
    return copy;
}

// Returns the bitmap tinted with the control's colour, most recently used first in the cache. The
// key is the colour alone, so an image has to be asked for with the same strength and colorization
// each time, as its own state does. The reference lasts only while the entry stays cached; use it
// at once.
const ZBitmap& ZStyleImage::GetRecolored(ZColor colorize, int32_t strength, const ZStyleColorization& state) const
{
    const uint32_t key = colorize.GetARGB();
    for (size_t i = 0; i < cache_.size(); ++i)
    {
        if (cache_[i].key != key)
            continue;
        // Moves the hit to the front and keeps the order of the rest: A B C with a hit on C
        // becomes C A B.
        if (i != 0)
            std::rotate(cache_.begin(), cache_.begin() + ptrdiff_t(i), cache_.begin() + ptrdiff_t(i) + 1);
        return *cache_.front().bitmap;
    }
    // Drops the least recently used entries before the insertion, so an image keeps at most 33
    // recoloured copies.
    if (cache_.size() > 32)
        cache_.resize(32);
    auto copy = std::make_unique<ZBitmap>();
    copy->Assign(bitmap);
    copy->SetFlags(bitmap.GetFlags());
    ZColorAdjustments tint;
    tint.enable = true;
    tint.color = WithAlpha(colorize, Strength(colorize, uint32_t(strength)));
    tint.keepTintSaturation = state.colorizeWithSaturation;
    tint.combineBrightness = state.withBrightness;
    tint.algorithm = state.algorithm;
    copy->ChangeColors(tint);
    cache_.insert(cache_.begin(), CacheEntry{key, std::move(copy)});
    return *cache_.front().bitmap;
}

// ---- States ----

void ZStyleState::SetValues(const ZStyleStateValues& values)
{
    colorization = values.colorization;
    placement = values.placement;
    shape = values.shape;
}

void ZStyleState::Release()
{
    // Only the images and the presence go; colours, placement, sizes and binding keep their
    // values.
    images.clear();
    present = false;
}

void ZStyleState::CopyFrom(const ZStyleState& source)
{
    SetValues(source.GetValues());
    present = source.present;
    naturalWidth = source.naturalWidth;
    naturalHeight = source.naturalHeight;
    // The binding's value pointers are copied as they are, so the copy reads the same numbers as
    // the source, and those must outlive both.
    binding = source.binding;
    images.clear();
    for (const auto& image : source.images)
        images.push_back(image->Duplicate());
}

void ZStyleState::FinishLoading(const ZStyle& style)
{
    if (!images.empty())
    {
        // The first image gives the natural size, but the last one raises the minimum size:
        // PaintImage tries images in order, so the last is the final candidate for small
        // rectangles.
        naturalWidth = images.front()->bitmap.GetWidth();
        naturalHeight = images.front()->bitmap.GetHeight();
        shape.width = std::max(shape.width, images.back()->bitmap.GetWidth());
        shape.height = std::max(shape.height, images.back()->bitmap.GetHeight());
    }
    present = true;
    // Overwrites the loaded colours with the tinted ones, so a second call on the same values
    // would tint them twice.
    shape.color = colorization.ApplyMainColors(shape.color, style, false);
    shape.rectColor = colorization.ApplyMainColors(shape.rectColor, style, true);
    // Here the images' own minimum sizes replace the size worked out above, including any loaded
    // width and height.
    if (!images.empty() && shape.minimalSizeByCorners)
    {
        shape.width = 0;
        shape.height = 0;
        for (const auto& image : images)
        {
            shape.width = std::max(shape.width, image->placement.minw);
            shape.height = std::max(shape.height, image->placement.minh);
        }
    }
    const double scale = style.GetScale();
    // Applies to a single stretched image without corners: a scale of 1.25 sets the nearest
    // filter, 1.1 does not.
    if (images.size() == 1 && (scale >= 1.2 || scale <= 0.8))
    {
        ZStyleImage& image = *images.front();
        if (image.placement.fill == ZBitmapLayout::Stretch && image.placement.hcorner == 0 &&
            image.placement.vcorner == 0)
            image.bitmap.SetFlags(image.bitmap.GetFlags() | ZBitmapBase::kNearestFilter);
    }
}

void ZStyleState::ColorizeByControl(const ZControl* control, ZColor& color, ZColor& rectColor) const
{
    // Both results are set before the early returns, so callers get valid colours without a
    // control or with a fully transparent control colour.
    color = shape.color;
    rectColor = shape.rectColor;
    if (control == nullptr)
        return;
    const ZColor k(control->GetColorize());
    if (k.GetAlpha() == 0)
        return;
    if (colorization.colorizeAmount > 0)
        color = Tinted(color, WithAlpha(k, Strength(k, uint32_t(colorization.colorizeAmount))),
                       colorization.colorizeWithSaturation, colorization.withBrightness, colorization.algorithm);
    if (colorization.rectColorizeAmount > 0)
        rectColor = Tinted(rectColor, WithAlpha(k, Strength(k, uint32_t(colorization.rectColorizeAmount))),
                           colorization.colorizeWithSaturation, colorization.withBrightness, colorization.algorithm);
}

void ZStyleState::ApplyInversion(ZControl& control, ZStyle& style) const
{
    bool inverted = false;
    switch (shape.inversion)
    {
    case ZStyleInversion::NotInverted:
        break;
    case ZStyleInversion::Inverted:
        inverted = true;
        break;
    case ZStyleInversion::ByParent:
        // Reads what the parent's last update stored, so a parent has to be updated before its
        // children. Without a parent the control is not inverted.
        inverted = control.GetParent() != nullptr && control.GetParent()->GetLook().elementInverted;
        break;
    case ZStyleInversion::Automatic:
    {
        ZColor fill, rect;
        ColorizeByControl(&control, fill, rect);
        // The weights add up to 65535, so white yields 254 here, not 255. For (200, 100, 50) the
        // weighted value is 124 and the brightest channel 200; with a limit of 160 only the second
        // inverts.
        const uint32_t brightness =
            style.GetMetric(ZStyleMetric::AutoColorInvertPhysical) != 0
                ? (19595u * fill.GetRed() + 38469u * fill.GetGreen() + 7471u * fill.GetBlue()) >> 16
                : MaxChannel(fill);
        inverted = int32_t(brightness) >= style.GetMetric(ZStyleMetric::AutoColorInvertLimit);
        break;
    }
    }
    control.GetLook().elementInverted = inverted;
}

void ZStyleState::Paint(const ZControl* control, ZDrawer& drawer, const ZRect& rect, uint8_t stateAlpha,
                        bool stretch) const
{
    if (rect.IsEmpty())
        return;
    // The order matters: the shape goes on top, so an opaque fill hides the image.
    PaintImage(control, drawer, rect, stateAlpha, stretch);
    PaintShape(control, drawer, rect, stateAlpha);
}

void ZStyleState::PaintImage(const ZControl* control, ZDrawer& drawer, const ZRect& rect, uint8_t stateAlpha,
                             bool stretch) const
{
    const ZStyleImage* chosen = nullptr;
    // A lone image is used even below its minimum size. Among several, the first that fits wins,
    // so larger minimums must come first; if none fits, no image is drawn.
    if (images.size() == 1)
        chosen = images.front().get();
    else
    {
        const int32_t w = rect.right - rect.left + 1, h = rect.bottom - rect.top + 1;
        for (const auto& image : images)
            if (image->placement.minw <= w && image->placement.minh <= h)
            {
                chosen = image.get();
                break;
            }
    }
    if (chosen == nullptr || chosen->bitmap.GetWidth() <= 0 || chosen->bitmap.GetHeight() <= 0)
        return;
    const ZBitmap* bitmap = &chosen->bitmap;
    if (control != nullptr)
    {
        const ZColor k(control->GetColorize());
        if (k.GetAlpha() != 0 && colorization.colorizeAmount > 0)
            bitmap = &chosen->GetRecolored(k, colorization.colorizeAmount, colorization);
    }
    // Adding 1 keeps full strength exact: 255 with 255 stays 255, and 255 with 128 gives 128.
    const auto alpha = uint8_t(((uint32_t(shape.alpha) + 1) * stateAlpha) >> 8);
    const ZBlendMode mode = shape.op;
    const ZRect whole{0, 0, bitmap->GetWidth() - 1, bitmap->GetHeight() - 1};
    const ZStylePlacement& p = chosen->placement;
    const auto nineSlice = [&](const ZRect& source)
    {
        drawer.PaintNineSlice(rect, *bitmap, source, ZPoint{p.hcorner, p.vcorner}, p.fill, p.hfill, p.vfill, alpha,
                              mode, 1.0);
    };
    // Without stretching, the whole bitmap is fitted and the binding is ignored, so neither
    // rotation nor frames apply.
    if (!stretch)
    {
        drawer.PaintFittedBitmap(rect, *bitmap, whole, ZFitFlags::Centre, alpha, mode, ZPoint{-1, -1});
        return;
    }
    const double value = binding.value != nullptr ? *binding.value : 0.0;
    if (binding.rotate)
    {
        // Value 0 leaves the picture unturned. With a base angle of pi/4, value 1 gives -3pi/2 and
        // 0.5 gives -3pi/4.
        const double angle = (2 * binding.baseAngle - 2 * std::numbers::pi) * value;
        drawer.RotatedBlt(rect, *bitmap, whole, float(angle), alpha, mode);
        return;
    }
    if (binding.value == nullptr)
    {
        nineSlice(whole);
        return;
    }
    const int32_t w = bitmap->GetWidth();
    // A bound value treats the bitmap as a column of square frames: 64 x 640 holds ten. A picture
    // lower than it is wide holds none and is not drawn.
    const int32_t count = bitmap->GetHeight() / w;
    if (count <= 0)
        return;
    // With ten frames, value 0.5 gives 4.5, which rounds to the even 4, so rows 256 to 319 are
    // used. The clamp keeps values outside 0 to 1 on the first or last frame.
    const auto k = std::clamp(int32_t(RoundHalfToEven(double(count - 1) * value)), 0, count - 1);
    const ZRect frame{0, k * w, w - 1, k * w + w - 1};
    if (!binding.arc)
    {
        nineSlice(frame);
        return;
    }
    const double start = binding.start != nullptr ? *binding.start : 0.0;
    // A range covering practically the whole travel draws the full frame with no arc limits.
    if (start < 0.0001 && value > 0.9999)
    {
        drawer.StretchBlt(rect, *bitmap, frame, alpha, mode);
        return;
    }
    const double base = binding.baseAngle;
    // The travel leaves out the base angle at both ends. For pi/4 it is 3pi/2, so 0 maps to pi/4,
    // 0.5 to pi and 1 to 7pi/4.
    const double travel = 2 * std::numbers::pi - 2 * base;
    drawer.StretchBltArc(rect, *bitmap, frame, start * travel + base, value * travel + base, alpha, mode);
}

void ZStyleState::PaintShape(const ZControl* control, ZDrawer& drawer, const ZRect& rect, uint8_t stateAlpha) const
{
    ZColor fill, border;
    ColorizeByControl(control, fill, border);
    if (fill.GetAlpha() == 0 && border.GetAlpha() == 0)
        return;
    fill = WithAlpha(fill, ((uint32_t(fill.GetAlpha()) + 1) * stateAlpha) >> 8);
    border = WithAlpha(border, ((uint32_t(border.GetAlpha()) + 1) * stateAlpha) >> 8);
    const auto modeFor = [this](ZColor c)
    {
        // Over an image, Copy would replace the picture even where the colour is translucent, so
        // such colours blend instead. Without images the shape's own mode stands.
        if (shape.op == ZBlendMode::Copy && !images.empty())
            return c.GetAlpha() == 255 ? ZBlendMode::Copy : ZBlendMode::AlphaBlend;
        return shape.op;
    };
    ZFrameStyle frame;
    // The border insets both sides while the offset shifts the frame: 0 to 99 with border 2 and
    // offset 1 becomes 3 to 98. A small rectangle can vanish, hence the empty test.
    frame.rect =
        ZRect{rect.left + shape.rectBorderX + shape.rectOfsX, rect.top + shape.rectBorderY + shape.rectOfsY,
              rect.right - shape.rectBorderX + shape.rectOfsX, rect.bottom - shape.rectBorderY + shape.rectOfsY};
    if (frame.rect.IsEmpty())
        return;
    frame.borderBlend = modeFor(border);
    frame.fillBlend = modeFor(fill);
    frame.borderWidth = shape.lineWidth;
    frame.cornerSize = shape.cornerSize;
    frame.borderColor = border;
    frame.fillColor = fill;
    // Derived from the fill after state scaling, so both gradient ends share the same alpha.
    frame.fillColor2 = GradientEnd(fill, shape.gradient);
    frame.gradientType = shape.gradientType;
    frame.frameType = shape.cornerType;
    drawer.PaintStyleFrame(frame);
}

// ---- Elements ----

void ZStyleElement::Reset()
{
    // The element's alphas are not reset here and keep their values.
    for (ZStyleState& state : states)
        state.Release();
    borderx = bordery = contentoffsetx = contentoffsety = deflayoutborderx = deflayoutbordery = 0;
    invertClicked = false;
}

void ZStyleElement::CopyFrom(const ZStyleElement& source)
{
    for (size_t i = 0; i < states.size(); ++i)
        states[i].CopyFrom(source.states[i]);
    alphas = source.alphas;
    borderx = source.borderx;
    bordery = source.bordery;
    contentoffsetx = source.contentoffsetx;
    contentoffsety = source.contentoffsety;
    deflayoutborderx = source.deflayoutborderx;
    deflayoutbordery = source.deflayoutbordery;
    invertClicked = source.invertClicked;
}

void ZStyleElement::Transpose()
{
    for (ZStyleState& state : states)
    {
        for (const auto& image : state.images)
        {
            // The pictures turn by 90 degrees, so a second call does not undo the first: the sizes
            // return, but the pictures end upside down.
            image->bitmap.RotateClockwise();
            std::swap(image->placement.minw, image->placement.minh);
            std::swap(image->placement.hcorner, image->placement.vcorner);
        }
        std::swap(state.placement.minw, state.placement.minh);
        std::swap(state.placement.hfill, state.placement.vfill);
        std::swap(state.shape.width, state.shape.height);
        std::swap(state.shape.rectBorderX, state.shape.rectBorderY);
        std::swap(state.shape.rectOfsX, state.shape.rectOfsY);
        std::swap(state.naturalWidth, state.naturalHeight);
    }
    std::swap(borderx, bordery);
    std::swap(contentoffsetx, contentoffsety);
    std::swap(deflayoutborderx, deflayoutbordery);
}

void ZStyleElement::ReduceOversampledImages()
{
    ZStyleState& normal = Normal();
    for (size_t i = 0; i < normal.images.size(); ++i)
    {
        ZStyleImage& image = *normal.images[i];
        const int32_t a = image.placement.oversampling;
        if (a <= 1)
            continue;
        // Integer division drops remainders: at oversampling 4, a 200 x 80 image with a corner of
        // 10 becomes 50 x 20 with a corner of 2.
        ResampleStyleBitmap(image.bitmap, image.bitmap.GetWidth() / a, image.bitmap.GetHeight() / a);
        image.placement.hcorner /= a;
        image.placement.vcorner /= a;
        image.placement.minw /= a;
        image.placement.minh /= a;
        // Marks the image as reduced, so another call skips it.
        image.placement.oversampling = 1;
        // The natural size comes from the first image, so it shrinks only with that one.
        if (i == 0)
        {
            normal.naturalWidth /= a;
            normal.naturalHeight /= a;
        }
    }
}

int32_t ZStyleElement::ChooseState(ZControlState state) const
{
    const bool highlighted = HasAnyFlag(state, ZControlState::Hovered);
    const auto present = [this](int32_t i) { return states[size_t(i)].present; };
    if (!HasAnyFlag(state, ZControlState::Enabled))
        return present(kDisabled) ? kDisabled : kNormal;
    // A missing state falls through to the next weaker one: pressed and hovered tries both, then
    // clicked, then the focused states if focused, then highlighted. Normal is the last resort and
    // is returned without a presence test.
    if (HasAnyFlag(state, ZControlState::Pressed))
    {
        if (highlighted && present(kClickedHighlighted))
            return kClickedHighlighted;
        if (present(kClicked))
            return kClicked;
    }
    if (HasAnyFlag(state, ZControlState::Focused))
    {
        if (highlighted && present(kFocusedHighlighted))
            return kFocusedHighlighted;
        if (present(kFocused))
            return kFocused;
    }
    return highlighted && present(kHighlighted) ? kHighlighted : kNormal;
}

// Follows the flags alone, not which states exist. A focused control whose element lacks a focused
// state is drawn with another state's picture but still at the focused alpha.
uint8_t ZStyleElement::ChooseAlpha(ZControlState state) const
{
    const bool highlighted = HasAnyFlag(state, ZControlState::Hovered);
    if (!HasAnyFlag(state, ZControlState::Enabled))
        return alphas[kDisabled];
    if (HasAnyFlag(state, ZControlState::Pressed))
        return alphas[highlighted ? kClickedHighlighted : kClicked];
    // Focus adds 1 and hover 2, so this relies on normal, focused, highlighted and
    // focused-highlighted being numbered consecutively in that order.
    return alphas[size_t(kNormal + (HasAnyFlag(state, ZControlState::Focused) ? 1 : 0) + (highlighted ? 2 : 0))];
}

void ZStyleElement::Paint(const ZControl* control, ZDrawer& drawer, const ZRect& rect, ZControlState state,
                          bool stretch) const
{
    states[size_t(ChooseState(state))].Paint(control, drawer, rect, ChooseAlpha(state), stretch);
}
