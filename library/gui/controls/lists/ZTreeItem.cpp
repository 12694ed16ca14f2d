#include "library/gui/controls/lists/ZTreeItem.h"

#include <utility>

namespace
{
// "left,center".
constexpr uint8_t kLeftCentre = 1;
}  // namespace

ZTreeItem::ZTreeItem() : ZTreeNodeState(ZTreeFlags::kNew)
{
    ZCaptionData& data = caption_.Edit();
    data.contentAlignment = kLeftCentre;
    data.textFlags = ZTextFlags::VerticalCentre;
}

ZTreeItem::ZTreeItem(const ZString& text) : ZTreeItem() { caption_.SetText(text); }

ZTreeItem::~ZTreeItem()
{
    // A deep tree goes without deep recursion: the children's subtrees are moved up here level by level.
    std::vector<std::unique_ptr<ZTreeItem>> pending = std::move(children_);
    while (!pending.empty())
    {
        std::unique_ptr<ZTreeItem> item = std::move(pending.back());
        pending.pop_back();
        for (auto& child : item->children_)
            pending.push_back(std::move(child));
        item->children_.clear();
    }
}

ZTreeItem& ZTreeItem::AddChild(std::unique_ptr<ZTreeItem> child)
{
    ZTreeItem& added = *child;
    added.parent_ = this;
    added.next_ = nullptr;
    added.previous_ = children_.empty() ? nullptr : children_.back().get();
    if (added.previous_ != nullptr)
        added.previous_->next_ = &added;
    children_.push_back(std::move(child));
    added.SetLevel(level_ + 1);
    return added;
}

void ZTreeItem::ClearChildren()
{
    std::vector<std::unique_ptr<ZTreeItem>> gone = std::move(children_);
    children_.clear();
}

void ZTreeItem::SetLevel(int32_t level)
{
    std::vector<ZTreeItem*> pending{this};
    level_ = level;
    while (!pending.empty())
    {
        ZTreeItem* item = pending.back();
        pending.pop_back();
        for (auto& child : item->children_)
        {
            child->level_ = item->level_ + 1;
            pending.push_back(child.get());
        }
    }
}

void ZTreeItem::SetOwnedData(std::unique_ptr<ZTreeItemData> data)
{
    ownedData_ = std::move(data);
    data_ = ownedData_.get();
}

void ZTreeItem::SetReferencedData(void* data)
{
    ownedData_.reset();
    data_ = data;
}
