/*
 * Finds, selects, rereads, re-roots and removes folders in a tree control whose nodes are read
 * lazily. Selecting by path runs through three steps: SelectPath reduces a full path to names
 * below a node, WalkDown reads folders name by name until the way ends, and SelectNode opens the
 * ancestors and moves the selection. Rereading, re-rooting and removal delete nodes, so pointers
 * to the nodes concerned must not be kept across these calls.
 */
#include "library/gui/controls/lists/ZDirectoryTree.h"

#include "library/gui/controls/lists/ZTreeControlImpl.h"
#include "library/gui/controls/lists/ZTreeControlStateImpl.h"
#include "library/gui/controls/menus/ZPopupMenu.h"

#include <algorithm>

// The header declares this instantiation extern, so the template's code is produced here, from the
// Impl headers, for the other users of the class.
template class ZTreeControlOf<ZDirectoryNode>;

namespace
{
constexpr int32_t kDecoratedRowHeight = 18;

bool HasPrefix(const ZString& text, const ZString& prefix)
{
    return text.Length() >= prefix.Length() && text.Mid(0, prefix.Length()) == prefix;
}
}  // namespace

ZDirectoryTree::ZDirectoryTree(ZControl* parent, const ZString& name, const ZString& path, bool listFiles,
                               bool decorated)
    : ZTreeControlOf<ZDirectoryNode>(parent, name)
{
    SetTreeFlags(GetTreeFlags() & ~kClosePathsFirst);
    if (decorated && GetItemHeight() < kDecoratedRowHeight)
        SetItemHeight(kDecoratedRowHeight);
    SetRoot(ZDirectoryNode::MakeRoot(path, listFiles, decorated).release(), true);
    GetRoot()->SetOpen(true);
    SetRootCaption(ZString("Root"));
}

ZDirectoryTree::~ZDirectoryTree() = default;

void ZDirectoryTree::SetRootCaption(const ZString& text)
{
    rootCaption_ = ZCaption(text, ZTextFlags::VerticalCentre | ZTextFlags::SingleLine);
    rootCaption_.Edit().fontIndex = ZFontSlot::Italic;
}

ZCaption ZDirectoryTree::GetItemCaption(const ZDirectoryNode& node, uint8_t) const
{
    return node.GetParent() == nullptr ? rootCaption_ : node.GetRowCaption();
}

ZString ZDirectoryTree::GetNodePath(const ZDirectoryNode* node) const
{
    if (node == nullptr)
        node = GetRoot();
    return node != nullptr ? node->GetPath() : ZString();
}

void ZDirectoryTree::RereadNode(ZDirectoryNode& node)
{
    // Closed first, since Reread deletes the nodes below and the control must not go on using
    // them.
    CloseNode(node);
    node.Reread();
    Refresh();
}

ZDirectoryNode* ZDirectoryTree::FindNode(const ZString& relativePath, bool deepestMatch)
{
    ZDirectoryNode* root = GetRoot();
    return root != nullptr ? WalkDown(*root, relativePath, deepestMatch) : nullptr;
}

ZDirectoryNode* ZDirectoryTree::WalkDown(ZDirectoryNode& from, const ZString& path, bool deepestMatch)
{
    ZDirectoryNode* node = &from;
    node->EnsureChildren();
    if (path.IsEmpty())
        return node;
    // For "a/b" the names start at 0 and 2; start then becomes 4, past the length 3, and the loop
    // ends.
    for (int32_t start = 0; start <= path.Length();)
    {
        int32_t end = start;
        while (end < path.Length() && path[end] != u'/')
            ++end;
        const int32_t index = node->FindChild(path.Mid(start, end - start));
        if (index < 0)
            return deepestMatch ? node : nullptr;
        node = node->GetChild(index);
        // FindChild sees only children already read, so each step lists the node before the next
        // name is looked up.
        node->EnsureChildren();
        start = end + 1;
    }
    return node;
}

void ZDirectoryTree::SelectNode(ZDirectoryNode* node, bool notify)
{
    if (node == nullptr)
        return;
    for (ZDirectoryNode* p = node->GetParent(); p != nullptr; p = p->GetParent())
        p->SetOpen(true);
    // The node's row exists only once its ancestors are open and the rows are rebuilt, so
    // scrolling comes after both.
    RebuildRows();
    ScrollToNode(node);
    // The same node again: the way to it was opened, yet no event is posted.
    if (node == GetSelected())
        return;
    SetSelected(node);
    ScrollToNode(node);
    Invalidate();
    if (notify)
        PostSelectionChange();
}

void ZDirectoryTree::SelectRelativePath(const ZString& relativePath, bool notify)
{
    SelectNode(FindNode(relativePath, true), notify);
}

void ZDirectoryTree::SelectPath(const ZString& fullPath, bool notify)
{
    ZDirectoryNode* root = GetRoot();
    if (root == nullptr)
        return;
    const ZString rootPath = root->GetPath();
    if (!rootPath.IsEmpty())
    {
        ZString relative = fullPath == rootPath ? ZString() : ZFile::GetRelativePath(fullPath, rootPath);
        // A path outside the root selects the root.
        if (relative == fullPath || HasPrefix(relative, ZString("..")))
            relative.Reset();
        SelectRelativePath(relative, notify);
        return;
    }
    // Under the whole-system root the top rows are full paths (a drive, a standard folder): the longest that holds
    // the path leads the way down.
    root->EnsureChildren();
    ZDirectoryNode* top = nullptr;
    for (int32_t i = 0; i < root->GetChildCount(); ++i)
    {
        ZDirectoryNode* child = root->GetChild(i);
        const ZString path = child->GetPath();
        // The character after the prefix must be '/', so "/home/us" does not hold "/home/user".
        // For "/home/us/a" both "/" and "/home/us" qualify, and the longer one wins.
        const bool holds =
            fullPath == path || path == ZString("/") ||
            (HasPrefix(fullPath, path) && fullPath.Length() > path.Length() && fullPath[path.Length()] == u'/');
        if (holds && (top == nullptr || path.Length() > top->GetPath().Length()))
            top = child;
    }
    if (top == nullptr)
        return;
    // With top "/home/us" and "/home/us/a", skip goes from 8 to 9 and leaves "a"; with top "/" and
    // "/etc" it stays 1 and leaves "etc".
    int32_t skip = std::min(fullPath.Length(), top->GetPath().Length());
    while (skip < fullPath.Length() && fullPath[skip] == u'/')
        ++skip;
    SelectNode(WalkDown(*top, fullPath.Mid(skip, fullPath.Length() - skip), true), notify);
}

void ZDirectoryTree::SetRootPath(const ZString& path, bool notify, bool showPathAsCaption)
{
    // The options are read before SetRoot deletes the old nodes; without an old root both are
    // false.
    const ZDirectoryNode* old = GetRoot();
    const bool decorated = old != nullptr && old->IsDecorated();
    const bool listFiles = old != nullptr && old->ListsFiles();
    SetRoot(ZDirectoryNode::MakeRoot(path, listFiles, decorated).release(), true);
    GetRoot()->SetOpen(true);
    SetRootCaption(showPathAsCaption && !path.IsEmpty() ? path : ZString("Root"));
    Refresh();
    if (notify)
    {
        QueueChange();
        PostSelectionChange();
    }
}

void ZDirectoryTree::RemoveNode(ZDirectoryNode& node, bool notify)
{
    ZDirectoryNode* parent = node.GetParent();
    if (parent == nullptr)
        return;
    bool below = false;
    for (const ZDirectoryNode* n = GetSelected(); n != nullptr && !below; n = n->GetParent())
        below = n == &node;
    if (below)
    {
        // The selection moves while the node still exists: index 2 goes to sibling 1, index 0 to
        // the parent.
        const int32_t index = node.GetIndex();
        ZDirectoryNode* next = index > 0 ? parent->GetChild(index - 1) : parent;
        if (next != GetSelected())
        {
            SetSelected(next);
            ScrollToNode(next);
            Invalidate();
            if (notify)
                PostSelectionChange();
        }
    }
    parent->RemoveChildAt(node.GetIndex(), false, true);
    Refresh();
}

void ZDirectoryTree::OpenMenu(std::unique_ptr<ZPopupMenu> menu)
{
    // The assignment deletes the previous menu. The member keeps the new one alive, as
    // ShowModalAsync does not wait for a choice.
    popupMenu_ = std::move(menu);
    popupMenu_->MeasureRows();
    popupMenu_->ShowModalAsync();
}
