#pragma once
// ZTreeItem: one node of a tree control's generic tree: its caption (also its id in a stored state), its
// children (owned, in display order), sibling links, level and state flags, and an attached object of its user.
// GUI thread only.

#include "library/gui/text/ZCaption.h"

#include <cstdint>
#include <memory>
#include <vector>

// The state flags every tree node type keeps.
struct ZTreeFlags
{
    static constexpr uint8_t kCheckMask = 0x03;  // 0 unchecked, 1 checked, 2 the third state
    static constexpr uint8_t kEnabled = 0x04;
    static constexpr uint8_t kSelected = 0x08;  // never kept in a node: painting passes it as "selected"
    static constexpr uint8_t kOpen = 0x10;
    static constexpr uint8_t kHasCheckBox = 0x20;
    // A new node: enabled, open, with a check box, unchecked.
    static constexpr uint8_t kNew = kEnabled | kOpen | kHasCheckBox;
};

// The state flags of a tree node and their accessors, the same for every node type.
class ZTreeNodeState
{
public:
    explicit ZTreeNodeState(uint8_t flags) : flags_(flags) {}

    uint8_t GetFlags() const { return flags_; }
    void SetFlags(uint8_t flags) { flags_ = uint8_t(flags & ~ZTreeFlags::kSelected); }
    bool IsOpen() const { return (flags_ & ZTreeFlags::kOpen) != 0; }
    void SetOpen(bool open) { SetFlag(ZTreeFlags::kOpen, open); }
    bool IsEnabled() const { return (flags_ & ZTreeFlags::kEnabled) != 0; }
    void SetEnabled(bool enabled) { SetFlag(ZTreeFlags::kEnabled, enabled); }
    bool HasCheckBox() const { return (flags_ & ZTreeFlags::kHasCheckBox) != 0; }
    void SetHasCheckBox(bool has) { SetFlag(ZTreeFlags::kHasCheckBox, has); }
    int32_t GetCheckState() const { return flags_ & ZTreeFlags::kCheckMask; }
    void SetCheckState(int32_t state)
    {
        flags_ = uint8_t((flags_ & ~ZTreeFlags::kCheckMask) | (state & ZTreeFlags::kCheckMask));
    }

private:
    void SetFlag(uint8_t bit, bool on) { flags_ = on ? uint8_t(flags_ | bit) : uint8_t(flags_ & ~bit); }

    uint8_t flags_;
};

// An object attached to an item that the item deletes.
class ZTreeItemData
{
public:
    virtual ~ZTreeItemData() = default;
};

class ZTreeItem : public ZTreeNodeState
{
public:
    // Flags 0x34; the caption left, vertically centred, wrapping.
    ZTreeItem();
    explicit ZTreeItem(const ZString& text);
    ~ZTreeItem();
    ZTreeItem(const ZTreeItem&) = delete;
    ZTreeItem& operator=(const ZTreeItem&) = delete;

    ZTreeItem* GetParent() const { return parent_; }
    ZTreeItem* GetNext() const { return next_; }
    ZTreeItem* GetPrevious() const { return previous_; }
    int32_t GetLevel() const { return level_; }
    int32_t GetChildCount() const { return int32_t(children_.size()); }
    ZTreeItem* GetChild(int32_t index) const { return children_[size_t(index)].get(); }
    bool HasChildren() const { return !children_.empty(); }
    // Generic items hold their children from the start; node types that read theirs lazily fill them here.
    void EnsureChildren() {}
    bool IsListed() const { return true; }
    // Closing keeps a generic item's children.
    void OnClosed() {}
    // Appends the child (the item owns it): its parent, level (and its subtree's) and sibling links follow.
    ZTreeItem& AddChild(std::unique_ptr<ZTreeItem> child);
    // Deletes every child.
    void ClearChildren();

    ZCaption& GetCaption() { return caption_; }
    const ZCaption& GetCaption() const { return caption_; }
    // What a row shows: a new reference to the caption.
    ZCaption GetRowCaption() const { return caption_; }
    // The id in a stored state: the caption's text.
    ZString GetId() const { return caption_.GetText(); }

    // The user's object: owned (deleted with the item) or only referenced.
    void SetOwnedData(std::unique_ptr<ZTreeItemData> data);
    void SetReferencedData(void* data);
    void* GetData() const { return data_; }

private:
    void SetLevel(int32_t level);

    ZTreeItem* parent_ = nullptr;
    ZTreeItem* next_ = nullptr;
    ZTreeItem* previous_ = nullptr;
    int32_t level_ = 0;
    std::vector<std::unique_ptr<ZTreeItem>> children_;
    ZCaption caption_;
    std::unique_ptr<ZTreeItemData> ownedData_;
    void* data_ = nullptr;
};
