/*
 * Draws level bars over a value range, with an optional text button whose click is passed on as
 * the display's own event. PaintContent lays down the background, refreshes the enabled painters
 * and lets them paint; the painters split their span at thresholds and call back into PaintBar for
 * each colour band. PaintBar does the geometry: it maps values to whole segments, applies the
 * style's alpha and picks a drawing method by segment pitch. Painters are held by pointer, so one
 * must be removed before it is destroyed.
 */
#include "library/gui/controls/values/ZValueDisplay.h"

#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/runtime/layouts/ZLayout.h"

#include <algorithm>
#include <cmath>

namespace
{
// The style metrics a display reads: the background's alpha, the segment pitch and the bars' alpha.
constexpr int32_t kMetricSegmentPitch = 29;
constexpr int32_t kMetricBarAlpha = 30;
constexpr int32_t kMetricBackgroundAlpha = 31;

// Clamped before narrowing: an alpha of 300 becomes 255 instead of wrapping to 44.
ZColor WithAlpha(ZColor color, int32_t alpha)
{
    return ZColor(color.GetRed(), color.GetGreen(), color.GetBlue(), uint8_t(std::clamp(alpha, 0, 255)));
}

// An override with alpha 0 means none, which is the default of the painters. Otherwise its alpha
// scales the colour's: 255 leaves it as it is, and 127 turns 200 into 200 * 128 / 256 = 100.
ZColor ApplyOverride(ZColor color, ZColor override)
{
    if (override.GetAlpha() == 0)
        return color;
    return ZColor(override.GetRed(), override.GetGreen(), override.GetBlue(),
                  uint8_t((color.GetAlpha() * (override.GetAlpha() + 1)) >> 8));
}

int32_t RoundToInt(double value) { return int32_t(std::lrint(value)); }
}  // namespace

// Scales all channels by one ratio taken from the brightest, which keeps the hue. (200, 100, 0)
// has a peak of 200 and becomes (168, 84, 0); (64, 32, 0) becomes (96, 48, 0). Black has no ratio
// to scale by and turns into a grey of 32. Alpha is kept.
ZColor ShadeSegmentColor(ZColor color)
{
    const int32_t d = std::max({color.GetRed(), color.GetGreen(), color.GetBlue()});
    const auto shade = [d](int32_t x)
    {
        if (d == 0)
            return uint8_t(32);
        return uint8_t(std::clamp(d >= 128 ? x * (d - 32) / d : x * (d + 32) / d, 0, 255));
    };
    return ZColor(shade(color.GetRed()), shade(color.GetGreen()), shade(color.GetBlue()), color.GetAlpha());
}

void ZValueDisplayPainter::Update()
{
    start = startValue.Get();
    end = endValue.Get();
}

// From 0 to 0.7 with the threshold at 0.5, this paints 0 to 0.5 and then 0.5 to 0.7. If start lies
// above the threshold, the first call gets a reversed span, which PaintBar ignores.
void ZValueDisplayBar::Paint(ZValueDisplay& display, ZDrawer& drawer)
{
    const ZColor first = ApplyOverride(display.BandColor(drawer, colorIndex1), override1);
    display.PaintBar(drawer, start, std::min(threshold, end), first);
    if (end > threshold)
        display.PaintBar(drawer, std::max(start, threshold), end,
                         ApplyOverride(display.BandColor(drawer, colorIndex2), override2));
}

// An end of 0.9 with the default thresholds gives the bands 0 to 0.5, 0.5 to 0.75 and 0.75 to 0.9.
// threshold1 must not exceed threshold2, or the first and third bands can overlap and blend twice.
void ZValueDisplayBar3::Paint(ZValueDisplay& display, ZDrawer& drawer)
{
    display.PaintBar(drawer, start, std::min(threshold1, end),
                     ApplyOverride(display.BandColor(drawer, colorIndex1), override1));
    if (end > threshold1)
        display.PaintBar(drawer, std::max(start, threshold1), std::min(end, threshold2),
                         ApplyOverride(display.BandColor(drawer, colorIndex2), override2));
    if (end > threshold2)
        display.PaintBar(drawer, std::max(start, threshold2), end,
                         ApplyOverride(display.BandColor(drawer, colorIndex3), override3));
}

ZValueDisplay::ZValueDisplay(ZControl* parent, const ZString& name, bool withText, bool textBeside, ZFontSlot font,
                             int32_t textWidthPx, int32_t textHeightPx)
    : ZControl(parent, name)
{
    SetControlType(ZControlType::NoBackground);
    // text_ stays null in this case, and so does what GetTextButton returns.
    if (!withText)
        return;
    text_ =
        new ZButton(this, ZString("text"), ZCaption(ZString(" "), ZTextFlags::VerticalCentre | ZTextFlags::SingleLine));
    text_->SetControlType(ZControlType::NoBackground);
    text_->SetFontIndex(font);
    text_->GetCell().stretchX = text_->GetCell().stretchY = 0;
    if (textBeside)
    {
        text_->SetMinimumSize(textWidthPx, 0);
        AddLayout<ZSideLayout>(ZSideLayout::kRight).Add(*text_);
    }
    else
    {
        text_->SetMinimumSize(0, textHeightPx);
        AddLayout<ZSideLayout>(ZSideLayout::kBottom).Add(*text_);
    }
    text_->GetClickEvent().Connect(this, &ZValueDisplay::OnTextClicked);
}

// Reports the display, not the button, as the sender. The payload is a local, so it is valid only
// during this call.
void ZValueDisplay::OnTextClicked(ZEvent32::PayloadType*)
{
    ZEvent24::PayloadType payload{nullptr, this, {0}};
    clickEvent_.ExecuteImmediately(&payload);
}

void ZValueDisplay::GetPreferredSize(int32_t& widthPx, int32_t& heightPx)
{
    widthPx = 10;
    heightPx = 10;
}

// In automatic mode a square display counts as vertical, since the width has to be strictly
// greater.
bool ZValueDisplay::IsHorizontal() const
{
    if (orientation_ == 0)
        return GetEffectiveWidth() > GetEffectiveHeight();
    return orientation_ == 1;
}

ZColor ZValueDisplay::BandColor(ZDrawer& drawer, int32_t index) const { return drawer.GetColor(index); }

void ZValueDisplay::Paint(ZDrawer& drawer, const ZRect&) const
{
    // Refreshing the painters writes to them, and their Paint takes a display that isn't const,
    // hence the cast.
    const_cast<ZValueDisplay*>(this)->PaintContent(drawer);
}

void ZValueDisplay::PaintContent(ZDrawer& drawer)
{
    const ZColor shape = drawer.GetColor(1);
    const int32_t m = drawer.GetMetric(kMetricBackgroundAlpha);
    const int32_t a = shape.GetAlpha();
    // Without a style metric the background gets about an eighth of the shape's alpha: 255 gives
    // 32. With a metric of 100 it gives 100.
    PaintBar(drawer, minimum_, maximum_, WithAlpha(shape, m < 1 ? (a + 1) / 8 : ((a + 1) * (m & 255)) >> 8));
    // All enabled painters are updated before the first one paints, so a painter that reads
    // another's start or end sees this frame's values.
    for (ZValueDisplayPainter* painter : painters_)
        if (painter->enabled)
            painter->Update();
    for (ZValueDisplayPainter* painter : painters_)
        if (painter->enabled)
            painter->Paint(*this, drawer);
}

void ZValueDisplay::PaintBar(ZDrawer& drawer, double from, double to, ZColor color)
{
    // Written as negated comparisons so that a NaN also returns here. The range test protects the
    // divisions below from a zero span.
    if (!(from <= to - 1e-6) || !(maximum_ > minimum_))
        return;
    double a = (from - minimum_) / (maximum_ - minimum_);
    double c = (to - minimum_) / (maximum_ - minimum_);
    // This has to come before the clamping: in a range of 0 to 1, a bar from 2 to 3 would be
    // clamped to 1 to 1 and still paint one segment, because the extent below is inclusive.
    if (a - 1e-10 > 1.0 || c <= 1e-10)
        return;
    a = std::clamp(a, 0.0, 1.0);
    c = std::clamp(c, 0.0, 1.0);

    int32_t s = segmentPitch_ >= 1 ? segmentPitch_ : drawer.GetMetric(kMetricSegmentPitch);
    s = std::max(1, s);
    // A pitch of 1 means a continuous bar and isn't scaled. The lower bound of 1 also keeps the
    // divisions and the loops below from a step of 0.
    if (s >= 2)
        s = std::max(1, RoundToInt(drawer.ScaleY(double(s))));

    // The style's metric scales the alpha of any bar; without it only continuous bars are dimmed,
    // from 255 to 200. Shading comes afterwards because it copies the alpha.
    const int32_t t = drawer.GetMetric(kMetricBarAlpha);
    if (t > 0)
        color = WithAlpha(color, ((color.GetAlpha() + 1) * (t & 255)) >> 8);
    else if (s == 1)
        color = WithAlpha(color, ((color.GetAlpha() + 1) * 200) >> 8);
    const ZColor shaded = ShadeSegmentColor(color);

    const ZRect r = GetClientRect();
    const bool horizontal = IsHorizontal();
    int32_t first = 0, last = 0;  // the bar's extent along its axis, inclusive
    if (horizontal)
    {
        // Both ends snap to whole segments. With left 0, right 100 and a pitch of 4 there are 25
        // steps, and a bar from 0 to 0.6 runs from 0 to 60.
        const int32_t n = (r.right - r.left) / s;
        first = r.left + s * RoundToInt(a * n);
        last = r.left + s * RoundToInt(c * n);
    }
    else
    {
        const int32_t n = (r.bottom - r.top) / s;
        // Values grow upwards while y grows downwards, so the upper value gives the first, smaller
        // coordinate.
        first = r.bottom - s * RoundToInt(c * n);
        last = r.bottom - s * RoundToInt(a * n);
    }
    if (last - first > kMaxBarLengthPx)
        return;
    const auto across = [&](int32_t from, int32_t to) {
        return horizontal ? ZRect{from, r.top, to, r.bottom} : ZRect{r.left, from, r.right, to};
    };

    if (s == 1)
    {
        drawer.FillRectangle(across(first, last), color, ZBlendMode::AlphaBlend);
        return;
    }
    if (s == 2)
    {
        for (int32_t q = first; q <= last; q += 2)
            drawer.FillRectangle(across(q, q), color, ZBlendMode::AlphaBlend);
        return;
    }
    if (s == 4 && !horizontal)
    {
        // Each segment is three lines, shaded, plain and shaded, built upwards from q; the fourth
        // line stays empty as the gap.
        for (int32_t q = first; q <= last; q += 4)
        {
            drawer.FillRectangle(across(q - 2, q - 2), shaded, ZBlendMode::AlphaBlend);
            drawer.FillRectangle(across(q - 1, q - 1), color, ZBlendMode::AlphaBlend);
            drawer.FillRectangle(across(q, q), shaded, ZBlendMode::AlphaBlend);
        }
        return;
    }
    for (int32_t q = first; q <= last; q += s)
    {
        if (horizontal)
            drawer.FillRectangleGradient(across(q, q + s - 2), color, shaded, ZGradientDirection::LeftToRight,
                                         ZBlendMode::AlphaBlend);
        else
            drawer.FillRectangleGradient(across(q - s + 2, q), color, shaded, ZGradientDirection::TopToBottom,
                                         ZBlendMode::AlphaBlend);
    }
}
