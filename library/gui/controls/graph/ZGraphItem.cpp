/*
 * Keeps the two-way link between items and their graph: the host lists the items without owning
 * them, and each item points back to its host. Either side may be destroyed first, and its
 * destructor undoes the link. Painting walks the list forwards while mouse and cursor queries walk
 * it backwards, so the item on top is asked first.
 */
#include "library/gui/controls/graph/ZGraphItem.h"

#include <algorithm>

// The derived part is already gone here, so an OnItemRemoved override may use only what ZGraphItem
// itself holds.
ZGraphItem::~ZGraphItem()
{
    if (graph_ != nullptr)
        graph_->RemoveItem(*this);
}

void ZGraphItem::GetDefaultRange(double& xMinimum, double& xMaximum, double& yMinimum, double& yMaximum) const
{
    xMinimum = 0.0;
    xMaximum = 1.0;
    yMinimum = 0.0;
    yMaximum = 1.0;
}

ZGraphItemHost::~ZGraphItemHost()
{
    // Clears the links directly: RemoveItem would erase from the list during this walk.
    for (ZGraphItem* item : items_)
    {
        item->graph_ = nullptr;
        item->layer_ = nullptr;
    }
}

void ZGraphItemHost::AddItem(ZGraphItem& item, bool takesRanges)
{
    // Adding an item again to the same host moves it to the end, so it is painted last.
    if (item.graph_ != nullptr)
        item.graph_->RemoveItem(item);
    item.graph_ = this;
    item.takesRanges_ = takesRanges;
    items_.push_back(&item);
}

void ZGraphItemHost::RemoveItem(ZGraphItem& item)
{
    if (item.graph_ != this)
        return;
    // Called while the item is still linked, so the override can reach its layer control.
    OnItemRemoved(item);
    std::erase(items_, &item);
    item.graph_ = nullptr;
    item.layer_ = nullptr;
}

void ZGraphItemHost::PaintItems(ZDrawer& drawer)
{
    for (ZGraphItem* item : items_)
        if (item->IsVisible() && item->layer_ == nullptr)
            item->Paint(*this, drawer);
}

bool ZGraphItemHost::RouteItemMouse(ZControl& control, const ZInputEvent& event)
{
    // An item's handler may change the list (a drag that ends an item): walk a copy.
    const std::vector<ZGraphItem*> items = items_;
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if ((*it)->IsVisible() && (*it)->OnMouse(*this, control, event))
            return true;
    return false;
}

ZCursorKind ZGraphItemHost::FindItemCursor(const ZControl& control, ZPoint point) const
{
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
        if ((*it)->IsVisible())
            if (const ZCursorKind kind = (*it)->GetCursor(const_cast<ZGraphItemHost&>(*this), control, point);
                kind != ZCursorKind::None)
                return kind;
    return ZCursorKind::None;
}
