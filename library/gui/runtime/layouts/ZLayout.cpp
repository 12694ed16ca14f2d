#include "library/gui/runtime/layouts/ZLayout.h"

#include "library/gui/runtime/ZControl.h"

#include <algorithm>

namespace
{
bool TakesPart(const ZControl* child) { return child->IsVisible() && !child->IsWindowControl(); }
}  // namespace

void ZOverlayLayout::ComputeMinimumSize(const ZControl& control, int32_t& widthPx, int32_t& heightPx) const
{
    widthPx = heightPx = 0;
    for (const ZControl* child : control.GetChildren())
        if (TakesPart(child))
        {
            widthPx = std::max(widthPx, child->GetRequiredWidth());
            heightPx = std::max(heightPx, child->GetRequiredHeight());
        }
    widthPx += 2 * borderPx_;
    heightPx += 2 * borderPx_;
}

void ZOverlayLayout::Place(ZControl& control) const
{
    for (ZControl* child : control.GetChildren())
        if (TakesPart(child))
            child->SetBounds(borderPx_, borderPx_, control.GetWidth() - 2 * borderPx_,
                             control.GetHeight() - 2 * borderPx_);
}

void ZLineLayout::ComputeMinimumSize(const ZControl& control, int32_t& widthPx, int32_t& heightPx) const
{
    int32_t along = 0, across = 0, count = 0;
    for (const ZControl* child : control.GetChildren())
        if (TakesPart(child))
        {
            along += horizontal_ ? child->GetRequiredWidth() : child->GetRequiredHeight();
            across = std::max(across, horizontal_ ? child->GetRequiredHeight() : child->GetRequiredWidth());
            ++count;
        }
    along += std::max(0, count - 1) * spacingPx_ + 2 * borderPx_;
    across += 2 * borderPx_;
    widthPx = horizontal_ ? along : across;
    heightPx = horizontal_ ? across : along;
}

void ZLineLayout::Place(ZControl& control) const
{
    int32_t need = 0, weights = 0, count = 0;
    for (const ZControl* child : control.GetChildren())
        if (TakesPart(child))
        {
            need += horizontal_ ? child->GetRequiredWidth() : child->GetRequiredHeight();
            weights += std::max(0, child->GetCell().weight);
            ++count;
        }
    const int32_t room =
        (horizontal_ ? control.GetWidth() : control.GetHeight()) - 2 * borderPx_ - std::max(0, count - 1) * spacingPx_;
    const int32_t freeRoom = std::max(0, room - need);
    const int32_t across = (horizontal_ ? control.GetHeight() : control.GetWidth()) - 2 * borderPx_;
    int32_t position = borderPx_, given = 0, weightSoFar = 0;
    for (ZControl* child : control.GetChildren())
    {
        if (!TakesPart(child))
            continue;
        int32_t size = horizontal_ ? child->GetRequiredWidth() : child->GetRequiredHeight();
        if (weights > 0 && child->GetCell().weight > 0)
        {
            // Cumulative rounding: the shares add up to the free room exactly.
            weightSoFar += child->GetCell().weight;
            const int32_t upTo = int32_t(int64_t(freeRoom) * weightSoFar / weights);
            size += upTo - given;
            given = upTo;
        }
        size = std::min(size, horizontal_ ? child->GetMaximumWidth() : child->GetMaximumHeight());
        if (horizontal_)
            child->SetBounds(position, borderPx_, size, std::min(across, child->GetMaximumHeight()));
        else
            child->SetBounds(borderPx_, position, std::min(across, child->GetMaximumWidth()), size);
        position += size + spacingPx_;
    }
}

void ZGridLayout::Measure(const ZControl& control, std::vector<int32_t>& widths, std::vector<int32_t>& heights) const
{
    int32_t rows = 0;
    for (const ZControl* child : control.GetChildren())
        if (TakesPart(child))
            rows = std::max(rows, std::max(0, child->GetCell().row) + std::max(1, child->GetCell().rowSpan));
    widths.assign(size_t(std::max(1, columns_)), 0);
    heights.assign(size_t(rows), 0);
    // Single cells first, then spans widen the last column or row they cover by what is missing.
    for (int pass = 0; pass < 2; ++pass)
        for (const ZControl* child : control.GetChildren())
        {
            if (!TakesPart(child))
                continue;
            const ZControl::Cell& cell = child->GetCell();
            const int32_t column = std::clamp(cell.column, 0, int32_t(widths.size()) - 1);
            const int32_t columnSpan = std::clamp(cell.columnSpan, 1, int32_t(widths.size()) - column);
            const int32_t rowSpan = std::max(1, cell.rowSpan);
            if ((columnSpan == 1 && rowSpan == 1) != (pass == 0))
                continue;
            int32_t haveW = (columnSpan - 1) * spacingPx_, haveH = (rowSpan - 1) * spacingPx_;
            for (int32_t c = column; c < column + columnSpan; ++c)
                haveW += widths[size_t(c)];
            for (int32_t r = std::max(0, cell.row); r < std::max(0, cell.row) + rowSpan; ++r)
                haveH += heights[size_t(r)];
            widths[size_t(column + columnSpan - 1)] += std::max(0, child->GetRequiredWidth() - haveW);
            heights[size_t(std::max(0, cell.row) + rowSpan - 1)] += std::max(0, child->GetRequiredHeight() - haveH);
        }
}

void ZGridLayout::ComputeMinimumSize(const ZControl& control, int32_t& widthPx, int32_t& heightPx) const
{
    std::vector<int32_t> widths, heights;
    Measure(control, widths, heights);
    widthPx = 2 * borderPx_ + std::max(0, int32_t(widths.size()) - 1) * spacingPx_;
    heightPx = 2 * borderPx_ + std::max(0, int32_t(heights.size()) - 1) * spacingPx_;
    for (int32_t w : widths)
        widthPx += w;
    for (int32_t h : heights)
        heightPx += h;
}

void ZGridLayout::Place(ZControl& control) const
{
    std::vector<int32_t> widths, heights;
    Measure(control, widths, heights);
    int32_t needW = 0, needH = 0;
    ComputeMinimumSize(control, needW, needH);
    if (!widths.empty())
        widths.back() += std::max(0, control.GetWidth() - needW);
    if (!heights.empty())
        heights.back() += std::max(0, control.GetHeight() - needH);
    std::vector<int32_t> xs(widths.size()), ys(heights.size());
    for (size_t c = 0, x = size_t(borderPx_); c < widths.size(); x += size_t(widths[c] + spacingPx_), ++c)
        xs[c] = int32_t(x);
    for (size_t r = 0, y = size_t(borderPx_); r < heights.size(); y += size_t(heights[r] + spacingPx_), ++r)
        ys[r] = int32_t(y);
    for (ZControl* child : control.GetChildren())
    {
        if (!TakesPart(child))
            continue;
        const ZControl::Cell& cell = child->GetCell();
        const int32_t column = std::clamp(cell.column, 0, int32_t(widths.size()) - 1);
        const int32_t columnSpan = std::clamp(cell.columnSpan, 1, int32_t(widths.size()) - column);
        const int32_t lastRow = std::max(0, cell.row) + std::max(1, cell.rowSpan) - 1;
        const int32_t lastColumn = column + columnSpan - 1;
        child->SetBounds(xs[size_t(column)], ys[size_t(std::max(0, cell.row))],
                         xs[size_t(lastColumn)] + widths[size_t(lastColumn)] - xs[size_t(column)],
                         ys[size_t(lastRow)] + heights[size_t(lastRow)] - ys[size_t(std::max(0, cell.row))]);
    }
}
