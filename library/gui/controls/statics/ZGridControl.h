#pragma once
// ZGridControl: a container whose children stand in a matrix of cells; each column and row has a size record
// (a share of the room, taken from its first child's layout ratio until set). The layout of the cells, their
// dividers and the dragging of these belong to the splitter's own behaviour, still to come: the grid keeps the
// records the later layout reads. GUI thread only.

#include "library/gui/runtime/ZControl.h"

#include <cstdint>
#include <vector>

class ZGridControl : public ZControl
{
public:
    // A size of a row or a column: its own storage, or another's (linked); at or below 1e-10 it counts as unset.
    struct SizeRecord
    {
        double size = 0;
        double* effective = nullptr;  // &size unless linked; re-pointed when the records move
        bool changed = true;
        int32_t minimumPx = 1;
        uint8_t flags = 1;
        bool IsSet() const { return (effective != nullptr ? *effective : size) > 1e-10; }
        double Get() const { return effective != nullptr ? *effective : size; }
    };

    // Bordered: the style's "panel" element; plain: no background, help from the parent.
    ZGridControl(ZControl* parent, const ZString& name, bool bordered);

    // Resizes the matrix to the columns and rows (a negative count counts as 0): cells that still fit keep their
    // controls, new ones are empty; new size records start unset. Dropped cells' controls stay children.
    void SetCellSizes(int32_t columns, int32_t rows);
    // Places the control (or none) in the cell inside the matrix; an unset column or row size takes the control's
    // layout ratio. False outside the matrix.
    bool SetChildAt(int32_t column, int32_t row, ZControl* control);
    ZControl* GetChildAt(int32_t column, int32_t row) const;
    int32_t GetColumnCount() const { return int32_t(columnSizes_.size()); }
    int32_t GetRowCount() const { return int32_t(rowSizes_.size()); }
    const SizeRecord& GetColumnSize(int32_t column) const { return columnSizes_[size_t(column)]; }
    const SizeRecord& GetRowSize(int32_t row) const { return rowSizes_[size_t(row)]; }
    int32_t GetCellGap() const { return cellGap_; }
    // The divider being dragged (-1: none).
    ZPoint GetDraggedDivider() const { return draggedDivider_; }

    // No grid holds more cells than this (descriptions may ask for more).
    static constexpr int32_t kMaxCells = 1 << 16;

private:
    static void ResizeRecords(std::vector<SizeRecord>& records, int32_t count);

    std::vector<std::vector<ZControl*>> cells_;  // rows of columns
    std::vector<SizeRecord> rowSizes_;
    std::vector<SizeRecord> columnSizes_;
    ZPoint draggedDivider_{-1, -1};
    int32_t cellGap_ = 2;
};
