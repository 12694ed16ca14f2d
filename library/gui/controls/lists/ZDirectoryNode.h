#pragma once
// ZDirectoryNode: one folder (or file) of a folder tree, read from disk lazily. Its children are read the first
// time they are needed (the listed mark then set) and kept in the tree's order: lower priority first, entries that
// are not folders before folders, names in natural order ("b9" before "b10", case and accents ignored), the
// listing's order among equals. Hidden entries (a leading '.') are left out below the whole-system root. Closing a
// node discards its children, so that opening it again reads the folder afresh. A folder that cannot be read has no
// children and says so in its row. In a decorated tree a folder's ".dirsettings" file may set its priority and
// font. The folder is read through the file layer (ZFile), never by the node itself. GUI thread only.

#include "library/core/containers/ZArray.h"
#include "library/gui/controls/files/ZDirectoryIcons.h"
#include "library/gui/controls/lists/ZTreeItem.h"
#include "library/io/files/ZFile.h"

#include <cstdint>
#include <memory>

class ZDirectoryNode : public ZFileEntry, public ZTreeNodeState
{
public:
    // The root of a tree over the folder at path (the empty path: the file systems' roots and the standard
    // folders); listFiles: the files of each folder are children too.
    static std::unique_ptr<ZDirectoryNode> MakeRoot(const ZString& path, bool listFiles, bool decorated = false);
    ZDirectoryNode();
    ~ZDirectoryNode() override;
    ZDirectoryNode(const ZDirectoryNode&) = delete;
    ZDirectoryNode& operator=(const ZDirectoryNode&) = delete;

    ZDirectoryNode* GetParent() const { return parent_; }
    ZDirectoryNode* GetNext() const;
    int32_t GetLevel() const { return level_; }
    int32_t GetIndex() const { return index_; }
    // The root's options, which hold for the whole tree.
    bool IsDecorated() const { return decorated_; }
    bool ListsFiles() const { return listFiles_; }
    int32_t GetChildCount() const { return children_.GetCount(); }
    ZDirectoryNode* GetChild(int32_t index) const { return children_[index]; }
    int32_t GetChildCapacity() const { return children_.GetCapacity(); }
    // Takes the child at the index out: deleted with its subtree, or with detachOnly handed to the caller
    // (parentless). shrink fits the storage to the children left (up to 2 exactly, else the next power of two).
    // An index outside the children throws ZException "Index out of range." and changes nothing. The tree's rows
    // are the caller's to rebuild.
    std::unique_ptr<ZDirectoryNode> RemoveChildAt(int32_t index, bool detachOnly, bool shrink);
    // The full path: the root's own, a child's joined to its parent's ("/" between).
    ZString GetPath() const;
    // The path below the root: the names from the root's child down, "/" between; empty for the root.
    ZString GetRelativePath() const;
    // The row's text: the name, the last part of a standard folder's full path.
    ZString GetDisplayName() const;
    void SetName(const ZString& newName) { name = newName; }
    // The child named exactly text, else the first whose name equals it in natural order (case and accents
    // aside); -1 when none.
    int32_t FindChild(const ZString& text) const;
    // The folder could not be read the last time it was listed.
    bool IsUnreadable() const { return unreadable_; }
    ZFontSlot GetFont() const { return font_; }
    bool IsFolder() const { return isDirectory; }
    int8_t GetPriority() const { return priority_; }
    void SetPriority(int8_t priority) { priority_ = priority; }

    // ---- What the tree asks of its nodes ----
    // Not a folder, or a folder without an entry to list (read, or looked at once, without reading it).
    bool IsLeaf() const;
    bool HasChildren() const { return !IsLeaf(); }
    bool IsListed() const { return listed_; }
    // Reads the folder into the children when not listed yet; a folder that cannot be read stays empty.
    void EnsureChildren();
    // Deletes the children and clears the listed mark.
    void DiscardChildren();
    // A closed folder is read afresh when it opens again.
    void OnClosed() { DiscardChildren(); }
    // Clears check state and open flag, reads the folder again, and rereads every child that was listed.
    void Reread();
    ZString GetId() const { return name; }
    // The row's text (with the volume's and an unreadable folder's notes) after its icon (decorated trees).
    ZCaption GetRowCaption() const;
    const ZPathIcon& GetIcon() const { return icon_; }

    // Whether a node belongs after another in a folder's children.
    static bool IsAfter(const ZDirectoryNode& node, const ZDirectoryNode& other);

private:
    ZDirectoryNode& AddChild(std::unique_ptr<ZDirectoryNode> child);
    const ZDirectoryNode& GetRoot() const;
    // Priority and font from the folder's ".dirsettings" (decorated trees).
    void ReadSettings(const ZString& path);

    ZDirectoryNode* parent_ = nullptr;
    int32_t index_ = 0;  // among the parent's children
    int32_t level_ = 0;
    ZPointerArray<ZDirectoryNode> children_;  // owned
    ZString rootPath_;  // the root's folder
    int8_t priority_ = 0;
    bool listed_ = false;
    bool listFiles_ = false;  // the root's choice
    bool decorated_ = false;  // the root's choice
    bool unreadable_ = false;
    ZFontSlot font_ = ZFontSlot::Control;
    ZPathIcon icon_;  // decorated trees: the row's icon
    // Whether the folder holds an entry to list, looked at once for the expander of an unread folder.
    mutable int8_t holdsEntries_ = -1;
};
