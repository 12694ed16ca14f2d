#pragma once
// Layouts: a control arranges its children through an ordered list of layouts. Each takes a part of the free
// client rectangle for its children and passes the rest on; before placing, every layout in order says how much
// room it needs. GUI thread only.
#include "library/core/containers/ZArray.h"
#include "library/gui/draw/ZDrawTypes.h"

#include <cstdint>
#include <vector>

class ZControl;
class ZXMLNode;

// What the size pass accumulates over the layouts of one control.
struct ZLayoutSize
{
    int32_t consumedX = 0, consumedY = 0;
    int32_t innerWidth = 0, innerHeight = 0;
    int32_t gapLeft = 0, gapTop = 0, gapRight = 0, gapBottom = 0;
};

class ZLayout
{
public:
    virtual ~ZLayout();
    ZLayout(const ZLayout&) = delete;
    ZLayout& operator=(const ZLayout&) = delete;

    // Adds a child to this layout (the child's extra space becomes 0).
    virtual void Add(ZControl& control);
    virtual void Remove(ZControl& control);
    // What the layout reads of a child's description element once the child is loaded (nothing by default).
    virtual void LoadChildAttributes(ZControl& child, const ZXMLNode& element);
    const std::vector<ZControl*>& GetControls() const { return controls_; }
    // Moves a control of the layout to the index (clamped); the ones between shift by one.
    void MoveControl(ZControl& control, int32_t index);
    void SetLayoutSpace(int32_t space) { layoutSpace_ = space; }
    // Shows exactly this control of the layout (null: none) and lays the owner out again.
    void ShowOnly(ZControl* control);

    // Places the children in the free rectangle and returns what is left for the next layout.
    virtual ZRect Arrange(ZControl& owner, const ZRect& free) = 0;
    // Adds this layout's needs to size; minimum: minimum extents of the children, else their current ones.
    virtual void ComputeSize(ZControl& owner, ZLayoutSize& size, bool minimum) = 0;

    // A child's outer extent (minimum or current; collapsed and fixed-size rules applied).
    static int32_t ExtentWidth(const ZControl& child, bool minimum);
    static int32_t ExtentHeight(const ZControl& child, bool minimum);
    // Gives a child its place; a child whose size changed hears it (OnSizeChanged).
    static void PlaceChild(ZControl& child, int32_t x, int32_t y, int32_t widthPx, int32_t heightPx);

protected:
    explicit ZLayout(ZControl& owner);
    // The spacing between neighbouring children: the style's spacing (none yet) plus layoutspace, at least 0.
    int32_t Spacing() const;
    bool AnyVisible() const;

    ZControl& owner_;
    std::vector<ZControl*> controls_;
    int32_t layoutSpace_ = 0;
};

// One page of several: the first visible control takes the whole free rectangle.
class ZOverlayLayout : public ZLayout
{
public:
    // measureHidden: hidden pages count for the minimum size too.
    ZOverlayLayout(ZControl& owner, bool measureHidden);
    ZRect Arrange(ZControl& owner, const ZRect& free) override;
    void ComputeSize(ZControl& owner, ZLayoutSize& size, bool minimum) override;

private:
    bool measureHidden_;
};

// Reserves insets (pixels) around what follows; holds no controls.
class ZOccupyBorderLayout : public ZLayout
{
public:
    ZOccupyBorderLayout(ZControl& owner, int32_t left, int32_t top, int32_t right, int32_t bottom);
    ZRect Arrange(ZControl& owner, const ZRect& free) override;
    void ComputeSize(ZControl& owner, ZLayoutSize& size, bool minimum) override;

private:
    int32_t left_, top_, right_, bottom_;
};

// Shared row and column steps of the side and line layouts, written once over the axis the strip runs along.
class ZStripLayout : public ZLayout
{
public:
    void SetReverse(bool reverse) { reverse_ = reverse; }

protected:
    using ZLayout::ZLayout;
    enum class Axis : uint8_t
    {
        Row,  // children side by side along x
        Column,  // children stacked along y
    };
    struct Sums
    {
        int32_t weight = 0;  // W
        int32_t fixed = 0;  // F
        int32_t visible = 0;
    };
    Sums SumStrip(Axis axis) const;
    int32_t ColumnLength(int32_t base, int32_t weight) const;
    // Divides the cell's length among the visible children: fixed ones keep their extent, weighted ones share
    // what is left by their weights (the last one takes the rest).
    void PlaceStrip(const ZRect& cell, int32_t fixed, int32_t weight, Axis axis);
    bool AnyCounting() const;

    bool reverse_ = false;
};

// A strip along one side of the free rectangle; the rest goes on.
class ZSideLayout : public ZStripLayout
{
public:
    enum Direction : int32_t
    {
        kLeft = 0,
        kRight = 1,
        kTop = 2,
        kBottom = 3,
    };
    ZSideLayout(ZControl& owner, int32_t direction);
    ZRect Arrange(ZControl& owner, const ZRect& free) override;
    void ComputeSize(ZControl& owner, ZLayoutSize& size, bool minimum) override;

private:
    int32_t direction_;
};

// One row (horizontal) or column filling the whole free rectangle; nothing is left.
class ZLineLayout : public ZStripLayout
{
public:
    ZLineLayout(ZControl& owner, bool vertical);
    // Stack the other way while no child is visible and expanded.
    void SetSwapWhenCollapsed(bool swap) { swap_ = swap; }
    ZRect Arrange(ZControl& owner, const ZRect& free) override;
    void ComputeSize(ZControl& owner, ZLayoutSize& size, bool minimum) override;

private:
    bool IsVertical() const;
    bool vertical_;
    bool swap_ = false;
};

// A table of a fixed number of columns, filled row by row from a cursor; cells may span columns and rows.
// Columns take the widths of their cells and share the free width by their weights (a column's weight is the
// largest horizontal weight of its single cells); rows take the heights of their cells and, with vertical fill,
// share the free height the same way. Like a top strip, the grid takes its height from the top of the free
// rectangle and passes the rest below on.
class ZGridLayout : public ZLayout
{
public:
    ZGridLayout(ZControl& owner, int32_t columns);
    // Puts the control into the cursor cell (a control already there leaves the grid), spans 1 x 1, and moves
    // the cursor one cell on.
    void Add(ZControl& control) override;
    // Leaves the control's cell empty.
    void Remove(ZControl& control) override;
    // "hspan" (the cursor moves the extra cells on) and "vspan".
    void LoadChildAttributes(ZControl& child, const ZXMLNode& element) override;
    // The horizontal span; with advance the cursor moves span - 1 cells on.
    void SetSpan(ZControl& control, int32_t columns, bool advance);
    void SkipCell() { MoveCursor(); }
    // Appends an empty row and puts the cursor at its first column.
    void AddRow();
    void SetVerticalFill(bool fill) { verticalFill_ = fill; }
    int32_t GetColumnCount() const { return columns_; }
    int32_t GetRowCount() const { return rows_; }
    // The control in a cell, null for an empty one.
    ZControl* GetCellControl(int32_t column, int32_t row) const;

    ZRect Arrange(ZControl& owner, const ZRect& free) override;
    void ComputeSize(ZControl& owner, ZLayoutSize& size, bool minimum) override;

private:
    struct Placed
    {
        ZControl* control;
        int32_t column, row, columnSpan, rowSpan;  // spans clipped to the grid
    };
    void MoveCursor();
    void AppendRow();
    // The visible controls of the cells, row by row.
    std::vector<Placed> VisibleCells() const;
    // Between rows and between columns; 0 while the grid holds no controls.
    int32_t GridSpacing() const { return controls_.empty() ? 0 : Spacing(); }

    int32_t columns_;
    int32_t rows_ = 0;
    int32_t cursorColumn_ = 0, cursorRow_ = 0;
    // Row-major, columns_ x rows_; the usual grids keep their cells inside the layout.
    ZArray<ZControl*, 64, ZHeapKind::Aligned32Beyond> cells_;
    bool verticalFill_ = false;
};
