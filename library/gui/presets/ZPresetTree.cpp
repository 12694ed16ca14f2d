/*
 * Mirrors the folders of the preset document as tree nodes and lets preset rows be dropped on
 * them. Build first makes ZPresetFolderNode objects, then copies their order into nodes that point
 * at the same elements, so the nodes must not outlive those elements. While a preset is dragged,
 * OnDragOver and AcceptDrop both use RowAt to find the folder under the pointer.
 */
#include "library/gui/presets/ZPresetTree.h"

#include "library/gui/controls/lists/ZTreeControlImpl.h"
#include "library/gui/controls/lists/ZTreeControlStateImpl.h"
#include "library/gui/controls/scroll/ZScrollBar.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/styles/ZStyle.h"
#include "library/params/presets/ZPresetFolderNode.h"

template class ZTreeControlOf<ZPresetTreeNode>;

ZPresetTreeNode::ZPresetTreeNode() : ZTreeNodeState(uint8_t(ZPresetFolderNode::kNewNodeFlags)) {}

ZPresetTreeNode::~ZPresetTreeNode() = default;

std::unique_ptr<ZPresetTreeNode> ZPresetTreeNode::Build(ZXMLNode& root)
{
    ZPresetFolderNode folders;
    folders.Build(root);
    auto node = std::make_unique<ZPresetTreeNode>();
    node->element = &root;
    node->Mirror(folders);
    return node;
}

void ZPresetTreeNode::Mirror(const ZPresetFolderNode& folder)
{
    for (const auto& child : folder.children)
        AppendChild(*child->element, child->name).Mirror(*child);
}

ZPresetTreeNode& ZPresetTreeNode::AppendChild(ZXMLNode& folderElement, const ZString& folderName)
{
    auto child = std::make_unique<ZPresetTreeNode>();
    child->parent_ = this;
    child->level_ = level_ + 1;
    child->name = folderName;
    child->element = &folderElement;
    children_.push_back(std::move(child));
    // Sibling links are plain pointers kept beside the vector, so each insertion or removal has to
    // renew them.
    Relink();
    return *children_.back();
}

void ZPresetTreeNode::RemoveChild(ZPresetTreeNode& child)
{
    for (auto it = children_.begin(); it != children_.end(); ++it)
        if (it->get() == &child)
        {
            // Erasing the unique_ptr destroys the node with its subtree; child must not be used
            // afterwards.
            children_.erase(it);
            break;
        }
    Relink();
}

void ZPresetTreeNode::Relink()
{
    for (size_t i = 0; i < children_.size(); ++i)
        children_[i]->next_ = i + 1 < children_.size() ? children_[i + 1].get() : nullptr;
}

ZPresetTreeNode* ZPresetTreeNode::FindNode(const ZXMLNode* folderElement)
{
    if (element == folderElement)
        return this;
    for (const auto& child : children_)
        if (ZPresetTreeNode* found = child->FindNode(folderElement))
            return found;
    return nullptr;
}

ZPresetTree::ZPresetTree(ZControl* parent, const ZString& name) : ZTreeControlOf<ZPresetTreeNode>(parent, name) {}

ZPresetTree::~ZPresetTree() = default;

int32_t ZPresetTree::RowAt(ZPoint point) const
{
    const int32_t rowHeight = GetRowHeight();
    const int32_t rows = int32_t(GetRows().size());
    if (rows == 0 || rowHeight < 1)
        return -1;
    // With rows 20 high, a rows rectangle starting at 30 and a scroll position of 40, y = 55 gives
    // offset 65, and 65 / 20 is row 3. Negative offsets are refused before dividing, because -5 /
    // 20 would truncate to row 0.
    const int64_t offset = int64_t(point.y) - GetRowsRect().top + GetScrollBar().GetPosition();
    if (offset < 0 || offset / rowHeight >= rows)
        return -1;
    return int32_t(offset / rowHeight);
}

bool ZPresetTree::OnDragOver(ZControl*, const ZString& text, ZPoint point)
{
    if (text.CompareRegion(0, ZString(kDragType), 0, 0x7fffffff) != 0)
        return false;
    const int32_t row = RowAt(point);
    if (row < 0)
        return false;
    ZPresetTreeNode* node = GetRows()[size_t(row)];
    // The test avoids selecting and scrolling again on each move within the same row.
    if (node != GetSelected())
    {
        SetSelected(node);
        ScrollToNode(node);
        Invalidate();
    }
    return true;
}

void ZPresetTree::OnSizeChanged()
{
    ZTreeControlOf<ZPresetTreeNode>::OnSizeChanged();
    if (auto* style = dynamic_cast<ZStyle*>(GetPaintHook().GetStyle()))
        style->InitialiseCaption(*this);
}

bool ZPresetTree::AcceptDrop(ZControl*, const ZString& text, ZPoint point)
{
    if (text.CompareRegion(0, ZString(kDragType), 0, 0x7fffffff) != 0)
        return false;
    const int32_t row = RowAt(point);
    // The handler also runs for a drop outside the rows and must accept null; the return value
    // then reports the drop as refused.
    if (onDrop_)
        onDrop_(row >= 0 ? GetRows()[size_t(row)] : nullptr);
    return row >= 0;
}

ZPresetTreeNode* ZPresetTree::FindFolderNode(const ZXMLNode* folderElement) const
{
    return GetRoot() != nullptr ? GetRoot()->FindNode(folderElement) : nullptr;
}
