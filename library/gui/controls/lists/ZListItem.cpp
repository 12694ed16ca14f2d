/*
 * Supplies the rows of a list and the array that holds them. Items pack their check, enabled,
 * selected and check-box marks into one state byte, measure their caption and compare by text
 * without regard to case; Sort orders the array by that comparison. The array is either the
 * source's own or a borrowed one, and ownsItems_ separately decides whether Clear deletes the
 * items.
 */
#include "library/gui/controls/lists/ZListItem.h"

#include "library/core/containers/ZStableMergeSort.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>

uint8_t ZListItem::GetState() const
{
    uint8_t state = uint8_t(GetCheck() & ZListItemState::kCheckMask);
    if (IsEnabled())
        state |= ZListItemState::kEnabled;
    if (IsSelected())
        state |= ZListItemState::kSelected;
    if (HasCheckBox())
        state |= ZListItemState::kHasCheckBox;
    return state;
}

int32_t ZListItem::MeasureHeight(const ZListBox&, ZDrawer& drawer, int32_t width, bool) const
{
    const ZCaption caption = GetCaption();
    int32_t widest = 0;
    return width >= 1 && caption.CanWrap() ? caption.GetHeightForWidth(drawer, width, widest)
                                           : caption.GetHeight(drawer);
}

bool ZListItem::GetColors(const ZListBox&, uint8_t, const ZRect&, ZColor&, ZColor&) const { return false; }

bool ZListItem::PaintSelf(const ZListBox&, ZDrawer&, const ZRect&, uint8_t) const { return false; }

int32_t ZListItem::Compare(const ZListItem& other) const { return CompareText(other.GetText()); }

int32_t ZListItem::CompareText(const ZString& text) const { return GetText().CompareNoCase(text); }

// marks_ must stay in the order of the state bits from kEnabled upwards: marks_[0] sets kEnabled,
// marks_[2] the bit two places higher.
uint8_t ZFlaggedListItem::GetState() const
{
    uint8_t state = check_;
    for (int32_t i = 0; i < 4; ++i)
        if (marks_[i] != 0)
            state |= uint8_t(ZListItemState::kEnabled << i);
    return state;
}

void ZFlaggedListItem::LoadStatesFromXML(const ZXMLNode& node)
{
    if (const ZVariant* v = node.FindAttribute(ZXMLKey("check")))
        SetCheck(v->ToInt32());
    if (const ZVariant* v = node.FindAttribute(ZXMLKey("hascheckbox")))
        SetHasCheckBox(v->ToInt32() != 0);
    if (const ZVariant* v = node.FindAttribute(ZXMLKey("enabled")))
        SetEnabled(v->ToInt32() != 0);
    if (const ZVariant* v = node.FindAttribute(ZXMLKey("selected")))
        SetSelected(v->ToInt32() != 0);
}

ZCaptionListItem::ZCaptionListItem(const ZString& text) { caption_.SetText(text); }

ZCaptionListItem::~ZCaptionListItem()
{
    second_.Reset();
    first_.Reset();
}

void ZCaptionListItem::LoadFromXML(const ZXMLNode& node)
{
    // Reading only: the caption's loader takes the node by its non-const lookups' type.
    caption_.LoadFromXML(const_cast<ZXMLNode&>(node));
    LoadStatesFromXML(node);
}

ZBoundCheckItem::ZBoundCheckItem(const ZString& text, bool& bound) : bound_(&bound), text_(text)
{
    // Uses the base setter so that taking over the initial value does not set changed_. The bool
    // is held by pointer and must outlive the item.
    ZFlaggedListItem::SetCheck(bound ? 1 : 0);
}

void ZBoundCheckItem::SetCheck(int32_t state)
{
    ZFlaggedListItem::SetCheck(state);
    // Set on every call, even when the state stays the same. The bool is written only when it
    // differs, and any non-zero state counts as true.
    changed_ = true;
    const bool on = state != 0;
    if (*bound_ != on)
        *bound_ = on;
}

ZCaption ZBoundCheckItem::GetCaption() const
{
    return ZCaption(text_, ZTextFlags::VerticalCentre | ZTextFlags::SingleLine);
}

ZArrayItemSource::~ZArrayItemSource()
{
    // A borrowed array stays as its owner left it.
    if (items_ == &own_)
        Clear();
}

int32_t ZArrayItemSource::IndexOf(const ZListItem* item) const
{
    if (items_ == nullptr)
        return -1;
    const auto found = std::find(items_->begin(), items_->end(), item);
    return found == items_->end() ? -1 : int32_t(found - items_->begin());
}

// The item ends at index "to" and those between shift by one: in A B C D, moving 0 to 2 gives B C
// A D, and moving 3 to 1 gives A D B C. Out-of-range indexes are clamped, and the result is always
// true.
bool ZArrayItemSource::MoveItem(int32_t from, int32_t to)
{
    const int32_t n = GetCount();
    if (from == to || n == 0)
        return true;
    from = std::clamp(from, 0, n - 1);
    to = std::clamp(to, 0, n - 1);
    const auto begin = items_->begin();
    if (from < to)
        std::rotate(begin + from, begin + from + 1, begin + to + 1);
    else if (to < from)
        std::rotate(begin + to, begin + from, begin + from + 1);
    return true;
}

ZListItem& ZArrayItemSource::Append(std::unique_ptr<ZListItem> item)
{
    if (items_ == nullptr)
        items_ = &own_;
    // Room is made before the release: if reserve throws, the unique_ptr still frees the item, and
    // push_back then has no need to allocate.
    items_->reserve(items_->size() + 1);
    ZListItem* raw = item.release();
    items_->push_back(raw);
    return *raw;
}

void ZArrayItemSource::Clear()
{
    if (items_ == nullptr)
        return;
    // The array is emptied before any item is deleted, so code run by an item's destructor finds
    // no dangling pointers in it.
    std::vector<ZListItem*> items;
    items.swap(*items_);
    if (ownsItems_)
        for (ZListItem* item : items)
            delete item;
}

void ZArrayItemSource::Sort()
{
    if (items_ != nullptr)
        StableMergeSort(items_->data(), int32_t(items_->size()),
                        [](const ZListItem* l, const ZListItem* r) { return l->Compare(*r) > 0; });
}
