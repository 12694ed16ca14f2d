#include "library/gui/draw/ZPolygonFiller.h"

#include "library/core/containers/ZStableMergeSort.h"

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
    StableMergeSort(records_.get(), count_, scratch, greater);
}
