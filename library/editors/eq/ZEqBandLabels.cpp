/*
 * Paints named ranges as boxes in rows over an equaliser graph. Each paint first refreshes the
 * entries from the frequency areas if some are shown, then settles the rows and the row height,
 * and last draws box, outline and name per visible entry. The whole paint runs under the strip's
 * lock, which also guards the entries and the areas pointer.
 */
#include "library/editors/eq/ZEqBandLabels.h"

#include "library/dsp/eq/ZGraphSettings.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/text/ZFont.h"

#include <algorithm>
#include <climits>
#include <cmath>

ZEqBandLabels::ZEqBandLabels()
{
    Name = ZString("Band labels");
    // Shown, not interactive: presses fall through to the bands below.
    SetFlags(uint8_t(GetFlags() & ~kInteractive));
}

// The entry must not be null, as Paint dereferences it unchecked. The returned reference survives
// later additions because the vector holds pointers, but not a ShowAreas call, which clears the
// list.
ZEqBandLabel& ZEqBandLabels::Add(std::unique_ptr<ZEqBandLabel> entry)
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    entries_.push_back(std::move(entry));
    return *entries_.back();
}

// The areas are not owned and must stay alive until another call replaces them.
void ZEqBandLabels::ShowAreas(ZGraphSettings* areas)
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    areas_ = areas;
    entries_.clear();
}

// Paint calls this with lock_ held, so the order is lock_ first, then the areas' lock; code that
// needs both must keep it to avoid a deadlock. The public layout fields are overwritten here, so
// values the owner sets last only until the next paint while areas are shown.
void ZEqBandLabels::TakeAreas()
{
    const ZLockGuard guard = ZLockGuard::Wait(areas_->lock);
    rowHeight = areas_->rowHeight;
    fromTop = areas_->fromTop;
    reversed = areas_->invertRows;
    fillHeight = areas_->maximizeRows;
    fillOpacity = areas_->alpha;
    outlineOpacity = areas_->borderAlpha;
    // Labels that remain are reused; slots added by growing are null and get their label in the
    // loop.
    entries_.resize(areas_->areas.size());
    const double span = ZGraphArea::kMaxX - ZGraphArea::kMinX;
    for (size_t i = 0; i < entries_.size(); ++i)
    {
        const ZGraphArea& area = *areas_->areas[i];
        if (entries_[i] == nullptr)
            entries_[i] = std::make_unique<ZEqBandLabel>();
        ZEqBandLabel& entry = *entries_[i];
        entry.name = area.name;
        entry.lowerPosition = (area.minimum - ZGraphArea::kMinX) / span;
        entry.upperPosition = (area.maximum - ZGraphArea::kMinX) / span;
        entry.color = area.color;
        entry.row = area.row;
        entry.span = area.height;
        // The flag is captured by value, so the visibility test later in the paint does not touch
        // the area after its lock is released.
        entry.visible = [on = area.enabled] { return on; };
    }
}

double ZEqBandLabels::EdgePosition(const ZBoundValue* value)
{
    if (value == nullptr)
        return 0.0;
    return value->GetPosition();
}

ZColor ZEqBandLabels::OutlineColor(ZColor fill, uint8_t fillAlpha, ZColor text, uint8_t fillOpacity,
                                   uint8_t outlineOpacity)
{
    if (fillAlpha >= 128)
    {
        // The weights add up to 65535, so the shift leaves 1 for a bright fill and 0 for a dark
        // one. Grey 129 gives 1 and a black outline, grey 128 still gives 0 and a white one.
        const uint32_t luminance = (19595u * fill.GetRed() + 38469u * fill.GetGreen() + 7471u * fill.GetBlue()) >> 23;
        const ZColor base = luminance == 1 ? ZColor(0, 0, 0) : ZColor(255, 255, 255);
        // Adding 1 before the shift lets an opacity of 255 keep the other factor whole: 256 * 204
        // >> 8 is 204, while 200 with 204 gives 160.
        return base.WithAlpha((uint32_t(fillOpacity) + 1) * outlineOpacity >> 8);
    }
    return text.WithAlpha((uint32_t(text.GetAlpha()) + 1) * outlineOpacity >> 8);
}

void ZEqBandLabels::Paint(ZGraphEditorControl& editor, ZDrawer& drawer)
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    if (areas_ != nullptr)
        TakeAreas();
    if (entries_.empty())
        return;
    const ZRect plot = editor.GetPlotRect();
    const ZRect oldClip = drawer.GetClipRect();
    ZRect clip{std::max(oldClip.left, plot.left), std::max(oldClip.top, plot.top), std::min(oldClip.right, plot.right),
               std::min(oldClip.bottom, plot.bottom)};
    if (clip.IsEmpty())
        return;

    const ZGlyphLayout* font = drawer.GetFont(ZFontSlot::Small);
    const auto* measured = dynamic_cast<const ZFont*>(font);
    const ZColor textColor = drawer.GetColor(1);
    const uint8_t fo = uint8_t(std::clamp(int32_t(255.0 * fillOpacity), 0, 255));
    const uint8_t oo = uint8_t(std::clamp(int32_t(255.0 * outlineOpacity), 0, 255));
    double h = drawer.ScaleY(double(rowHeight));
    const double g = drawer.ScaleY(0.0);

    // Starting again from row at each paint keeps the renumbering below from adding up.
    for (auto& entry : entries_)
        entry->workingRow = entry->row;
    if (reversed || fillHeight)
    {
        int32_t first = INT32_MAX, end = INT32_MIN;
        for (const auto& entry : entries_)
            if (entry->IsVisible())
            {
                first = std::min(first, entry->row);
                end = std::max(end, entry->row + entry->span);
            }
        // With no visible entry the limits keep their start values and nothing is drawn; the clip
        // has not been changed yet.
        if (first > end)
            return;
        for (auto& entry : entries_)
        {
            // Mirrors the block of rows within the rows in use. With rows 0 to 2, first is 0 and
            // end is 3: an entry in row 0 moves to row 2, and one of span 2 in row 1 moves to row
            // 0.
            if (reversed)
                entry->workingRow = first + end - entry->span - entry->row;
            // Rows are counted from the lowest one in use, so unused rows below it take no height.
            if (fillHeight)
                entry->workingRow -= first;
        }
        if (fillHeight && end > first)
            h = (double(plot.bottom - plot.top) - double(end - first - 1) * g) / double(end - first);
    }

    drawer.SetClipRect(clip);
    const double base = fromTop ? double(plot.top) : double(plot.bottom);
    // Counting from the top makes the pitch negative when h exceeds g, so the same subtraction
    // from base moves down the plot. The box edges then come out swapped, which Normalize puts
    // right.
    const double pitch = fromTop ? g - h : g + h;
    const double vx0 = editor.GetMinX(), vx1 = editor.GetMaxX();
    const double span = vx1 - vx0 != 0.0 ? vx1 - vx0 : 1.0;
    const double width = double(plot.right - plot.left);
    for (const auto& entry : entries_)
    {
        if (!entry->IsVisible())
            continue;
        const double lower = entry->lower != nullptr ? EdgePosition(entry->lower) : entry->lowerPosition;
        const double upper = entry->upper != nullptr ? EdgePosition(entry->upper) : entry->upperPosition;
        const double xa = (lower - vx0) * width / span + plot.left;
        const double xb = (upper - vx0) * width / span + plot.left;
        ZRect box{int32_t(std::lrint(std::min(xa, xb))),
                  int32_t(base - std::rint(double(entry->workingRow + entry->span) * pitch)),
                  int32_t(std::lrint(std::max(xa, xb))), int32_t(base - std::rint(double(entry->workingRow) * pitch))};
        box.Normalize();
        const uint8_t fillAlpha = uint8_t((uint32_t(entry->color.GetAlpha()) + 1) * fo >> 8);
        drawer.FillRectangle(box, entry->color.WithAlpha(fillAlpha), ZBlendMode::AlphaBlend);
        const ZColor outline = OutlineColor(entry->color, fillAlpha, textColor, fo, oo);
        drawer.Rectangle(box, outline, ZBlendMode::AlphaBlend);
        if (font == nullptr || entry->name.IsEmpty())
            continue;
        // The name shares the outline's colour but not its alpha, so outlineOpacity does not fade
        // the lettering.
        const ZColor ink = outline.WithAlpha(fillAlpha >= 128 ? fo : textColor.GetAlpha());
        const int32_t space = entry->name.Find(ZString(" "));
        // INT32_MAX stands for a width that cannot be measured or a name without a space; both
        // take the branch that writes the name over the box.
        const int32_t firstWord =
            measured != nullptr && space >= 0 ? measured->GetTextWidth(entry->name.Left(space)) : INT32_MAX;
        if (space >= 0 && firstWord <= box.right - box.left - 1)
        {
            const ZRect inner{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
            drawer.AlignedTextOut(*font, inner, entry->name, ZTextFlags::Centre | ZTextFlags::VerticalCentre, ink,
                                  ZBlendMode::AlphaBlend);
        }
        else
        {
            ZString lines = entry->name;
            lines.ReplaceCharAll(u' ', ZString("\n"));
            // The extra 999 pixels on either side let words run past a narrow box while staying
            // centred on it; the plot clip still limits them.
            const ZRect wide{box.left - 999, box.top, box.right + 999, box.bottom};
            drawer.AlignedTextOut(*font, wide, lines, ZTextFlags::Centre | ZTextFlags::VerticalCentre, ink,
                                  ZBlendMode::AlphaBlend);
        }
    }
    // The loop above only skips entries and never returns, so the caller's clip is put back.
    drawer.SetClipRect(oldClip);
}
