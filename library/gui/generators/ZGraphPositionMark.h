#pragma once
// ZGraphPositionMark: a value that lives elsewhere shown as a vertical line across an editing graph, over the
// range Minimum .. Maximum along the graph's X (the graph's normalised 0 .. 1 is that range). A left press in the
// plot takes the line there and a drag moves it; every step writes the value, repaints the graph and runs the
// change event at once. While it is dragged the value's text, as the graph writes its X values, stands at the top
// of the line. Its colour is the style's colour 2 at 0.9 of its alpha unless it has its own. GUI thread only.

#include "library/core/threads/ZEvent.h"
#include "library/gui/graphs/ZGraphEditorItem.h"

class ZGraphPositionMark : public ZGraphEditorItem
{
public:
    ZGraphPositionMark();

    // Not owned; null shows nothing.
    double* Value = nullptr;
    double Minimum = 0.0;
    double Maximum = 1.0;

    // Whether the value's text shows while the mark is dragged.
    bool ShowLabel = true;

    bool IsDragging() const { return dragging_; }
    // The value as the graph writes its X values.
    ZString GetLabelText(const ZGraphEditorControl& editor) const;
    // {the mark, null, 0, 0} after every drag step.
    ZEvent24& GetChangeEvent() { return changeEvent_; }

    void Paint(ZGraphEditorControl& editor, ZDrawer& drawer) override;
    bool OnMouseEvent(ZGraphEditorControl& editor, const ZInputEvent& event) override;
    ZCursorKind GetCursor(ZGraphEditorControl& editor, ZPoint point, uint32_t modifiers) override;

private:
    // The value at a column of the editor, held in the range.
    double ValueAt(const ZGraphEditorControl& editor, int32_t x) const;
    void MoveTo(ZGraphEditorControl& editor, int32_t x);

    bool dragging_ = false;
    ZEvent24 changeEvent_;
};
