/*
 * Keeps the user's favourite directories in an XML file and offers them in a menu of the directory
 * tree. ShowMenu reads the file into the tree's menu paths and opens a menu whose values are
 * indexes into that list; Update takes the chosen value and adds, removes or opens a favourite.
 * The list must therefore stay unchanged between the two calls. Adding and removing read the file
 * again and write it back, without updating the list, which ShowMenu refills the next time.
 */
#include "library/gui/controls/files/ZFavouritePaths.h"

#include "library/core/ZException.h"
#include "library/gui/controls/files/ZDirectoryIcons.h"
#include "library/gui/controls/files/ZFilePrompts.h"
#include "library/gui/controls/lists/ZDirectoryTree.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/runtime/ZModule.h"

#include <memory>

namespace
{
// Standard icons of the style.
constexpr int32_t kIconAdd = 12;
constexpr int32_t kIconDelete = 13;

// The element name is compared without regard to case; children with other names are passed over.
bool IsPath(const ZXMLNode& element) { return element.GetName().EqualsNoCase(ZString("Path")); }

// The first "Path" element holding exactly path; null when none.
ZXMLNode* FindPath(ZXMLNode& root, const ZString& path)
{
    // Stops at the first match, so a path that stands in the file twice loses one entry per
    // removal.
    for (ZXMLNode* child = root.GetFirstChild(); child != nullptr; child = child->GetNext())
        if (IsPath(*child) && child->GetValue().ToString() == path)
            return child;
    return nullptr;
}

// Reads the file again, takes the path out and writes it; false (with the error shown) when that failed.
void RemoveFromFile(ZDirectoryTree& tree, const ZString& path, bool tellWhenMissing)
{
    ZXMLNode root(ZString("FavouritePaths"));
    try
    {
        // A file that cannot be read ends the removal here, before anything is written over it.
        ZXMLDocument::LoadFromFile(root, ZFavouritePaths::GetFilePath());
    }
    catch (const ZException& error)
    {
        ZFilePrompts::ShowError(tree, error.GetMessage());
        return;
    }
    ZXMLNode* element = FindPath(root, path);
    // The entry may have gone from the file since the menu was opened. The caller decides whether
    // that is worth a message.
    if (element == nullptr)
    {
        if (tellWhenMissing)
            ZFilePrompts::ShowInformation(
                tree, ZFilePrompts::Format("Directory '{0}' is not present in the Favourites.", path));
        return;
    }
    root.GetChildren().Remove(element, false);
    try
    {
        ZXMLDocument::SaveXMLTextToFile(root, ZFavouritePaths::GetFilePath(), false);
    }
    catch (const ZException& error)
    {
        ZFilePrompts::ShowError(tree, error.GetMessage());
    }
}
}  // namespace

ZString ZFavouritePaths::GetFilePath()
{
    return ZModule::GetDataPath_File_UserShared(ZString("FavouritePaths.xml"), false);
}

void ZFavouritePaths::ShowMenu(ZDirectoryTree& tree)
{
    ZXMLNode root(ZString("FavouritePaths"));
    try
    {
        ZXMLDocument::LoadFromFile(root, GetFilePath());
    }
    catch (const ZException&)
    {
        // No file yet, or an unreadable one: no favourites.
    }
    ZStringArray& paths = tree.GetMenuPaths();
    // The list belongs to the tree and is used again at each opening, so the entries of the
    // previous menu have to go first.
    paths.Clear();
    for (const ZXMLNode* child = root.GetFirstChild(); child != nullptr; child = child->GetNext())
        if (IsPath(*child))
            paths.Add(child->GetValue().ToString());
    // Sorted before the items are made, as an item's value is its index in the sorted list: three
    // favourites get the values 0, 1 and 2.
    paths.Sort();
    auto menu = std::make_unique<ZPopupMenu>(&tree, ZString());
    for (int32_t i = 0; i < paths.GetCount(); ++i)
        menu->AddItem(paths[i], ZString(), ZPathIcon::kDirectory, uint64_t(i));
    // The two commands share the value space with the indexes. Their constants must not be
    // negative, which Update ignores, and must lie above any index, as Update tests for them
    // first.
    menu->AddSeparator();
    menu->AddItem(ZString("Add selected directory to favourites"), ZString(), kIconAdd,
                  uint64_t(ZDirectoryTree::kAddFavourite));
    menu->AddItem(ZString("Remove selected directory from favourites"), ZString(), kIconDelete,
                  uint64_t(ZDirectoryTree::kRemoveFavourite));
    // The tree takes over ownership of the menu.
    tree.OpenFavouritesMenu(std::move(menu));
}

// Handles a value from the menu that ShowMenu built: one of the two commands, or the index of a
// favourite.
void ZFavouritePaths::Update(ZDirectoryTree& tree, int64_t value)
{
    if (value < 0)
        return;
    const ZString dir = tree.GetSelectedPath();
    const ZStringArray& paths = tree.GetMenuPaths();
    if (value == ZDirectoryTree::kAddFavourite)
    {
        // Duplicates are looked for in the list read when the menu was opened, not in the file.
        for (int32_t i = 0; i < paths.GetCount(); ++i)
            if (paths[i] == dir)
            {
                ZFilePrompts::ShowInformation(
                    tree, ZFilePrompts::Format("Directory '{0}' already is in the Favourites.", dir));
                return;
            }
        ZXMLNode root(ZString("FavouritePaths"));
        try
        {
            ZXMLDocument::LoadFromFile(root, GetFilePath());
        }
        catch (const ZException&)
        {
            // The first favourite starts the file.
        }
        root.AppendChild(ZString("Path")).GetValue() = ZVariant(dir);
        try
        {
            // The folder of the file may not exist before the first favourite is saved. Creating
            // it inside the try shows a ZException from it in the same way as one from saving.
            CreateDirectoryPath(GetDirectoryPart(GetFilePath()));
            ZXMLDocument::SaveXMLTextToFile(root, GetFilePath(), false);
        }
        catch (const ZException& error)
        {
            ZFilePrompts::ShowError(tree, error.GetMessage());
        }
        return;
    }
    if (value == ZDirectoryTree::kRemoveFavourite)
    {
        RemoveFromFile(tree, dir, true);
        return;
    }
    // Rejects values beyond the list; after this check the value fits into int32_t, so the cast
    // below loses nothing.
    if (value >= paths.GetCount())
        return;
    const ZString path = paths[int32_t(value)];
    if (DirectoryExists(path))
    {
        // The root is set before the selection, so that the favourite is not looked up under
        // whatever root the tree had until now.
        tree.SetRootPath(ZString(), true, true);
        tree.SelectPath(path, true);
        return;
    }
    const ZCaption question(
        ZFilePrompts::Format("Directory '{0}' doesn't exist. Do you want to remove it from the favourites?", path),
        ZTextFlags::None);
    // The user did not ask for a removal by command here, so an entry already missing from the
    // file passes without a message.
    if (ZFilePrompts::AskQuestion(tree, question, true))
        RemoveFromFile(tree, path, false);
}
