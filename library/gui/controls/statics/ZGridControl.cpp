/*
 * Lays children out in a matrix by turning the shares of columns and rows into pixel sizes, and
 * lets the user shift those sizes by dragging separators. CellLayout passes the free room to
 * Arrange, which refreshes the minimums, distributes the room and places the children. Painting,
 * hit testing and dragging work out separator positions from the same size records. A drag changes
 * two neighbouring records and asks for a new layout; the stored state saves and restores the
 * records by index.
 */
#include "library/gui/controls/statics/ZGridControl.h"

#include "library/core/strings/ZFormatter.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/styles/ZStyle.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <cmath>

namespace
{
// Fills the pattern's {0} with the index: "row{0}" and 2 give "row2". Storing and loading must use
// the same patterns, or saved sizes are not found again.
ZString IndexedKey(const char* pattern, int32_t index)
{
    ZFormatter key{ZString(pattern)};
    key.AppendInteger(index);
    return key.GetText();
}
}  // namespace

// Places the cells' children in the room the control's other layouts leave.
class ZGridControl::CellLayout final : public ZLayout
{
public:
    CellLayout(ZControl& owner, ZGridControl& grid) : ZLayout(owner), grid_(grid) {}
    ZRect Arrange(ZControl&, const ZRect& free) override
    {
        grid_.Arrange(free);
        return free;
    }
    void ComputeSize(ZControl&, ZLayoutSize&, bool) override {}
    // The cells hold the children; no child joins this layout's list.
    void Add(ZControl&) override {}

private:
    ZGridControl& grid_;
};

ZGridControl::ZGridControl(ZControl* parent, const ZString& name, bool bordered) : ZControl(parent, name)
{
    SetTabStop(false);
    // A single cell passes the pointer to the parent; separators take it (SetCellSizes).
    SetPointerPassive(true);
    SetControlType(bordered ? ZControlType::Panel : ZControlType::NoBackground);
    if (!bordered)
        SetUsesParentHelp(true);
    // Registers the layout through which Arrange is reached; without it the cells' children would
    // not be placed.
    AddLayout<CellLayout>(*this);
}

ZGridControl::~ZGridControl()
{
    // The children are the control base's; the cells only refer to them.
    cells_.clear();
}

// Growing the vector can move the records, which would leave each self-pointing effective pointer
// aimed at the old storage. A pointer to other storage is left as it is.
void ZGridControl::ResizeRecords(std::vector<SizeRecord>& records, int32_t count)
{
    // Records that pointed at their own storage keep doing so after the move.
    std::vector<bool> own(records.size());
    // This must be read before the resize, while the old addresses can still be compared.
    for (size_t i = 0; i < records.size(); ++i)
        own[i] = records[i].effective == &records[i].size;
    records.resize(size_t(count));
    for (size_t i = 0; i < records.size(); ++i)
        if (i >= own.size() || own[i])
            records[i].effective = &records[i].size;
}

void ZGridControl::SetCellSizes(int32_t columns, int32_t rows)
{
    columns = std::max(0, columns);
    rows = std::max(0, rows);
    // The product is taken in 64 bits so that it cannot overflow. The column count is kept and the
    // rows are cut: 1000 x 100 becomes 1000 x 65, and more than kMaxCells columns leave no row.
    if (int64_t(columns) * rows > kMaxCells)
        rows = columns > 0 ? kMaxCells / columns : 0;
    cells_.resize(size_t(rows));
    for (auto& row : cells_)
        row.resize(size_t(columns), nullptr);
    ResizeRecords(rowSizes_, rows);
    ResizeRecords(columnSizes_, columns);
    // The dragged separator's index may not exist in the new matrix, so a drag in progress ends
    // here.
    draggedDivider_ = ZPoint{-1, -1};
    // One cell has no separator to grab, so the pointer can pass through; a second column or row
    // makes the grid take it.
    SetPointerPassive(columns <= 1 && rows <= 1);
    if (ZControl* window = GetWindow(); window != nullptr && window->IsWindowShown())
    {
        Relayout();
        Invalidate();
    }
}

bool ZGridControl::SetChildAt(int32_t column, int32_t row, ZControl* control)
{
    if (row < 0 || row >= int32_t(cells_.size()) || column < 0 || column >= int32_t(columnSizes_.size()))
        return false;
    cells_[size_t(row)][size_t(column)] = control;
    // Clearing a cell leaves its column and row sizes alone.
    if (control == nullptr)
        return true;
    SizeRecord& width = columnSizes_[size_t(column)];
    // Only the first child with a ratio above zero sets the share. A ratio of 0 leaves the record
    // unset, so a later child in the same column can still supply one.
    if (!width.IsSet())
        width.Set(double(control->GetCell().stretchX));
    SizeRecord& height = rowSizes_[size_t(row)];
    if (!height.IsSet())
        height.Set(double(control->GetCell().stretchY));
    return true;
}

ZControl* ZGridControl::GetChildAt(int32_t column, int32_t row) const
{
    if (row < 0 || row >= int32_t(cells_.size()) || column < 0 || column >= int32_t(columnSizes_.size()))
        return nullptr;
    return cells_[size_t(row)][size_t(column)];
}

void ZGridControl::LoadFromXML(const ZXMLNode& node)
{
    // The base call comes first because it loads the child elements that are dealt out to the
    // cells below.
    ZControl::LoadFromXML(node);
    // When present, the attribute replaces the control type chosen in the constructor; when
    // absent, that type stays.
    if (const ZVariant* background = node.FindAttribute(ZXMLKey("background")))
        SetControlType(background->ToBool() ? ZControlType::Control : ZControlType::NoBackground);
    const ZVariant* columns = node.FindAttribute(ZXMLKey("columns"));
    const ZVariant* rows = node.FindAttribute(ZXMLKey("rows"));
    SetCellSizes(columns != nullptr ? columns->ToInt32() : 1, rows != nullptr ? rows->ToInt32() : 1);
    // The children fill the cells row by row; those beyond the matrix get no cell.
    size_t next = 0;
    const std::vector<ZControl*>& children = GetChildren();
    // With 2 columns and 3 children, the third child lands in column 0 of row 1 and the cell
    // beside it stays empty.
    for (int32_t row = 0; row < GetRowCount() && next < children.size(); ++row)
        for (int32_t column = 0; column < GetColumnCount() && next < children.size(); ++column)
            SetChildAt(column, row, children[next++]);
}

// ---- Layout ----

void ZGridControl::ComputeMinimumSizes()
{
    // Minimums restart at 1 on each pass, so a column can shrink again once its largest child
    // needs less.
    for (SizeRecord& record : rowSizes_)
        record.minimumPx = 1;
    for (SizeRecord& record : columnSizes_)
        record.minimumPx = 1;
    for (int32_t row = 0; row < GetRowCount(); ++row)
        for (int32_t column = 0; column < GetColumnCount(); ++column)
        {
            int32_t w = 1, h = 1;
            if (const ZControl* child = cells_[size_t(row)][size_t(column)])
            {
                w = child->GetRequiredWidth() + 2 * child->GetCell().borderX;
                h = child->GetRequiredHeight() + 2 * child->GetCell().borderY;
            }
            // A child that needs 80 pixels with a borderX of 4 asks for 1 + 88 = 89. An empty cell
            // asks for 2.
            columnSizes_[size_t(column)].minimumPx = std::max(columnSizes_[size_t(column)].minimumPx, 1 + w);
            rowSizes_[size_t(row)].minimumPx = std::max(rowSizes_[size_t(row)].minimumPx, 1 + h);
        }
}

// Works in three steps: raise, scale, repair. Sizes 180 and 20, both with minimum 20, in 100
// pixels scale to 90 and 10; the second lacks 10, the first has 70 to spare, and the result is 80
// and 20.
void ZGridControl::DistributeSizes(int32_t lengthPx, std::vector<SizeRecord>& records)
{
    // With no room at all the shares stay untouched, so a collapsed grid regains its proportions
    // later.
    if (lengthPx < 1)
        return;
    double total = 0;
    for (SizeRecord& record : records)
    {
        // A share below its minimum enters the scaling as that minimum, so small layout ratios
        // become pixel sizes here.
        record.Set(std::max(record.Get(), double(record.minimumPx)));
        total += std::max(record.Get(), 1.0);
    }
    const double free = double(lengthPx);
    if (total >= 1 && total != free)
        for (SizeRecord& record : records)
            record.Set(std::max(std::min(record.Get() * free / total, free), 1.0));
    // Room moves from the records above their minimum to those below it, when there is enough of it.
    int64_t deficit = 0, surplus = 0;
    // Differences are truncated to whole pixels, so a record less than one pixel short does not
    // count as short.
    for (const SizeRecord& record : records)
    {
        const int64_t d = int64_t(std::trunc(record.Get() - record.minimumPx));
        (d < 0 ? deficit : surplus) += d < 0 ? -d : d;
    }
    // When the surplus cannot cover the deficit, the scaled sizes stand and some records stay
    // below their minimum.
    if (deficit <= 0 || deficit > surplus)
        return;
    for (SizeRecord& record : records)
    {
        const int64_t d = int64_t(std::trunc(record.Get() - record.minimumPx));
        if (d < 0)
            record.Set(double(record.minimumPx));
        else
        {
            // Records give in index order, each down to its minimum at most, until the deficit is
            // used up.
            const int64_t taken = std::min(d, deficit);
            record.Set(record.Get() - double(taken));
            deficit -= taken;
        }
    }
}

namespace
{
// Gives 0 when the paint hook's style is not a ZStyle, so the gaps then consist of the cell gap
// alone.
int32_t SplitterMetric(const ZControl& control, ZStyleMetric metric)
{
    auto* style = dynamic_cast<ZStyle*>(control.GetPaintHook().GetStyle());
    return style != nullptr ? std::max(0, int32_t(style->ScaleX(style->GetMetric(metric)))) : 0;
}
}  // namespace

// A splitter of 6 pixels with a cell gap of 2 takes 2 + 6 + 2 = 10.
int32_t ZGridControl::GetColumnGap() const { return SplitterMetric(*this, ZStyleMetric::VSplitterSize) + 2 * cellGap_; }

int32_t ZGridControl::GetRowGap() const { return SplitterMetric(*this, ZStyleMetric::HSplitterSize) + 2 * cellGap_; }

void ZGridControl::GetPreferredSize(int32_t& widthPx, int32_t& heightPx)
{
    ComputeMinimumSizes();
    // The sums run in 64 bits and are capped at 65536 before they narrow to 32. The max keeps a
    // grid without columns from counting a negative gap.
    int64_t width = int64_t(std::max(0, GetColumnCount() - 1)) * GetColumnGap();
    for (const SizeRecord& record : columnSizes_)
        width += record.minimumPx;
    int64_t height = int64_t(std::max(0, GetRowCount() - 1)) * GetRowGap();
    for (const SizeRecord& record : rowSizes_)
        height += record.minimumPx;
    widthPx = int32_t(std::min<int64_t>(width, 65536));
    heightPx = int32_t(std::min<int64_t>(height, 65536));
}

void ZGridControl::Arrange(const ZRect& area)
{
    // Minimums must be current before the sizes are distributed, since DistributeSizes relies on
    // them.
    ComputeMinimumSizes();
    const int32_t gx = GetColumnGap(), gy = GetRowGap();
    // Rectangle edges are inclusive, hence the + 1; the separators' room is taken off before the
    // columns share the rest.
    DistributeSizes(area.right - area.left + 1 - (GetColumnCount() - 1) * gx, columnSizes_);
    DistributeSizes(area.bottom - area.top + 1 - (GetRowCount() - 1) * gy, rowSizes_);
    int32_t x = 0;
    for (int32_t column = 0; column < GetColumnCount(); ++column)
    {
        // The fraction of a size is dropped, as in GetColumnSeparatorX: from x = 0, a size of
        // 100.5 ends at 99, and with a gap of 10 the next column starts at 110.
        const int32_t right = int32_t(x - 1 + columnSizes_[size_t(column)].Get());
        int32_t y = 0;
        for (int32_t row = 0; row < GetRowCount(); ++row)
        {
            const int32_t bottom = int32_t(y - 1 + rowSizes_[size_t(row)].Get());
            if (ZControl* child = cells_[size_t(row)][size_t(column)])
            {
                const Cell& cell = child->GetCell();
                ZLayout::PlaceChild(*child, area.left + x + cell.borderX, area.top + y + cell.borderY,
                                    std::max(0, right - x + 1 - 2 * cell.borderX),
                                    std::max(0, bottom - y + 1 - 2 * cell.borderY));
            }
            y = bottom + gy + 1;
        }
        x = right + gx + 1;
    }
}

// ---- Separators ----

int32_t ZGridControl::GetColumnSeparatorX(int32_t k) const
{
    // Adds k whole gaps and the sizes of columns 0 to k. With sizes 100 and 50, gap 10 and left 0,
    // separator 0 starts at 100 and separator 1 at 160.
    int32_t x = GetClientRect().left + k * GetColumnGap();
    for (int32_t j = 0; j <= k && j < GetColumnCount(); ++j)
        x += int32_t(columnSizes_[size_t(j)].Get());
    return x;
}

int32_t ZGridControl::GetRowSeparatorY(int32_t k) const
{
    int32_t y = GetClientRect().top + k * GetRowGap();
    for (int32_t j = 0; j <= k && j < GetRowCount(); ++j)
        y += int32_t(rowSizes_[size_t(j)].Get());
    return y;
}

// Columns and rows are searched independently, so a point where two separators cross yields both
// and a drag there resizes both ways. The whole gap counts as a hit, not just the painted strip,
// and grab is written only for an axis that was hit.
ZPoint ZGridControl::FindSeparators(ZPoint point, ZPoint* grab) const
{
    ZPoint found{-1, -1};
    const ZRect r = GetClientRect();
    if (point.x < r.left || point.x > r.right || point.y < r.top || point.y > r.bottom)
        return found;
    const int32_t gx = GetColumnGap(), gy = GetRowGap();
    for (int32_t k = 0; k + 1 < GetColumnCount(); ++k)
        if (const int32_t x = GetColumnSeparatorX(k); point.x >= x && point.x < x + gx)
        {
            found.x = k;
            if (grab != nullptr)
                grab->x = point.x - x;
            break;
        }
    for (int32_t k = 0; k + 1 < GetRowCount(); ++k)
        if (const int32_t y = GetRowSeparatorY(k); point.y >= y && point.y < y + gy)
        {
            found.y = k;
            if (grab != nullptr)
                grab->y = point.y - y;
            break;
        }
    return found;
}

ZPoint ZGridControl::HitTestSeparator(ZPoint point, bool grab)
{
    return FindSeparators(point, grab ? &grabOffset_ : nullptr);
}

void ZGridControl::Paint(ZDrawer& drawer, const ZRect&) const
{
    auto* style = dynamic_cast<ZStyle*>(GetPaintHook().GetStyle());
    if (style == nullptr)
        return;
    const ZRect r = GetClientRect();
    const int32_t sx = SplitterMetric(*this, ZStyleMetric::VSplitterSize);
    const int32_t sy = SplitterMetric(*this, ZStyleMetric::HSplitterSize);
    for (int32_t k = 0; k + 1 < GetColumnCount(); ++k)
    {
        // The cell gap is skipped so that the strip sits in the middle of its gap.
        const int32_t x = GetColumnSeparatorX(k) + cellGap_;
        style->PaintSplitter(*this, drawer, ZRect{x, r.top, x + sx - 1, r.bottom}, 2, k == draggedDivider_.x);
    }
    for (int32_t k = 0; k + 1 < GetRowCount(); ++k)
    {
        const int32_t y = GetRowSeparatorY(k) + cellGap_;
        style->PaintSplitter(*this, drawer, ZRect{r.left, y, r.right, y + sy - 1}, 1, k == draggedDivider_.y);
    }
}

void ZGridControl::DragSeparator(std::vector<SizeRecord>& records, int32_t k, int32_t offsetPx, int32_t gapPx)
{
    // An index of -1 means this axis is not dragged, so the caller can pass both axes without
    // checking.
    if (k < 0 || k + 1 >= int32_t(records.size()))
        return;
    int32_t length = offsetPx;
    // Taking off the earlier records and their gaps turns the offset into the wanted length of
    // record k.
    for (int32_t j = 0; j < k; ++j)
        length -= int32_t(records[size_t(j)].Get() + gapPx);
    SizeRecord& first = records[size_t(k)];
    SizeRecord& second = records[size_t(k + 1)];
    // The far neighbour keeps its minimum; when both cannot, the near one keeps its own.
    const int32_t total = int32_t(first.Get() + second.Get());
    // For sizes 100 and 50 with minimums 20 and 30, a wanted 140 is held at 120 and leaves 30; a
    // wanted 5 becomes 20 and leaves 130.
    length = std::max(std::min(length, total - second.minimumPx), first.minimumPx);
    first.Set(length);
    second.Set(total - length);
}

bool ZGridControl::OnInputEvent(const ZInputEvent& event)
{
    const bool left = event.button == ZMouseButton::Left;
    switch (event.kind)
    {
    case ZInputKind::MouseDown:
        if (!left)
            break;
        // The grab offset is recorded here, and the capture keeps moves coming when the pointer
        // leaves the grid.
        if (const ZPoint hit = HitTestSeparator(ZPoint{event.x, event.y}, true); hit.x >= 0 || hit.y >= 0)
        {
            draggedDivider_ = hit;
            SetCapture(this);
            Invalidate();
        }
        return true;
    case ZInputKind::MouseUp:
        if (!left)
            break;
        draggedDivider_ = ZPoint{-1, -1};
        // The capture is released only if this grid still holds it, so another control's capture
        // is not disturbed.
        if (GetCaptureControl() == this)
            SetCapture(nullptr);
        Invalidate();
        return true;
    case ZInputKind::MouseMove:
        if ((event.modifiers & kModifierLeft) != 0 && (draggedDivider_.x >= 0 || draggedDivider_.y >= 0))
        {
            const ZRect r = GetClientRect();
            // Subtracting the grab offset keeps the separator under the spot where it was pressed
            // instead of jumping to the pointer.
            DragSeparator(columnSizes_, draggedDivider_.x, event.x - r.left - grabOffset_.x, GetColumnGap());
            DragSeparator(rowSizes_, draggedDivider_.y, event.y - r.top - grabOffset_.y, GetRowGap());
            Relayout();
        }
        return true;
    default:
        break;
    }
    return ZControl::OnInputEvent(event);
}

ZCursorKind ZGridControl::GetCursorAt(ZPoint point) const
{
    // A drag in progress decides the cursor, even while the pointer is off the separator because a
    // minimum stopped it.
    ZPoint at = draggedDivider_;
    if (at.x < 0 && at.y < 0)
        at = FindSeparators(point, nullptr);
    if (at.x >= 0 && at.y >= 0)
        return ZCursorKind::ResizeDiagonal;
    if (at.x >= 0)
        return ZCursorKind::ResizeHorizontal;
    if (at.y >= 0)
        return ZCursorKind::ResizeVertical;
    // Between the separators the parent decides.
    (void)point;
    return ZCursorKind::None;
}

// ---- Stored state ----

bool ZGridControl::StoreWindowState(ZXMLNode& node)
{
    ZControl::StoreWindowState(node);
    for (int32_t i = 0; i < GetRowCount(); ++i)
        node.SetAttribute(ZXMLKey(IndexedKey("row{0}", i)), ZVariant(rowSizes_[size_t(i)].Get()));
    for (int32_t i = 0; i < GetColumnCount(); ++i)
        node.SetAttribute(ZXMLKey(IndexedKey("columns{0}", i)), ZVariant(columnSizes_[size_t(i)].Get()));
    return true;
}

void ZGridControl::LoadWindowState(ZXMLNode& node)
{
    ZControl::LoadWindowState(node);
    // Shares: the next layout scales them to the room. A damaged value leaves its record as it was.
    const auto load = [&node](std::vector<SizeRecord>& records, const char* pattern)
    {
        for (size_t i = 0; i < records.size(); ++i)
        {
            // A NaN or an infinity would upset the total by which DistributeSizes scales all the
            // records. A share of 0 is accepted and leaves the record unset.
            if (const ZVariant* value = node.FindAttribute(ZXMLKey(IndexedKey(pattern, int32_t(i)))))
                if (const double share = value->ToDouble(); std::isfinite(share) && share >= 0 && share < 1e9)
                    records[i].Set(share);
            records[i].changed = true;
        }
    };
    load(rowSizes_, "row{0}");
    load(columnSizes_, "columns{0}");
}
