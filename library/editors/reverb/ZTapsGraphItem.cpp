#include "library/editors/reverb/ZTapsGraphItem.h"

#include "library/core/strings/ZValueText.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/graphs/ZGraphEditorControl.h"

#include <algorithm>
#include <cmath>

ZTapsGraphItem::ZTapsGraphItem()
{
    radius = 5;
    Name = ZString("Taps");
}

ZTapsGraphItem::~ZTapsGraphItem() = default;

void ZTapsGraphItem::SetUpAxes(ZGraphEditorControl& editor)
{
    editor.SetXFormatter(
        [](ZString& text, const ZGraphEditorControl& graph, double value)
        {
            // The span of the taps item the editor shows (0 .. 1 s without one).
            double start = 0.0, end = 1.0;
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
}

void ZTapsGraphItem::Invalidate() { Repaint(); }

bool ZTapsGraphItem::IsPointVisible(int32_t index) const
{
    return generator_ != nullptr && generator_->tapVisible[size_t(index)].load(std::memory_order_relaxed) != 0;
}

void ZTapsGraphItem::DrawPointMark(ZDrawer& drawer, const Point&, ZPoint pixel, ZColor color)
{
    const int32_t zero = int32_t(std::lround(mapping_.ToPixelY(0.0)));
    const ZRect stem{pixel.x, std::min(pixel.y, zero), pixel.x, std::max(pixel.y, zero)};
    drawer.FillRectangle(stem, color, ZBlendMode::AlphaBlend);
}
