#include "library/gui/runtime/layouts/ZLayout.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZStableMergeSort.h"
#include "library/gui/runtime/ZControl.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <climits>

namespace
{
int32_t RectWidth(const ZRect& r) { return r.right - r.left + 1; }
int32_t RectHeight(const ZRect& r) { return r.bottom - r.top + 1; }

void FillCell(ZControl& child, const ZRect& cell)
{
    ZLayout::PlaceChild(child, cell.left, cell.top, std::max(0, RectWidth(cell)), std::max(0, RectHeight(cell)));
}

// Places a child in its cell: along an axis with a weight it fills the cell; along one with weight 0 it keeps
// its extent, at the start, the end or the centre by its placement bits. A collapsed child keeps its height.
void PlaceInCell(ZControl& child, const ZRect& cell)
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
    ZLayout::PlaceChild(child, x, y, width, height);
}
}  // namespace

void ZLayout::PlaceChild(ZControl& child, int32_t x, int32_t y, int32_t widthPx, int32_t heightPx)
{
    const int32_t widthBefore = child.GetWidth(), heightBefore = child.GetHeight();
    child.SetBounds(x, y, widthPx, heightPx);
    // Rows, cells and scroll ranges follow the size of a control that only its layout resizes.
    if (child.GetWidth() != widthBefore || child.GetHeight() != heightBefore)
        child.OnSizeChanged();
}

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
        PlaceInCell(*only, cell);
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
        PlaceInCell(*child, vertical ? ZRect{cell.left, from, cell.right, to} : ZRect{from, cell.top, to, cell.bottom});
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

namespace
{
constexpr int64_t kMaxGridCells = 65536;
}

ZGridLayout::ZGridLayout(ZControl& owner, int32_t columns) : ZLayout(owner), columns_(std::max(1, columns))
{
    AppendRow();
}

void ZGridLayout::AppendRow()
{
    // A description cannot make a grid allocate without bound: past 65536 cells it is refused before anything
    // changes (an editor's grids hold tens).
    if (int64_t(columns_) * (rows_ + 1) > kMaxGridCells)
        throw ZException("Too many grid cells.");
    ++rows_;
    cells_.SetCount(columns_ * rows_);
}

void ZGridLayout::AddRow()
{
    AppendRow();
    cursorRow_ = rows_ - 1;
    cursorColumn_ = 0;
}

void ZGridLayout::MoveCursor()
{
    if (cursorRow_ == rows_)
        AppendRow();
    if (++cursorColumn_ == columns_)
    {
        cursorColumn_ = 0;
        ++cursorRow_;
    }
}

ZControl* ZGridLayout::GetCellControl(int32_t column, int32_t row) const
{
    if (column < 0 || column >= columns_ || row < 0 || row >= rows_)
        return nullptr;
    return cells_[row * columns_ + column];
}

void ZGridLayout::Add(ZControl& control)
{
    if (cursorRow_ == rows_)
        AppendRow();
    ZControl*& cell = cells_[cursorRow_ * columns_ + cursorColumn_];
    if (cell != nullptr && cell != &control)
        Remove(*cell);
    ZLayout::Add(control);
    cell = &control;
    control.GetCell().columnSpan = 1;
    control.GetCell().rowSpan = 1;
    MoveCursor();
}

void ZGridLayout::Remove(ZControl& control)
{
    ZLayout::Remove(control);
    const int32_t found = cells_.IndexOf(&control);
    if (found >= 0)
        cells_[found] = nullptr;
}

void ZGridLayout::SetSpan(ZControl& control, int32_t columns, bool advance)
{
    control.GetCell().columnSpan = columns;
    if (advance)
        for (int32_t i = 1; i < columns; ++i)
            MoveCursor();
}

void ZGridLayout::LoadChildAttributes(ZControl& child, const ZXMLNode& element)
{
    const ZString hspan = element.GetAttributeText(ZXMLKey("hspan"), ZString());
    if (!hspan.IsEmpty())
        SetSpan(child, ZVariant(hspan).ToInt32(), true);
    const ZString vspan = element.GetAttributeText(ZXMLKey("vspan"), ZString());
    if (!vspan.IsEmpty())
        child.GetCell().rowSpan = ZVariant(vspan).ToInt32();
}

std::vector<ZGridLayout::Placed> ZGridLayout::VisibleCells() const
{
    std::vector<Placed> placed;
    for (int32_t row = 0; row < rows_; ++row)
        for (int32_t column = 0; column < columns_; ++column)
        {
            ZControl* control = GetCellControl(column, row);
            if (control == nullptr || !control->IsVisible())
                continue;
            const ZControl::Cell& cell = control->GetCell();
            placed.push_back(Placed{control, column, row, std::clamp(cell.columnSpan, 1, columns_ - column),
                                    std::clamp(cell.rowSpan, 1, rows_ - row)});
        }
    return placed;
}

void ZGridLayout::ComputeSize(ZControl&, ZLayoutSize& size, bool minimum)
{
    const std::vector<Placed> cells = VisibleCells();
    if (cells.empty())
        return;
    const int32_t rs = GridSpacing(), cs = GridSpacing();
    std::vector<int32_t> heights(size_t(rows_), 0), widths(size_t(columns_), 0), weights(size_t(columns_), 0);
    std::vector<bool> used(size_t(columns_), false);
    for (const Placed& p : cells)
    {
        if (p.rowSpan <= 1)
            heights[size_t(p.row)] = std::max(heights[size_t(p.row)], ExtentHeight(*p.control, minimum));
        used[size_t(p.column)] = true;
        if (p.columnSpan > 1)
            continue;
        widths[size_t(p.column)] = std::max(widths[size_t(p.column)], ExtentWidth(*p.control, minimum));
        weights[size_t(p.column)] = std::max(weights[size_t(p.column)], p.control->GetCell().stretchX);
    }
    // Spanning cells, narrowest span first, then by column and row.
    std::vector<const Placed*> spanning;
    for (const Placed& p : cells)
        if (p.columnSpan > 1)
            spanning.push_back(&p);
    StableMergeSort(spanning.data(), int32_t(spanning.size()),
                    [](const Placed* a, const Placed* b)
                    {
                        if (a->columnSpan != b->columnSpan)
                            return a->columnSpan > b->columnSpan;
                        return a->column != b->column ? a->column > b->column : a->row > b->row;
                    });
    for (const Placed* p : spanning)
    {
        const int32_t need = ExtentWidth(*p->control, minimum);
        const int32_t first = p->column, end = p->column + p->columnSpan;
        int32_t have = 0;
        bool weighted = false;
        for (int32_t c = first; c < end && !weighted; ++c)
        {
            have += widths[size_t(c)];
            if (weights[size_t(c)] <= 0)
                continue;
            weighted = true;
            // The first weighted column: what is missing goes to the weighted columns by their weights.
            if (need <= have)
                break;
            int32_t rest = need, weightSum = 0;
            for (int32_t k = first; k < end; ++k)
                if (weights[size_t(k)] > 0)
                    weightSum += weights[size_t(k)];
                else
                    rest -= widths[size_t(k)];
            for (int32_t k = first; k < end; ++k)
                if (weights[size_t(k)] > 0)
                    widths[size_t(k)] =
                        std::max(widths[size_t(k)], int32_t(int64_t(rest) * weights[size_t(k)] / weightSum));
        }
        if (weighted || need <= have)
            continue;
        if (have == 0)
        {
            widths[size_t(first)] = need;
            weights[size_t(first)] = std::max(weights[size_t(first)], p->control->GetCell().stretchX);
            continue;
        }
        // No weight: the difference in proportion to the widths.
        int32_t missing = need - have, total = have;
        for (int32_t k = first; k < end && total > 0; ++k)
        {
            const int32_t width = widths[size_t(k)];
            const int32_t given = int32_t(int64_t(missing) * width / total);
            widths[size_t(k)] += given;
            missing -= given;
            total -= width;
        }
    }
    // Weighted columns end in the ratio of their weights, none narrower than it measured.
    int64_t weightSum = 0, widest = 0;
    for (int32_t c = 0; c < columns_; ++c)
        weightSum += std::max(0, weights[size_t(c)]);
    for (int32_t c = 0; c < columns_; ++c)
        if (weights[size_t(c)] > 0)
            widest = std::max(widest, weightSum * widths[size_t(c)] / weights[size_t(c)]);
    for (int32_t c = 0; c < columns_; ++c)
        if (weights[size_t(c)] > 0)
            widths[size_t(c)] = int32_t(widest * weights[size_t(c)] / weightSum);
    int32_t totalWidth = 0, usedColumns = 0;
    for (int32_t c = 0; c < columns_; ++c)
    {
        totalWidth += widths[size_t(c)];
        usedColumns += used[size_t(c)] ? 1 : 0;
    }
    totalWidth += cs * std::max(0, usedColumns - 1);
    int32_t height = 0;
    for (int32_t h : heights)
        if (h >= 1)
            height += rs + h;
    if (height == 0)
        height = rs;
    size.consumedY += height;
    size.innerHeight -= height;
    size.gapLeft = size.gapRight = 0;
    size.gapTop = std::max(0, std::min(-size.innerHeight, rs));
    size.innerHeight = std::max(0, size.innerHeight);
    size.innerWidth = std::max(size.innerWidth, totalWidth);
}

ZRect ZGridLayout::Arrange(ZControl&, const ZRect& free)
{
    const std::vector<Placed> cells = VisibleCells();
    const int32_t rs = GridSpacing(), cs = GridSpacing();
    std::vector<int32_t> widths(size_t(columns_), 0), weights(size_t(columns_), 0);
    std::vector<int32_t> heights(size_t(rows_), 0), rowWeights(size_t(rows_), 0);
    std::vector<bool> covered(size_t(columns_), false);
    for (const Placed& p : cells)
    {
        for (int32_t c = p.column; c < p.column + p.columnSpan; ++c)
            covered[size_t(c)] = true;
        if (p.rowSpan <= 1)
        {
            heights[size_t(p.row)] = std::max(heights[size_t(p.row)], ExtentHeight(*p.control, false));
            rowWeights[size_t(p.row)] = std::max(rowWeights[size_t(p.row)], p.control->GetCell().stretchY);
        }
        if (p.columnSpan > 1)
            continue;
        const int32_t weight = p.control->GetCell().stretchX;
        if (weight == 0)
            widths[size_t(p.column)] = std::max(widths[size_t(p.column)], ExtentWidth(*p.control, false));
        weights[size_t(p.column)] = std::max(weights[size_t(p.column)], weight);
    }
    for (const Placed& p : cells)
    {
        if (p.columnSpan < 2)
            continue;
        const int32_t need = ExtentWidth(*p.control, true);
        int32_t have = 0, weightSum = 0, heaviest = 0, unweighted = 0;
        for (int32_t c = p.column; c < p.column + p.columnSpan; ++c)
        {
            have += widths[size_t(c)];
            weightSum += weights[size_t(c)];
            heaviest = std::max(heaviest, weights[size_t(c)]);
            if (weights[size_t(c)] == 0)
                unweighted += widths[size_t(c)];
        }
        const int32_t weight = p.control->GetCell().stretchX;
        if (weight == 0 && have < need)
        {
            if (heaviest == 0)
            {
                const int32_t missing = need - have, each = missing / p.columnSpan;
                for (int32_t c = p.column; c < p.column + p.columnSpan; ++c)
                    widths[size_t(c)] += each;
                widths[size_t(p.column)] += missing - each * p.columnSpan;
            }
            else
                for (int32_t c = p.column; c < p.column + p.columnSpan; ++c)
                    if (weights[size_t(c)] > 0)
                        widths[size_t(c)] = std::max(
                            widths[size_t(c)], int32_t(int64_t(need - unweighted) * weights[size_t(c)] / weightSum));
        }
        else if (weight > heaviest)
            weights[size_t(p.column)] = weight;
    }
    if (verticalFill_)
    {
        int32_t available = RectHeight(free), remaining = 0, usedRows = 0;
        for (int32_t r = 0; r < rows_; ++r)
        {
            if (rowWeights[size_t(r)] > 0 || heights[size_t(r)] >= 1)
                ++usedRows;
            if (rowWeights[size_t(r)] > 0)
                remaining += rowWeights[size_t(r)];
            else
                available -= heights[size_t(r)];
        }
        available = std::max(0, available - rs * std::max(0, usedRows - 1));
        for (int32_t r = 0; r < rows_ && remaining > 0; ++r)
            if (rowWeights[size_t(r)] > 0)
            {
                const int32_t share = int32_t(int64_t(available) * rowWeights[size_t(r)] / remaining);
                heights[size_t(r)] = share;
                available -= share;
                remaining -= rowWeights[size_t(r)];
            }
    }
    // The weighted columns share what the others leave, each at least as wide as it measured.
    int32_t coveredColumns = 0, remainingWeight = 0;
    int32_t spare = RectWidth(free);
    for (int32_t c = 0; c < columns_; ++c)
    {
        coveredColumns += covered[size_t(c)] ? 1 : 0;
        if (weights[size_t(c)] > 0)
            remainingWeight += weights[size_t(c)];
        else
            spare -= widths[size_t(c)];
    }
    spare -= cs * std::max(0, coveredColumns - 1);
    for (int32_t c = 0; c < columns_ && remainingWeight > 0; ++c)
        if (weights[size_t(c)] > 0)
        {
            const int32_t share = int32_t(int64_t(std::max(0, spare)) * weights[size_t(c)] / remainingWeight);
            widths[size_t(c)] = std::max(share, widths[size_t(c)]);
            spare -= widths[size_t(c)];
            remainingWeight -= weights[size_t(c)];
        }
    std::vector<int32_t> xs(size_t(columns_) + 1, free.left);
    for (int32_t c = 0; c < columns_; ++c)
        xs[size_t(c) + 1] = xs[size_t(c)] + widths[size_t(c)] + (covered[size_t(c)] ? cs : 0);
    int32_t y = free.top;
    std::vector<int32_t> ys(size_t(rows_), 0);
    for (int32_t r = 0; r < rows_; ++r)
    {
        ys[size_t(r)] = y;
        if (heights[size_t(r)] > 0)
            y += heights[size_t(r)] + rs;
    }
    for (const Placed& p : cells)
    {
        if (heights[size_t(p.row)] <= 0)
            continue;
        const int32_t lastColumn = p.column + p.columnSpan - 1;
        int32_t bottom = ys[size_t(p.row)] - 1;
        for (int32_t r = p.row; r < p.row + p.rowSpan; ++r)
            bottom += heights[size_t(r)];
        bottom += rs * (p.rowSpan - 1);
        PlaceInCell(*p.control, ZRect{xs[size_t(p.column)], ys[size_t(p.row)],
                                      xs[size_t(lastColumn)] + widths[size_t(lastColumn)] - 1, bottom});
    }
    return ZRect{free.left, y, free.right, free.bottom};
}
