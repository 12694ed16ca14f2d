#pragma once
// The value types of GUI descriptions: the 30 names a "value" or "maxvalue" element's "type" may give, each with
// the object it builds before the element is read (its built-in range, default and display). The registry
// (ZGUIFactory) holds them as its value creators. GUI thread only.
#include <cstdint>
#include <memory>
#include <span>

class ZBoundValue;

struct ZGUIValueType
{
    const char* name;
    // A new value object at the type's built-in state, owned by the caller.
    std::unique_ptr<ZBoundValue> (*create)();
};

// In registration order: "int", "int32", "int64", ... "checkboxstate".
std::span<const ZGUIValueType> GetGUIValueTypes();
