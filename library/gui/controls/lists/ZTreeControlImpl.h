/*
 * Keeps a flat list of the visible nodes, rebuilt from the tree, and lets painting, hit testing
 * and keys work on indices into it. Whatever opens, closes or replaces nodes has to be followed by
 * RebuildRows or Refresh before the rows are used again, since closing may delete nodes the list
 * still points to. A rebuild also settles the selection, the scroll range and a scroll that had to
 * wait for a row height. Pixel positions come from the row height, the scroll position and the
 * node's level, with matching sums for painting and for clicks.
 */
#pragma once
// The tree control's behaviour, rows and painting over its node type; included by the files that instantiate it
// (ZTreeControl.cpp for the generic items, the directory and preset trees for theirs). GUI thread only.

#include "library/gui/controls/lists/ZTreeControl.h"
#include "library/gui/controls/scroll/ZScrollBar.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/draw/ZFrameStyle.h"
#include "library/gui/styles/ZStyle.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <utility>

namespace treecontrol
{
// The help page's lines.
inline constexpr const char* kHelpLines[] = {
    "<control>Left mouse button</control> selects an item. If you click on a check-box, the item will be "
    "checked/unchecked.",
    "<control>Mouse-wheel</control>, <control>Up</control> and <control>Down</control> arrow keys, <control>Page "
    "Up</control> and <control> Page Down</control> move the selection.",
    "<control>Enter</control> opens/closes the selected item.",
    "<control>Space</control> checks or unchecks the selected item.",
    "<control>Home</control> key selects the topmost item, <control>End</control> selects the last one.",
};
}  // namespace treecontrol

template <class Node>
ZTreeControlOf<Node>::ZTreeControlOf(ZControl* parent, const ZString& name) : ZListControlBase(parent, name)
{
    SetControlType(ZControlType::Control);
    GetScrollBar().GetChangeEvent().Connect(this, &ZTreeControlOf::OnScrolled);
}

template <class Node>
ZTreeControlOf<Node>::~ZTreeControlOf()
{
    if ((treeFlags_ & kOwnsRoot) != 0)
        delete root_;
}

template <class Node>
void ZTreeControlOf<Node>::LoadFromXML(const ZXMLNode& node)
{
    ZListControlBase::LoadFromXML(node);
    // Read as text first, so an absent or empty attribute leaves the flag as it was.
    const ZString show = node.GetAttributeText(ZXMLKey("showroot"), ZString());
    if (!show.IsEmpty())
        SetRootShown(ZVariant(show).ToBool());
}

template <class Node>
void ZTreeControlOf<Node>::GetPreferredSize(int32_t& widthPx, int32_t& heightPx)
{
    RecomputeMetrics();
    widthPx = 0;
    // Multiplied in 64 bits and capped at 65536, so a large row count cannot overflow the height.
    heightPx = int32_t(std::min<int64_t>(int64_t(GetMinVisibleRows()) * GetRowHeight(), 65536));
}

template <class Node>
void ZTreeControlOf<Node>::SetRoot(Node* root, bool owned)
{
    // Setting the same root again changes nothing, not even who owns it.
    if (root == root_)
        return;
    if ((treeFlags_ & kOwnsRoot) != 0)
        delete root_;
    root_ = root;
    treeFlags_ = owned ? treeFlags_ | kOwnsRoot : treeFlags_ & ~kOwnsRoot;
    // These three may point into the old tree, so they are cleared before the refresh walks the
    // new one; the rebuild then selects the first row.
    selected_ = nullptr;
    pendingScroll_ = nullptr;
    rows_.clear();
    Refresh();
}

template <class Node>
int32_t ZTreeControlOf<Node>::RowOf(const Node* node) const
{
    // A linear search; -1 means the node has no row, as inside a closed branch or for a hidden
    // root.
    const auto found = std::find(rows_.begin(), rows_.end(), node);
    return found == rows_.end() ? -1 : int32_t(found - rows_.begin());
}

template <class Node>
void ZTreeControlOf<Node>::Refresh()
{
    RebuildRows();
    Invalidate();
}

template <class Node>
void ZTreeControlOf<Node>::AddRowsFrom(Node& start, bool& selectionMet)
{
    // Depth first without recursion: a deep tree costs no stack.
    std::vector<Node*> pending{&start};
    while (!pending.empty())
    {
        Node* node = pending.back();
        pending.pop_back();
        rows_.push_back(node);
        if (node == selected_)
            selectionMet = true;
        // A closed node gets its own row but nothing below it, and its children are not even read.
        if (!node->IsOpen())
            continue;
        node->EnsureChildren();
        // Pushed last to first, so the first child is popped next. An open root with children A
        // (open, child A1) and B gives the rows root, A, A1, B.
        for (int32_t i = node->GetChildCount() - 1; i >= 0; --i)
            pending.push_back(node->GetChild(i));
    }
}

template <class Node>
void ZTreeControlOf<Node>::RebuildRows()
{
    RecomputeMetrics();
    rows_.clear();
    bool met = false;
    if (root_ != nullptr)
    {
        if (IsRootShown())
            AddRowsFrom(*root_, met);
        else
        {
            // Every child of a hidden root is a first-level row.
            root_->EnsureChildren();
            for (int32_t i = 0; i < root_->GetChildCount(); ++i)
                AddRowsFrom(*root_->GetChild(i), met);
        }
    }
    // The selection survives only if the walk met its row; otherwise it falls to the first row, or
    // to null without rows. No event is posted for that.
    const bool kept = met && selected_ != nullptr;
    if (!kept)
        selected_ = rows_.empty() ? nullptr : rows_.front();
    // The range first: the pending scroll needs it to reach its row.
    UpdateScrollRange();
    // The member is emptied before the call because ScrollToNode may rebuild again; the nested
    // rebuild then finds nothing pending and the recursion ends. Without a row height the call
    // stores the node anew.
    if (Node* pending = std::exchange(pendingScroll_, nullptr))
        ScrollToNode(pending);
    if (!kept)
        ScrollToNode(selected_);
}

template <class Node>
void ZTreeControlOf<Node>::UpdateScrollRange()
{
    const ZRect client = GetRowsRect();
    const int64_t total = int64_t(rows_.size()) * GetRowHeight();
    ZScrollBar& bar = GetScrollBar();
    // The range ends at the last pixel, not one past it: 10 rows of 20 pixels give 0 to 199. The
    // page is the height of the rows' area, its inclusive bottom adding 1, and at least 1.
    bar.SetRange(0, int32_t(std::min<int64_t>(total - 1, INT32_MAX)), bar.GetPosition(),
                 std::max(1, client.bottom - client.top + 1), false);
}

template <class Node>
int32_t ZTreeControlOf<Node>::GetScroll() const
{
    return GetScrollBar().GetPosition();
}

template <class Node>
void ZTreeControlOf<Node>::OpenAncestors(Node& node)
{
    // Starts at the parent, so the node's own open state is untouched.
    for (Node* p = node.GetParent(); p != nullptr; p = p->GetParent())
        p->SetOpen(true);
}

template <class Node>
void ZTreeControlOf<Node>::ScrollToNode(Node* node)
{
    if (node == nullptr)
        return;
    if (rows_.empty())
    {
        OpenAncestors(*node);
        // A tree whose rows stay empty (a hidden root without children) stops here.
        RebuildRows();
        Invalidate();
        return;
    }
    // The range as the rows stand now: the style or the size may have changed since the rows were built.
    RecomputeMetrics();
    UpdateScrollRange();
    const int32_t rh = GetRowHeight();
    if (rh < 1)
    {
        // Without a row height no position can be worked out, so the node waits for the next
        // RebuildRows.
        pendingScroll_ = node;
        return;
    }
    if (const int32_t row = RowOf(node); row >= 0)
    {
        // The span is in pixels from the top of all rows: row 3 at height 20 asks for 60 to 80.
        GetScrollBar().EnsureVisible(row * rh, row * rh + rh, true);
        Invalidate();
        return;
    }
    // The node lies in a closed branch. Opening its ancestors and rebuilding gives it a row, which
    // is looked up anew; a node that still has none, such as a hidden root, is not scrolled to.
    OpenAncestors(*node);
    Refresh();
    if (const int32_t row = RowOf(node); row >= 0)
        GetScrollBar().EnsureVisible(row * rh, row * rh + rh, true);
}

template <class Node>
void ZTreeControlOf<Node>::ScrollToRow(int32_t index)
{
    if (rows_.empty())
        return;
    // An index outside the rows means the nearest row, so -1 scrolls to the first.
    index = std::clamp(index, 0, int32_t(rows_.size()) - 1);
    RecomputeMetrics();
    UpdateScrollRange();
    const int32_t rh = GetRowHeight();
    if (rh >= 1)
    {
        GetScrollBar().EnsureVisible(index * rh, index * rh + rh, true);
        Invalidate();
    }
    else
        pendingScroll_ = rows_[size_t(index)];
}

template <class Node>
void ZTreeControlOf<Node>::SelectRow(int32_t index, bool notify)
{
    // Choosing the selected row again neither scrolls nor posts an event; callers may also pass -1
    // from RowOf, which is ignored.
    if (index < 0 || index >= int32_t(rows_.size()) || rows_[size_t(index)] == selected_)
        return;
    selected_ = rows_[size_t(index)];
    ScrollToNode(selected_);
    Invalidate();
    if (notify)
        PostSelectionChange();
}

template <class Node>
void ZTreeControlOf<Node>::SetSelected(Node* node)
{
    // A node in a closed branch keeps the selection through the next rebuild only if its ancestors
    // are opened first, as ScrollToNode does.
    selected_ = node;
    Invalidate();
}

template <class Node>
void ZTreeControlOf<Node>::PostNodeEvent(ZEvent32& event, Node& node)
{
    // The node travels as its address in the second number, so a receiver has to cast it back to
    // the tree's node type.
    event.QueuePayload(ZEvent32::PayloadType{nullptr, this, {0, uint64_t(uintptr_t(&node))}});
}

template <class Node>
void ZTreeControlOf<Node>::ToggleCheck(Node* node)
{
    if (node == nullptr || !node->IsEnabled())
        return;
    // Any state but 0 goes to 0, so the third state is cleared by a toggle and never set by one.
    node->SetCheckState(node->GetCheckState() == 0 ? 1 : 0);
    // Only this row is repainted. A node without a row is still toggled and reported.
    if (const int32_t row = RowOf(node); row >= 0)
        InvalidateRect(GetRowRect(row));
    PostNodeEvent(checkEvent_, *node);
}

template <class Node>
void ZTreeControlOf<Node>::ToggleOpen(Node* node)
{
    if (node == nullptr || !node->HasChildren())
        return;
    if (node->IsOpen())
        CloseNode(*node);
    else
    {
        node->SetOpen(true);
        // The children as far as they fit, then the node itself in view.
        RebuildRows();
        node->EnsureChildren();
        // With 30 children in a view of 10 rows, the last child is brought into view first;
        // scrolling to the node afterwards lets the node win when both do not fit.
        if (node->GetChildCount() > 0)
            ScrollToNode(node->GetChild(node->GetChildCount() - 1));
        ScrollToNode(node);
    }
    Refresh();
    PostNodeEvent(openEvent_, *node);
    // Posted for every toggle, which covers the case where CloseNode moved the selection up to
    // this node.
    PostSelectionChange();
}

template <class Node>
void ZTreeControlOf<Node>::CloseNode(Node& node)
{
    // What pointed below the node points at it: closing may delete its children.
    const auto below = [&node](const Node* n)
    {
        // The walk starts at the parent, so the node does not count as below itself, and null is
        // below nothing.
        for (const Node* p = n != nullptr ? n->GetParent() : nullptr; p != nullptr; p = p->GetParent())
            if (p == &node)
                return true;
        return false;
    };
    if (below(selected_))
        selected_ = &node;
    if (below(pendingScroll_))
        pendingScroll_ = &node;
    // The row list is not touched here and may still hold nodes that OnClosed lets go; the caller
    // rebuilds it before using it.
    node.SetOpen(false);
    node.OnClosed();
}

template <class Node>
void ZTreeControlOf<Node>::MarkSubtree(Node* node, bool open)
{
    // The start node's own open state is left alone; only what lies below it changes.
    Node* start = node != nullptr ? node : root_;
    if (start == nullptr)
        return;
    std::vector<Node*> pending{start};
    while (!pending.empty())
    {
        Node* item = pending.back();
        pending.pop_back();
        if (open)
            item->EnsureChildren();
        for (int32_t i = 0; i < item->GetChildCount(); ++i)
        {
            Node* child = item->GetChild(i);
            if (!open)
                CloseNode(*child);  // no deeper: a closed node's subtree is gone or stays as it was
            else
            {
                // Opening goes through the whole subtree and reads the children of each node on
                // the way, so lazy nodes are all loaded.
                child->SetOpen(true);
                pending.push_back(child);
            }
        }
    }
}

template <class Node>
void ZTreeControlOf<Node>::CollapseAll(Node* node, bool open, bool refresh)
{
    MarkSubtree(node, open);
    // Ancestors take the same state as the children, so closing below a node closes the path to it
    // as well. For the root there are none.
    if (Node* start = node != nullptr ? node : root_)
        for (Node* p = start->GetParent(); p != nullptr; p = p->GetParent())
            p->SetOpen(open);
    if (refresh)
        Refresh();
}

// ---- Geometry ----

template <class Node>
ZRect ZTreeControlOf<Node>::GetRowsRect() const
{
    return GetRowsArea();
}

template <class Node>
ZRect ZTreeControlOf<Node>::GetRowRect(int32_t index) const
{
    const ZRect client = GetRowsRect();
    // Rows are placed by index and shifted up by the scroll: at height 20 and scroll 30, row 2
    // spans 10 to 29 below the top. The result may lie outside the rows' area.
    const int32_t top = client.top + index * GetRowHeight() - GetScroll();
    return ZRect{client.left, top, client.right, top + GetRowHeight() - 1};
}

template <class Node>
int32_t ZTreeControlOf<Node>::GetItemColumnX(const Node& node) const
{
    // A shown root pushes each node one column to the right. With the default margin 2 and indent
    // 14, a node of level 0 starts at 16, or at 2 when the root is hidden.
    return GetRowsRect().left + leftMargin_ + (node.GetLevel() + GetShownOffset()) * indent_;
}

template <class Node>
int32_t ZTreeControlOf<Node>::RowAtY(int32_t y) const
{
    const int32_t rh = GetRowHeight();
    if (rows_.empty() || rh < 1)
        return -1;
    // The reverse of GetRowRect: y 25 at scroll 30 is offset 55, which at height 20 is row 2.
    const int64_t offset = int64_t(y) - GetRowsRect().top + GetScroll();
    // Tested before dividing, because division rounds toward zero and -5 / 20 would name row 0.
    if (offset < 0)
        return -1;
    const int64_t row = offset / rh;
    return row < int64_t(rows_.size()) ? int32_t(row) : -1;
}

template <class Node>
bool ZTreeControlOf<Node>::InCheckZone(const Node& node, int32_t x) const
{
    const int32_t left = GetItemColumnX(node);
    return HasItemChecks() && node.HasCheckBox() && x >= left && x <= left + GetCheckBoxSize();
}

template <class Node>
bool ZTreeControlOf<Node>::InExpanderZone(const Node& node, int32_t x) const
{
    // The column left of the node's own. Its last pixel is also the first of the check zone, and
    // OnInputEvent tests the check zone first.
    const int32_t left = GetRowsRect().left + leftMargin_ + (node.GetLevel() + GetShownOffset() - 1) * indent_;
    return node.HasChildren() && x >= left && x <= left + indent_;
}

// ---- Painting ----

template <class Node>
void ZTreeControlOf<Node>::Paint(ZDrawer& drawer, const ZRect& clip) const
{
    if (root_ == nullptr)
        return;
    const ZRect client = GetRowsRect();
    const int32_t rh = GetRowHeight();
    if (rh < 1 || client.IsEmpty())
        return;
    ZClipRectGuard clientClip(drawer, IntersectRect(client, clip), true);
    if (clientClip.IsEmpty())
        return;
    const ZRect area = drawer.GetClipRect();
    // Only the rows from the first visible one to the last inside the client rectangle.
    for (int64_t i = GetScroll() / rh; i < int64_t(rows_.size()); ++i)
    {
        const ZRect row = GetRowRect(int32_t(i));
        if (row.top > client.bottom)
            break;
        const ZRect part = IntersectRect(IntersectRect(row, client), area);
        if (part.IsEmpty())
            continue;
        ZClipRectGuard rowClip(drawer, part, false);
        // The row is narrowed, but the client rectangle is passed whole: columns and lines are
        // measured from its left edge, as in the click zones.
        PaintRow(drawer, ZRect{row.left + 2, row.top, row.right - 2, row.bottom}, client, int32_t(i));
    }
}

template <class Node>
void ZTreeControlOf<Node>::PaintRow(ZDrawer& drawer, const ZRect& row, const ZRect& client, int32_t index) const
{
    const Node& node = *rows_[size_t(index)];
    ZStyle* style = FindStyle();
    ZControlState bits = GetStateBits();
    // A disabled row is painted with the control's Enabled bit cleared. The drawer's former state
    // is put back at the end so that the next row does not inherit it.
    if (!node.IsEnabled())
        bits = bits & ~ZControlState::Enabled;
    const ZControlState savedState = drawer.GetControlState();
    drawer.SetControlState(bits);
    const bool selected = &node == selected_;
    uint8_t rowFlags = node.GetFlags();
    // The flag is added from the tree's selected node, and not for a disabled row.
    if (node.IsEnabled() && selected)
        rowFlags |= ZTreeFlags::kSelected;
    // The style records the row's inversion on the control while it paints the row.
    auto& self = const_cast<ZTreeControlOf&>(*this);
    if (style != nullptr)
        style->PaintItemBackground(self, drawer, row, rowFlags, selected && HasFocus());

    const int32_t s = GetShownOffset();
    const int32_t level = node.GetLevel();
    const int32_t x = client.left + leftMargin_ + (level + s) * indent_;
    const int32_t rh = GetRowHeight();
    const int32_t cb = GetCheckBoxSize();
    const bool check = HasItemChecks() && node.HasCheckBox();
    // Centred on the row: height 20 and box size 13 put the box 4 pixels below the row's top.
    const int32_t checkTop = row.top + rh / 2 - cb / 2;
    const ZRect checkRect{x, checkTop, x + cb - 1, checkTop + cb - 1};
    const int32_t textLeft = check ? x + cb + GetCheckBoxGap() - 1 : x;
    const int32_t middle = (row.top + row.bottom) / 2;
    if (drawLines_ != 0)
    {
        // The line runs inside the expander column. For level 1 under a shown root, with default
        // sizes and a client left of 0, cx is 21, the expander box spans 17 to 26 and the
        // horizontal line ends at 28, two pixels before the node's column at 30.
        const int32_t cx = client.left + leftMargin_ + (level + s - 1) * indent_ + lineOffset_;
        const auto line = [&](ZPoint from, ZPoint to)
        {
            if (style != nullptr)
                style->PaintTreeLine(*this, drawer, from, to);
            else
                drawer.Line(from, to, ZPen{drawer.GetColor(1), 1, ZBlendMode::AlphaBlend});
        };
        // A node with a following sibling gets the full vertical line; the last one stops at the
        // middle and forms a corner.
        line(ZPoint{cx, row.top}, ZPoint{cx, node.GetNext() != nullptr ? row.bottom : middle});
        line(ZPoint{cx, middle}, ZPoint{x - lineGap_, middle});
        if (node.HasChildren() && style != nullptr)
        {
            const ZRect box{cx - expanderSize_ / 2, middle - expanderSize_ / 2, cx - expanderSize_ / 2 + expanderSize_,
                            middle - expanderSize_ / 2 + expanderSize_};
            style->PaintTreeExpander(*this, drawer, box, cx, middle, node.IsOpen());
        }
        int32_t ax = cx;
        for (const Node* a = node.GetParent(); a != nullptr; a = a->GetParent())
        {
            // A hidden root has no column, so the walk ends before it.
            if (a == root_ && !IsRootShown())
                break;
            ax -= indent_;
            // An ancestor's line passes through this row only if a sibling of that ancestor
            // follows further down.
            if (a->GetNext() != nullptr)
                line(ZPoint{ax, row.top}, ZPoint{ax, row.bottom});
        }
    }
    const ZCaption caption = GetItemCaption(node, rowFlags);
    caption.Paint(drawer, ZRect{textLeft, row.top, row.right, row.bottom}, -1, 255);
    if (check && style != nullptr)
        style->PaintItemCheckBox(drawer, node.GetCheckState(), checkRect);
    drawer.SetControlState(savedState);
}

// ---- Input ----

template <class Node>
bool ZTreeControlOf<Node>::OnInputEvent(const ZInputEvent& event)
{
    // Without a root there is nothing to select or toggle, and each event goes to the base.
    if (root_ == nullptr)
        return ZListControlBase::OnInputEvent(event);
    switch (event.kind)
    {
    case ZInputKind::MouseDown:
    case ZInputKind::DoubleClick:
    {
        if (event.button != ZMouseButton::Left)
            break;
        const ZRect client = GetRowsRect();
        // Presses outside the rows' area, such as on the scroll bar, are left to the base.
        if (event.x < client.left || event.x > client.right || event.y < client.top || event.y > client.bottom)
            break;
        const int32_t r = RowAtY(event.y);
        // A press below the last row is consumed and keeps the selection.
        if (r < 0)
            return true;
        Node* node = rows_[size_t(r)];
        if (InCheckZone(*node, event.x))
            ToggleCheck(node);
        else if (InExpanderZone(*node, event.x))
            ToggleOpen(node);
        else if ((treeFlags_ & kOpenPathOnly) != 0)
        {
            if ((treeFlags_ & kClosePathsFirst) != 0)
                CollapseAll(root_, false, false);
            node->SetOpen(true);
            OpenAncestors(*node);
            RebuildRows();
            // The index r was counted before branches opened and closed, so the row is looked up
            // again.
            SelectRow(RowOf(node), true);
            Refresh();
            // Needed besides SelectRow, which returns early without scrolling when the node is
            // already selected.
            ScrollToRow(RowOf(node));
        }
        else
        {
            SelectRow(r, true);
            if (event.kind == ZInputKind::DoubleClick)
                ToggleOpen(node);
        }
        return true;
    }
    case ZInputKind::Wheel:
        if ((event.modifiers & (kModifierCtrl | kModifierAlt | kModifierShift)) != 0)
            break;
        return GetScrollBar().OnInputEvent(event);
    case ZInputKind::KeyDown:
    {
        if (selected_ == nullptr)
            break;
        const int32_t count = int32_t(rows_.size());
        const int32_t index = RowOf(selected_);
        // The page size is in pixels: 200 at row height 20 moves by 10 rows. The lower bound of 1
        // prevents a division by zero.
        const int32_t page = GetScrollBar().GetPageSize() / std::max(1, GetRowHeight());
        switch (event.virtualKey)
        {
        case kVirtualKeyReturn:
            ToggleOpen(selected_);
            return true;
        case kVirtualKeySpace:
            if (HasItemChecks() && selected_->HasCheckBox())
                ToggleCheck(selected_);
            else
                ToggleOpen(selected_);
            return true;
        case kVirtualKeyPageUp:
            // Clamped so that a page beyond the end stops at the outermost row: from row 3 a page
            // of 10 lands on row 0. The inner max keeps the bounds in order when there are no
            // rows.
            SelectRow(std::clamp(index - page, 0, std::max(0, count - 1)), true);
            return true;
        case kVirtualKeyPageDown:
            SelectRow(std::clamp(index + page, 0, std::max(0, count - 1)), true);
            return true;
        case kVirtualKeyEnd:
            SelectRow(count - 1, true);
            return true;
        case kVirtualKeyHome:
            SelectRow(0, true);
            return true;
        case kVirtualKeyUp:
            // At the first row the key does nothing but is still consumed.
            if (index > 0)
                SelectRow(index - 1, true);
            return true;
        case kVirtualKeyDown:
            // A selection without a row has index -1; the key then starts at the first row.
            if (index < 0)
                SelectRow(0, true);
            else if (index < count - 1)
                SelectRow(index + 1, true);
            return true;
        default:
            break;
        }
        break;
    }
    case ZInputKind::KeyUp:
        // Releases of the keys handled above are consumed too, so the base does not see them.
        switch (event.virtualKey)
        {
        case kVirtualKeyReturn:
        case kVirtualKeySpace:
        case kVirtualKeyPageUp:
        case kVirtualKeyPageDown:
        case kVirtualKeyEnd:
        case kVirtualKeyHome:
        case kVirtualKeyUp:
        case kVirtualKeyDown:
            return true;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return ZListControlBase::OnInputEvent(event);
}

template <class Node>
ZCursorKind ZTreeControlOf<Node>::GetCursorAt(ZPoint point) const
{
    if (root_ != nullptr && !rows_.empty())
        if (const int32_t r = RowAtY(point.y); r >= 0)
        {
            const Node& node = *rows_[size_t(r)];
            // The same zone tests as for clicks, so the hand shows over check boxes and expanders.
            if (InCheckZone(node, point.x) || InExpanderZone(node, point.x))
                return ZCursorKind::Hand;
        }
    return ZListControlBase::GetCursorAt(point);
}

template <class Node>
void ZTreeControlOf<Node>::StoreHelp(ZXMLNode& node) const
{
    ZListControlBase::StoreHelp(node);
    node.SetAttribute(ZXMLKey("controlname"), ZVariant(ZString("Tree-control")));
    // Each help line becomes a child element of its own, after what the base has stored.
    for (const char* line : treecontrol::kHelpLines)
        node.AppendChild(ZString("controlitem")).GetValue() = ZVariant(ZString(line));
}
