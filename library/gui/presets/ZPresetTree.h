#pragma once
// ZPresetTree: the presets window's tree of the preset document's folders. Its nodes mirror the folder nodes
// (sorted by name, the randomizer folders hidden outside authoring mode); each row shows the folder's name and,
// set by the window, the count of its presets. A preset row dragged from the presets list over a folder row selects
// that folder, and dropping it there moves the preset into the folder. Rows, keys, painting and the stored state
// (the selected folder by its path of names) are the generic tree's. GUI thread only.

#include "library/gui/controls/lists/ZTreeControl.h"
#include "library/gui/controls/lists/ZTreeItem.h"
#include "library/gui/text/ZCaption.h"
#include "library/io/xml/ZXMLNode.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ZPresetFolderNode;

class ZPresetTreeNode : public ZTreeNodeState
{
public:
    ZPresetTreeNode();
    ~ZPresetTreeNode();
    ZPresetTreeNode(const ZPresetTreeNode&) = delete;
    ZPresetTreeNode& operator=(const ZPresetTreeNode&) = delete;

    // The root of the document's folders (every folder open); throws the folder build's message for a folder
    // without a name.
    static std::unique_ptr<ZPresetTreeNode> Build(ZXMLNode& root);

    ZPresetTreeNode* GetParent() const { return parent_; }
    ZPresetTreeNode* GetNext() const { return next_; }
    int32_t GetLevel() const { return level_; }
    int32_t GetChildCount() const { return int32_t(children_.size()); }
    ZPresetTreeNode* GetChild(int32_t index) const { return children_[size_t(index)].get(); }
    bool HasChildren() const { return !children_.empty(); }
    void EnsureChildren() {}
    bool IsListed() const { return true; }
    void OnClosed() {}
    // The id in a stored state: the folder's name.
    ZString GetId() const { return name; }
    ZCaption GetRowCaption() const { return caption; }

    // A new last child for a folder element (unsorted until the next build).
    ZPresetTreeNode& AppendChild(ZXMLNode& folderElement, const ZString& folderName);
    // Deletes child with its subtree.
    void RemoveChild(ZPresetTreeNode& child);
    // The node of the element in this subtree (this node first, then the children depth-first), or null.
    ZPresetTreeNode* FindNode(const ZXMLNode* folderElement);

    ZString name;
    ZXMLNode* element = nullptr;
    ZCaption caption;
    // The caption's text without markup: "Drums (12)", "Drums (3 of 12)" while searching.
    ZString label;

private:
    void Mirror(const ZPresetFolderNode& folder);
    void Relink();

    ZPresetTreeNode* parent_ = nullptr;
    ZPresetTreeNode* next_ = nullptr;
    int32_t level_ = 0;
    std::vector<std::unique_ptr<ZPresetTreeNode>> children_;
};

class ZPresetTree : public ZTreeControlOf<ZPresetTreeNode>
{
public:
    // The text a dragged preset row carries.
    static constexpr const char* kDragType = "preset";

    ZPresetTree(ZControl* parent, const ZString& name);
    ~ZPresetTree() override;

    // The row under a point (own coordinates), -1 for none.
    int32_t RowAt(ZPoint point) const;
    // A dragged preset over a folder row selects it (no event) and makes it visible; anything else is refused.
    bool OnDragOver(ZControl* source, const ZString& text, ZPoint point) override;
    // A preset dropped on a row goes to the drop handler with that row's folder (null outside the rows).
    bool AcceptDrop(ZControl* source, const ZString& text, ZPoint point) override;
    // The caption's title and items follow the width (a moved splitter, a resized window).
    void OnSizeChanged() override;
    void SetDropHandler(std::function<void(ZPresetTreeNode*)> handler) { onDrop_ = std::move(handler); }

    // Opens every folder below node, or closes node's children only, with node's ancestors; null: the root.
    void SetSubtreeOpen(ZPresetTreeNode* node, bool open, bool relayout) { CollapseAll(node, open, relayout); }
    // The node that shows the folder element, null when it is hidden.
    ZPresetTreeNode* FindFolderNode(const ZXMLNode* folderElement) const;

private:
    std::function<void(ZPresetTreeNode*)> onDrop_;
};
