#pragma once
// The corner layout frames the free rectangle: a control in each of the four corners, a column on the left and
// on the right and a row at the top and at the bottom between them. What lies inside the frame goes on to the
// next layout. Children are placed by their target, never by Add. GUI thread only.
#include "library/core/strings/ZString.h"
#include "library/gui/runtime/layouts/ZLayout.h"

class ZCornerLayout : public ZLayout
{
public:
    enum Corner : int32_t
    {
        kTopLeft = 0,
        kTopRight = 1,
        kBottomLeft = 2,
        kBottomRight = 3,
    };
    enum Edge : int32_t
    {
        kLeftEdge = 0,
        kTopEdge = 1,
        kRightEdge = 2,
        kBottomEdge = 3,
    };
    explicit ZCornerLayout(ZControl& owner);

    // Children come only through their target.
    void Add(ZControl&) override {}
    void Remove(ZControl& control) override;
    // Reads the required "target" and places the child; an unknown word throws.
    void LoadChildAttributes(ZControl& child, const ZXMLNode& element) override;
    // A target word ("corner0" to "corner3", "left", "top", "right", "bottom", in any case); an unknown word throws.
    void PlaceChild(ZControl& child, const ZString& target);
    // A second control for the same corner takes the first one's place.
    void SetCorner(int32_t corner, ZControl& child);
    ZControl* GetCorner(int32_t corner) const { return corners_[corner]; }
    ZLineLayout& GetEdge(int32_t edge);

    ZRect Arrange(ZControl& owner, const ZRect& free) override;
    void ComputeSize(ZControl& owner, ZLayoutSize& size, bool minimum) override;

    // Each edge measured on its own, raised to the corners' needs.
    struct Frame
    {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        int32_t rowLength = 0, columnLength = 0;
    };
    Frame MeasureEdges(bool minimum);

private:
    bool CornerShown(int32_t corner) const;

    ZLineLayout left_, top_, right_, bottom_;
    ZControl* corners_[4] = {};
};
