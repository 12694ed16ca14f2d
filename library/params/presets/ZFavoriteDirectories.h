#pragma once
// The favourite folders of file parameters, kept per user in "FavoriteDirectories.xml" (XML text in the module's user
// data folder): a root "FavoriteDirectories" with one "Dir" per favourite ("Path" as the parameter stores it,
// "Global" its custom-path flag). Read afresh on every use; a missing or damaged file means no favourites. The
// favourites menu itself belongs to the editor. GUI thread.

#include "library/core/strings/ZString.h"

#include <cstdint>
#include <vector>

struct ZFavoriteDirectory
{
    ZString path;
    bool global = false;
};

class ZFavoriteDirectories
{
public:
    static constexpr const char* kFileName = "FavoriteDirectories.xml";
    static constexpr int32_t kActionValue = 10000;

    // Reads the file at filePath; any failure leaves the list empty.
    void Load(const ZString& filePath);
    // Writes the list as XML text (replacing the file only once it is complete). Throws the file's error.
    void Save(const ZString& filePath) const;
    // The last favourite whose path equals path (case and accents aside), or -1.
    int32_t FindMatch(const ZString& path) const;
    // The menu's caption of a favourite ("default" for an empty path) and of the action item.
    static ZString GetCaption(const ZFavoriteDirectory& favourite);
    static ZString GetActionCaption(int32_t match);
    // The action item: appends {path, global} when match is -1, else removes the favourite at match.
    void ApplyAction(int32_t match, const ZString& path, bool global);

    std::vector<ZFavoriteDirectory> entries;
};

// A path dropped on a file parameter: inside root it is stored relative with the custom flag cleared, outside it
// absolute with the flag set. The first min(length) characters are compared, case and accents aside.
void ResolveDroppedParameterPath(const ZString& root, const ZString& dropped, ZString& storedPath, bool& custom);

// The order preset stepping walks preset files of a folder tree: files directly in the folder first, then natural
// order ("b", "Sub/a", "a10", "a9" sort as a9, a10, b, Sub/a).
int32_t ComparePresetFilePaths(const ZString& a, const ZString& b);
