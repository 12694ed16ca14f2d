#pragma once
// ZEqFrequencyLine: a frequency shown and edited as a vertical line across an equaliser graph, its value log10 of
// the frequency in Hz on the 20 Hz .. 20 kHz axis. A left press within the grab distance of the line drags it
// (with Ctrl 0.0002 of the axis per pixel), the frequency shown as the editor's hint while it moves; each move
// fires the change event. The owner binds the value and listens, and adds the line to the editor before the band
// graph, so that a press on the line is the line's rather than the start of the graph's rubber band. GUI thread only.

#include "library/core/threads/ZEvent.h"
#include "library/gui/graphs/ZGraphEditorItem.h"

class ZEqFrequencyLine : public ZGraphEditorItem
{
public:
    static constexpr double kMinValue = 1.3010299956639813;  // log10 20
    static constexpr double kMaxValue = 4.301029995663981;  // log10 20000

    ZEqFrequencyLine();

    // The owner's value (null: nothing painted, no input).
    void SetValue(double* logHertz) { value_ = logHertz; }
    double* GetValue() const { return value_; }
    // {dispatcher null, the line, 0}, at once, after each move of a drag.
    ZEvent24& GetChangeEvent() { return changeEvent_; }
    bool IsDragging() const { return dragging_; }

    // (v - log10 20) / 3 into 0 .. 1, and back into log10 20 .. log10 20000; the text of a value.
    static double ValueToPosition(double value);
    static double PositionToValue(double position);
    static ZString FormatValue(double value);

    // The line's x in the editor at its view (drawer coordinates).
    double PixelOf(const ZGraphEditorControl& editor, double value) const;

    void Paint(ZGraphEditorControl& editor, ZDrawer& drawer) override;
    bool OnMouseEvent(ZGraphEditorControl& editor, const ZInputEvent& event) override;
    ZCursorKind GetCursor(ZGraphEditorControl& editor, ZPoint point, uint32_t modifiers) override;
    void ResetState(ZGraphEditorControl& editor) override;

private:
    bool Near(const ZGraphEditorControl& editor, ZPoint point) const;
    void Move(ZGraphEditorControl& editor, const ZInputEvent& event);

    double* value_ = nullptr;
    bool dragging_ = false;
    int32_t lastX_ = 0;
    ZEvent24 changeEvent_;
};
