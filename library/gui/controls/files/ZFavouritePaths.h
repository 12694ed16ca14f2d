#pragma once
// The favourite folders of the whole-system directory tree: one list for every product and instance, in
// "FavouritePaths.xml" of the shared user data folder (a "Path" element per folder). The file is read each time
// the menu opens and each change reads it again just before writing it, so that what another instance added
// meanwhile stays. Questions and failures reach the user through ZFilePrompts. GUI thread only.
#include "library/core/strings/ZString.h"

#include <cstdint>

class ZDirectoryTree;

struct ZFavouritePaths
{
    // The favourites file's path.
    static ZString GetFilePath();
    // Opens the menu on the tree: the favourites sorted, then "Add selected directory to favourites" and "Remove
    // selected directory from favourites". The tree's menu paths become the sorted favourites.
    static void ShowMenu(ZDirectoryTree& tree);
    // The menu's choice: a favourite's index, ZDirectoryTree::kAddFavourite or kRemoveFavourite; negative: none.
    static void Update(ZDirectoryTree& tree, int64_t value);
};
