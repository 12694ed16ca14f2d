#include "library/gui/controls/lists/ZDirectoryNode.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZStableMergeSort.h"

namespace
{
// The folder's first entries into the sink until it answers false; false when the folder cannot be read.
template <class Sink>
bool ReadFolder(const ZString& path, bool listFiles, Sink sink)
{
    ZFileFindState state;
    try
    {
        ZFile::FindFirst(state, path, true, listFiles, nullptr);
        while (sink(state))
        {
        }
    }
    catch (const ZException&)
    {
        // Unreadable: no entries.
        return false;
    }
    return true;
}
}  // namespace

std::unique_ptr<ZDirectoryNode> ZDirectoryNode::MakeRoot(const ZString& path, bool listFiles)
{
    auto root = std::make_unique<ZDirectoryNode>();
    root->rootPath_ = path;
    root->name = ZFile::GetFileName(path);
    root->isDirectory = true;
    root->listFiles_ = listFiles;
    return root;
}

// Folders start closed.
ZDirectoryNode::ZDirectoryNode() : ZTreeNodeState(ZTreeFlags::kEnabled | ZTreeFlags::kHasCheckBox) {}

ZDirectoryNode::~ZDirectoryNode() = default;

ZDirectoryNode* ZDirectoryNode::GetNext() const
{
    if (parent_ == nullptr || index_ + 1 >= parent_->GetChildCount())
        return nullptr;
    return parent_->GetChild(index_ + 1);
}

const ZDirectoryNode& ZDirectoryNode::GetRoot() const
{
    const ZDirectoryNode* node = this;
    while (node->parent_ != nullptr)
        node = node->parent_;
    return *node;
}

ZString ZDirectoryNode::GetPath() const
{
    if (parent_ == nullptr)
        return rootPath_;
    if (isFullPath)
        return name;
    ZString path = parent_->GetPath();
    if (!path.IsEmpty() && path[path.Length() - 1] != u'/')
        path += ZString("/");
    return path + name;
}

bool ZDirectoryNode::IsLeaf() const
{
    if (!isDirectory)
        return true;
    if (listed_)
        return children_.empty();
    if (holdsEntries_ < 0)
    {
        bool found = false;
        ReadFolder(GetPath(), GetRoot().listFiles_,
                   [&found](ZFileFindState& state)
                   {
                       ZFileEntry entry;
                       found = ZFile::FindNext(state, entry);
                       return false;
                   });
        holdsEntries_ = found ? 1 : 0;
    }
    return holdsEntries_ == 0;
}

bool ZDirectoryNode::IsAfter(const ZDirectoryNode& node, const ZDirectoryNode& other)
{
    if (node.priority_ != other.priority_)
        return node.priority_ > other.priority_;
    if (node.isDirectory != other.isDirectory)
        return node.isDirectory;  // files first
    return CompareNamesNatural(node.name, other.name) > 0;
}

void ZDirectoryNode::EnsureChildren()
{
    if (listed_)
        return;
    listed_ = true;
    holdsEntries_ = -1;
    if (!isDirectory)
        return;
    std::vector<std::unique_ptr<ZDirectoryNode>> read;
    ReadFolder(GetPath(), GetRoot().listFiles_,
               [&read](ZFileFindState& state)
               {
                   auto child = std::make_unique<ZDirectoryNode>();
                   if (!ZFile::FindNext(state, *child))
                       return false;
                   // The standard folders after the file systems' roots.
                   child->priority_ = child->isSpecial ? 1 : 0;
                   read.push_back(std::move(child));
                   return true;
               });
    std::vector<ZDirectoryNode*> order;
    order.reserve(read.size());
    for (auto& child : read)
        order.push_back(child.release());
    StableMergeSort(order.data(), int32_t(order.size()),
                    [](const ZDirectoryNode* l, const ZDirectoryNode* r) { return IsAfter(*l, *r); });
    for (ZDirectoryNode* child : order)
        AddChild(std::unique_ptr<ZDirectoryNode>(child));
}

ZDirectoryNode& ZDirectoryNode::AddChild(std::unique_ptr<ZDirectoryNode> child)
{
    child->parent_ = this;
    child->index_ = GetChildCount();
    child->level_ = level_ + 1;
    children_.push_back(std::move(child));
    return *children_.back();
}

void ZDirectoryNode::DiscardChildren()
{
    children_.clear();
    children_.shrink_to_fit();
    listed_ = false;
    holdsEntries_ = -1;
}

void ZDirectoryNode::Reread()
{
    SetCheckState(0);
    SetOpen(false);
    DiscardChildren();
    EnsureChildren();
    for (auto& child : children_)
        if (child->IsListed())
            child->Reread();
}

ZCaption ZDirectoryNode::GetRowCaption() const
{
    // A removable volume of the root list says so, so that the user tells a stick from a fixed disk.
    const ZString text = isRemovable ? name + ZString(" (removable)") : name;
    return ZCaption(text, ZTextFlags::VerticalCentre | ZTextFlags::SingleLine);
}
