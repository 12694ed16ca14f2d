#pragma once
// Items drawn in a graph (curves, meters, analyser traces) and the side of the graph control they see: its
// plot area, its zoom and the item list. The graph control of the standard controls implements the host.
// GUI thread only.
#include "library/gui/draw/ZDrawTypes.h"
#include "library/gui/window/ZCursorImage.h"
#include "library/gui/window/ZInputEvent.h"

#include <vector>

class ZControl;
class ZDrawer;
class ZGraphItemHost;
class ZString;

class ZGraphItem
{
public:
    ZGraphItem() = default;
    ZGraphItem(const ZGraphItem&) = delete;
    ZGraphItem& operator=(const ZGraphItem&) = delete;
    // Leaves its graph.
    virtual ~ZGraphItem();

    virtual void Paint(ZGraphItemHost& graph, ZDrawer& drawer) = 0;
    // The value range the item shows unless the graph sets one.
    virtual void GetDefaultRange(double& xMinimum, double& xMaximum, double& yMinimum, double& yMaximum) const;
    ZGraphItemHost* GetGraph() const { return graph_; }
    bool TakesRanges() const { return takesRanges_; }
    void SetVisible(bool visible) { visible_ = visible; }
    bool IsVisible() const { return visible_; }
    // An item that asks for a layer of its own paints in a child control of the graph (software drawing only).
    void SetWantsLayer(bool wants) { wantsLayer_ = wants; }
    bool WantsLayer() const { return wantsLayer_; }
    // The child control the item paints in (null: the graph paints it).
    ZControl* GetLayerControl() const { return layer_; }
    void SetLayerControl(ZControl* layer) { layer_ = layer; }
    // Told when a graph took the item.
    virtual void OnAttached(ZGraphItemHost&) {}
    // Items the user drags: a mouse event over the graph control (its coordinates), true when the item took it;
    // and the cursor the item asks for at a point (None: no preference). The base takes nothing.
    virtual bool OnMouse(ZGraphItemHost&, ZControl&, const ZInputEvent&) { return false; }
    virtual ZCursorKind GetCursor(ZGraphItemHost&, const ZControl&, ZPoint) const { return ZCursorKind::None; }

private:
    friend class ZGraphItemHost;
    ZGraphItemHost* graph_ = nullptr;
    ZControl* layer_ = nullptr;
    bool takesRanges_ = false;
    bool visible_ = true;
    bool wantsLayer_ = false;
};

class ZGraphItemHost
{
public:
    // One axis' zoom: the visible part starts at position × span and covers factor × span.
    struct Zoom
    {
        bool enabled = false;
        double position = 0.0;
        double factor = 1.0;
    };

    ZGraphItemHost() = default;
    ZGraphItemHost(const ZGraphItemHost&) = delete;
    ZGraphItemHost& operator=(const ZGraphItemHost&) = delete;
    // The items stay with their owners, out of the graph.
    virtual ~ZGraphItemHost();

    // An item belongs to one graph at a time; takesRanges: the graph hands it the value ranges it shows.
    void AddItem(ZGraphItem& item, bool takesRanges);
    void RemoveItem(ZGraphItem& item);
    const std::vector<ZGraphItem*>& GetItems() const { return items_; }
    // Paints the visible items in order (those in a layer of their own paint there).
    void PaintItems(ZDrawer& drawer);

    // The plot area in drawer coordinates (inclusive).
    virtual ZRect GetGraphArea() const = 0;
    virtual Zoom GetHorizontalZoom() const { return Zoom{}; }
    virtual Zoom GetVerticalZoom() const { return Zoom{}; }
    // The values the plot area spans from its left to its right edge; 0 .. 1 unless the graph says otherwise.
    virtual void GetHorizontalRange(double& start, double& end) const
    {
        start = 0.0;
        end = 1.0;
    }
    // The text an item shows while it is dragged, drawn by the graph at its default place; empty: none.
    virtual void SetReadoutText(const ZString&) {}
    // Offers a mouse event to the items, the last painted first, until one takes it.
    bool RouteItemMouse(ZControl& control, const ZInputEvent& event);
    // The first cursor an item asks for at the point, the last painted first.
    ZCursorKind FindItemCursor(const ZControl& control, ZPoint point) const;

protected:
    // Told before an item leaves (its layer control goes with it).
    virtual void OnItemRemoved(ZGraphItem&) {}

private:
    std::vector<ZGraphItem*> items_;
};
