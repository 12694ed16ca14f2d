#pragma once
// ZGraphEditor: the frame of a graph editor: the items it shows over a two-dimensional value range (taken from its
// first item), the visible window of that range moved and zoomed by the "ZoomerX" and "ZoomerY" zoom bars that a
// corner layout docks at the bottom and on the right, and the formatters of its axis labels. On the software
// drawer an item that asks for a layer of its own paints in a passive child control. The items' editing belongs
// to the graph editors above. GUI thread only.

#include "library/core/strings/ZString.h"
#include "library/gui/controls/base/ZLinkedValue.h"
#include "library/gui/controls/graph/ZGraphItem.h"
#include "library/gui/runtime/ZControl.h"

#include <cstdint>

class ZLayout;
class ZZoomScrollBar;

// A label text for an axis value.
using ZGraphValueFormatter = void (*)(ZString& text, double value);
class ZGraphEditor;
using ZGraphPointLabelBuilder = void (*)(ZString& text, const ZGraphEditor& editor, ZPointF point);

// The millisecond text of a value in seconds.
void FormatMillisecondsLabel(ZString& text, double value);

class ZGraphEditor : public ZControl, public ZGraphItemHost
{
public:
    ZGraphEditor(ZControl* parent, const ZString& name);
    // The items stay alive and leave the editor; their owners delete them.
    ~ZGraphEditor() override;

    // Appends the item (painted last); the first item with takeRanges hands the editor its value ranges.
    void AddItem(ZGraphItem& item, bool takeRanges);
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    // Mouse events go to the items first; the cursor is the items' where one asks for one.
    bool OnInputEvent(const ZInputEvent& event) override;
    ZCursorKind GetCursorAt(ZPoint point) const override;
    // The dragged item's value text (empty: none).
    void SetReadoutText(const ZString& text) override;
    const ZString& GetReadoutText() const { return readout_; }

    // ZGraphItemHost: the plot area is the part the zoom bars leave; the zoom is the visible window.
    ZRect GetGraphArea() const override;
    Zoom GetHorizontalZoom() const override;
    Zoom GetVerticalZoom() const override;

    void SetXValueFormatter(ZGraphValueFormatter formatter);
    void SetYValueFormatter(ZGraphValueFormatter formatter);
    void SetPointLabelBuilder(ZGraphPointLabelBuilder builder);
    ZString FormatX(double value) const;
    ZString FormatY(double value) const;
    ZString FormatPointLabel(ZPointF point) const;

    // The visible window: x start, x end, y start, y end (each in its own storage or an owner's).
    ZLinkedDouble& GetVisible(int32_t index) { return visible_[index]; }
    double GetVisibleValue(int32_t index) const { return visible_[index].Get(); }
    void GetXRange(double& minimum, double& maximum) const;
    void GetYRange(double& minimum, double& maximum) const;
    ZZoomScrollBar& GetZoomerX() const { return *zoomerX_; }
    ZZoomScrollBar& GetZoomerY() const { return *zoomerY_; }

protected:
    void OnItemRemoved(ZGraphItem& item) override;

private:
    void OnZoomChanged(ZEvent24::PayloadType*);

    ZLinkedDouble visible_[4];
    double xRange_[2] = {0.0, 1.0};
    double yRange_[2] = {0.0, 1.0};
    double thirdRange_[2] = {0.0, 1.0};
    ZGraphValueFormatter xFormatter_ = nullptr;
    ZGraphValueFormatter yFormatter_ = nullptr;
    ZGraphValueFormatter thirdFormatter_ = nullptr;
    ZGraphPointLabelBuilder pointLabel_ = nullptr;
    ZZoomScrollBar* zoomerX_ = nullptr;
    ZZoomScrollBar* zoomerY_ = nullptr;
    ZLayout* layers_ = nullptr;
    ZString readout_;
};
