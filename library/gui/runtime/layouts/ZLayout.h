#pragma once
// The layout protocol: a layout belongs to a control and places its children. GUI thread only.
#include <cstdint>
#include <vector>

class ZControl;

class ZLayout
{
public:
    virtual ~ZLayout() = default;
    // The room the children need (their required sizes already computed), borders and spacing included.
    virtual void ComputeMinimumSize(const ZControl& control, int32_t& widthPx, int32_t& heightPx) const = 0;
    // Sets the children's bounds inside the control's current size.
    virtual void Place(ZControl& control) const = 0;
};

// Every child fills the whole control (inside the border).
class ZOverlayLayout : public ZLayout
{
public:
    explicit ZOverlayLayout(int32_t borderPx = 0) : borderPx_(borderPx) {}
    void ComputeMinimumSize(const ZControl& control, int32_t& widthPx, int32_t& heightPx) const override;
    void Place(ZControl& control) const override;

private:
    int32_t borderPx_;
};

// Children in a row (horizontal) or a column, separated by spacing; the free room is shared by weight (children
// of weight 0 keep their required size).
class ZLineLayout : public ZLayout
{
public:
    ZLineLayout(bool horizontal, int32_t spacingPx, int32_t borderPx)
        : horizontal_(horizontal), spacingPx_(spacingPx), borderPx_(borderPx)
    {
    }
    void ComputeMinimumSize(const ZControl& control, int32_t& widthPx, int32_t& heightPx) const override;
    void Place(ZControl& control) const override;

private:
    bool horizontal_;
    int32_t spacingPx_;
    int32_t borderPx_;
};

// Children in cells of a grid (column, row, spans from each child's cell); columns and rows take the largest
// need of their single-span children, spanning children widen the last column or row they cover; the free room
// goes to the last column and row.
class ZGridLayout : public ZLayout
{
public:
    ZGridLayout(int32_t columns, int32_t spacingPx, int32_t borderPx)
        : columns_(columns), spacingPx_(spacingPx), borderPx_(borderPx)
    {
    }
    void ComputeMinimumSize(const ZControl& control, int32_t& widthPx, int32_t& heightPx) const override;
    void Place(ZControl& control) const override;

private:
    void Measure(const ZControl& control, std::vector<int32_t>& widths, std::vector<int32_t>& heights) const;
    int32_t columns_;
    int32_t spacingPx_;
    int32_t borderPx_;
};
