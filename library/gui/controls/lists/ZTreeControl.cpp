/*
 * Builds the tree of generic items from its XML element. The first "item" fills a root the tree
 * owns, and nested items are attached through a work list, each filled from its own attributes. A
 * chosen item is only noted while loading; it is selected and scrolled to once the rows exist. The
 * element's own attributes are applied last, so its "open" wins over that of the root's children.
 */
#include "library/gui/controls/lists/ZTreeControl.h"

#include "library/gui/controls/lists/ZTreeControlImpl.h"
#include "library/gui/controls/lists/ZTreeControlStateImpl.h"

#include <memory>
#include <vector>

template class ZTreeControlOf<ZTreeItem>;

namespace
{
bool BoolAttribute(const ZXMLNode& element, const char* name, bool fallback)
{
    const ZVariant* value = element.FindAttribute(ZXMLKey(name));
    return value != nullptr ? value->ToBool() : fallback;
}

// Reads one "item" element into the item (its caption and state; not its children).
void LoadItem(ZTreeItem& item, const ZXMLNode& element, ZTreeItem*& selected)
{
    // Reading only: the caption's loader takes the node by its non-const lookups' type.
    item.GetCaption().LoadFromXML(const_cast<ZXMLNode&>(element));
    // Only the two low bits count, so 5 is read as 1; without the attribute the item keeps its
    // state.
    if (const ZVariant* check = element.FindAttribute(ZXMLKey("check")))
        item.SetCheckState(check->ToInt32() & 3);
    item.SetHasCheckBox(BoolAttribute(element, "hascheckbox", item.HasCheckBox()));
    item.SetEnabled(BoolAttribute(element, "enabled", item.IsEnabled()));
    item.SetOpen(BoolAttribute(element, "open", item.IsOpen()));
    if (const ZVariant* chosen = element.FindAttribute(ZXMLKey("selected"));
        chosen != nullptr && chosen->ToInt32() != 0)
        selected = &item;
}
}  // namespace

ZTreeItem& ZTreeControl::CreateEmptyRoot()
{
    auto* root = new ZTreeItem();
    // An earlier root the tree owns is deleted by this call, so pointers to it end here.
    SetRoot(root, true);
    return *root;
}

void ZTreeControl::LoadFromXML(const ZXMLNode& node)
{
    ZTreeControlOf<ZTreeItem>::LoadFromXML(node);
    ZTreeItem& root = CreateEmptyRoot();
    ZTreeItem* selected = nullptr;
    // The loader completes a description without items with the (empty) root item it reads.
    const ZXMLNode* first = &const_cast<ZXMLNode&>(node).SubItem(ZString("item"));
    {
        // Depth first without recursion: a deep description costs no stack.
        struct Step
        {
            ZTreeItem* item;
            const ZXMLNode* element;
        };
        std::vector<Step> pending{{&root, first}};
        while (!pending.empty())
        {
            const Step step = pending.back();
            pending.pop_back();
            LoadItem(*step.item, *step.element, selected);
            std::vector<Step> children;
            for (const ZXMLNode* child = step.element->GetFirstChild(); child != nullptr; child = child->GetNext())
                if (child->IsNamed(ZString("item")))
                    children.push_back(Step{&step.item->AddChild(std::make_unique<ZTreeItem>()), child});
            // Reversed, so the first child is taken from the back next and items load in document
            // order; of several "selected" items the last one wins.
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
    }
    Refresh();
    if (selected != nullptr)
    {
        // Set before scrolling: ScrollToNode opens the item's ancestors and rebuilds, and the
        // rebuild keeps a selection whose row it meets.
        SetSelected(selected);
        ScrollToNode(selected);
    }
    if (const ZVariant* checks = node.FindAttribute(ZXMLKey("checkboxes")))
        SetItemChecks(checks->ToBool());
    if (const ZVariant* show = node.FindAttribute(ZXMLKey("showroot")))
        SetRootShown(show->ToBool());
    if (const ZVariant* open = node.FindAttribute(ZXMLKey("open")))
        CollapseAll(nullptr, open->ToBool(), false);
    Refresh();
}
