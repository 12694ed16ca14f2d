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

ZDirectoryNode::~ZDirectoryNode() { children_.Clear(false, true); }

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
        return children_.GetCount() == 0;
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
    ReadFolder(GetPath(), GetRoot().listFiles_,
               [this](ZFileFindState& state)
               {
                   auto child = std::make_unique<ZDirectoryNode>();
                   if (!ZFile::FindNext(state, *child))
                       return false;
                   // The standard folders after the file systems' roots.
                   child->priority_ = child->isSpecial ? 1 : 0;
                   AddChild(std::move(child));
                   return true;
               });
    StableMergeSort(children_.begin(), GetChildCount(),
                    [](const ZDirectoryNode* l, const ZDirectoryNode* r) { return IsAfter(*l, *r); });
    for (int32_t i = 0; i < GetChildCount(); ++i)
        children_[i]->index_ = i;
}

ZDirectoryNode& ZDirectoryNode::AddChild(std::unique_ptr<ZDirectoryNode> child)
{
    child->parent_ = this;
    child->index_ = GetChildCount();
    child->level_ = level_ + 1;
    return *children_.Add(child.release());
}

std::unique_ptr<ZDirectoryNode> ZDirectoryNode::RemoveChildAt(int32_t index, bool detachOnly, bool shrink)
{
    ZDirectoryNode* child = children_.At(index);
    children_.RemoveAt(index, detachOnly, shrink);
    for (int32_t i = index; i < GetChildCount(); ++i)
        children_[i]->index_ = i;
    if (!detachOnly)
        return nullptr;
    child->parent_ = nullptr;
    child->index_ = 0;
    return std::unique_ptr<ZDirectoryNode>(child);
}

void ZDirectoryNode::DiscardChildren()
{
    children_.Clear(false, true);
    listed_ = false;
    holdsEntries_ = -1;
}

void ZDirectoryNode::Reread()
{
    SetCheckState(0);
    SetOpen(false);
    DiscardChildren();
    EnsureChildren();
    for (ZDirectoryNode* child : children_)
        if (child->IsListed())
            child->Reread();
}

ZCaption ZDirectoryNode::GetRowCaption() const
{
    return ZCaption(name, ZTextFlags::VerticalCentre | ZTextFlags::SingleLine);
}
