#pragma once
// ZGridControl ("splitter"): a container whose children stand in a matrix of cells, with a separator between
// neighbouring columns and between neighbouring rows. Each column and row has a size record, a share of the room
// (taken from its first child's layout ratio until set): each layout scales the shares to fill the client
// rectangle and keeps every column and row at least as large as its cells' children need. Dragging a separator
// with the left button trades room between its two neighbours; the shares are kept in the stored state.
// GUI thread only.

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
        void Set(double value)
        {
            *(effective != nullptr ? effective : &size) = value;
            changed = true;
        }
    };

    // Bordered: the style's "panel" element; plain: no background, help from the parent.
    ZGridControl(ZControl* parent, const ZString& name, bool bordered);
    ~ZGridControl() override;

    // The control's attributes and child elements, "background", then "columns" x "rows" cells (1 x 1 when
    // absent) filled with the children row by row.
    void LoadFromXML(const ZXMLNode& node) override;
    // The columns' and rows' minimums and the separators between them.
    void GetPreferredSize(int32_t& widthPx, int32_t& heightPx) override;
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    bool OnInputEvent(const ZInputEvent& event) override;
    // Resize arrows over a separator (or while one is dragged).
    ZCursorKind GetCursorAt(ZPoint point) const override;
    // "row0", "row1", ... and "columns0", "columns1", ...: the shares.
    bool StoreWindowState(ZXMLNode& node) override;
    void LoadWindowState(ZXMLNode& node) override;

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
    // The room kept on both sides of every separator.
    int32_t GetCellGap() const { return cellGap_; }
    // The separators being dragged, column (x) and row (y); -1: none.
    ZPoint GetDraggedDivider() const { return draggedDivider_; }

    // ---- Layout steps ----
    // Every column's and row's minimum: 1 + the largest need of its cells' children (their minimum size and
    // layout borders).
    void ComputeMinimumSizes();
    // Scales the records to fill the length (keeping their proportions), then moves room from records above
    // their minimum to those below it, as far as the room above covers it.
    static void DistributeSizes(int32_t lengthPx, std::vector<SizeRecord>& records);
    // The width of a separator between columns and the height of one between rows (the style's), and the gaps
    // these take with the room on both sides.
    int32_t GetColumnGap() const;
    int32_t GetRowGap() const;
    // Where separator k begins (client coordinates): after column (row) k.
    int32_t GetColumnSeparatorX(int32_t k) const;
    int32_t GetRowSeparatorY(int32_t k) const;
    // The column and row separators at the point (-1: none); grab: remember where in the separator it lies.
    ZPoint HitTestSeparator(ZPoint point, bool grab);

    // No grid holds more cells than this (descriptions may ask for more).
    static constexpr int32_t kMaxCells = 1 << 16;

private:
    class CellLayout;
    static void ResizeRecords(std::vector<SizeRecord>& records, int32_t count);
    void Arrange(const ZRect& area);
    ZPoint FindSeparators(ZPoint point, ZPoint* grab) const;
    // Separator k of the records at offsetPx from the client rectangle's start (less the grab offset).
    static void DragSeparator(std::vector<SizeRecord>& records, int32_t k, int32_t offsetPx, int32_t gapPx);

    std::vector<std::vector<ZControl*>> cells_;  // rows of columns
    std::vector<SizeRecord> rowSizes_;
    std::vector<SizeRecord> columnSizes_;
    ZPoint draggedDivider_{-1, -1};
    ZPoint grabOffset_{0, 0};
    int32_t cellGap_ = 2;
};
