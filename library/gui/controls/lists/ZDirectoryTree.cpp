#include "library/gui/controls/lists/ZDirectoryTree.h"

#include "library/gui/controls/lists/ZTreeControlImpl.h"
#include "library/gui/controls/lists/ZTreeControlStateImpl.h"

template class ZTreeControlOf<ZDirectoryNode>;

ZDirectoryTree::ZDirectoryTree(ZControl* parent, const ZString& name, const ZString& path, bool listFiles)
    : ZTreeControlOf<ZDirectoryNode>(parent, name)
{
    SetTreeFlags(GetTreeFlags() & ~kClosePathsFirst);
    SetRoot(ZDirectoryNode::MakeRoot(path, listFiles).release(), true);
    GetRoot()->SetOpen(true);
}

void ZDirectoryTree::RereadNode(ZDirectoryNode& node)
{
    CloseNode(node);
    node.Reread();
    Refresh();
}
