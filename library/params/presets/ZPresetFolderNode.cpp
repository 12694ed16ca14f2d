/*
 * Mirrors the document's folder elements as a tree of nodes, which own their child nodes but only
 * point at their elements. Build fills a whole subtree, while AppendChild and RemoveChild follow
 * single edits of the document. The sibling pointers are derived from the order of the children,
 * so Relink has to run after that order changes.
 */
#include "library/params/presets/ZPresetFolderNode.h"

#include "library/params/presets/ZPresetDocument.h"

#include <algorithm>

namespace
{
using ZPresetKeys::kFolderName;
}  // namespace

void ZPresetFolderNode::Build(ZXMLNode& folderElement)
{
    element = &folderElement;
    // Frees the nodes of an earlier build, so pointers to them must not be kept across this call.
    children.clear();
    for (ZXMLNode* child = folderElement.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        if (!IsPresetFolderElement(*child))
            continue;
        const ZString folderName = child->GetRequiredAttribute(kFolderName).ToString();
        if (!IsPresetAuthoringMode() && IsRandomizerFolderName(folderName))
            continue;
        AppendChild(*child, folderName).Build(*child);
    }
    // Sorting moves only the owning pointers; previous and next still show document order until
    // Relink runs.
    std::stable_sort(children.begin(), children.end(),
                     [](const auto& a, const auto& b) { return a->name.CompareNoCase(b->name) < 0; });
    Relink();
}

ZPresetFolderNode& ZPresetFolderNode::AppendChild(ZXMLNode& folderElement, const ZString& childName)
{
    // Nodes live on the heap, so the returned reference stays valid when the vector grows or is
    // sorted.
    auto node = std::make_unique<ZPresetFolderNode>();
    node->parent = this;
    node->depth = depth + 1;
    node->name = childName;
    node->element = &folderElement;
    children.push_back(std::move(node));
    Relink();
    return *children.back();
}

void ZPresetFolderNode::RemoveChild(ZPresetFolderNode& child)
{
    const auto found = std::find_if(children.begin(), children.end(), [&](const auto& c) { return c.get() == &child; });
    if (found == children.end())
        return;
    children.erase(found);
    Relink();
}

ZPresetFolderNode* ZPresetFolderNode::FindNode(const ZXMLNode* folderElement)
{
    if (element == folderElement)
        return this;
    for (auto& child : children)
    {
        if (ZPresetFolderNode* found = child->FindNode(folderElement))
            return found;
    }
    return nullptr;
}

void ZPresetFolderNode::Relink()
{
    for (size_t i = 0; i < children.size(); ++i)
    {
        children[i]->previous = i > 0 ? children[i - 1].get() : nullptr;
        children[i]->next = i + 1 < children.size() ? children[i + 1].get() : nullptr;
    }
}
