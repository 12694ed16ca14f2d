#include "library/gui/runtime/layouts/ZCornerLayout.h"

#include "library/core/ZException.h"
#include "library/gui/runtime/ZControl.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>

namespace
{
void PlaceInCornerCell(ZControl& child, const ZRect& cell)
{
    ZLayout::PlaceChild(child, cell.left, cell.top, std::max(0, cell.right - cell.left + 1),
                        std::max(0, cell.bottom - cell.top + 1));
}

constexpr const char16_t* kCornerTargets[] = {u"corner0", u"corner1", u"corner2", u"corner3",
                                              u"left",    u"top",     u"right",   u"bottom"};
}  // namespace

ZCornerLayout::ZCornerLayout(ZControl& owner)
    : ZLayout(owner), left_(owner, true), top_(owner, false), right_(owner, true), bottom_(owner, false)
{
}

ZLineLayout& ZCornerLayout::GetEdge(int32_t edge)
{
    switch (edge)
    {
    case kLeftEdge:
        return left_;
    case kTopEdge:
        return top_;
    case kRightEdge:
        return right_;
    default:
        return bottom_;
    }
}

void ZCornerLayout::Remove(ZControl& control)
{
    for (ZControl*& corner : corners_)
        if (corner == &control)
            corner = nullptr;
    ZLayout::Remove(control);
}

void ZCornerLayout::SetCorner(int32_t corner, ZControl& child)
{
    if (corner < kTopLeft || corner > kBottomRight)
        throw ZException(ZString("Invalid target for corner layout."));
    if (corners_[corner] == &child)
        return;
    if (ZControl* previous = corners_[corner])
        Remove(*previous);
    if (child.GetCell().layout != nullptr)
        child.GetCell().layout->Remove(child);
    child.GetCell().layout = this;
    controls_.push_back(&child);
    corners_[corner] = &child;
}

void ZCornerLayout::PlaceChild(ZControl& child, const ZString& target)
{
    int32_t index = -1;
    for (int32_t i = 0; i < 8; ++i)
        if (target.EqualsNoCase(ZString(kCornerTargets[i])))
            index = i;
    if (index < 0)
        throw ZException(ZString("Invalid target for corner layout."));
    if (index < 4)
    {
        SetCorner(index, child);
        return;
    }
    const int32_t space = child.GetCell().extraSpace;
    if (child.GetCell().layout != nullptr)
        child.GetCell().layout->Remove(child);
    GetEdge(index - 4).Add(child);
    child.GetCell().extraSpace = space;  // the element's "space"
}

void ZCornerLayout::LoadChildAttributes(ZControl& child, const ZXMLNode& element)
{
    // GetRequiredAttribute is not const: the element is only read here.
    ZXMLNode& node = const_cast<ZXMLNode&>(element);
    PlaceChild(child, node.GetRequiredAttribute(ZXMLKey("target")).ToString());
}

bool ZCornerLayout::CornerShown(int32_t corner) const
{
    return corners_[corner] != nullptr && corners_[corner]->IsVisible();
}

ZCornerLayout::Frame ZCornerLayout::MeasureEdges(bool minimum)
{
    Frame f;
    ZLayoutSize l, r, t, b;
    left_.ComputeSize(owner_, l, minimum);
    right_.ComputeSize(owner_, r, minimum);
    top_.ComputeSize(owner_, t, minimum);
    bottom_.ComputeSize(owner_, b, minimum);
    f.left = l.consumedX;
    f.right = r.consumedX;
    f.top = t.consumedY;
    f.bottom = b.consumedY;
    f.columnLength = std::max(l.innerHeight, r.innerHeight);
    f.rowLength = std::max(t.innerWidth, b.innerWidth);
    const auto raise = [&](int32_t corner, int32_t& width, int32_t& height)
    {
        if (!CornerShown(corner))
            return;
        width = std::max(width, ExtentWidth(*corners_[corner], minimum));
        height = std::max(height, ExtentHeight(*corners_[corner], minimum));
    };
    raise(kTopLeft, f.left, f.top);
    raise(kTopRight, f.right, f.top);
    raise(kBottomLeft, f.left, f.bottom);
    raise(kBottomRight, f.right, f.bottom);
    return f;
}

void ZCornerLayout::ComputeSize(ZControl&, ZLayoutSize& size, bool minimum)
{
    const int32_t s = controls_.empty() ? 0 : Spacing();
    const Frame f = MeasureEdges(minimum);
    const int32_t nL = CornerShown(kTopLeft) + CornerShown(kBottomLeft);
    const int32_t nR = CornerShown(kTopRight) + CornerShown(kBottomRight);
    const int32_t nT = CornerShown(kTopLeft) + CornerShown(kTopRight);
    const int32_t nB = CornerShown(kBottomLeft) + CornerShown(kBottomRight);
    const int32_t g = f.left + f.right + s * std::max(nL, nR);
    const int32_t v = f.top + f.bottom + s * std::max(nT, nB);
    size.consumedX += g;
    size.consumedY += v;
    size.innerWidth = std::max(std::max(0, size.innerWidth - g), f.rowLength);
    size.innerHeight = std::max(std::max(0, size.innerHeight - v), f.columnLength);
    size.gapLeft = size.gapTop = size.gapRight = size.gapBottom = 0;
}

ZRect ZCornerLayout::Arrange(ZControl&, const ZRect& free)
{
    const int32_t s = Spacing();
    const Frame f = MeasureEdges(false);
    const int32_t L = free.left, T = free.top, R = free.right, B = free.bottom;
    const ZRect cells[4] = {{L, T, L + f.left - 1, T + f.top - 1},
                            {R - f.right + 1, T, R, T + f.top - 1},
                            {L, B - f.bottom + 1, L + f.left - 1, B},
                            {R - f.right + 1, B - f.bottom + 1, R, B}};
    for (int32_t corner = 0; corner < 4; ++corner)
        if (CornerShown(corner))
            PlaceInCornerCell(*corners_[corner], cells[corner]);
    const int32_t tl = CornerShown(kTopLeft) ? s : 0, tr = CornerShown(kTopRight) ? s : 0;
    const int32_t bl = CornerShown(kBottomLeft) ? s : 0, br = CornerShown(kBottomRight) ? s : 0;
    left_.Arrange(owner_, ZRect{L, T + f.top + tl, L + f.left - 1, B - f.bottom - bl});
    top_.Arrange(owner_, ZRect{L + f.left + tl, T, R - f.right - tr, T + f.top - 1});
    right_.Arrange(owner_, ZRect{R - f.right + 1, T + f.top + tr, R, B - f.bottom - br});
    bottom_.Arrange(owner_, ZRect{L + f.left + bl, B - f.bottom + 1, R - f.right - br, B});
    return ZRect{L + f.left + (f.left > 0 ? s : 0), T + f.top + (f.top > 0 ? s : 0),
                 R - f.right - (f.right > 0 ? s : 0), B - f.bottom - (f.bottom > 0 ? s : 0)};
}
