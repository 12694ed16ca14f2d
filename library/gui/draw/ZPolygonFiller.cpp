#include "library/gui/draw/ZPolygonFiller.h"

ZPolygonFiller::ZPolygonFiller()
    : edges_(kMaxPolygonPoints), active_(kMaxPolygonPoints), scratch_(new ZPolygonEdge[kMaxPolygonPoints])
{
}

ZPolygonFiller& ZPolygonFiller::ForThisThread()
{
    thread_local ZPolygonFiller filler;
    return filler;
}

void ZPolygonEdgeArray::SortByTop(ZPolygonEdge* scratch)
{
    const auto greater = [](const ZPolygonEdge& a, const ZPolygonEdge& b)
    {
        if (a.yTop != b.yTop)
            return a.yTop > b.yTop;
        if (a.xFixed != b.xFixed)
            return a.xFixed > b.xFixed;
        if (a.xBottom != b.xBottom)
            return a.xBottom > b.xBottom;
        return a.xTop > b.xTop;
    };
    // Bottom-up merge sort into the scratch and back; a merge takes the left run's record unless it is greater.
    ZPolygonEdge* from = records_.get();
    ZPolygonEdge* to = scratch;
    const int32_t n = count_;
    for (int32_t width = 1; width < n; width *= 2)
    {
        for (int32_t lo = 0; lo < n; lo += 2 * width)
        {
            const int32_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            int32_t i = lo, j = mid, o = lo;
            while (i < mid && j < hi)
                to[o++] = greater(from[i], from[j]) ? from[j++] : from[i++];
            while (i < mid)
                to[o++] = from[i++];
            while (j < hi)
                to[o++] = from[j++];
        }
        std::swap(from, to);
    }
    if (from != records_.get())
        std::copy(from, from + n, records_.get());
}
