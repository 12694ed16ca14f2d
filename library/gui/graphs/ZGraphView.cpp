/*
 * Loads and saves a graph's visible range and zoom locks in a named child element. StoreRange
 * passes each axis to StoreAxis, which repairs loaded limits, and each lock to StoreLock, which
 * maps it to a Bool.
 */
#include "library/gui/graphs/ZGraphView.h"

#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZStoreFields.h"

#include <algorithm>

namespace
{
constexpr double kViewEqual = 1e-10;
constexpr double kLargestStart = 0.9999999999;

// One axis: the start below 1, the end at most 1 and beyond the start.
void StoreAxis(const ZStoreContext& context, const ZXMLKey& startKey, const ZXMLKey& endKey, double& start, double& end)
{
    zstore::Double(context, startKey, start, 0.0);
    start = std::min(start, kLargestStart);
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        zstore::Double(context, endKey, end, 1.0);
        return;
    }
    // With start 0.5, a stored end of 0.2 becomes 0.5000000001, so the view keeps a width above
    // zero.
    if (node.HasAttribute(endKey))
        end = std::max(std::min(node.GetCachedAttribute().ToDouble(), 1.0), start + kViewEqual);
    else
        end = 1.0;
    // True only for NaN, which std::min and std::max above pass through when it is their first
    // argument.
    if (!(end == end))
        end = 1.0;
}

void StoreLock(const ZStoreContext& context, const ZXMLKey& key, uint8_t& lock)
{
    bool locked = lock != 0;
    zstore::Bool(context, key, locked, false);
    lock = locked ? 1 : 0;
}
}  // namespace

void ZGraphView::StoreRange(const ZStoreContext& context, const ZString& name)
{
    ZXMLNode& child = context.Node().SubItem(name);
    const ZStoreContext own = context.For(child);
    StoreAxis(own, "MinX", "MaxX", MinX, MaxX);
    StoreAxis(own, "MinY", "MaxY", MinY, MaxY);
    StoreLock(own, "LX", LockX);
    StoreLock(own, "LY", LockY);
    if (child.GetAttributeCount() == 0 && child.GetChildCount() == 0)
        child.Delete();
}
