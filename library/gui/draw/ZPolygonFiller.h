#pragma once
// ZPolygonFiller: the scan-line filler of triangles, polygons and graphs. Sides become edge records; a fill sorts
// them by their top, walks the rows of the clip rectangle with an active list ordered by x, forms spans by the
// non-zero winding rule (half weights on an edge's first and last row, so corners count once) and hands every
// span, each pixel of a row at most once, to the painter. No anti-aliasing.
// The edge list and the active list (ZPolygonEdgeArray) and the sort's scratch are sized once, for
// kMaxPolygonPoints sides, when the filler is made: a fill allocates nothing, and an outline with more sides is
// refused before anything is drawn.
// One thread at a time (the drawer's); no lock.

#include "library/gui/draw/ZDrawTypes.h"

#include <algorithm>
#include <cstdint>
#include <memory>

// One side of an outline with height: the ends in whole pixels (yTop < yBottom) and the outline's sense.
// xFixed is the side's x on the current row in 16.16 fixed point; 64 bits so that far corners cannot wrap.
struct ZPolygonEdge
{
    int64_t xFixed = 0;
    int32_t xTop = 0;
    int32_t yTop = 0;
    int32_t xBottom = 0;
    int32_t yBottom = 0;
    int32_t direction = 0;
};

// The edge list of a fill, and its active list: records in storage sized once, for up to a capacity of edges
// (a full list refuses more). One thread at a time.
class ZPolygonEdgeArray
{
public:
    // Allocates room for capacity records.
    explicit ZPolygonEdgeArray(int32_t capacity) : records_(new ZPolygonEdge[size_t(capacity)]), capacity_(capacity) {}
    ZPolygonEdgeArray(const ZPolygonEdgeArray&) = delete;
    ZPolygonEdgeArray& operator=(const ZPolygonEdgeArray&) = delete;

    int32_t GetCount() const { return count_; }
    int32_t GetCapacity() const { return capacity_; }
    void Clear() { count_ = 0; }
    // The records written through GetItems count from here on (held within the capacity).
    void SetCount(int32_t count) { count_ = std::clamp(count, 0, capacity_); }
    // false (nothing added) when the list is full.
    bool Add(const ZPolygonEdge& edge)
    {
        if (count_ >= capacity_)
            return false;
        records_[count_++] = edge;
        return true;
    }
    ZPolygonEdge& operator[](int32_t i) { return records_[i]; }
    const ZPolygonEdge& operator[](int32_t i) const { return records_[i]; }
    ZPolygonEdge* GetItems() { return records_.get(); }
    const ZPolygonEdge* GetItems() const { return records_.get(); }

    // Ascending by yTop, then xFixed, then xBottom, then xTop; stable. A bottom-up merge sort through scratch,
    // which has room for the count (no allocation).
    void SortByTop(ZPolygonEdge* scratch);
    // Ascending by xFixed; stable. An insertion sort: the active list is nearly in order from one row to the next.
    void SortByX()
    {
        ZPolygonEdge* const a = records_.get();
        for (int32_t i = 1; i < count_; ++i)
        {
            const ZPolygonEdge e = a[i];
            int32_t j = i;
            for (; j > 0 && a[j - 1].xFixed > e.xFixed; --j)
                a[j] = a[j - 1];
            a[j] = e;
        }
    }

private:
    std::unique_ptr<ZPolygonEdge[]> records_;
    int32_t capacity_ = 0;
    int32_t count_ = 0;
};

class ZPolygonFiller
{
public:
    // The most sides (corners) one outline may have.
    static constexpr int32_t kMaxPolygonPoints = 16384;
    // Corners are kept within this range so that the row formula's 64-bit products cannot overflow; inside the
    // settled range (-16384..16383) nothing changes.
    static constexpr int32_t kCoordinateLimit = 1 << 22;

    ZPolygonFiller();
    ZPolygonFiller(const ZPolygonFiller&) = delete;
    ZPolygonFiller& operator=(const ZPolygonFiller&) = delete;

    // The filler of the calling thread, made on its first use and kept for the thread's life: drawers come and
    // go with every paint, the storage stays.
    static ZPolygonFiller& ForThisThread();

    // Starts a new outline with room for the number of sides; false (and nothing to fill) when it has more than
    // kMaxPolygonPoints.
    bool Begin(int32_t sides)
    {
        edges_.Clear();
        return sides >= 0 && sides <= kMaxPolygonPoints;
    }
    // The side from p to q in outline order; a horizontal side gives no record.
    void AddSide(ZPoint p, ZPoint q)
    {
        p = ClampPoint(p), q = ClampPoint(q);
        if (p.y == q.y)
            return;
        const bool up = p.y > q.y;
        const ZPoint top = up ? q : p, bottom = up ? p : q;
        edges_.Add(ZPolygonEdge{int64_t(top.x) * 65536, top.x, top.y, bottom.x, bottom.y, up ? -1 : 1});
    }
    int32_t GetEdgeCount() const { return edges_.GetCount(); }
    const ZPolygonEdge* GetEdges() const { return edges_.GetItems(); }

    // Sorts the edges by top row, x, bottom x and top x (stable, no allocation).
    void SortByTop() { edges_.SortByTop(scratch_.get()); }

    // Paints the outline's spans inside the clip: span(y, first, last) for each, left to right, rows top down.
    template <class Span>
    void Fill(const ZRect& clip, Span&& span);

private:
    static ZPoint ClampPoint(ZPoint p)
    {
        return ZPoint{std::clamp(p.x, -kCoordinateLimit, kCoordinateLimit),
                      std::clamp(p.y, -kCoordinateLimit, kCoordinateLimit)};
    }
    static int64_t RowX(const ZPolygonEdge& e, int64_t y)
    {
        return int64_t(e.xTop) * 65536 +
               (int64_t(e.xBottom - e.xTop) * (y - e.yTop) * 65536) / (int64_t(e.yBottom) - e.yTop);
    }

    ZPolygonEdgeArray edges_;
    ZPolygonEdgeArray active_;
    std::unique_ptr<ZPolygonEdge[]> scratch_;
};

template <class Span>
void ZPolygonFiller::Fill(const ZRect& clip, Span&& span)
{
    const int32_t count = edges_.GetCount();
    if (count == 0 || clip.right < clip.left || clip.bottom < clip.top)
        return;
    SortByTop();
    const ZPolygonEdge* const edges = edges_.GetItems();
    // The active list is walked through its storage; its count is set where it is sorted.
    ZPolygonEdge* const active = active_.GetItems();
    // Rows above the clip are not painted; as every x comes from the edge's ends, the walk starts at the first
    // visible row with the edges that cross it.
    int64_t y = std::max<int64_t>(edges[0].yTop, clip.top);
    int32_t cursor = 0, activeCount = 0;
    const auto addStarting = [&](int64_t row)
    {
        for (; cursor < count && edges[cursor].yTop <= row; ++cursor)
            if (edges[cursor].yBottom >= row)
                active[activeCount++] = edges[cursor];
    };
    addStarting(y);
    while ((activeCount > 0 || cursor < count) && y <= clip.bottom)
    {
        if (activeCount == 0)
        {
            y = std::max<int64_t>(y, edges[cursor].yTop);  // a gap between two parts of the outline
            if (y > clip.bottom)
                break;
            addStarting(y);
        }
        for (int32_t i = 0; i < activeCount; ++i)
            active[i].xFixed = RowX(active[i], y);
        active_.SetCount(activeCount);
        active_.SortByX();
        // Spans by the winding rule.
        int64_t limit = clip.left;
        for (int32_t k = 0; k < activeCount;)
        {
            const int64_t start = std::max(limit, (active[k].xFixed + 0xFFFF) >> 16);
            if (start > clip.right)
                break;
            const auto weight = [&](const ZPolygonEdge& e)
            { return (y > e.yTop && y < e.yBottom) ? 2 * e.direction : e.direction; };
            int32_t sum = weight(active[k]);
            int32_t c = k;
            while (sum != 0 && c + 1 < activeCount)
                sum += weight(active[++c]);
            int64_t end = active[c].xFixed >> 16;
            if (end >= clip.left)
            {
                end = std::max(std::min<int64_t>(end, clip.right), start);
                span(static_cast<int32_t>(y), static_cast<int32_t>(start), static_cast<int32_t>(end));
                limit = end + 1;
            }
            k = c + 1;
        }
        // Edges that end on this row leave; those that start on the next join.
        int32_t kept = 0;
        for (int32_t i = 0; i < activeCount; ++i)
            if (y < active[i].yBottom)
                active[kept++] = active[i];
        activeCount = kept;
        ++y;
        addStarting(y);
    }
    active_.Clear();
}
