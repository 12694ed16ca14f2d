#pragma once
// Field stores of the bidirectional Store operations: saving writes an attribute only when the value differs
// from the one its absence means; loading sets the field to the attribute's value, or to that default when the
// attribute is absent. Values of another type are converted, never rejected.

#include "library/io/xml/ZStoreContext.h"

#include <cmath>
#include <cstdint>

namespace zstore
{
inline void Bool(const ZStoreContext& context, const ZXMLKey& key, bool& field, bool absent)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        if (field != absent)
            node.SetAttribute(key, ZVariant(field));
        return;
    }
    field = node.HasAttribute(key) ? node.GetCachedAttribute().ToBool() : absent;
}

inline void Int(const ZStoreContext& context, const ZXMLKey& key, int32_t& field, int32_t absent)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        if (field != absent)
            node.SetAttribute(key, ZVariant(field));
        return;
    }
    field = node.HasAttribute(key) ? node.GetCachedAttribute().ToInt32() : absent;
}

// Doubles count as different from the default at 1e-10 or more. A stored number that is not finite reads as
// absent: a save never writes NaN (it differs from nothing), so such a field would not load back as itself.
inline void Double(const ZStoreContext& context, const ZXMLKey& key, double& field, double absent)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        if (std::fabs(field - absent) >= 1e-10)
            node.SetAttribute(key, ZVariant(field));
        return;
    }
    const double stored = node.HasAttribute(key) ? node.GetCachedAttribute().ToDouble() : absent;
    field = std::isfinite(stored) ? stored : absent;
}

// A float through its double form, with the same rule.
inline void Float(const ZStoreContext& context, const ZXMLKey& key, float& field, float absent)
{
    double value = field;
    Double(context, key, value, absent);
    field = float(value);
}
}  // namespace zstore
