/*
 * Ties the zoom bars, the visible window and the items of a graph together. Moving a bar runs
 * OnZoomChanged, which writes the window into visible_ and invalidates; the items then read it
 * back through GetHorizontalZoom and GetVerticalZoom as shares of the whole range. Paint clips to
 * the plot area and lets the item host paint the items that have no layer, while items with a
 * layer are painted by their ZGraphItemLayer child. Mouse events and cursor requests go to the
 * items before ZControl.
 */
#include "library/gui/controls/graph/ZGraphEditor.h"

#include "library/core/strings/ZValueText.h"
#include "library/gui/controls/scroll/ZZoomScrollBar.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/draw/ZDrawerWithOffset.h"
#include "library/gui/runtime/layouts/ZCornerLayout.h"
#include "library/gui/window/ZGUIConfiguration.h"

#include <algorithm>

namespace
{
// Gives FormatPercent the signature of ZGraphValueFormatter; used for an axis without a formatter
// of its own.
void PercentText(ZString& text, double value) { text = FormatPercent(value); }

// The default point label: x on the first line and y on the second, each through the editor's
// current axis formatter.
void XThenY(ZString& text, const ZGraphEditor& editor, ZPointF point)
{
    text = editor.FormatX(point.x) + ZString("\n") + editor.FormatY(point.y);
}

// The passive child an item with a layer of its own paints in.
class ZGraphItemLayer final : public ZControl
{
public:
    ZGraphItemLayer(ZGraphEditor& editor, ZGraphItem& item)
        : ZControl(&editor, ZString("GraphItemLayer")), editor_(editor), item_(item)
    {
        SetControlType(ZControlType::NoBackground);
        SetPointerPassive(true);
        SetTabStop(false);
    }
    // The item paints in the editor's coordinates.
    void Paint(ZDrawer& drawer, const ZRect&) const override
    {
        // Visibility is tested here because PaintItems passes over items that have a layer.
        if (!item_.IsVisible())
            return;
        // A layer at (30, 10) shifts by (-30, -10), so what the item draws at the editor's (30,
        // 10) lands in the layer's top left corner.
        ZDrawerWithOffset shifted(drawer, ZPoint{-GetX(), -GetY()});
        item_.Paint(editor_, shifted);
    }

private:
    ZGraphEditor& editor_;
    ZGraphItem& item_;
};

// Every layer covers the plot area the zoom bars leave.
class ZGraphLayerLayout final : public ZLayout
{
public:
    explicit ZGraphLayerLayout(ZControl& owner) : ZLayout(owner) {}
    ZRect Arrange(ZControl&, const ZRect& free) override
    {
        // The layers overlap on one and the same rectangle. Its edges are inclusive, hence the +
        // 1, and an empty rectangle gives size 0 instead of a negative one.
        for (ZControl* layer : GetControls())
            layer->SetBounds(free.left, free.top, std::max(0, free.right - free.left + 1),
                             std::max(0, free.bottom - free.top + 1));
        // Handed on unchanged: the layers take no space from the layout.
        return free;
    }
    void ComputeSize(ZControl&, ZLayoutSize&, bool) override {}
};
}  // namespace

void FormatMillisecondsLabel(ZString& text, double value) { text = FormatMilliseconds(value); }

ZGraphEditor::ZGraphEditor(ZControl* parent, const ZString& name)
    : ZControl(parent, name), visible_{ZLinkedDouble(0.0), ZLinkedDouble(1.0), ZLinkedDouble(0.0), ZLinkedDouble(1.0)}
{
    SetControlType(ZControlType::Display);
    auto& corners = AddLayout<ZCornerLayout>();
    zoomerX_ = new ZZoomScrollBar(this, ZString("ZoomerX"), true, 0.0, 1.0, ZZoomScrollBar::kAllButtons, 1e-8);
    corners.PlaceChild(*zoomerX_, ZString("bottom"));
    zoomerY_ = new ZZoomScrollBar(this, ZString("ZoomerY"), false, 0.0, 1.0, ZZoomScrollBar::kAllButtons, 1e-8);
    corners.PlaceChild(*zoomerY_, ZString("right"));
    layers_ = &AddLayout<ZGraphLayerLayout>();
    // Both bars share one handler, which reads the two of them again whichever moved.
    zoomerX_->GetChangeEvent().Connect(this, &ZGraphEditor::OnZoomChanged);
    zoomerY_->GetChangeEvent().Connect(this, &ZGraphEditor::OnZoomChanged);
}

ZGraphEditor::~ZGraphEditor()
{
    // The items outlive the editor and must not keep pointers to its child controls. The host's
    // destructor then clears their graph pointers.
    for (ZGraphItem* item : GetItems())
        item->SetLayerControl(nullptr);
}

void ZGraphEditor::AddItem(ZGraphItem& item, bool takeRanges)
{
    // Read before the host appends the item, since the list is never empty afterwards. Ranges are
    // taken only when the item enters an empty list.
    const bool first = GetItems().empty();
    ZGraphItemHost::AddItem(item, takeRanges);
    if (takeRanges && first)
    {
        item.GetDefaultRange(xRange_[0], xRange_[1], yRange_[0], yRange_[1]);
        // The bars and the visible window both start at the full range. AxisZoom then yields
        // factor 1, which means no zoom.
        zoomerX_->SetRange(xRange_[0], xRange_[1], xRange_[0], xRange_[1] - xRange_[0], false);
        zoomerY_->SetRange(yRange_[0], yRange_[1], yRange_[0], yRange_[1] - yRange_[0], false);
        visible_[0].Set(xRange_[0]);
        visible_[1].Set(xRange_[1]);
        visible_[2].Set(yRange_[0]);
        visible_[3].Set(yRange_[1]);
    }
    // Layers of their own only where the software drawer paints (GPU drawing off).
    if (item.WantsLayer() && GetGUIConfiguration().enable.load(std::memory_order_relaxed) == 0)
    {
        auto* layer = new ZGraphItemLayer(*this, item);
        layers_->Add(*layer);
        // The layer gets its bounds right away and is also placed in the layout, which sets them
        // again on each arrangement.
        const ZRect area = GetGraphArea();
        layer->SetBounds(area.left, area.top, std::max(0, area.right - area.left + 1),
                         std::max(0, area.bottom - area.top + 1));
        // From here on PaintItems skips the item, so it is not painted twice.
        item.SetLayerControl(layer);
    }
    // Comes last, so that the item finds its graph, the ranges and its layer in place.
    item.OnAttached(*this);
    Invalidate();
}

// Runs from RemoveItem, also when an item is being destroyed. Deleting the layer here matters
// because it holds a reference to the item and would otherwise paint through a dead one. The
// item's pointer is cleared first.
void ZGraphEditor::OnItemRemoved(ZGraphItem& item)
{
    if (ZControl* layer = item.GetLayerControl())
    {
        item.SetLayerControl(nullptr);
        delete layer;
    }
    Invalidate();
}

void ZGraphEditor::OnZoomChanged(ZEvent24::PayloadType*)
{
    // The window is stored as start and end, the bar as start and page size: position 2 with page
    // 5 gives 2 .. 7.
    visible_[0].Set(zoomerX_->GetPosition());
    visible_[1].Set(zoomerX_->GetPosition() + zoomerX_->GetPageSize());
    visible_[2].Set(zoomerY_->GetPosition());
    visible_[3].Set(zoomerY_->GetPosition() + zoomerY_->GetPageSize());
    Invalidate();
}

bool ZGraphEditor::OnInputEvent(const ZInputEvent& event)
{
    // Only these three kinds are offered to the items. When one takes the event, ZControl does not
    // see it.
    if ((event.kind == ZInputKind::MouseDown || event.kind == ZInputKind::MouseMove ||
         event.kind == ZInputKind::MouseUp) &&
        RouteItemMouse(*this, event))
        return true;
    return ZControl::OnInputEvent(event);
}

ZCursorKind ZGraphEditor::GetCursorAt(ZPoint point) const
{
    const ZCursorKind kind = FindItemCursor(*this, point);
    return kind != ZCursorKind::None ? kind : ZControl::GetCursorAt(point);
}

void ZGraphEditor::SetReadoutText(const ZString& text)
{
    // An unchanged text causes no repaint, which matters during a drag that reports the same value
    // repeatedly.
    if (text == readout_)
        return;
    readout_ = text;
    Invalidate();
}

ZRect ZGraphEditor::GetGraphArea() const
{
    // Edges are inclusive, so the area ends one pixel before a bar: a horizontal bar at y 280
    // makes the bottom 279. A hidden bar takes nothing away.
    ZRect area = GetClientRect();
    if (zoomerX_->IsVisible())
        area.bottom = std::min(area.bottom, zoomerX_->GetY() - 1);
    if (zoomerY_->IsVisible())
        area.right = std::min(area.right, zoomerY_->GetX() - 1);
    return area;
}

namespace
{
// The visible part [start, end] of the axis' range as a share of it.
ZGraphItemHost::Zoom AxisZoom(const double range[2], double start, double end)
{
    // For the range 0 .. 10 and the window 2 .. 7 the position is 0.2 and the factor 0.5. An empty
    // or reversed range returns the default, zoom off, and so avoids a division by zero. A window
    // as wide as the range or wider also counts as no zoom.
    const double span = range[1] - range[0];
    ZGraphItemHost::Zoom zoom;
    if (span <= 0)
        return zoom;
    zoom.position = (start - range[0]) / span;
    zoom.factor = (end - start) / span;
    zoom.enabled = zoom.factor < 1.0;
    return zoom;
}
}  // namespace

ZGraphItemHost::Zoom ZGraphEditor::GetHorizontalZoom() const
{
    return AxisZoom(xRange_, visible_[0].Get(), visible_[1].Get());
}

ZGraphItemHost::Zoom ZGraphEditor::GetVerticalZoom() const
{
    return AxisZoom(yRange_, visible_[2].Get(), visible_[3].Get());
}

void ZGraphEditor::Paint(ZDrawer& drawer, const ZRect&) const
{
    const ZRect area = GetGraphArea();
    if (area.IsEmpty())
        return;
    // The intersection keeps the items off the zoom bars without widening the caller's clip, which
    // is put back afterwards for whatever is painted next.
    const ZRect saved = drawer.GetClipRect();
    drawer.SetClipRect(IntersectRect(saved, area));
    // PaintItems is not const because items receive the host as a mutable reference.
    const_cast<ZGraphEditor*>(this)->PaintItems(drawer);
    drawer.SetClipRect(saved);
}

// A null formatter brings back the percent text, and a null label builder the two-line label of
// XThenY.
void ZGraphEditor::SetXValueFormatter(ZGraphValueFormatter formatter) { xFormatter_ = formatter; }
void ZGraphEditor::SetYValueFormatter(ZGraphValueFormatter formatter) { yFormatter_ = formatter; }
void ZGraphEditor::SetPointLabelBuilder(ZGraphPointLabelBuilder builder) { pointLabel_ = builder; }

ZString ZGraphEditor::FormatX(double value) const
{
    ZString text;
    (xFormatter_ != nullptr ? xFormatter_ : &PercentText)(text, value);
    return text;
}

ZString ZGraphEditor::FormatY(double value) const
{
    ZString text;
    (yFormatter_ != nullptr ? yFormatter_ : &PercentText)(text, value);
    return text;
}

ZString ZGraphEditor::FormatPointLabel(ZPointF point) const
{
    ZString text;
    (pointLabel_ != nullptr ? pointLabel_ : &XThenY)(text, *this, point);
    return text;
}

void ZGraphEditor::GetXRange(double& minimum, double& maximum) const
{
    minimum = xRange_[0];
    maximum = xRange_[1];
}

void ZGraphEditor::GetYRange(double& minimum, double& maximum) const
{
    minimum = yRange_[0];
    maximum = yRange_[1];
}
