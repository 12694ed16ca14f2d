#pragma once
// The rows of a list box and where it reads them from. ZListItem is one row: its check, enabled and selected
// states, its caption and the hooks through which a row may measure, colour, paint or handle presses itself.
// ZListItemSource answers the count, the row at an index, an item's index and moves a row; ZArrayItemSource is
// the source over an array of items (the "listbox" element's and the popup menus'). ZBasicListItem is the row of
// the "listbox" element. GUI thread only.

#include "library/core/containers/ZStableMergeSort.h"
#include "library/core/strings/ZString.h"
#include "library/gui/draw/ZDrawTypes.h"
#include "library/gui/text/ZCaption.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZColor;
class ZDrawer;
class ZListBox;
class ZXMLNode;

// Bits of a row's state byte.
struct ZListItemState
{
    static constexpr uint8_t kCheckMask = 0x03;  // 0 unchecked, 1 checked, 2 the third state
    static constexpr uint8_t kEnabled = 0x04;
    static constexpr uint8_t kSelected = 0x08;
    static constexpr uint8_t kHasCheckBox = 0x20;
};

class ZListItem
{
public:
    virtual ~ZListItem() = default;

    // Check state, enabled, selected and has-check-box as one byte.
    virtual uint8_t GetState() const;
    virtual bool HasCheckBox() const = 0;
    virtual void SetHasCheckBox(bool has) = 0;
    virtual int32_t GetCheck() const = 0;
    virtual void SetCheck(int32_t state) = 0;
    virtual bool IsEnabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsSelected() const = 0;
    virtual void SetSelected(bool selected) = 0;
    // The height the row needs in the width (the caption's height for that width).
    virtual int32_t MeasureHeight(const ZListBox& list, ZDrawer& drawer, int32_t width, bool isCurrent) const;
    // A new handle sharing the row's caption.
    virtual ZCaption GetCaption() const = 0;
    // Colours with a non-zero alpha byte fill and frame the row; true: the style paints no row background.
    virtual bool GetColors(const ZListBox& list, uint8_t state, const ZRect& rect, ZColor& fill, ZColor& frame) const;
    // True when the row painted itself completely.
    virtual bool PaintSelf(const ZListBox& list, ZDrawer& drawer, const ZRect& rect, uint8_t state) const;
    // Whether rows have stable keys for the stored state, and the key (the caption's text).
    virtual bool HasKey() const { return true; }
    virtual ZString GetKey() const { return GetCaption().GetText(); }
    // Presses the row handles itself (true: handled).
    virtual bool OnPressed(ZListBox&) { return false; }
    virtual bool OnDoubleClicked(ZListBox&) { return false; }
    virtual bool OnRightPressed(ZListBox&) { return false; }
    // Order by caption text; 0 when equal.
    virtual int32_t Compare(const ZListItem& other) const;
    virtual int32_t CompareText(const ZString& text) const;
};

// The row of the "listbox" element: a caption and its states, loaded from an "item" element.
class ZBasicListItem : public ZListItem
{
public:
    ZBasicListItem() = default;
    explicit ZBasicListItem(const ZString& text);

    bool HasCheckBox() const override { return hasCheckBox_ != 0; }
    void SetHasCheckBox(bool has) override { hasCheckBox_ = has ? 1 : 0; }
    int32_t GetCheck() const override { return check_; }
    void SetCheck(int32_t state) override { check_ = uint8_t(state & ZListItemState::kCheckMask); }
    bool IsEnabled() const override { return enabled_; }
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool IsSelected() const override { return selected_; }
    void SetSelected(bool selected) override { selected_ = selected; }
    ZCaption GetCaption() const override { return caption_; }
    ZCaption& EditCaption() { return caption_; }

    // The caption's attributes, then "check", "hascheckbox", "enabled" and "selected" where present.
    void LoadFromXML(const ZXMLNode& node);

private:
    uint8_t check_ = 0;
    bool enabled_ = true;
    bool selected_ = false;
    int32_t hasCheckBox_ = 1;
    ZCaption caption_;
};

class ZListItemSource
{
public:
    virtual ~ZListItemSource() = default;
    // Brings the source up to date (before a refresh and every paint).
    virtual void Update() {}
    virtual int32_t GetCount() const = 0;
    // 0 <= index < count.
    virtual ZListItem* GetItem(int32_t index) const = 0;
    // -1 when absent.
    virtual int32_t IndexOf(const ZListItem* item) const = 0;
    // Both indices clamped into the rows; the rows between shift by one; equal indices do nothing.
    virtual bool MoveItem(int32_t from, int32_t to) = 0;
};

class ZArrayItemSource : public ZListItemSource
{
public:
    explicit ZArrayItemSource(bool ownsItems) : ownsItems_(ownsItems) {}
    ~ZArrayItemSource() override;
    ZArrayItemSource(const ZArrayItemSource&) = delete;
    ZArrayItemSource& operator=(const ZArrayItemSource&) = delete;

    int32_t GetCount() const override { return int32_t(items_.size()); }
    ZListItem* GetItem(int32_t index) const override { return items_[size_t(index)]; }
    int32_t IndexOf(const ZListItem* item) const override;
    bool MoveItem(int32_t from, int32_t to) override;

    ZListItem& Append(std::unique_ptr<ZListItem> item);
    // Removes (and deletes, when owned) every item.
    void Clear();
    // Orders the rows by ZListItem::Compare; equal rows keep their order.
    void Sort();
    // Orders the rows by isGreater(l, r) (l belongs after r); equal rows keep their order.
    template <class IsGreater>
    void SortBy(IsGreater isGreater)
    {
        StableMergeSort(items_.data(), int32_t(items_.size()), isGreater);
    }
    // Removes the row at index (deleted when owned).
    void RemoveAt(int32_t index);
    void Reserve(int32_t count) { items_.reserve(size_t(count)); }
    bool OwnsItems() const { return ownsItems_; }

private:
    std::vector<ZListItem*> items_;
    bool ownsItems_;
};
