// The list box from descriptions, its stored state (the current row, checks and selected flags, by row key, so
// that a state survives reordered and inserted rows) and its help page.
#include "library/gui/controls/lists/ZListBox.h"

#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

namespace
{
const ZVariant* Attribute(const ZXMLNode& node, const char* name) { return node.FindAttribute(ZXMLKey(name)); }

// The help page's lines; the conditions say which lists show them.
struct HelpLine
{
    const char* text;
    bool movableOnly;
    bool multiOnly;
};
constexpr HelpLine kHelpLines[] = {
    {"<control>Left mouse button</control> selects an item. If you click on a check-box, the item will be "
     "checked/unchecked.",
     false, false},
    {"<control>Left mouse button drag</control> changes the order of items by moving the selected item(s).", true,
     false},
    {"<control>Mouse-wheel</control> scrolls the view.", false, false},
    {"<control>Arrow keys</control>, <control>Page Up</control> and <control> Page Down</control> move the "
     "selection.",
     false, false},
    {"<control>Space</control> checks or unchecks the selected item(s).", false, false},
    {"<control>Home</control> key selects the first item, <control>End</control> selects the last one.", false, false},
    {"<control>Click with Ctrl</control> inverts the items selection state.", false, true},
    {"<control>Click with Shift</control> selects all items from the clicked one to the selected one.", false, true},
};
}  // namespace

// Attributes that are missing change nothing. The base part runs first; "selected" comes last and
// is dropped unless it names a row that exists by now, so 3 in a list of three rows (0 to 2) is
// ignored.
void ZListBox::LoadFromXML(const ZXMLNode& node)
{
    ZListControlBase::LoadFromXML(node);
    const struct
    {
        const char* name;
        uint8_t bit;
    } flags[] = {{"multiselect", kMultiSelect},
                 {"selectonmove", kSelectOnMove},
                 {"itemmovable", kMovableRows},
                 {"computecolumncount", kComputeColumns}};
    for (const auto& flag : flags)
        if (const ZVariant* v = Attribute(node, flag.name))
            SetFlag(flag.bit, v->ToInt32() != 0);
    if (const ZVariant* v = Attribute(node, "columncount"))
        SetColumnCount(v->ToInt32());
    if (const ZVariant* v = Attribute(node, "columnwidth"))
        columnWidth_ = std::max(0, v->ToInt32());
    if (const ZVariant* v = Attribute(node, "selected"))
        if (const int32_t index = v->ToInt32(); index >= 0 && index < GetCount())
            SetSelection(IndexRequest::Plain(index), false);
}

// The base loader runs before the rows of this description are appended, so its "selected" test
// sees only rows the list already had. The item elements are then added in document order and the
// attribute is tried again.
void ZItemListBox::LoadFromXML(const ZXMLNode& node)
{
    ZListBox::LoadFromXML(node);
    SetFlag(kOwnsSource, true);
    for (const ZXMLNode* child = node.GetFirstChild(); child != nullptr; child = child->GetNext())
        if (child->IsNamed(ZString("item")))
        {
            auto item = std::make_unique<ZCaptionListItem>();
            item->LoadFromXML(*child);
            GetItems().Append(std::move(item));
        }
    // Again now that the rows exist: a "selected" written before the items still counts.
    if (const ZVariant* v = Attribute(node, "selected"))
        if (const int32_t index = v->ToInt32(); index >= 0 && index < GetCount())
            SetSelection(IndexRequest::Plain(index), false);
    // Only the lowest bit counts: 1 and 3 turn check boxes on, 0 and 2 turn them off. Being read
    // after the base class's "itemchecks", this attribute wins when both are given.
    if (const ZVariant* v = Attribute(node, "checkboxes"))
        SetItemChecks((v->ToInt32() & 1) != 0);
}

// Returns true when the base class or this part wrote something. The first row decides for the
// whole list whether rows have keys; the count is tested before it because an empty list has no
// row 0 to ask.
bool ZListBox::StoreWindowState(ZXMLNode& node)
{
    bool wrote = ZListControlBase::StoreWindowState(node);
    const int32_t count = GetCount();
    if (count == 0 || !source_->GetItem(0)->HasKey())
        return wrote;
    if (const ZListItem* current = GetItem(*current_))
        if (const ZString key = current->GetKey(); !key.IsEmpty())
        {
            node.SetAttribute(ZXMLKey("selected"), ZVariant(key));
            wrote = true;
        }
    if (!HasItemChecks() && !IsMultiSelect())
        return wrote;
    // Writes an element only for a row that differs from the default. A row with check 0 and no
    // selected mark is left out, which is enough because LoadWindowState clears the rows before it
    // applies the elements.
    for (int32_t i = 0; i < count; ++i)
    {
        const ZListItem& item = *source_->GetItem(i);
        const ZString key = item.GetKey();
        if (key.IsEmpty())
            continue;
        const int32_t check = HasItemChecks() ? item.GetCheck() : 0;
        const bool selected = IsMultiSelect() && item.IsSelected();
        if (check == 0 && !selected)
            continue;
        ZXMLNode& element = node.AppendChild(ZString("item"));
        element.SetAttribute(ZXMLKey("id"), ZVariant(key));
        if (check != 0)
            element.SetAttribute(ZXMLKey("check"), ZVariant(int32_t(check)));
        if (selected)
            element.SetAttribute(ZXMLKey("selected"), ZVariant(int32_t(1)));
        wrote = true;
    }
    return wrote;
}

// Works in a fixed order: clear the rows, restore the current row, clear again through the list's
// setters, then apply the item elements. The base state is loaded first, even for a list without a
// source.
void ZListBox::LoadWindowState(ZXMLNode& node)
{
    ZListControlBase::LoadWindowState(node);
    if (source_ == nullptr)
        return;
    const int32_t count = GetCount();
    // Comes before the key test, so a list whose first row has no key also loses its checks and
    // selected marks here, and the code below restores nothing to it.
    for (int32_t i = 0; i < count; ++i)
    {
        source_->GetItem(i)->SetCheck(0);
        source_->GetItem(i)->SetSelected(false);
    }
    if (count == 0 || !source_->GetItem(0)->HasKey())
        return;
    if (const ZVariant* v = Attribute(node, "selected"))
        if (const int32_t row = FindItemByKey(v->ToString()); row >= 0)
            SetSelection(IndexRequest::Plain(row), true);
    if (!HasItemChecks() && !IsMultiSelect())
        return;
    // SetSelection above has already run, so clearing here leaves the elements below as the only
    // source of selected marks in a multi-selection list. Moving this loop after them would wipe
    // the restored state.
    for (int32_t i = 0; i < count; ++i)
    {
        if (HasItemChecks())
            SetItemCheck(i, 0, true);
        if (IsMultiSelect())
            SetItemSelected(i, false, true);
    }
    for (const ZXMLNode* child = node.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        if (!child->IsNamed(ZString("item")))
            continue;
        const ZVariant* id = Attribute(*child, "id");
        const int32_t row = FindItemByKey(id != nullptr ? id->ToString() : ZString());
        // An element whose key matches no row, such as one for a row removed since the state was
        // stored, is skipped.
        if (row < 0)
            continue;
        if (HasItemChecks() && source_->GetItem(row)->HasCheckBox())
        {
            // StoreWindowState omits a zero check, so a missing attribute reads as 0. The mask
            // keeps a stored number from setting bits outside the check state.
            const ZVariant* check = Attribute(*child, "check");
            SetItemCheck(row, check != nullptr ? check->ToInt32() & ZListItemState::kCheckMask : 0, true);
        }
        if (IsMultiSelect())
        {
            const ZVariant* selected = Attribute(*child, "selected");
            SetItemSelected(row, selected != nullptr && selected->ToInt32() != 0, true);
        }
    }
}

void ZListBox::StoreHelp(ZXMLNode& node) const
{
    ZListControlBase::StoreHelp(node);
    node.SetAttribute(ZXMLKey("controlname"),
                      ZVariant(ZString(IsMultiSelect() ? "Multi-selection listbox" : "Listbox")));
    const bool movable = (flags_ & kMovableRows) != 0;
    // Lines with both conditions false are shown for any list: a single-selection list without
    // movable rows gets five of the eight lines, a movable multi-selection list gets all of them.
    for (const HelpLine& line : kHelpLines)
    {
        if ((line.movableOnly && !movable) || (line.multiOnly && !IsMultiSelect()))
            continue;
        node.AppendChild(ZString("controlitem")).GetValue() = ZVariant(ZString(line.text));
    }
}
