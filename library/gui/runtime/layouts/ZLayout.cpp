#include "library/gui/runtime/layouts/ZLayout.h"

#include "library/core/ZException.h"
#include "library/gui/runtime/ZControl.h"

#include <algorithm>
#include <climits>

namespace
{
int32_t RectWidth(const ZRect& r) { return r.right - r.left + 1; }
int32_t RectHeight(const ZRect& r) { return r.bottom - r.top + 1; }

void FillCell(ZControl& child, const ZRect& cell)
{
    child.SetBounds(cell.left, cell.top, std::max(0, RectWidth(cell)), std::max(0, RectHeight(cell)));
}

// Places a child in its cell: along an axis with a weight it fills the cell; along one with weight 0 it keeps
// its extent, at the start, the end or the centre by its placement bits. A collapsed child keeps its height.
[[maybe_unused]] void PlaceInCell(ZControl& child, const ZRect& cell)
{
    const ZControl::Cell& c = child.GetCell();
    if (c.placement == ZControl::Cell::kFillCell)
    {
        FillCell(child, cell);
        return;
    }
    const auto place = [](int32_t first, int32_t last, int32_t extent, bool atStart, bool atEnd)
    {
        if (atStart)
            return first;
        return atEnd ? last - extent + 1 : first + (last - first + 1 - extent) / 2;
    };
    int32_t x = cell.left, width = std::max(0, RectWidth(cell));
    if (c.stretchX == 0)
    {
        width = ZLayout::ExtentWidth(child, false);
        x = place(cell.left, cell.right, width, (c.placement & 1) != 0, (c.placement & 2) != 0);
    }
    int32_t y = cell.top, height = std::max(0, RectHeight(cell));
    if (child.IsCollapsed() || c.stretchY == 0)
    {
        height = child.IsCollapsed() ? child.GetEffectiveHeight() : ZLayout::ExtentHeight(child, false);
        y = place(cell.top, cell.bottom, height, (c.placement & 4) != 0, (c.placement & 8) != 0);
        if (child.IsCollapsed())
            height = child.GetHeight();
    }
    child.SetBounds(x, y, width, height);
}
}  // namespace

ZLayout::ZLayout(ZControl& owner) : owner_(owner) {}

ZLayout::~ZLayout()
{
    for (ZControl* control : controls_)
        control->GetCell().layout = nullptr;
}

void ZLayout::Add(ZControl& control)
{
    control.GetCell().layout = this;
    control.GetCell().extraSpace = 0;
    controls_.push_back(&control);
}

void ZLayout::Remove(ZControl& control)
{
    const auto found = std::find(controls_.begin(), controls_.end(), &control);
    if (found != controls_.end())
        controls_.erase(found);
    control.GetCell().layout = nullptr;
}

void ZLayout::MoveControl(ZControl& control, int32_t index)
{
    const auto found = std::find(controls_.begin(), controls_.end(), &control);
    if (found == controls_.end())
        return;
    controls_.erase(found);
    const int32_t at = std::clamp(index, 0, int32_t(controls_.size()));
    controls_.insert(controls_.begin() + at, &control);
}

void ZLayout::LoadChildAttributes(ZControl&, const ZXMLNode&) {}

void ZLayout::ShowOnly(ZControl* control)
{
    for (ZControl* c : controls_)
        c->SetVisible(c == control);
    owner_.Relayout();
}

int32_t ZLayout::Spacing() const { return std::max(0, layoutSpace_); }

bool ZLayout::AnyVisible() const
{
    return std::any_of(controls_.begin(), controls_.end(), [](const ZControl* c) { return c->IsVisible(); });
}

int32_t ZLayout::ExtentWidth(const ZControl& child, bool minimum)
{
    if (child.IsCollapsed())
        return minimum ? child.GetEffectiveWidth() : std::max(child.GetWidth(), child.GetEffectiveWidth());
    if (minimum)
        return child.GetCell().stretchX == 0 ? std::max(child.GetRequiredWidth(), child.GetWidth())
                                             : child.GetRequiredWidth();
    return std::max(child.GetRequiredWidth(), child.GetWidth());
}

int32_t ZLayout::ExtentHeight(const ZControl& child, bool minimum)
{
    if (child.IsCollapsed())
        return std::max(0, child.GetEffectiveHeight());
    if (minimum)
        return child.GetCell().stretchY == 0 ? std::max(child.GetRequiredHeight(), child.GetHeight())
                                             : child.GetRequiredHeight();
    return std::max(child.GetRequiredHeight(), child.GetHeight());
}

// ---- Overlay ----

ZOverlayLayout::ZOverlayLayout(ZControl& owner, bool measureHidden) : ZLayout(owner), measureHidden_(measureHidden) {}

ZRect ZOverlayLayout::Arrange(ZControl&, const ZRect& free)
{
    for (ZControl* control : controls_)
        if (control->IsVisible())
        {
            FillCell(*control, free);
            return ZRect{};
        }
    return free;
}

void ZOverlayLayout::ComputeSize(ZControl&, ZLayoutSize& size, bool minimum)
{
    int32_t w = 0, h = 0;
    for (const ZControl* control : controls_)
        if (measureHidden_ || control->IsVisible())
        {
            w = std::max(w, ExtentWidth(*control, minimum));
            h = std::max(h, ExtentHeight(*control, minimum));
        }
    size.innerWidth = std::max(size.innerWidth, w);
    size.innerHeight = std::max(size.innerHeight, h);
    size.gapLeft = size.gapTop = size.gapRight = size.gapBottom = 0;
}

// ---- Occupy border ----

ZOccupyBorderLayout::ZOccupyBorderLayout(ZControl& owner, int32_t left, int32_t top, int32_t right, int32_t bottom)
    : ZLayout(owner), left_(left), top_(top), right_(right), bottom_(bottom)
{
}

ZRect ZOccupyBorderLayout::Arrange(ZControl&, const ZRect& free)
{
    ZRect r = free;
    r.left += left_;
    r.top += top_;
    r.right = std::max(r.left, r.right - right_);
    r.bottom = std::max(r.top, r.bottom - bottom_);
    return r;
}

void ZOccupyBorderLayout::ComputeSize(ZControl&, ZLayoutSize& size, bool)
{
    const int32_t g = controls_.empty() ? 0 : Spacing();
    const int32_t h = left_ + right_, v = top_ + bottom_;
    size.consumedY += g + v;
    size.innerHeight = std::max(0, size.innerHeight - g - v);
    size.innerWidth = std::max(size.innerWidth, h);
    size.consumedX += g + h;
    size.innerWidth = std::max(0, size.innerWidth - g - h);
    size.innerHeight = std::max(size.innerHeight, v);
    size.gapLeft = size.gapTop = size.gapRight = size.gapBottom = 0;
}

// ---- Rows and columns ----

bool ZStripLayout::AnyCounting() const
{
    return std::any_of(controls_.begin(), controls_.end(),
                       [](const ZControl* c) { return c->IsVisible() && !c->GetCell().countExcluded; });
}

namespace
{
int32_t WeightAlong(const ZControl& child, bool vertical)
{
    return vertical ? child.GetCell().stretchY : child.GetCell().stretchX;
}

int32_t ExtentAlong(const ZControl& child, bool vertical, bool minimum)
{
    return vertical ? ZLayout::ExtentHeight(child, minimum) : ZLayout::ExtentWidth(child, minimum);
}
}  // namespace

ZStripLayout::Sums ZStripLayout::SumStrip(Axis axis) const
{
    const bool vertical = axis == Axis::Column;
    Sums sums;
    for (const ZControl* child : controls_)
    {
        if (!child->IsVisible())
            continue;
        ++sums.visible;
        // Collapsing shrinks a control's height: a collapsed child is fixed in a column, and in a row only
        // when its weight is 0.
        const bool fixed = WeightAlong(*child, vertical) == 0 || (vertical && child->IsCollapsed());
        if (fixed)
            sums.fixed += ExtentAlong(*child, vertical, false);
        else
            sums.weight += WeightAlong(*child, vertical);
        sums.fixed += Spacing() + child->GetCell().extraSpace;
    }
    return sums;
}

int32_t ZStripLayout::ColumnLength(int32_t base, int32_t weight) const
{
    int32_t m = 0;
    if (weight >= 1)
        for (const ZControl* child : controls_)
            if (child->IsVisible() && child->GetCell().stretchY >= 1 && !child->IsCollapsed())
                m = std::max(m, int32_t(int64_t(weight) * ExtentHeight(*child, true) / child->GetCell().stretchY));
    return std::max(0, m + base - Spacing());
}

void ZStripLayout::PlaceStrip(const ZRect& cell, int32_t fixed, int32_t weight, Axis axis)
{
    const bool vertical = axis == Axis::Column;
    const int32_t s = Spacing();
    int32_t visible = 0;
    ZControl* only = nullptr;
    for (ZControl* child : controls_)
        if (child->IsVisible())
            ++visible, only = child;
    if (visible == 1)
    {
        FillCell(*only, cell);
        return;
    }
    const int32_t first = vertical ? cell.top : cell.left, last = vertical ? cell.bottom : cell.right;
    int32_t free = std::max(0, last - first + 1 - (fixed - s));
    int32_t position = reverse_ ? last : first;
    const auto placeOne = [&](ZControl* child)
    {
        if (!child->IsVisible())
            return;
        int32_t length;
        // A collapsed child keeps its extent along either axis.
        if (child->IsCollapsed() || WeightAlong(*child, vertical) == 0)
            length = ExtentAlong(*child, vertical, false);
        else
        {
            const int32_t share = WeightAlong(*child, vertical);
            length = weight > 0 ? int32_t(int64_t(free) * share / weight) : 0;
            const int32_t maximum = vertical ? child->GetMaximumHeight() : child->GetMaximumWidth();
            if (maximum != INT32_MAX)
                length = std::min(length, maximum);
            free -= length;
            weight -= share;
        }
        const int32_t from = reverse_ ? position - length + 1 : position, to = from + length - 1;
        FillCell(*child, vertical ? ZRect{cell.left, from, cell.right, to} : ZRect{from, cell.top, to, cell.bottom});
        position += (reverse_ ? -1 : 1) * (length + s + child->GetCell().extraSpace);
    };
    if (reverse_)
        std::for_each(controls_.rbegin(), controls_.rend(), placeOne);
    else
        std::for_each(controls_.begin(), controls_.end(), placeOne);
}

// ---- Side ----

ZSideLayout::ZSideLayout(ZControl& owner, int32_t direction) : ZStripLayout(owner), direction_(direction)
{
    if (direction < kLeft || direction > kBottom)
        throw ZException(ZString("Invalid side-layout direction."));
}

ZRect ZSideLayout::Arrange(ZControl&, const ZRect& free)
{
    if (controls_.empty() || !AnyCounting())
        return free;
    const int32_t s = Spacing();
    ZRect r = free;
    int32_t t = 0;
    const bool column = direction_ == kLeft || direction_ == kRight;
    for (const ZControl* child : controls_)
        if (child->IsVisible())
            t = std::max(t, column ? ExtentWidth(*child, false) : ExtentHeight(*child, false));
    if (t < 1)
        return free;
    if (column)
    {
        const Sums sums = SumStrip(Axis::Column);
        const ZRect strip = direction_ == kLeft ? ZRect{r.left, r.top, r.left + t - 1, r.bottom}
                                                : ZRect{r.right - t + 1, r.top, r.right, r.bottom};
        PlaceStrip(strip, sums.fixed, sums.weight, Axis::Column);
        if (direction_ == kLeft)
            r.left += t + s;
        else
            r.right -= t + s;
    }
    else
    {
        const Sums sums = SumStrip(Axis::Row);
        const ZRect strip = direction_ == kTop ? ZRect{r.left, r.top, r.right, r.top + t - 1}
                                               : ZRect{r.left, r.bottom - t + 1, r.right, r.bottom};
        PlaceStrip(strip, sums.fixed, sums.weight, Axis::Row);
        if (direction_ == kTop)
            r.top += t + s;
        else
            r.bottom -= t + s;
    }
    return r;
}

void ZSideLayout::ComputeSize(ZControl&, ZLayoutSize& size, bool minimum)
{
    if (controls_.empty() || !AnyCounting())
        return;
    const int32_t s = Spacing();
    const bool column = direction_ == kLeft || direction_ == kRight;
    int32_t d = 0;
    for (const ZControl* child : controls_)
        if (child->IsVisible())
            d = std::max(d, column ? ExtentWidth(*child, minimum) : ExtentHeight(*child, minimum));
    if (d < 1)
        return;
    if (column)
    {
        const Sums sums = SumStrip(Axis::Column);
        const int32_t e = ColumnLength(sums.fixed, sums.weight);
        size.consumedX += d + s;
        size.innerWidth -= d + s;
        (direction_ == kLeft ? size.gapLeft : size.gapRight) = std::max(0, std::min(-size.innerWidth, s));
        size.gapTop = size.gapBottom = 0;
        size.innerWidth = std::max(0, size.innerWidth);
        size.innerHeight = std::max(size.innerHeight, e);
    }
    else
    {
        const Sums sums = SumStrip(Axis::Row);
        const int32_t e = sums.fixed;
        int32_t g = 0;
        if (sums.weight >= 1)
            for (const ZControl* child : controls_)
                if (child->IsVisible() && child->GetCell().stretchX > 0)
                    g = std::max(
                        g, int32_t(int64_t(sums.weight) * ExtentWidth(*child, minimum) / child->GetCell().stretchX));
        size.consumedY += d + s;
        size.innerHeight -= d + s;
        size.gapLeft = size.gapRight = 0;
        (direction_ == kTop ? size.gapTop : size.gapBottom) = std::max(0, std::min(-size.innerHeight, s));
        size.innerHeight = std::max(0, size.innerHeight);
        size.innerWidth = std::max(0, std::max(size.innerWidth, g + e - s));
    }
}

// ---- Line ----

ZLineLayout::ZLineLayout(ZControl& owner, bool vertical) : ZStripLayout(owner), vertical_(vertical) {}

bool ZLineLayout::IsVertical() const
{
    if (!swap_)
        return vertical_;
    const bool anyExpanded = std::any_of(controls_.begin(), controls_.end(),
                                         [](const ZControl* c) { return c->IsVisible() && !c->IsCollapsed(); });
    return anyExpanded ? vertical_ : !vertical_;
}

ZRect ZLineLayout::Arrange(ZControl&, const ZRect& free)
{
    if (AnyVisible())
    {
        const Axis axis = IsVertical() ? Axis::Column : Axis::Row;
        const Sums sums = SumStrip(axis);
        PlaceStrip(free, sums.fixed, sums.weight, axis);
    }
    return ZRect{};
}

void ZLineLayout::ComputeSize(ZControl&, ZLayoutSize& size, bool minimum)
{
    if (!AnyCounting())
        return;
    const int32_t s = Spacing();
    int32_t d = 0;
    const bool vertical = IsVertical();
    for (const ZControl* child : controls_)
        if (child->IsVisible())
            d = std::max(d, vertical ? ExtentWidth(*child, minimum) : ExtentHeight(*child, minimum));
    if (!vertical)
    {
        const Sums sums = SumStrip(Axis::Row);
        int32_t g = 0;
        if (sums.weight >= 1)
            for (const ZControl* child : controls_)
                if (child->IsVisible() && child->GetCell().stretchX > 0)
                    g = std::max(
                        g, int32_t(int64_t(sums.weight) * ExtentWidth(*child, minimum) / child->GetCell().stretchX));
        size.consumedY += s + d;
        size.innerHeight = std::max(0, size.innerHeight - s - d);
        size.innerWidth = std::max(0, std::max(size.innerWidth, g + sums.fixed - s));
    }
    else
    {
        const Sums sums = SumStrip(Axis::Column);
        size.consumedX += s + d;
        size.innerWidth = std::max(0, size.innerWidth - s - d);
        size.innerHeight = std::max(size.innerHeight, ColumnLength(sums.fixed, sums.weight));
    }
    size.gapLeft = size.gapTop = size.gapRight = size.gapBottom = 0;
}

// ---- Grid ----

ZGridLayout::ZGridLayout(ZControl& owner, int32_t columns) : ZLayout(owner), columns_(std::max(1, columns)) {}

void ZGridLayout::Measure(std::vector<int32_t>& widths, std::vector<int32_t>& heights, bool minimum) const
{
    int32_t rows = 0;
    for (const ZControl* child : controls_)
        if (child->IsVisible())
            rows = std::max(rows, std::max(0, child->GetCell().row) + std::max(1, child->GetCell().rowSpan));
    widths.assign(size_t(columns_), 0);
    heights.assign(size_t(rows), 0);
    const int32_t s = Spacing();
    // Single cells first; then spans widen the last column or row they cover by what is missing.
    for (int pass = 0; pass < 2; ++pass)
        for (const ZControl* child : controls_)
        {
            if (!child->IsVisible())
                continue;
            const ZControl::Cell& cell = child->GetCell();
            const int32_t column = std::clamp(cell.column, 0, columns_ - 1);
            const int32_t columnSpan = std::clamp(cell.columnSpan, 1, columns_ - column);
            const int32_t row = std::max(0, cell.row);
            const int32_t rowSpan = std::max(1, cell.rowSpan);
            if ((columnSpan == 1 && rowSpan == 1) != (pass == 0))
                continue;
            int32_t haveW = (columnSpan - 1) * s, haveH = (rowSpan - 1) * s;
            for (int32_t c = column; c < column + columnSpan; ++c)
                haveW += widths[size_t(c)];
            for (int32_t r = row; r < row + rowSpan; ++r)
                haveH += heights[size_t(r)];
            widths[size_t(column + columnSpan - 1)] += std::max(0, ExtentWidth(*child, minimum) - haveW);
            heights[size_t(row + rowSpan - 1)] += std::max(0, ExtentHeight(*child, minimum) - haveH);
        }
}

void ZGridLayout::ComputeSize(ZControl&, ZLayoutSize& size, bool minimum)
{
    std::vector<int32_t> widths, heights;
    Measure(widths, heights, minimum);
    int32_t w = std::max(0, int32_t(widths.size()) - 1) * Spacing();
    int32_t h = std::max(0, int32_t(heights.size()) - 1) * Spacing();
    for (int32_t x : widths)
        w += x;
    for (int32_t y : heights)
        h += y;
    size.innerWidth = std::max(size.innerWidth, w);
    size.innerHeight = std::max(size.innerHeight, h);
    size.gapLeft = size.gapTop = size.gapRight = size.gapBottom = 0;
}

ZRect ZGridLayout::Arrange(ZControl&, const ZRect& free)
{
    std::vector<int32_t> widths, heights;
    Measure(widths, heights, true);
    if (heights.empty())
        return free;
    const int32_t s = Spacing();
    int32_t needW = (int32_t(widths.size()) - 1) * s, needH = (int32_t(heights.size()) - 1) * s;
    for (int32_t x : widths)
        needW += x;
    for (int32_t y : heights)
        needH += y;
    widths.back() += std::max(0, RectWidth(free) - needW);
    heights.back() += std::max(0, RectHeight(free) - needH);
    std::vector<int32_t> xs(widths.size()), ys(heights.size());
    for (size_t c = 0, x = size_t(free.left); c < widths.size(); x += size_t(widths[c] + s), ++c)
        xs[c] = int32_t(x);
    for (size_t r = 0, y = size_t(free.top); r < heights.size(); y += size_t(heights[r] + s), ++r)
        ys[r] = int32_t(y);
    for (ZControl* child : controls_)
    {
        if (!child->IsVisible())
            continue;
        const ZControl::Cell& cell = child->GetCell();
        const int32_t column = std::clamp(cell.column, 0, columns_ - 1);
        const int32_t lastColumn = column + std::clamp(cell.columnSpan, 1, columns_ - column) - 1;
        const int32_t row = std::max(0, cell.row);
        const int32_t lastRow = row + std::max(1, cell.rowSpan) - 1;
        FillCell(*child,
                 ZRect{xs[size_t(column)], ys[size_t(row)], xs[size_t(lastColumn)] + widths[size_t(lastColumn)] - 1,
                       ys[size_t(lastRow)] + heights[size_t(lastRow)] - 1});
    }
    return ZRect{};
}
