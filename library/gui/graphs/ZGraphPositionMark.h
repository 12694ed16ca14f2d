#pragma once
// ZGraphPositionMark: a value that lives elsewhere (a time into a sample, a position in it) shown as a vertical line
// across an editing graph's plot, in the graph's X units, with its name in a box beside the line. A left drag from
// the line or its box moves it within its range: every step writes the value, repaints and runs the change event at
// once. While it is dragged the graph's hint shows the value as the graph's X formatter writes it. GUI thread only.
//
//   ZGraphPositionMark start;
//   start.SetValue(&startSeconds);
//   start.Name = ZString("Start");
//   start.RangeX[1] = duration;
//   graph.AddItem(start, false);

#include "library/core/threads/ZEvent.h"
#include "library/gui/graphs/ZGraphEditorItem.h"

#include <cstdint>

class ZGraphPositionMark : public ZGraphEditorItem
{
public:
    // Where the name's box stands: beside the line centred on it, after it (right) or before it (left).
    static constexpr uint8_t kCentred = 0, kRight = 1, kLeft = 255;

    ZGraphPositionMark();

    // The value shown and changed, owned by the caller; null: nothing painted, no input.
    void SetValue(double* value) { value_ = value; }
    double* GetValue() const { return value_; }
    // The values a drag may reach.
    double RangeX[2] = {0, 1};
    uint8_t LabelSide = kCentred;
    // Along the line: 0 at the plot's top, 1 at its bottom, in between proportionally.
    double LabelPosition = 0;
    bool ShowValueWhileDragging = true;

    // {dispatcher null, the mark, 0}: run at once after every drag step.
    ZEvent24& GetChangeEvent() { return changeEvent_; }
    bool IsDragging() const { return dragging_; }
    // The last painted name box (empty: none); a press on it grabs the line.
    const ZRect& GetLabelRect() const { return labelRect_; }
    // The text shown while dragged: the graph's X formatter's.
    ZString GetLabelText(const ZGraphEditorControl& editor, double value) const;
    // The column the value stands at (the editor's coordinates).
    double ValueToPixel(const ZGraphEditorControl& editor, double value) const;
    double PixelToValue(const ZGraphEditorControl& editor, double pixel) const;

    void Paint(ZGraphEditorControl& editor, ZDrawer& drawer) override;
    bool OnMouseEvent(ZGraphEditorControl& editor, const ZInputEvent& event) override;
    ZCursorKind GetCursor(ZGraphEditorControl& editor, ZPoint point, uint32_t modifiers) override;
    void ResetState(ZGraphEditorControl& editor) override;

private:
    bool IsOnLine(const ZGraphEditorControl& editor, ZPoint point) const;

    double* value_ = nullptr;
    bool dragging_ = false;
    int32_t grabOffset_ = 0;
    ZRect labelRect_{0, 0, -1, 0};
    // Declared last: destroyed first.
    ZEvent24 changeEvent_;
};
