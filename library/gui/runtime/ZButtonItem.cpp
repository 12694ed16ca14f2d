/*
 * Button items that carry a bool, kept in the caller's variable or in the item itself. One kind
 * passes the value on to a control's enabled state, another announces its own destruction, and a
 * helper sorts items by their order number.
 */
#include "library/gui/runtime/ZButtonItem.h"

#include "library/core/containers/ZStableMergeSort.h"
#include "library/gui/runtime/ZControl.h"

// A variable passed in is used in place, so it must outlive the item.
ZButtonItem::ZButtonItem(const ZString& name, const ZCaption& caption, bool* value, bool captionButtonFlag)
    : caption_(caption), value_(value != nullptr ? value : &ownValue_), name_(name)
{
    flags_[0] = uint8_t((kDefaultFlags & ~kCaptionButtonFlag) | (captionButtonFlag ? kCaptionButtonFlag : 0));
}

ZButtonItem::~ZButtonItem() = default;

void ZButtonItem::SetStateCaption(int32_t index, const ZCaption& caption)
{
    if (index >= 0 && index < 3)
        stateCaptions_[index] = caption;
}

ZEnableButtonItem::ZEnableButtonItem(const ZCaption& caption, bool* value, ZControl* control, bool lookOnly)
    : ZButtonItem(ZString("Enable"), caption, value), control_(control), lookOnly_(lookOnly)
{
    flags_[0] = uint8_t(flags_[0] & ~0x10u);
    flags_[1] = uint8_t(flags_[1] | 0x40u);
    order_ = kOrder;
    // Applied once by hand, as the control must match the starting value before any change event
    // arrives.
    ApplyValue();
    GetChangedEvent().Connect(this, &ZEnableButtonItem::OnChanged);
}

void ZEnableButtonItem::ApplyValue()
{
    if (control_ == nullptr)
        return;
    if (lookOnly_)
        control_->SetSubControlsEnabled(GetValue());
    else
        control_->SetEnabled(GetValue());
}

void ZEnableButtonItem::OnChanged(ZEvent32::PayloadType*)
{
    ApplyValue();
    if (control_ != nullptr)
        control_->RepaintNow();
}

ZNotifyingButtonItem::ZNotifyingButtonItem(const ZString& name, const ZCaption& caption, void* owner, bool* value)
    : ZButtonItem(name, caption, value), owner_(owner)
{
}

ZNotifyingButtonItem::~ZNotifyingButtonItem()
{
    // Runs synchronously while the base part still exists; listeners must drop the pointer before
    // returning.
    ZEvent24::PayloadType payload{nullptr, this, {0}};
    destroyed_.ExecuteImmediately(&payload);
}

void SortButtonItemsByOrder(std::vector<ZButtonItem*>& items)
{
    // The strict comparison keeps items of equal order in their existing sequence.
    StableMergeSort(items.data(), int32_t(items.size()),
                    [](const ZButtonItem* l, const ZButtonItem* r) { return l->GetOrder() > r->GetOrder(); });
}
