#pragma once
// A vertical line across a graph's plot at one value of its horizontal range (a play position, a selected
// frequency), with lines fading out beside it. The owner points the item at the value it follows or sets the
// value, chooses the glows and switches the marker on; listeners of the before-paint event may move or switch it
// at every paint. GUI thread only.
#include "library/core/ZColor.h"
#include "library/core/threads/ZEvent.h"
#include "library/gui/controls/graph/ZGraphItem.h"

#include <cstdint>

class ZMarkerLineItem : public ZGraphItem
{
public:
    ZMarkerLineItem() = default;

    // {dispatcher null, the item, 0}, run at once at the start of every paint.
    ZEvent24& GetBeforePaintEvent() { return beforePaint_; }
    // The value marked when no value is followed.
    void SetValue(double value) { value_ = value; }
    // The value to follow, owned by the caller (null: the item's own).
    void FollowValue(const double* value) { followed_ = value; }
    double GetValue() const { return followed_ != nullptr ? *followed_ : value_; }
    // 0: nothing is drawn; 1: the marker is.
    void SetMarkerCount(int32_t count) { count_ = count; }
    int32_t GetMarkerCount() const { return count_; }
    // Lines on each side counting the marker itself: 3 draws two fading lines, at half and a third of its alpha.
    void SetGlow(int32_t left, int32_t right) { leftGlow_ = left, rightGlow_ = right; }
    // Whole pixels instead of the value's exact place.
    void SetIntegerLines(bool integer) { integerLines_ = integer; }
    // The marker 3 pixels wide (scaled for the display) instead of 1.
    void SetThick(bool thick) { thick_ = thick; }
    void SetColor(ZColor color) { color_ = color; }
    void SetOpacity(float opacity) { opacity_ = opacity; }
    // The colour with its alpha times the opacity (at most 255, at least 1).
    ZColor GetLineColor() const;

    void Paint(ZGraphItemHost& graph, ZDrawer& drawer) override;

private:
    double value_ = 0.0;
    const double* followed_ = nullptr;
    int32_t leftGlow_ = 0, rightGlow_ = 0;
    int32_t count_ = 0;
    ZColor color_{0xFFFFFFFFu};
    float opacity_ = 1.0f;
    bool integerLines_ = false;
    bool thick_ = false;
    ZEvent24 beforePaint_;
};
