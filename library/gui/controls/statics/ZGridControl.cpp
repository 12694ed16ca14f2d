#include "library/gui/controls/statics/ZGridControl.h"

#include <algorithm>

ZGridControl::ZGridControl(ZControl* parent, const ZString& name, bool bordered) : ZControl(parent, name)
{
    SetTabStop(false);
    SetPointerPassive(true);
    SetControlType(bordered ? ZControlType::Panel : ZControlType::NoBackground);
    if (!bordered)
        SetUsesParentHelp(true);
}

void ZGridControl::ResizeRecords(std::vector<SizeRecord>& records, int32_t count)
{
    // Records that pointed at their own storage keep doing so after the move.
    std::vector<bool> own(records.size());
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
    if (int64_t(columns) * rows > kMaxCells)
        rows = columns > 0 ? kMaxCells / columns : 0;
    cells_.resize(size_t(rows));
    for (auto& row : cells_)
        row.resize(size_t(columns), nullptr);
    ResizeRecords(rowSizes_, rows);
    ResizeRecords(columnSizes_, columns);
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
    if (control == nullptr)
        return true;
    SizeRecord& width = columnSizes_[size_t(column)];
    if (!width.IsSet())
    {
        *width.effective = double(control->GetCell().stretchX);
        width.changed = true;
    }
    SizeRecord& height = rowSizes_[size_t(row)];
    if (!height.IsSet())
    {
        *height.effective = double(control->GetCell().stretchY);
        height.changed = true;
    }
    return true;
}

ZControl* ZGridControl::GetChildAt(int32_t column, int32_t row) const
{
    if (row < 0 || row >= int32_t(cells_.size()) || column < 0 || column >= int32_t(columnSizes_.size()))
        return nullptr;
    return cells_[size_t(row)][size_t(column)];
}
