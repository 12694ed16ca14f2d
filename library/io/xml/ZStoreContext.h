#pragma once
// The argument of every bidirectional Store operation: one operation both saves and loads, chosen by the mode.

#include "library/io/xml/ZXMLNode.h"

#include <cstdint>

struct ZStoreContext
{
    static constexpr uint8_t kSaving = 1;  // clear: loading
    static constexpr uint8_t kShortParameterKeys = 2;  // on load: parameters are stored under "#" + key

    uint8_t mode = 0;
    ZXMLNode* node = nullptr;  // borrowed; the element to fill or read

    bool IsSaving() const { return (mode & kSaving) != 0; }
    bool IsLoading() const { return (mode & kSaving) == 0; }
    ZXMLNode& Node() const { return *node; }
    // A context for a child element that keeps both mode bits.
    ZStoreContext For(ZXMLNode& child) const { return {uint8_t(mode & (kSaving | kShortParameterKeys)), &child}; }
};
