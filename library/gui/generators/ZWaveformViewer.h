#pragma once
// ZWaveformViewer: the "Viewer" of the signal generator editor. It draws one period of what the generator's
// pending settings render, marks the playback position while the generators show it, writes the custom sample
// depth as a text, and edits one bound value (the pending phase) by horizontal drags, the wheel and a double
// click. A plain click is announced by the click event (the editor opens the signal type menu on it).
//
// GUI thread only. Painting renders its own preview, so it never waits for the generator's committed table.

#include "library/core/containers/ZArray.h"
#include "library/gui/draw/ZDrawTypes.h"
#include "library/gui/runtime/ZControl.h"

#include <cstdint>
#include <vector>

class ZSignalGenerator;

class ZWaveformViewer : public ZControl
{
public:
    // Margin in pixels between the control's edges and the curve.
    static constexpr int32_t kMargin = 5;

    // generator is not owned and must outlive the viewer.
    ZWaveformViewer(ZControl* parent, const ZString& name, ZSignalGenerator& generator);

    // The value the viewer edits (null: none), a phase in periods held to -1 .. 1.
    void BindValue(double* value) { value_ = value; }
    double* GetBoundValue() const { return value_; }

    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    bool OnInputEvent(const ZInputEvent& event) override;
    ZCursorKind GetCursorAt(ZPoint point) const override;
    void GetPreferredSize(int32_t& widthPx, int32_t& heightPx) override;

    // The curve of the last paint, one point per column (control coordinates), and the preview it came from
    // (8192 samples of one period).
    const ZArray<ZPointF>& GetCurve() const { return points_; }
    const float* GetPreview() const { return preview_.data() + 1; }
    bool IsDragging() const { return dragging_; }
    // A left press and release that moved nothing: payload {viewer, x, y} in window pixels, at the next tick.
    ZEvent32& GetClickEvent() { return clickEvent_; }
    // The modifier keys of the last announced click.
    uint32_t GetClickModifiers() const { return clickModifiers_; }

private:
    void SetValue(double v);

    ZSignalGenerator& generator_;
    // One guard sample, the period, two guard samples.
    mutable std::vector<float> preview_;
    mutable std::vector<float> values_;
    mutable ZArray<ZPointF> points_;
    double* value_ = nullptr;
    bool dragging_ = false;
    bool moved_ = false;
    ZPoint dragPoint_;
    uint32_t clickModifiers_ = 0;
    ZEvent32 clickEvent_;
};
