/*
 * Puts an early-reflection generator's taps on the editing graph of the base class, which does the
 * hit testing, dragging and painting. Bind points the base's point table at the generator's
 * parameters, and painting then asks IsPointVisible and DrawPointMark about single points. The
 * time span is kept apart from the points, whose x stays 0 to 1: it only feeds the time scale and
 * the x formatter. The editor receives raw pointers to scales this item owns, so the item must
 * outlive the editor's use of them.
 */
#include "library/editors/reverb/ZTapsGraphItem.h"

#include "library/core/strings/ZValueText.h"
#include "library/gui/controls/graph/ZScale.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/graphs/ZGraphEditorControl.h"

#include <algorithm>
#include <cmath>

namespace
{
// A round label period for a span of seconds: 1, 2 or 5 times a power of ten, about a tenth of the span.
double TimePeriod(double span)
{
    // The floor of 1e-6 keeps the logarithm finite for an empty or negative span. A span of 3
    // gives rough 0.3 and decade 0.1; 0.1 and 0.2 fall short, so the period is 0.5.
    const double rough = std::max(span, 1e-6) / 10.0;
    const double decade = std::pow(10.0, std::floor(std::log10(rough)));
    const double steps[3] = {1.0, 2.0, 5.0};
    for (double step : steps)
        if (step * decade >= rough)
            return step * decade;
    // Reached when rough exceeds five decades: a span of 0.8 gives 0.08, above 0.05, so the period
    // becomes 0.1.
    return 10.0 * decade;
}
}  // namespace

ZTapsGraphItem::ZTapsGraphItem()
{
    radius = 5;
    Name = ZString("Taps");
}

ZTapsGraphItem::~ZTapsGraphItem() = default;

void ZTapsGraphItem::SetUpAxes(ZGraphEditorControl& editor)
{
    timeScale_ = std::make_unique<ZScale>();
    timeScale_->CreateTimeScale(spanStart_, spanEnd_, TimePeriod(spanEnd_ - spanStart_), ZScale::kNoTimeLimit);
    levelScale_ = std::make_unique<ZScale>();
    levelScale_->CreatePercentScale(-100, 100, 25);
    editor.ScaleXOverride = timeScale_.get();
    editor.ScaleLeftOverride = levelScale_.get();
    editor.SetXFormatter(
        [](ZString& text, const ZGraphEditorControl& graph, double value)
        {
            // The span of the taps item the editor shows (0 .. 1 s without one).
            double start = 0.0, end = 1.0;
            // The formatter captures nothing and looks the item up on each call, so it follows
            // later span changes. With a span of 0.2 to 1.2, the value 0.5 reads as 0.7.
            for (int32_t i = 0; i < graph.GetItemCount(); ++i)
                if (const auto* taps = dynamic_cast<const ZTapsGraphItem*>(&graph.GetItem(i)))
                {
                    start = taps->GetTimeSpanStart();
                    end = taps->GetTimeSpanEnd();
                    break;
                }
            text = FormatMilliseconds(start + value * (end - start));
        });
    editor.SetYFormatter([](ZString& text, const ZGraphEditorControl&, double value) { text = FormatPercent(value); });
}

void ZTapsGraphItem::Bind(ZEarlyReflections* generator)
{
    generator_ = generator;
    constexpr int32_t kTaps = ZEarlyReflections::kTapCount;
    // The count comes first; without a generator it is zero and the old bindings are no longer
    // reached.
    SetPointCount(generator != nullptr ? 2 * kTaps : 0);
    if (generator == nullptr)
        return;
    for (int32_t set = 0; set < 2; ++set)
        for (int32_t tap = 0; tap < kTaps; ++tap)
        {
            Point& p = GetPoint(set * kTaps + tap);
            p.x = &generator->TapTime(set, tap);
            p.y = &generator->TapLevel(set, tap);
            p.color = set == 0 ? kFirstSetColor : kSecondSetColor;
            p.selected = false;
        }
    Repaint();
}

void ZTapsGraphItem::SetTimeSpan(double startSeconds, double endSeconds)
{
    spanStart_ = startSeconds;
    spanEnd_ = endSeconds;
    // The scale is refilled in place, since the editor holds its address. An empty or reversed
    // span is stored but leaves the scale's labels as they were.
    if (timeScale_ != nullptr && endSeconds > startSeconds)
        timeScale_->CreateTimeScale(startSeconds, endSeconds, TimePeriod(endSeconds - startSeconds),
                                    ZScale::kNoTimeLimit);
}

void ZTapsGraphItem::Invalidate() { Repaint(); }

bool ZTapsGraphItem::IsPointVisible(int32_t index) const
{
    // Relaxed order is enough because the flag is read by itself and guards no other data.
    return generator_ != nullptr && generator_->tapVisible[size_t(index)].load(std::memory_order_relaxed) != 0;
}

void ZTapsGraphItem::DrawPointMark(ZDrawer& drawer, const Point&, ZPoint pixel, ZColor color)
{
    // Zero goes through the same mapping as the points, so stems follow the zoom; negative levels
    // lie below it, hence the min and max.
    const int32_t zero = int32_t(std::lround(mapping_.ToPixelY(0.0)));
    const ZRect stem{pixel.x, std::min(pixel.y, zero), pixel.x, std::max(pixel.y, zero)};
    drawer.FillRectangle(stem, color, ZBlendMode::AlphaBlend);
}
