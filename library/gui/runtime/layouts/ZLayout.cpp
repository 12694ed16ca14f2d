#include "library/gui/runtime/layouts/ZLayout.h"

#include "library/core/ZException.h"
#include "library/gui/runtime/ZControl.h"

#include <algorithm>
#include <climits>

namespace
{
int32_t RectWidth(const ZRect& r) { return r.right - r.left + 1; }
int32_t RectHeight(const ZRect& r) { return r.bottom - r.top + 1; }

void PlaceIn(ZControl& child, const ZRect& cell)
{
    child.SetBounds(cell.left, cell.top, std::max(0, RectWidth(cell)), std::max(0, RectHeight(cell)));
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
            PlaceIn(*control, free);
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

ZStripLayout::Sums ZStripLayout::SumColumn() const
{
    Sums sums;
    for (const ZControl* child : controls_)
    {
        if (!child->IsVisible())
            continue;
        ++sums.visible;
        if (child->GetCell().stretchY != 0 && !child->IsCollapsed())
            sums.weight += child->GetCell().stretchY;
        else
            sums.fixed += ExtentHeight(*child, false);
        sums.fixed += Spacing() + child->GetCell().extraSpace;
    }
    return sums;
}

ZStripLayout::Sums ZStripLayout::SumRow() const
{
    Sums sums;
    for (const ZControl* child : controls_)
    {
        if (!child->IsVisible())
            continue;
        ++sums.visible;
        if (child->GetCell().stretchX != 0)
            sums.weight += child->GetCell().stretchX;
        else
            sums.fixed += ExtentWidth(*child, false);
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

void ZStripLayout::PlaceColumn(const ZRect& cell, int32_t fixed, int32_t weight)
{
    const int32_t s = Spacing();
    int32_t visible = 0;
    ZControl* only = nullptr;
    for (ZControl* child : controls_)
        if (child->IsVisible())
            ++visible, only = child;
    if (visible == 1)
    {
        PlaceIn(*only, cell);
        return;
    }
    int32_t free = std::max(0, RectHeight(cell) - (fixed - s));
    int32_t position = reverse_ ? cell.bottom : cell.top;
    const auto placeOne = [&](ZControl* child)
    {
        if (!child->IsVisible())
            return;
        const ZControl::Cell& c = child->GetCell();
        int32_t length;
        const bool stretches = !child->IsCollapsed() && c.stretchY != 0;
        if (!stretches)
            length = ExtentHeight(*child, false);
        else
        {
            length = weight > 0 ? int32_t(int64_t(free) * c.stretchY / weight) : 0;
            if (child->GetMaximumHeight() != INT32_MAX)
                length = std::min(length, child->GetMaximumHeight());
            free -= length;
            weight -= c.stretchY;
        }
        const ZRect r = reverse_ ? ZRect{cell.left, position - length + 1, cell.right, position}
                                 : ZRect{cell.left, position, cell.right, position + length - 1};
        PlaceIn(*child, r);
        position += (reverse_ ? -1 : 1) * (length + s + c.extraSpace);
    };
    if (reverse_)
        std::for_each(controls_.rbegin(), controls_.rend(), placeOne);
    else
        std::for_each(controls_.begin(), controls_.end(), placeOne);
}

void ZStripLayout::PlaceRow(const ZRect& cell, int32_t fixed, int32_t weight)
{
    const int32_t s = Spacing();
    int32_t visible = 0;
    ZControl* only = nullptr;
    for (ZControl* child : controls_)
        if (child->IsVisible())
            ++visible, only = child;
    if (visible == 1)
    {
        PlaceIn(*only, cell);
        return;
    }
    int32_t free = std::max(0, RectWidth(cell) - (fixed - s));
    int32_t position = reverse_ ? cell.right : cell.left;
    const auto placeOne = [&](ZControl* child)
    {
        if (!child->IsVisible())
            return;
        const ZControl::Cell& c = child->GetCell();
        int32_t length;
        if (c.stretchX == 0)
            length = ExtentWidth(*child, false);
        else
        {
            length = weight > 0 ? int32_t(int64_t(free) * c.stretchX / weight) : 0;
            if (child->GetMaximumWidth() != INT32_MAX)
                length = std::min(length, child->GetMaximumWidth());
            free -= length;
            weight -= c.stretchX;
        }
        const ZRect r = reverse_ ? ZRect{position - length + 1, cell.top, position, cell.bottom}
                                 : ZRect{position, cell.top, position + length - 1, cell.bottom};
        PlaceIn(*child, r);
        position += (reverse_ ? -1 : 1) * (length + s + c.extraSpace);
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
        const Sums sums = SumColumn();
        const ZRect strip = direction_ == kLeft ? ZRect{r.left, r.top, r.left + t - 1, r.bottom}
                                                : ZRect{r.right - t + 1, r.top, r.right, r.bottom};
        PlaceColumn(strip, sums.fixed, sums.weight);
        if (direction_ == kLeft)
            r.left += t + s;
        else
            r.right -= t + s;
    }
    else
    {
        const Sums sums = SumRow();
        const ZRect strip = direction_ == kTop ? ZRect{r.left, r.top, r.right, r.top + t - 1}
                                               : ZRect{r.left, r.bottom - t + 1, r.right, r.bottom};
        PlaceRow(strip, sums.fixed, sums.weight);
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
        const Sums sums = SumColumn();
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
        const Sums sums = SumRow();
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
        if (IsVertical())
        {
            const Sums sums = SumColumn();
            PlaceColumn(free, sums.fixed, sums.weight);
        }
        else
        {
            const Sums sums = SumRow();
            PlaceRow(free, sums.fixed, sums.weight);
        }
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
        const Sums sums = SumRow();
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
        const Sums sums = SumColumn();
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
        PlaceIn(*child,
                ZRect{xs[size_t(column)], ys[size_t(row)], xs[size_t(lastColumn)] + widths[size_t(lastColumn)] - 1,
                      ys[size_t(lastRow)] + heights[size_t(lastRow)] - 1});
    }
    return ZRect{};
}
