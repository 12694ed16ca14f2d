/*
 * Rows hold pointers to preset elements of the document. A drag leaves the list with the text the
 * folder tree tests for, a double click only queues the activation event, and the end of a drag
 * reaches an optional handler once the base class has finished with it.
 */
#include "library/gui/presets/ZPresetListBox.h"

#include "library/gui/presets/ZPresetTree.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/styles/ZStyle.h"

ZPresetListBox::ZPresetListBox(ZControl* parent, const ZString& name) : ZListBox(parent, name)
{
    SetSource(new ZArrayItemSource(true), true);
    SetFlag(kDragRowsOut, true);
    SetDragText(ZString(ZPresetTree::kDragType));
}

void ZPresetListBox::OnSizeChanged()
{
    ZListBox::OnSizeChanged();
    if (auto* style = dynamic_cast<ZStyle*>(GetPaintHook().GetStyle()))
        style->InitialiseCaption(*this);
}

ZXMLNode* ZPresetListBox::GetPresetAt(int32_t row) const
{
    // The cast yields null for a row without a ZPresetListItem, so callers have to test the result
    // before using it.
    auto* item = dynamic_cast<ZPresetListItem*>(GetItem(row));
    return item != nullptr ? &item->GetPreset() : nullptr;
}

int32_t ZPresetListBox::FindRow(const ZXMLNode* preset) const
{
    for (int32_t row = 0; row < GetCount(); ++row)
        if (GetPresetAt(row) == preset)
            return row;
    return -1;
}

bool ZPresetListBox::OnItemDoubleClicked(int32_t)
{
    // The press that began the double click chose the row; loading follows at the next tick.
    GetActivationEvent().QueuePayload(ZEvent24::PayloadType{nullptr, this, {0}});
    return false;
}

void ZPresetListBox::OnDragFinished(ZControl* target, const ZString& text, ZPoint point, bool accepted)
{
    ZListBox::OnDragFinished(target, text, point, accepted);
    if (onDragFinished_)
        onDragFinished_();
}
