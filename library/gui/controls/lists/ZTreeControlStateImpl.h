#pragma once
// The tree control's stored state over its node type: the selected node's path of ids and the open and checked
// nodes, each element standing for a node and holding only the children that have something stored. Ids match
// without regard to ASCII case and accents; a node without an id is never written and never found. Included by
// the files that instantiate the tree. GUI thread only.

#include "library/gui/controls/lists/ZTreeControl.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <vector>

namespace treestate
{
inline int32_t IntAttribute(const ZXMLNode& element, const char* name)
{
    const ZVariant* value = element.FindAttribute(ZXMLKey(name));
    return value != nullptr ? value->ToInt32() : 0;
}

inline ZString IdOf(const ZXMLNode& element)
{
    const ZVariant* value = element.FindAttribute(ZXMLKey("id"));
    return value != nullptr ? value->ToString() : ZString();
}
}  // namespace treestate

template <class Node>
bool ZTreeControlOf<Node>::StoreWindowState(ZXMLNode& node)
{
    node.Clear();
    const bool base = ZListControlBase::StoreWindowState(node);
    const bool path = StoreItemPath(selected_, node, ZString("selected"));
    if (root_ != nullptr)
    {
        if (!IsRootShown())
            root_->SetOpen(true);
        StoreItemStates(*root_, node);
    }
    return base || path;
}

template <class Node>
bool ZTreeControlOf<Node>::StoreItemCheck(const Node& node, ZXMLNode& element) const
{
    if (!HasItemChecks() || node.GetCheckState() == 0)
        return false;
    element.SetAttribute(ZXMLKey("check"), ZVariant(int8_t(1)));
    return true;
}

template <class Node>
bool ZTreeControlOf<Node>::StoreItemStates(Node& node, ZXMLNode& element)
{
    bool wrote = StoreItemCheck(node, element);
    if (node.IsOpen())
    {
        element.SetAttribute(ZXMLKey("open"), ZVariant(int8_t(1)));
        wrote = true;
    }
    else if (!HasItemChecks())
        return wrote;  // a closed node's subtree matters only for its check boxes
    node.EnsureChildren();
    for (int32_t i = 0; i < node.GetChildCount(); ++i)
    {
        Node& child = *node.GetChild(i);
        const ZString id = child.GetId();
        if (id.IsEmpty())
            continue;
        ZXMLNode& item = element.AppendChild(ZString("item"));
        // A node whose children were never read stores its check alone: storing reads no deeper.
        if (child.IsListed() ? StoreItemStates(child, item) : StoreItemCheck(child, item))
        {
            item.SetAttribute(ZXMLKey("id"), ZVariant(id));
            wrote = true;
        }
        else
            item.Delete();
    }
    return wrote;
}

template <class Node>
bool ZTreeControlOf<Node>::StoreItemPath(const Node* node, ZXMLNode& element, const ZString& name) const
{
    if (node == nullptr)
        return false;
    std::vector<ZString> ids;
    for (const Node* n = node; n != nullptr && n != root_; n = n->GetParent())
        if (ZString id = n->GetId(); !id.IsEmpty())
            ids.push_back(id);
    ZXMLNode& path = element.AppendChild(name);
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
        path.AppendChild(ZString("item")).SetAttribute(ZXMLKey("id"), ZVariant(*it));
    return !ids.empty();
}

template <class Node>
void ZTreeControlOf<Node>::LoadWindowState(ZXMLNode& node)
{
    ZListControlBase::LoadWindowState(node);
    if (root_ == nullptr)
        return;
    selected_ = nullptr;
    pendingScroll_ = nullptr;
    ClearItemStates(*root_);
    LoadItemStates(*root_, node);
    Node* target = FindItemByPath(node, ZString("selected"));
    if (target != nullptr && target != selected_)
    {
        selected_ = target;
        ScrollToNode(target);
        Invalidate();
        PostSelectionChange();
    }
    Refresh();
}

template <class Node>
void ZTreeControlOf<Node>::LoadItemStates(Node& node, ZXMLNode& element)
{
    // Depth first without recursion into the stored elements; the virtual step is this one for every node.
    struct Step
    {
        Node* node;
        ZXMLNode* element;
    };
    std::vector<Step> pending{{&node, &element}};
    while (!pending.empty())
    {
        const Step step = pending.back();
        pending.pop_back();
        if (HasItemChecks())
            step.node->SetCheckState(treestate::IntAttribute(*step.element, "check") & 3);
        if (treestate::IntAttribute(*step.element, "open") != 0)
            step.node->SetOpen(true);
        else
            CloseNode(*step.node);
        for (ZXMLNode* child = step.element->GetFirstChild(); child != nullptr; child = child->GetNext())
        {
            if (!child->IsNamed(ZString("item")))
                continue;
            step.node->EnsureChildren();
            const int32_t index = FindChildByName(*step.node, treestate::IdOf(*child));
            if (index >= 0)
                pending.push_back(Step{step.node->GetChild(index), child});
        }
    }
    if ((treeFlags_ & kOpenPathOnly) != 0 && &node == root_)
    {
        root_->EnsureChildren();
        for (int32_t i = 0; i < root_->GetChildCount(); ++i)
            CloseNode(*root_->GetChild(i));
        Refresh();
    }
}

template <class Node>
Node* ZTreeControlOf<Node>::FindItemByPath(ZXMLNode& element, const ZString& name) const
{
    if (root_ == nullptr)
        return nullptr;
    ZXMLNode& path = element.SubItem(name);
    Node* current = root_;
    for (ZXMLNode* item = path.GetFirstChild(); item != nullptr; item = item->GetNext())
    {
        if (!item->IsNamed(ZString("item")))
            continue;
        current->EnsureChildren();
        const int32_t index = FindChildByName(*current, treestate::IdOf(*item));
        if (index < 0)
            break;
        current = current->GetChild(index);
    }
    return current;
}

template <class Node>
int32_t ZTreeControlOf<Node>::FindChildByName(const Node& node, const ZString& id)
{
    if (id.IsEmpty())
        return -1;
    for (int32_t i = 0; i < node.GetChildCount(); ++i)
        if (node.GetChild(i)->GetId().EqualsNoCase(id))
            return i;
    return -1;
}

template <class Node>
void ZTreeControlOf<Node>::ClearItemStates(Node& node)
{
    std::vector<Node*> pending{&node};
    while (!pending.empty())
    {
        Node* item = pending.back();
        pending.pop_back();
        item->SetOpen(false);
        item->SetCheckState(0);
        item->OnClosed();
        for (int32_t i = 0; i < item->GetChildCount(); ++i)
            pending.push_back(item->GetChild(i));
    }
}
