#pragma once
// ZDirectoryTree: the tree control over the folders of a path (the "directorytree" element's tree). Rows, mouse,
// keys, painting and the stored state are the generic tree's; its nodes read their folders when they are first
// needed and forget them when closed, so a folder opened again shows what is on disk then. A stored state names
// folders by their names and reads each folder on the way to the selected one. The root row shows "Root" or the
// root's path in italics. Its button bar creates, renames and deletes folders (after asking, through
// ZFilePrompts) and, over the whole system, re-roots the tree at the standard folders, a drive or a favourite
// (ZDirectoryTreeButtons.cpp). GUI thread only.
//
//   auto* tree = new ZDirectoryTree(&panel, ZString("Tree"), ZString(), false, true);
//   tree->CreateButtons();
//   tree->SelectPath(lastFolder, false);

#include "library/core/strings/ZStringArray.h"
#include "library/gui/controls/lists/ZDirectoryNode.h"
#include "library/gui/controls/lists/ZTreeControl.h"

#include <memory>
#include <vector>

class ZPopupMenu;

class ZDirectoryTree : public ZTreeControlOf<ZDirectoryNode>
{
public:
    // Values of the favourites menu's two commands.
    static constexpr int32_t kAddFavourite = 10000;
    static constexpr int32_t kRemoveFavourite = 10001;

    // A tree over the folder at path (the empty path: the file systems' roots and the standard folders), its
    // files listed too when asked. A click opens its row's path without closing the root's other children first.
    // Decorated: rows at least 18 pixels high, and folders take priority and font from their ".dirsettings".
    ZDirectoryTree(ZControl* parent, const ZString& name, const ZString& path, bool listFiles, bool decorated = false);
    ~ZDirectoryTree() override;

    // The node's folder (or file) path; the root's for null.
    ZString GetNodePath(const ZDirectoryNode* node) const;
    static ZString GetNodePath(const ZDirectoryNode& node) { return node.GetPath(); }
    // The folder of the selected node, of the root without one.
    ZString GetSelectedPath() const { return GetNodePath(GetSelected()); }
    // Reads the node's folder again, and again each folder below it that was read; a selection below it moves to
    // the node first.
    void RereadNode(ZDirectoryNode& node);

    // The node at the path below the root ("/" between names, compared in natural order), reading folders on the
    // way; with deepestMatch the deepest folder found when the rest is missing, else null then.
    ZDirectoryNode* FindNode(const ZString& relativePath, bool deepestMatch);
    // Opens the way to the folder (its deepest existing part) and makes it current; notify posts the
    // selection-changed event when the selection moved.
    void SelectRelativePath(const ZString& relativePath, bool notify);
    void SelectPath(const ZString& fullPath, bool notify);
    // A new root (the previous nodes deleted); its row shows path when showPathAsCaption and path is not empty,
    // else "Root". notify posts the change and selection-changed events.
    void SetRootPath(const ZString& path, bool notify, bool showPathAsCaption);
    // Takes out a node whose folder was deleted; the selection moves to its previous sibling or its parent.
    void RemoveNode(ZDirectoryNode& node, bool notify);
    const ZCaption& GetRootCaption() const { return rootCaption_; }

    // ---- The button bar (ZDirectoryTreeButtons.cpp) ----
    // "create", "rename" and "delete" at the bottom; over the whole system also "Root", "Home", "Desktop",
    // "Documents", "Downloads", "Drives" and "Favourites" at the left. Once, after construction.
    void CreateButtons();
    // Asks for a name and creates the folder (and any missing one on the way) under the current folder.
    void CreateFolder();
    // Asks for the current folder's new name and renames it on disk.
    void RenameFolder();
    // Asks, then deletes the current folder with everything in it (never the root).
    void DeleteFolder();
    // Re-roots at the quick button's folder (0 "Root" .. 4 "Downloads").
    void ShowRootFolder(int32_t index);
    // The drives menu, and its choice (a negative value: none).
    void ShowDrivesMenu();
    void OnDriveChosen(int64_t value);
    // The paths of the open drives or favourites menu, in menu order.
    ZStringArray& GetMenuPaths() { return menuPaths_; }
    const ZStringArray& GetSpecialFolderPaths() const { return specialFolderPaths_; }
    ZPopupMenu* GetPopupMenu() const { return popupMenu_.get(); }
    // Replaces the open menu (the previous one is deleted) with the favourites menu, whose choice goes to
    // ZFavouritePaths::Update, and opens it without waiting.
    void OpenFavouritesMenu(std::unique_ptr<ZPopupMenu> menu);

protected:
    ZCaption GetItemCaption(const ZDirectoryNode& node, uint8_t rowFlags) const override;

private:
    static ZDirectoryNode* WalkDown(ZDirectoryNode& from, const ZString& path, bool deepestMatch);
    // Opens the way to the node and makes it current.
    void SelectNode(ZDirectoryNode* node, bool notify);
    void SetRootCaption(const ZString& text);
    void OpenMenu(std::unique_ptr<ZPopupMenu> menu);
    void OnCreateClicked(ZEvent32::PayloadType*) { CreateFolder(); }
    void OnRenameClicked(ZEvent32::PayloadType*) { RenameFolder(); }
    void OnDeleteClicked(ZEvent32::PayloadType*) { DeleteFolder(); }
    void OnRootButtonClicked(ZEvent32::PayloadType* payload);
    void OnDrivesClicked(ZEvent32::PayloadType*) { ShowDrivesMenu(); }
    void OnFavouritesClicked(ZEvent32::PayloadType*);
    void OnDriveMenuChosen(ZEvent40::PayloadType* payload);
    void OnFavouriteMenuChosen(ZEvent40::PayloadType* payload);

    ZCaption rootCaption_;
    std::unique_ptr<ZPopupMenu> popupMenu_;
    ZStringArray specialFolderPaths_;
    ZStringArray menuPaths_;
    std::vector<ZControl*> rootButtons_;  // "Root" .. "Downloads", in the order of specialFolderPaths_
};

extern template class ZTreeControlOf<ZDirectoryNode>;
