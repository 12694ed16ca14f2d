#pragma once
// ZTreeControlOf<Node>: a tree of nodes shown as a vertical list of rows, one per visible node, indented by level,
// with connector lines, expander boxes for nodes that have children, optional check boxes and a caption. Branches
// open and close, a node is selected, check boxes toggle, and the rows scroll by the wheel, the keys and the
// list's scroll bar. Its open, checked and selected nodes are stored and restored by their path of ids inside the
// window's state (ZTreeControlState.cpp). Written once over its node type: ZTreeControl is the tree of generic
// ZTreeItems (the "treecontrol" element); the directory and preset trees instantiate it for their nodes.
//
// A node type offers: GetParent, GetNext, GetLevel, GetChildCount, GetChild, HasChildren (the expander is
// painted and clickable), EnsureChildren (lazy nodes read theirs), GetId, GetRowCaption, GetFlags / SetFlags and
// the ZTreeFlags accessors of ZTreeItem, IsListed (the children were read) and OnClosed (a closed node may let
// its children go). GUI thread only.

#include "library/core/threads/ZEvent.h"
#include "library/gui/controls/lists/ZListControlBase.h"
#include "library/gui/controls/lists/ZTreeItem.h"

#include <cstdint>
#include <memory>
#include <vector>

template <class Node>
class ZTreeControlOf : public ZListControlBase
{
public:
    // Tree flag bits.
    static constexpr uint8_t kOwnsRoot = 0x01;
    static constexpr uint8_t kShowRoot = 0x02;
    static constexpr uint8_t kOpenPathOnly = 0x04;  // a click opens the path to its node and closes the rest
    static constexpr uint8_t kClosePathsFirst = 0x08;  // open-path-only: close the root's children first

    ZTreeControlOf(ZControl* parent, const ZString& name);
    ~ZTreeControlOf() override;

    // The list attributes, then "showroot".
    void LoadFromXML(const ZXMLNode& node) override;
    // Width 0, height = minimum visible rows x row height.
    void GetPreferredSize(int32_t& widthPx, int32_t& heightPx) override;
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    bool OnInputEvent(const ZInputEvent& event) override;
    ZCursorKind GetCursorAt(ZPoint point) const override;
    void StoreHelp(ZXMLNode& node) const override;
    // The stored state: the path of the selected node, the open and checked nodes (ZTreeControlState.cpp).
    bool StoreWindowState(ZXMLNode& node) override;
    void LoadWindowState(ZXMLNode& node) override;
    void OnSizeChanged() override { Refresh(); }

    // ---- The tree ----
    Node* GetRoot() const { return root_; }
    // Deletes an owned root first; a live window forgets the selection and refreshes.
    void SetRoot(Node* root, bool owned);
    Node* GetSelected() const { return selected_; }
    const std::vector<Node*>& GetRows() const { return rows_; }
    int32_t RowOf(const Node* node) const;
    uint8_t GetTreeFlags() const { return treeFlags_; }
    void SetTreeFlags(uint8_t flags) { treeFlags_ = flags; }
    bool IsRootShown() const { return (treeFlags_ & kShowRoot) != 0; }
    void SetRootShown(bool shown) { treeFlags_ = shown ? treeFlags_ | kShowRoot : treeFlags_ & ~kShowRoot; }
    void SetDrawLines(bool draw) { drawLines_ = draw ? 1 : 0; }

    // The rows again, then a repaint.
    void Refresh();
    void RebuildRows();
    void ScrollToNode(Node* node);
    void ScrollToRow(int32_t index);
    void SelectRow(int32_t index, bool notify);
    // Selects the node without an event (its row need not exist yet: the rebuild scrolls to it).
    void SetSelected(Node* node);
    void ToggleCheck(Node* node);
    void ToggleOpen(Node* node);
    // Every child of node (the root when null) opened or closed (deeper only when opening), its ancestors too.
    void CollapseAll(Node* node, bool open, bool refresh);
    void MarkSubtree(Node* node, bool open);

    // ---- Geometry (client coordinates) ----
    // The rows' area: inside the element's borders, left of the scroll bar.
    ZRect GetRowsRect() const;
    ZRect GetRowRect(int32_t index) const;
    // The x of a node's column (check box or text).
    int32_t GetItemColumnX(const Node& node) const;
    int32_t GetLeftMargin() const { return leftMargin_; }
    int32_t GetIndent() const { return indent_; }

    // {dispatcher, tree, 0, node}: a node's check state toggled; a node opened or closed.
    ZEvent32& GetCheckEvent() { return checkEvent_; }
    ZEvent32& GetOpenEvent() { return openEvent_; }

    // ---- Stored state (ZTreeControlState.cpp) ----
    virtual bool StoreItemStates(Node& node, ZXMLNode& element);
    virtual void LoadItemStates(Node& node, ZXMLNode& element);
    bool StoreItemCheck(const Node& node, ZXMLNode& element) const;
    bool StoreItemPath(const Node* node, ZXMLNode& element, const ZString& name) const;
    Node* FindItemByPath(ZXMLNode& element, const ZString& name) const;
    static int32_t FindChildByName(const Node& node, const ZString& id);
    // Every node closed and unchecked (a node type that discards a closed node's children does so).
    static void ClearItemStates(Node& node);

protected:
    // Closes the node; a selection or pending scroll below it moves to it first.
    void CloseNode(Node& node);
    // Paints one row into its rectangle (narrowed by 2 pixels each side).
    virtual void PaintRow(ZDrawer& drawer, const ZRect& row, const ZRect& client, int32_t index) const;
    virtual ZCaption GetItemCaption(const Node& node, uint8_t /*rowFlags*/) const { return node.GetRowCaption(); }

private:
    void AddRowsFrom(Node& node, bool& selectionMet);
    void OpenAncestors(Node& node);
    void UpdateScrollRange();
    int32_t GetScroll() const;
    int32_t GetShownOffset() const { return IsRootShown() ? 1 : 0; }
    void OnScrolled(ZEvent24::PayloadType*) { Invalidate(); }
    void PostNodeEvent(ZEvent32& event, Node& node);
    int32_t RowAtY(int32_t y) const;
    bool InCheckZone(const Node& node, int32_t x) const;
    bool InExpanderZone(const Node& node, int32_t x) const;

    Node* root_ = nullptr;
    Node* selected_ = nullptr;
    std::vector<Node*> rows_;
    int32_t drawLines_ = 1;
    int32_t leftMargin_ = 2;
    int32_t indent_ = 14;
    int32_t lineOffset_ = 5;
    int32_t lineGap_ = 2;
    int32_t expanderSize_ = 9;
    Node* pendingScroll_ = nullptr;
    uint8_t treeFlags_ = kOwnsRoot | kShowRoot | kClosePathsFirst;
    // Declared last: destroyed first.
    ZEvent32 checkEvent_;
    ZEvent32 openEvent_;
};

// The tree of generic items: the "treecontrol" element's control.
class ZTreeControl : public ZTreeControlOf<ZTreeItem>
{
public:
    using ZTreeControlOf<ZTreeItem>::ZTreeControlOf;

    // A new empty root owned by the tree.
    ZTreeItem& CreateEmptyRoot();
    // The "treecontrol" element: the list attributes and "showroot", the first "item" child as the root with its
    // nested items ("check", "hascheckbox", "enabled", "open", "selected" and the caption's attributes), then
    // "checkboxes" and "open" of the element.
    void LoadFromXML(const ZXMLNode& node) override;
};

extern template class ZTreeControlOf<ZTreeItem>;
