#pragma once
// One folder of the presets window's folder tree, built from the document's "Directory" elements: children sorted
// by name (case and accents aside), the randomizer folders hidden at every depth unless authoring mode is on. The
// window's tree control draws the nodes and keeps their captions. GUI thread.

#include "library/core/strings/ZString.h"
#include "library/io/xml/ZXMLNode.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZPresetFolderNode
{
public:
    // Open, with the tree's bits 4 and 32.
    static constexpr uint32_t kNewNodeFlags = 52;
    static constexpr uint32_t kFlagOpen = 16;

    ZPresetFolderNode() = default;
    ZPresetFolderNode(const ZPresetFolderNode&) = delete;
    ZPresetFolderNode& operator=(const ZPresetFolderNode&) = delete;

    // Fills the node's subtree from element (the document root for the root node). Throws "Could not find
    // required attribute (Name)." for a folder without a name; the nodes built so far stay.
    void Build(ZXMLNode& folderElement);
    // A new child for a folder element just appended to this node's element, linked last (unsorted until the next
    // Build).
    ZPresetFolderNode& AppendChild(ZXMLNode& folderElement, const ZString& name);
    // Removes child (and its subtree) from the children; the caller deletes the element.
    void RemoveChild(ZPresetFolderNode& child);
    // The node of element in this subtree, or null.
    ZPresetFolderNode* FindNode(const ZXMLNode* folderElement);

    uint32_t flags = kNewNodeFlags;
    ZPresetFolderNode* parent = nullptr;
    ZPresetFolderNode* next = nullptr;
    ZPresetFolderNode* previous = nullptr;
    int32_t depth = 0;
    std::vector<std::unique_ptr<ZPresetFolderNode>> children;
    ZString name;
    ZXMLNode* element = nullptr;

private:
    void Relink();
};
