#pragma once
// The small buttons a window's header carries beside Close, Maximize, Collapse and Minimize (Presets, Random,
// Copy, Paste, Enable, ...): each a plain item with its name, captions, the boolean it toggles and the events its
// owner hears clicks and changes through. The style makes one caption button per item, in the order of the
// items' order values, and relays the button's clicks into the item's clicked event. GUI thread only.
#include "library/core/containers/ZAttachedSlots.h"
#include "library/core/strings/ZString.h"
#include "library/core/threads/ZEvent.h"
#include "library/core/threads/ZWatchList.h"
#include "library/gui/text/ZCaption.h"

#include <cstdint>
#include <vector>

class ZControl;

// An object attached to a button item that the item deletes.
class ZButtonItemAttachment
{
public:
    virtual ~ZButtonItemAttachment() = default;
};

class ZButtonItem : public ZWatchList
{
public:
    // The first flags byte; bit 5 (the constructor's flag) is copied into the caption button's control flags.
    static constexpr uint8_t kDefaultFlags = 0xD3;
    static constexpr uint8_t kCaptionButtonFlag = 0x20;
    static constexpr uint8_t kGroupEndFlag = 0x04;
    static constexpr int32_t kDefaultColor = 0x808080;

    // value: the bool the button toggles, owned elsewhere; null: the item's own, initially false. The caption is
    // shared.
    ZButtonItem(const ZString& name, const ZCaption& caption, bool* value = nullptr, bool captionButtonFlag = false);
    // Events first, then the attached objects, the name and the caption.
    ~ZButtonItem() override;
    ZButtonItem(const ZButtonItem&) = delete;
    ZButtonItem& operator=(const ZButtonItem&) = delete;

    // Makes what the item controls follow its value; the base does nothing.
    virtual void ApplyValue() {}

    const ZString& GetName() const { return name_; }
    ZCaption GetCaption() const { return caption_; }
    // The made button's extra state captions: the first shows while a switch item is on (second flags bit 4), the
    // second while the second state is set; the third is kept for the style.
    const ZCaption& GetStateCaption(int32_t index) const { return stateCaptions_[index < 0 || index > 2 ? 0 : index]; }
    void SetStateCaption(int32_t index, const ZCaption& caption);
    // The second state the made button shows (its alternate caption): the item's own unless bound.
    bool* GetSecondStatePointer() const { return secondState_; }
    void BindSecondState(bool* value) { secondState_ = value != nullptr ? value : &ownSecondState_; }
    // The made button's help text (rich-text markup).
    const ZString& GetHelp() const { return help_; }
    void SetHelp(const ZString& help) { help_ = help; }
    // The control whose caption holds the item (set when it is attached), and the button the style made for it.
    ZControl* GetOwner() const { return owner_; }
    void SetOwner(ZControl* owner) { owner_ = owner; }
    ZControl* GetButton() const { return button_; }
    void SetButton(ZControl* button) { button_ = button; }
    // Bit 0 visible, bit 1 enabled, bit 5 a switch.
    bool IsVisible() const { return (flags_[0] & 0x01) != 0; }
    bool IsEnabled() const { return (flags_[0] & 0x02) != 0; }
    bool IsSwitch() const { return (flags_[0] & kCaptionButtonFlag) != 0; }
    void SetVisible(bool visible) { flags_[0] = uint8_t(visible ? flags_[0] | 0x01 : flags_[0] & ~0x01); }
    void SetEnabled(bool enabled) { flags_[0] = uint8_t(enabled ? flags_[0] | 0x02 : flags_[0] & ~0x02); }
    // The first state caption shows while the switch is on.
    void SetUsesFirstStateCaption(bool uses) { flags_[1] = uint8_t(uses ? flags_[1] | 0x10 : flags_[1] & ~0x10); }
    bool UsesFirstStateCaption() const { return (flags_[1] & 0x10) != 0; }
    // The last button of a group (second flags bit 2): the caption bar keeps a gap after its button.
    void SetGroupEnd(bool end) { flags_[1] = uint8_t(end ? flags_[1] | kGroupEndFlag : flags_[1] & ~kGroupEndFlag); }
    bool IsGroupEnd() const { return (flags_[1] & kGroupEndFlag) != 0; }
    bool GetValue() const { return *value_; }
    // Writes the bool in use; the owner fires the changed event.
    void SetValue(bool value) { *value_ = value; }
    bool* GetValuePointer() const { return value_; }
    // Fired by the owner when the value changed {dispatcher, item, 0, 0}.
    ZEvent32& GetChangedEvent() { return changed_; }
    // Hears the caption button's clicks (relayed unchanged).
    ZEvent32& GetClickedEvent() { return clicked_; }

    int8_t GetOrder() const { return order_; }
    void SetOrder(int8_t order) { order_ = order; }
    uint8_t GetFlags() const { return flags_[0]; }
    uint8_t GetSecondFlags() const { return flags_[1]; }
    int32_t GetColor() const { return color_; }
    void SetColor(int32_t color) { color_ = color; }

    // Eight attached objects by key (key -1 is reserved); owned and deleted when replaced or with the item.
    bool SetAttachedObject(int32_t key, std::unique_ptr<ZButtonItemAttachment> object)
    {
        return slots_.SetObject(key, std::move(object));
    }
    ZButtonItemAttachment* GetAttachedObject(int32_t key) const { return slots_.GetObject(key); }

protected:
    uint8_t flags_[2] = {kDefaultFlags, 0x01};
    int8_t order_ = 0;

private:
    // Released in the reverse order: the events before what they report on.
    ZCaption caption_;
    ZCaption stateCaptions_[3];
    bool ownValue_ = false;
    bool* value_ = &ownValue_;
    bool ownSecondState_ = false;
    bool* secondState_ = &ownSecondState_;
    ZString name_;
    ZString help_;
    ZControl* owner_ = nullptr;
    ZControl* button_ = nullptr;
    ZAttachedSlots<ZButtonItemAttachment, 8> slots_;
    ZEvent32 changed_;
    ZEvent32 clicked_;
    int32_t color_ = kDefaultColor;
};

// The header's "Enable" button: the bound control (may be null) is enabled while the value is set or, look only,
// shows its children enabled or disabled while keeping its own enabled flag. Follows every change event of the
// item and repaints the control at once.
class ZEnableButtonItem : public ZButtonItem
{
public:
    static constexpr int8_t kOrder = 10;
    ZEnableButtonItem(const ZCaption& caption, bool* value, ZControl* control, bool lookOnly);
    void ApplyValue() override;

private:
    void OnChanged(ZEvent32::PayloadType* payload);

    ZControl* control_;
    bool lookOnly_;
};

// An item that tells its owner of its end: the destroyed event {dispatcher, item, 0} runs at once, once, before
// any member of the item is released.
class ZNotifyingButtonItem : public ZButtonItem
{
public:
    ZNotifyingButtonItem(const ZString& name, const ZCaption& caption, void* owner, bool* value = nullptr);
    ~ZNotifyingButtonItem() override;
    void* GetOwner() const { return owner_; }
    ZEvent24& GetDestroyedEvent() { return destroyed_; }

private:
    void* owner_;
    ZEvent24 destroyed_;
};

// A window's items in the order of their order values, ascending; items of equal order keep theirs.
void SortButtonItemsByOrder(std::vector<ZButtonItem*>& items);
