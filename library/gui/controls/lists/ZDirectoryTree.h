#pragma once
// ZDirectoryTree: the tree control over the folders of a path (the "directorytree" element's tree). Rows, mouse,
// keys, painting and the stored state are the generic tree's; its nodes read their folders when they are first
// needed and forget them when closed, so a folder opened again shows what is on disk then. A stored state names
// folders by their names and reads each folder on the way to the selected one. GUI thread only.

#include "library/gui/controls/lists/ZDirectoryNode.h"
#include "library/gui/controls/lists/ZTreeControl.h"

class ZDirectoryTree : public ZTreeControlOf<ZDirectoryNode>
{
public:
    // A tree over the folder at path (the empty path: the file systems' roots and the standard folders), its
    // files listed too when asked. A click opens its row's path without closing the root's other children first.
    ZDirectoryTree(ZControl* parent, const ZString& name, const ZString& path, bool listFiles);

    // The node's folder (or file) path.
    static ZString GetNodePath(const ZDirectoryNode& node) { return node.GetPath(); }
    // Reads the node's folder again, and again each folder below it that was read; a selection below it moves to
    // the node first.
    void RereadNode(ZDirectoryNode& node);
};

extern template class ZTreeControlOf<ZDirectoryNode>;
