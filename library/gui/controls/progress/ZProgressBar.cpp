/*
 * Turns a value in a range into the fraction the style fills and the percentage text drawn over
 * it. Both come from the one division in GetNormalizedPosition: GetProgress holds the result to 0
 * .. 1, while GetPercentText lets it run past 0% and 100%. The setters store their numbers and
 * invalidate, so the results are computed afresh whenever they are asked for and nothing is
 * cached.
 */
#include "library/gui/controls/progress/ZProgressBar.h"

#include "library/gui/draw/ZDrawer.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/text/ZFont.h"
#include "library/gui/window/ZTimer.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kNarrowestRange = 1e-10;
// Texts stay readable for values far outside the range (and for those a description cannot mean).
constexpr double kLargestPercent = 1e15;
}  // namespace

ZProgressBar::ZProgressBar(ZControl* parent, const ZString& name)
    : ZControl(parent, name), startTimeMs_(ZGUIClock::NowMs())
{
    SetControlType(ZControlType::ProgressBar);
    GetCell().stretchY = 0;
    SetTabStop(false);
    SetPointerPassive(true);
}

void ZProgressBar::LoadFromXML(const ZXMLNode& node)
{
    ZControl::LoadFromXML(node);
    if (const ZVariant* v = node.FindAttribute(ZXMLKey("min")))
        minimum_ = v->ToDouble();
    if (const ZVariant* v = node.FindAttribute(ZXMLKey("max")))
        maximum_ = v->ToDouble();
    if (const ZVariant* v = node.FindAttribute(ZXMLKey("value")))
        value_ = v->ToDouble();
}

void ZProgressBar::SetRange(double minimum, double maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
    Invalidate();
}

void ZProgressBar::SetValue(double value)
{
    // An unchanged value costs no repaint, so a long operation may report its progress as often as
    // it likes.
    if (value == value_)
        return;
    value_ = value;
    Invalidate();
}

double ZProgressBar::GetNormalizedPosition(double value) const
{
    // With a range of 20 to 70, the value 45 gives 25 / 50 = 0.5. A reversed range works too: from
    // 100 down to 0, the value 25 gives -75 / -100 = 0.75.
    const double range = maximum_ - minimum_;
    // Also a range that is not a number: nothing to divide by.
    if (!(std::fabs(range) >= kNarrowestRange))
        return 1;
    return (value - minimum_) / range;
}

double ZProgressBar::GetProgress() const
{
    // The test for NaN has to come before the clamp, since std::clamp hands a NaN through
    // unchanged.
    const double position = GetNormalizedPosition(value_);
    return std::isnan(position) ? 0 : std::clamp(position, 0.0, 1.0);
}

ZString ZProgressBar::GetPercentText() const
{
    double percent = GetNormalizedPosition(value_) * 100;
    if (std::isnan(percent))
        percent = 0;
    // The clamp keeps the conversion to int64_t defined even for an infinite percentage. Under the
    // default rounding mode 12.5 becomes 12 and 13.5 becomes 14.
    percent = std::nearbyint(std::clamp(percent, -kLargestPercent, kLargestPercent));
    return ZString::FromInteger(int64_t(percent)) + ZString("%");
}

void ZProgressBar::GetPreferredSize(int32_t& widthPx, int32_t& heightPx)
{
    auto* style = dynamic_cast<ZStyle*>(GetPaintHook().GetStyle());
    const auto* font =
        style != nullptr ? dynamic_cast<const ZFont*>(style->GetFont(GetFontIndex(), this, GetStateBits())) : nullptr;
    // Without a font the caller's sizes stay as they came in.
    if (font == nullptr)
        return;
    font->MeasureText(ZString("100%"), widthPx, heightPx);
}

void ZProgressBar::Paint(ZDrawer& drawer, const ZRect&) const
{
    const ZGlyphLayout* font = drawer.GetFont(GetFontIndex());
    if (font == nullptr)
        return;
    const ZColor base = drawer.GetColor(1);
    // The metric scales the colour's alpha in 256ths: for an opaque colour 128 gives 256 * 128 >>
    // 8 = 128, and 256 gives 256, which the minimum below brings back to 255.
    const int32_t metric = std::clamp(drawer.GetMetric(int32_t(ZStyleMetric::UnitAlphaProgressBar)), 0, 256);
    const uint32_t alpha = uint32_t(((base.GetAlpha() + 1) * metric) >> 8);
    const ZColor color((base.GetARGB() & 0x00FFFFFFu) | std::min<uint32_t>(alpha, 255) << 24);
    // The right and bottom edges are inclusive, hence the size less one.
    const ZRect rect{0, 0, GetEffectiveWidth() - 1, GetEffectiveHeight() - 1};
    drawer.AlignedTextOut(*font, rect, GetPercentText(),
                          ZTextFlags::Centre | ZTextFlags::VerticalCentre | ZTextFlags::SingleLine, color,
                          ZBlendMode::AlphaBlend);
}

void ZProgressBar::StoreHelp(ZXMLNode& node) const
{
    ZControl::StoreHelp(node);
    node.SetAttribute(ZXMLKey("controlname"), ZVariant(ZString("Progress-bar")));
    node.SetAttribute(ZXMLKey("control"),
                      ZVariant(ZString("Progress bar shows the state during a time-consuming operation. The "
                                       "operation is finished when the progress percentage reaches 100%.")));
}
