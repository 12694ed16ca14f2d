#pragma once
// ZPointGraphItem: up to 128 points on an editing graph, each bound to a pair of value parameters (x and y). The
// item maps the parameters' values over its ranges onto the plot (following the graph's zoom), draws each visible
// point as a disc (a ring around the selected ones) after the mark its subclass draws, and edits the values with the
// mouse: a press picks the first visible point within one and a half radii (lower indices first, drawn on top), a
// drag moves it and every other selected point by the same value deltas, a press on empty space starts a rubber
// band. A drag sends each moved parameter's gesture begin, its changes and its end, so hosts record one edit.
// The owner hears of presses, selections, changes, double clicks and right clicks through the item's events, each
// with the point's index as its payload word. GUI thread only.

#include "library/core/threads/ZEvent.h"
#include "library/gui/controls/graph/ZGraphMapping.h"
#include "library/gui/graphs/ZGraphEditorItem.h"

#include <array>
#include <cstdint>

class ZValueParameter;

class ZPointGraphItem : public ZGraphEditorItem
{
public:
    static constexpr int32_t kMaxPoints = 128;

    struct Point
    {
        ZValueParameter* x = nullptr;
        ZValueParameter* y = nullptr;
        uint32_t color = 0xFFFFFFFF;  // 0xAARRGGBB; alpha 0: the item's colour
        bool selected = false;
        bool visible = true;
    };

    ZPointGraphItem();

    // Points beyond the count are not bound; the count is at most kMaxPoints.
    void SetPointCount(int32_t count);
    int32_t GetPointCount() const { return count_; }
    Point& GetPoint(int32_t index) { return points_[size_t(index)]; }
    const Point& GetPoint(int32_t index) const { return points_[size_t(index)]; }

    double xMinimum = 0.0, xMaximum = 1.0, yMinimum = -1.0, yMaximum = 1.0;
    int32_t radius = 8;  // unscaled
    bool rubberBand = true;

    // The pixel of a point at the last mapping (rounded as drawn).
    ZPoint PixelOf(int32_t index) const;
    // The first visible point whose pixel lies within (3 scaled radius) / 2 of the position in both directions.
    int32_t HitTest(ZPoint at) const;
    int32_t GetPressedPoint() const { return pressed_; }
    bool IsRubberBandActive() const { return bandActive_; }
    const ZGraphMapping& GetMapping() const { return mapping_; }

    // {dispatcher, the item, {point index}}. Immediate: a press selecting a point that was not selected; a press, a
    // drag's move of a point and a double click's other selected points (changed); a press (pressed); a double click
    // on a point. Queued: a press (the owner shows the point) and a right press and release on the same point.
    ZEvent24& GetSelectedEvent() { return selectedEvent_; }
    ZEvent24& GetChangedEvent() { return changedEvent_; }
    ZEvent24& GetPressedEvent() { return pressedEvent_; }
    ZEvent24& GetPressedQueuedEvent() { return pressedQueuedEvent_; }
    ZEvent24& GetDoubleClickedEvent() { return doubleClickedEvent_; }
    ZEvent24& GetRightClickedEvent() { return rightClickedEvent_; }

    // ZGraphEditorItem
    void GetDefaultRange(double& xMin, double& xMax, double& yMin, double& yMax) const override;
    void Paint(ZGraphEditorControl& editor, ZDrawer& drawer) override;
    bool OnMouseEvent(ZGraphEditorControl& editor, const ZInputEvent& event) override;
    ZCursorKind GetCursor(ZGraphEditorControl& editor, ZPoint point, uint32_t modifiers) override;
    void ResetState(ZGraphEditorControl& editor) override;
    void OnViewChanged(ZGraphEditorControl& editor) override;

protected:
    virtual bool IsPointVisible(int32_t index) const { return points_[size_t(index)].visible; }
    // What a point shows besides its disc (the subclass's mark); the base draws nothing.
    virtual void DrawPointMark(ZDrawer& drawer, const Point& point, ZPoint pixel, ZColor color);
    ZColor PointColor(const Point& point, ZColor itemColor) const;
    void Repaint();

    ZGraphEditorControl* editor_ = nullptr;
    ZGraphMapping mapping_;
    int32_t scaledRadius_ = 8;

private:
    void EndDrag();
    void MovePressed(const ZInputEvent& event);
    void SelectInBand();
    void Fire(ZEvent24& event, int32_t index);
    static double ValueOf(const ZValueParameter* parameter);
    static void Write(ZValueParameter& parameter, double value);
    static void SendGesture(ZValueParameter& parameter, int32_t kind);
    // Begins the gesture of every parameter the drag may move: the pressed point's and the other selected ones'.
    void BeginGestures();

    std::array<Point, kMaxPoints> points_{};
    std::array<bool, kMaxPoints> inGesture_{};
    int32_t count_ = 0;
    int32_t pressed_ = -1;
    ZPoint last_{0, 0};
    bool bandActive_ = false;
    double band_[4] = {0, 0, 0, 0};  // start x, start y, end x, end y in values
    int32_t rightPressed_ = -1;  // the point a right press hit
    // Declared last: destroyed first.
    ZEvent24 selectedEvent_;
    ZEvent24 changedEvent_;
    ZEvent24 pressedEvent_;
    ZEvent24 pressedQueuedEvent_;
    ZEvent24 doubleClickedEvent_;
    ZEvent24 rightClickedEvent_;
};
