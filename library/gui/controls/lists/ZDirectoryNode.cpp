/*
 * Turns a folder into child nodes on demand and answers the tree control's questions about it.
 * Disk listings come through ReadFolder: IsLeaf stops it at the first visible entry, while
 * EnsureChildren takes the whole listing, fills in priority, font and icon, then sorts and numbers
 * the children. The tree's options sit in the root, and paths are put together from the parent
 * links at each call. DiscardChildren returns a node to the unread state, after which the next
 * EnsureChildren goes to the disk again.
 */
#include "library/gui/controls/lists/ZDirectoryNode.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZStableMergeSort.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

namespace
{
// Below the whole-system root, names with a leading '.' stay out of the tree.
bool IsHidden(const ZString& folder, const ZString& name)
{
    // The empty folder stands for the whole-system root, where no entry is left out.
    return !folder.IsEmpty() && IsHiddenFileEntry(folder, name);
}

// The folder's entries that are not hidden into the sink until it answers false; false when the folder cannot be
// read.
template <class Sink>
bool ReadFolder(const ZString& path, bool listFiles, Sink sink)
{
    ZFileFindState state;
    try
    {
        ZFile::FindFirst(state, path, true, listFiles, nullptr);
        // Two kinds of failure end in the same false: an open error kept in the state, and a
        // ZException thrown while finding entries or in the sink.
        if (state.GetOpenError() != 0)
            return false;
        ZFileEntry entry;
        while (ZFile::FindNext(state, entry))
        {
            if (IsHidden(path, entry.name))
                continue;
            if (!sink(entry))
                break;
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

// A ".dirsettings" priority: an optional '-' and the digits up to the first other character, modulo 256.
int8_t ParsePriority(const ZString& text)
{
    int32_t i = 0;
    const bool negative = text.Length() > 0 && text[0] == u'-';
    if (negative)
        i = 1;
    uint32_t value = 0;
    // Masking at every digit keeps the value below 256, so a long number cannot overflow: "300"
    // goes 3, 30, 44.
    for (; i < text.Length() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = (value * 10u + uint32_t(text[i] - u'0')) & 0xFFu;
    // The low byte is reread as signed: "200" becomes -56, and "-3" becomes 253 and so -3. Text
    // without leading digits gives 0.
    return int8_t(uint8_t(negative ? 0u - value : value));
}

// A name's position in kFontSlotNames is its slot's value, so both must keep one order. An unknown
// name gives Normal, whereas a folder without a font attribute stays at Control.
ZFontSlot ParseFont(const ZString& text)
{
    for (int32_t i = 0; i < kFontSlotCount; ++i)
        if (text.CompareNoCase(ZString(kFontSlotNames[i])) == 0)
            return ZFontSlot(i);
    return ZFontSlot::Normal;
}
std::unique_ptr<ZDirectoryNode> ZDirectoryNode::MakeRoot(const ZString& path, bool listFiles, bool decorated)
{
    auto root = std::make_unique<ZDirectoryNode>();
    root->rootPath_ = path;
    root->name = ZFile::GetFileName(path);
    root->isDirectory = true;
    root->listFiles_ = listFiles;
    root->decorated_ = decorated;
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
    // Joined recursively: root "/data" and child "a" give "/data/a", root "/" gives "/a" without a
    // doubled slash, and an empty root path adds no slash.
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
    // -1 means not looked at yet. The answer is kept until the folder is listed or discarded, so
    // repeated calls do not go to the disk.
    if (holdsEntries_ < 0)
    {
        bool found = false;
        // A folder that cannot be read may hold something: it can be opened, and then says why it is empty.
        const bool read = ReadFolder(GetPath(), GetRoot().listFiles_,
                                     [&found](const ZFileEntry&)
                                     {
                                         found = true;
                                         return false;
                                     });
        holdsEntries_ = found || !read ? 1 : 0;
    }
    return holdsEntries_ == 0;
}

// Equal nodes answer false both ways, which leaves them in listing order under the stable sort.
// Priority outranks kind: a folder at -1 comes before a file at 0.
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
    // Marked before reading, so a folder that fails is not tried again until DiscardChildren
    // clears the mark. A file is marked too and simply has no children.
    listed_ = true;
    holdsEntries_ = -1;
    if (!isDirectory)
        return;
    const ZString path = GetPath();
    const bool decorated = GetRoot().decorated_;
    unreadable_ = !ReadFolder(path, GetRoot().listFiles_,
                              [&](const ZFileEntry& entry)
                              {
                                  auto child = std::make_unique<ZDirectoryNode>();
                                  static_cast<ZFileEntry&>(*child) = entry;
                                  // The standard folders after the file systems' roots.
                                  child->priority_ = child->isSpecial ? 1 : 0;
                                  const ZString full = child->isFullPath ? child->name : CombinePath(path, child->name);
                                  if (decorated && child->isDirectory)
                                      child->ReadSettings(full);
                                  // A decorated row's icon; a mounted volume of the whole system's list shows as a
                                  // drive.
                                  if (decorated)
                                      child->icon_ = child->isFullPath && !child->isSpecial
                                                         ? ZPathIcon{ZPathIcon::kDrive, nullptr}
                                                         : GetDirectoryIcon(full, child->isDirectory);
                                  AddChild(std::move(child));
                                  return true;
                              });
    StableMergeSort(children_.begin(), GetChildCount(),
                    [](const ZDirectoryNode* l, const ZDirectoryNode* r) { return IsAfter(*l, *r); });
    // AddChild numbered the children in listing order; after the sort those numbers are stale, and
    // GetNext would go astray without new ones.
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
    // Fetched first, so that a bad index throws before anything changes and a detached child can
    // still be reached after RemoveAt.
    ZDirectoryNode* child = children_.At(index);
    children_.RemoveAt(index, detachOnly, shrink);
    for (int32_t i = index; i < GetChildCount(); ++i)
        children_[i]->index_ = i;
    // Without detachOnly the child is already deleted, and its pointer must not be followed.
    if (!detachOnly)
        return nullptr;
    child->parent_ = nullptr;
    child->index_ = 0;
    return std::unique_ptr<ZDirectoryNode>(child);
}

void ZDirectoryNode::DiscardChildren()
{
    // Pointers to nodes below this one die here, so a caller holding a selection there must move
    // it first.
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

void ZDirectoryNode::ReadSettings(const ZString& path)
{
    const ZString file = CombinePath(path, ZString(".dirsettings"));
    if (!DirectoryExistsOnVolume(path) || !IsExistingFile(file))
        return;
    try
    {
        ZXMLNode settings;
        ZXMLDocument::LoadFromFile(settings, file);
        // Each attribute counts on its own: a file with just a font leaves the priority set from
        // the listing.
        if (const ZVariant* font = settings.FindAttribute(ZXMLKey("font")))
            font_ = ParseFont(font->ToString());
        if (const ZVariant* priority = settings.FindAttribute(ZXMLKey("priority")))
            priority_ = ParsePriority(priority->ToString());
    }
    catch (const ZException&)
    {
        // A damaged file leaves the folder's defaults.
    }
}

ZString ZDirectoryNode::GetRelativePath() const
{
    if (parent_ == nullptr)
        return ZString();
    const ZString above = parent_->GetRelativePath();
    return above.IsEmpty() ? name : CombinePath(above, name);
}

ZString ZDirectoryNode::GetDisplayName() const { return isFullPath ? ZFile::GetFileName(name) : name; }

// Looks only through children already read, so an unread folder finds nothing; call EnsureChildren
// first.
int32_t ZDirectoryNode::FindChild(const ZString& text) const
{
    // Names that differ only in case are different folders here: the exact one wins.
    for (int32_t i = 0; i < GetChildCount(); ++i)
        if (children_[i]->name == text)
            return i;
    for (int32_t i = 0; i < GetChildCount(); ++i)
        if (CompareNamesNatural(children_[i]->name, text) == 0)
            return i;
    return -1;
}

ZCaption ZDirectoryNode::GetRowCaption() const
{
    ZString text = GetDisplayName();
    // A removable volume of the root list says so, so that the user tells a stick from a fixed disk.
    if (isRemovable)
        text += ZString(" (removable)");
    // unreadable_ outlives DiscardChildren, so the listed mark decides whether the note is still
    // current.
    if (unreadable_ && listed_)
        text += ZString(" (cannot be read)");
    ZCaption caption(text, ZTextFlags::VerticalCentre | ZTextFlags::SingleLine);
    // Control is the unset value: the caption then keeps the font it was made with.
    if (font_ != ZFontSlot::Control)
        caption.Edit().fontIndex = font_;
    icon_.ApplyTo(caption);
    return caption;
}
