#pragma once
#include "library/io/xml/ZXMLNode.h"

#include <cstdint>

// The argument of every bidirectional Store: one operation both saves and loads, chosen by the flags, on the
// element given. Bit 0 set: saving (clear: loading). Bit 1: when loading, read keys in the short form
// ("#" + key); children formed from a context pass both bits on.
struct ZStoreContext
{
    static constexpr uint8_t kSaving = 1;
    static constexpr uint8_t kShortKeys = 2;

    uint8_t flags = 0;
    ZXMLNode* node = nullptr;  // borrowed; the element to fill or read

    bool IsSaving() const { return (flags & kSaving) != 0; }
    bool IsLoading() const { return (flags & kSaving) == 0; }
    bool UsesShortKeys() const { return (flags & kShortKeys) != 0; }
    ZXMLNode& Node() const { return *node; }

    // A context on another element with the same direction and key form.
    ZStoreContext For(ZXMLNode& element) const
    {
        return ZStoreContext{uint8_t(flags & (kSaving | kShortKeys)), &element};
    }
};

// Bit 0 of a root element's flags: the tree is a preset or an undo snapshot, so only the objects that take
// part in presets load or save themselves from it.
constexpr uint8_t kXMLPresetFlag = 1;

inline ZXMLNode& XMLRootOf(ZXMLNode& element)
{
    ZXMLNode* node = &element;
    while (node->GetParent() != nullptr)
        node = node->GetParent();
    return *node;
}

inline bool IsPresetTree(ZXMLNode& element) { return (XMLRootOf(element).GetFlags() & kXMLPresetFlag) != 0; }

inline void SetPresetTree(ZXMLNode& root, bool preset)
{
    root.SetFlags(uint8_t(preset ? (root.GetFlags() | kXMLPresetFlag) : (root.GetFlags() & ~kXMLPresetFlag)));
}

// The child `name` of `parent` for a Store that reaches one in both directions: made when saving; when loading,
// the tree's own, or else `missing` (the caller's empty element, named and flagged as the tree's root is) when
// the tree holds none. A load so reads an absent child as the empty one it would have found, and leaves the
// tree as it was given.
inline ZXMLNode& StoreChildOf(const ZStoreContext& context, ZXMLNode& parent, const ZString& name, ZXMLNode& missing)
{
    if (context.IsSaving())
        return parent.SubItem(name);
    if (ZXMLNode* child = parent.FindSubItem(name))
        return *child;
    missing.SetName(name);
    missing.SetFlags(XMLRootOf(parent).GetFlags());
    return missing;
}
