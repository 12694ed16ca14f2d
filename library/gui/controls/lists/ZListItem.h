#pragma once
// The rows of a list box and where it reads them from. ZListItem is one row: its check, enabled and selected
// states, its caption and the hooks through which a row may measure, colour, paint or handle presses itself.
// ZListItemSource answers the count, the row at an index, an item's index and moves a row; ZArrayItemSource is
// the source over an array of items (the "listbox" element's own, or one its owner keeps). ZFlaggedListItem keeps
// a row's check state and four marks; ZCaptionListItem shows a ready caption (the "listbox" element's rows);
// ZBoundCheckItem is a text row whose check state is copied into a bool its owner keeps. GUI thread only.

#include "library/core/strings/ZString.h"
#include "library/gui/draw/ZDrawTypes.h"
#include "library/gui/text/ZCaption.h"

#include <cstdint>
#include <memory>
#include <utility>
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
    static constexpr uint8_t kMarked = 0x10;  // a mark of the list's user
    static constexpr uint8_t kHasCheckBox = 0x20;
};

class ZListItem
{
public:
    virtual ~ZListItem() = default;

    // Check state, enabled, selected, marked and has-check-box as one byte.
    virtual uint8_t GetState() const;
    virtual bool HasCheckBox() const = 0;
    virtual void SetHasCheckBox(bool has) = 0;
    virtual int32_t GetCheck() const = 0;
    virtual void SetCheck(int32_t state) = 0;
    virtual bool IsEnabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsSelected() const = 0;
    virtual void SetSelected(bool selected) = 0;
    // The height the row needs in the width: the caption's height laid out in that width, its one-line height for
    // a width below 1.
    virtual int32_t MeasureHeight(const ZListBox& list, ZDrawer& drawer, int32_t width, bool isCurrent) const;
    // A new handle sharing the row's caption.
    virtual ZCaption GetCaption() const = 0;
    // The row's text (the caption's).
    virtual ZString GetText() const { return GetCaption().GetText(); }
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
    // Order by the rows' texts, ASCII case and accents ignored; 0 when equal.
    virtual int32_t Compare(const ZListItem& other) const;
    virtual int32_t CompareText(const ZString& text) const;
};

// The check state (0 .. 2) and the four marks of a row, each mark a bit of the state byte: enabled, selected,
// marked and has-check-box.
class ZFlaggedListItem : public ZListItem
{
public:
    enum class Mark : uint8_t
    {
        Enabled = 0,
        Selected = 1,
        Marked = 2,
        HasCheckBox = 3,
    };

    uint8_t GetState() const override;
    bool HasCheckBox() const override { return GetMark(Mark::HasCheckBox); }
    void SetHasCheckBox(bool has) override { SetMark(Mark::HasCheckBox, has); }
    int32_t GetCheck() const override { return check_; }
    void SetCheck(int32_t state) override { check_ = uint8_t(state & ZListItemState::kCheckMask); }
    bool IsEnabled() const override { return GetMark(Mark::Enabled); }
    void SetEnabled(bool enabled) override { SetMark(Mark::Enabled, enabled); }
    bool IsSelected() const override { return GetMark(Mark::Selected); }
    void SetSelected(bool selected) override { SetMark(Mark::Selected, selected); }
    bool GetMark(Mark mark) const { return marks_[size_t(mark)] != 0; }
    void SetMark(Mark mark, bool on) { marks_[size_t(mark)] = on ? 1 : 0; }

    // "check", "hascheckbox", "enabled" and "selected" where present.
    void LoadStatesFromXML(const ZXMLNode& node);

private:
    uint8_t check_ = 0;
    uint8_t marks_[4] = {1, 0, 0, 1};
};

// An object a row carries for its owner: owned (deleted with the row) or only referenced.
class ZListItemAttachment
{
public:
    virtual ~ZListItemAttachment() = default;
};

class ZListItemObject
{
public:
    void Own(std::unique_ptr<ZListItemAttachment> object)
    {
        owned_ = std::move(object);
        object_ = owned_.get();
    }
    void Refer(ZListItemAttachment* object)
    {
        owned_.reset();
        object_ = object;
    }
    void Reset() { Refer(nullptr); }
    ZListItemAttachment* Get() const { return object_; }
    bool IsOwned() const { return owned_ != nullptr; }

private:
    std::unique_ptr<ZListItemAttachment> owned_;
    ZListItemAttachment* object_ = nullptr;
};

// A row that shows its caption as it is (the caption may be shared), with two objects and a text kept beside it.
class ZCaptionListItem : public ZFlaggedListItem
{
public:
    ZCaptionListItem() = default;
    explicit ZCaptionListItem(const ZString& text);
    explicit ZCaptionListItem(const ZCaption& caption) : caption_(caption) {}
    // The owned objects go first (the second before the first), then the text and the caption.
    ~ZCaptionListItem() override;

    ZCaption GetCaption() const override { return caption_; }
    ZCaption& EditCaption() { return caption_; }
    ZListItemObject& FirstObject() { return first_; }
    ZListItemObject& SecondObject() { return second_; }
    // A text of the owner's, not shown.
    const ZString& GetNote() const { return note_; }
    void SetNote(const ZString& note) { note_ = note; }

    // The caption's attributes, then the row's states.
    void LoadFromXML(const ZXMLNode& node);

private:
    ZCaption caption_;
    ZListItemObject first_;
    ZListItemObject second_;
    ZString note_;
};

// A text row with a check box whose check state is copied into a bool the list's user keeps (alive while the row
// is).
class ZBoundCheckItem : public ZFlaggedListItem
{
public:
    ZBoundCheckItem(const ZString& text, bool& bound);

    // The check state; the bool becomes state != 0 (written only when that differs) and the row is marked changed.
    void SetCheck(int32_t state) override;
    // A new one-line, vertically centred caption of the text.
    ZCaption GetCaption() const override;
    ZString GetText() const override { return text_; }
    bool IsChanged() const { return changed_; }
    void ClearChanged() { changed_ = false; }
    ZListItemObject& Object() { return object_; }

private:
    bool* bound_;
    bool changed_ = false;
    ZString text_;
    ZListItemObject object_;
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

// The rows of an array: its own (owning its items or not), or one its owner keeps and changes (borrowed, may be
// null: no rows). A row type reaches it through its ZListItem base.
class ZArrayItemSource : public ZListItemSource
{
public:
    explicit ZArrayItemSource(bool ownsItems) : items_(&own_), ownsItems_(ownsItems) {}
    explicit ZArrayItemSource(std::vector<ZListItem*>* borrowed) : items_(borrowed), ownsItems_(false) {}
    // Deletes the owned items; a borrowed array is left alone.
    ~ZArrayItemSource() override;
    ZArrayItemSource(const ZArrayItemSource&) = delete;
    ZArrayItemSource& operator=(const ZArrayItemSource&) = delete;

    int32_t GetCount() const override { return items_ != nullptr ? int32_t(items_->size()) : 0; }
    ZListItem* GetItem(int32_t index) const override { return (*items_)[size_t(index)]; }
    // The first index holding the item.
    int32_t IndexOf(const ZListItem* item) const override;
    bool MoveItem(int32_t from, int32_t to) override;

    // Appends to the array (a source without one takes its own first); a source that does not own its items
    // leaves the item to the array's owner to delete.
    ZListItem& Append(std::unique_ptr<ZListItem> item);
    // Removes (and deletes, when owned) every item.
    void Clear();
    // Orders the rows by ZListItem::Compare; equal rows keep their order.
    void Sort();
    bool OwnsItems() const { return ownsItems_; }

private:
    std::vector<ZListItem*> own_;
    std::vector<ZListItem*>* items_;
    bool ownsItems_;
};
