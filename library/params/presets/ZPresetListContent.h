#pragma once
// What the presets window's list shows for a folder: which presets, in which order, under which caption, the
// search over name and information ('|' or, blanks and '&' and, letter case aside), the favourites filter, the
// sorting by caption and the repair of duplicate names; the counts behind the folder labels and the enabling of
// the window's buttons. The window's controls draw these rows; nothing here draws. GUI thread, as the manager.
//
//   ZPresetListContent content;
//   content.Fill(folderElement, isRoot, options, manager.GetTarget());
//   if (content.GetRenamedCount() > 0) manager.WriteBack();   // the repaired names are kept for good

#include "library/core/strings/ZString.h"
#include "library/io/xml/ZXMLNode.h"

#include <cstdint>
#include <vector>

class ZPresetable;
class ZSearchQuery;

class ZPresetListContent
{
public:
    struct Options
    {
        bool presetsNamed = true;  // the document's presets carry names (search and repair need them)
        bool autoOpen = false;  // a folder other than the root lists its sub-folders' presets too
        bool favouritesOnly = false;
        bool sortByName = false;
        ZString searchText;  // empty: no search
    };
    struct Row
    {
        ZXMLNode* preset = nullptr;  // stays the document's
        ZString caption;
        bool favourite = false;  // drawn with the heart
    };

    // Lists the presets of folder (the document root when isRoot): with a search text, or with auto-open on a
    // folder other than the root, every preset below it depth-first in document order; otherwise the folder's own
    // presets, where a name met before (letter case aside) is changed until it is free ("X" for an empty one, the
    // last capital letter A to Y stepped on, else " A" appended; at most 100 tries) and stored in the element.
    // target names the rows (its LoadName); a preset without "name" is not listed.
    void Fill(ZXMLNode& folder, bool isRoot, const Options& options, ZPresetable* target);

    const std::vector<Row>& GetRows() const { return rows_; }
    // Names the last fill changed in the document (the caller writes it back when above 0).
    int32_t GetRenamedCount() const { return renamed_; }
    // The rows may be dragged to another place: the folder's own presets are listed and it has no sub-folder.
    bool CanMoveRows() const { return movable_; }

    // The window's buttons for a listed folder (null: the root) and the rows shown.
    struct Buttons
    {
        bool folderAddImport = true;  // not inside "ONLINE EXCHANGE"
        bool folderRenameDelete = false;  // a folder other than the root
        bool presetActions = false;  // Load, Rename, Replace, Delete, Submit: a row to act on
        bool permanentSort = false;  // rows of the folder's own presets only
    };
    Buttons GetButtons(const ZXMLNode* listedFolder) const;

private:
    std::vector<Row> rows_;
    int32_t renamed_ = 0;
    bool movable_ = false;
    // Presets below the folder were listed, and it has sub-folders: the rows are no order of the folder's own.
    bool subtreeWithFolders_ = false;
};

// The presets anywhere below folder, and those of them whose name and information match query (all without one).
void CountFolderPresets(const ZXMLNode& folder, const ZSearchQuery* query, int32_t& total, int32_t& matched);
// The name a duplicate takes next: "X" for an empty one, the last capital letter A to Y stepped on, else " A" after.
ZString NextPresetNameCandidate(const ZString& name);
