#pragma once
// ZEqFrequencyLine: a frequency shown and edited as a vertical line across an equaliser graph, its value log10 of
// the frequency in Hz on the 20 Hz .. 20 kHz axis. A left press within the grab distance of the line drags it
// (with Ctrl 0.0002 of the axis per pixel), the frequency shown as the editor's hint while it moves; each move
// fires the change event. The owner binds the value and listens, and adds the line to the editor before the band
// graph, so that a press on the line is the line's rather than the start of the graph's rubber band. GUI thread only.

#include "library/gui/graphs/ZGraphLineDragItem.h"

class ZEqFrequencyLine : public ZGraphLineDragItem
{
public:
    static constexpr double kMinValue = 1.3010299956639813;  // log10 20
    static constexpr double kMaxValue = 4.301029995663981;  // log10 20000

    ZEqFrequencyLine();

    // The owner's value (null: nothing painted, no input).
    void SetValue(double* logHertz) { value_ = logHertz; }
    double* GetValue() const { return value_; }

    // (v - log10 20) / 3 into 0 .. 1, and back into log10 20 .. log10 20000; the text of a value.
    static double ValueToPosition(double value);
    static double PositionToValue(double position);
    static ZString FormatValue(double value);

    // The line's x in the editor at its view (drawer coordinates).
    double PixelOf(const ZGraphEditorControl& editor, double value) const;

    void Paint(ZGraphEditorControl& editor, ZDrawer& drawer) override;

protected:
    // A left press (not a double click) within the grab distance.
    bool Grab(ZGraphEditorControl& editor, const ZInputEvent& event) override;
    void Drag(ZGraphEditorControl& editor, const ZInputEvent& event) override;
    bool IsOver(const ZGraphEditorControl& editor, ZPoint point) const override;

private:
    double* value_ = nullptr;
    int32_t lastX_ = 0;
};
