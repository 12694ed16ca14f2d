#pragma once
// ZGraphPositionMark: a value that lives elsewhere (a position in a sample, a time into it) shown as a vertical line
// across an editing graph, over the range Minimum .. Maximum along the graph's X (the graph's normalised 0 .. 1 is
// that range), with its name in a box beside the line. A left press on the line or its box grabs it, or, with
// JumpToPress, a press anywhere in the plot takes the line there; a drag moves it within the range, and every step
// writes the value, repaints the graph and runs the change event at once. While it is dragged the graph's hint shows
// the value as the graph's X formatter writes it. Its colour is the style's colour 2 at 0.9 of its alpha unless it
// has its own. Alt presses are the graph's zoom rectangle's. GUI thread only.
//
//   ZGraphPositionMark start;
//   start.Value = &startSeconds;
//   start.Maximum = duration;
//   start.Name = ZString("Start");
//   start.JumpToPress = false;    // two marks share the plot
//   graph.AddItem(start, false);

#include "library/gui/graphs/ZGraphLineDragItem.h"

#include <cstdint>

class ZGraphPositionMark : public ZGraphLineDragItem
{
public:
    // Where the name's box stands: centred on the line, after it (right) or before it (left).
    static constexpr uint8_t kCentred = 0, kRight = 1, kLeft = 255;

    ZGraphPositionMark();

    // Not owned; null shows nothing and takes no input.
    double* Value = nullptr;
    double Minimum = 0.0;
    double Maximum = 1.0;
    bool JumpToPress = true;
    uint8_t LabelSide = kCentred;
    // Along the line: 0 at the plot's top, 1 at its bottom, in between proportionally.
    double LabelPosition = 0.0;
    // Whether the value's text shows while the mark is dragged.
    bool ShowLabel = true;

    // The last painted name box (empty: none); a press on it grabs the line.
    const ZRect& GetLabelRect() const { return labelRect_; }
    // The text shown while dragged: the value as the graph writes its X values (empty without a value).
    ZString GetLabelText(const ZGraphEditorControl& editor) const;
    // The column of a value (the editor's coordinates), and the value at a column, held in the range.
    double ValueToPixel(const ZGraphEditorControl& editor, double value) const;
    double PixelToValue(const ZGraphEditorControl& editor, double pixel) const;

    void Paint(ZGraphEditorControl& editor, ZDrawer& drawer) override;

protected:
    bool Grab(ZGraphEditorControl& editor, const ZInputEvent& event) override;
    void Drag(ZGraphEditorControl& editor, const ZInputEvent& event) override;
    bool IsOver(const ZGraphEditorControl& editor, ZPoint point) const override;

private:
    bool HasRange() const { return Value != nullptr && Maximum > Minimum; }
    bool IsOnLine(const ZGraphEditorControl& editor, ZPoint point) const;
    void MoveTo(ZGraphEditorControl& editor, double pixel);

    int32_t grabOffset_ = 0;
    ZRect labelRect_{0, 0, -1, 0};
};
