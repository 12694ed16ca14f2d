#pragma once
// The frequency areas of an equaliser's graph: named, coloured stripes over frequency ranges in horizontal rows
// (where an instrument's range lies, say), with the rows' layout, stored under the equaliser's "Areas" element.
// An installed row store replaces the built-in one.
//
// Threads: StoreRows under the owner's state locks; the graph that draws the areas takes the same lock.

#include "library/core/ZColor.h"
#include "library/core/strings/ZString.h"
#include "library/core/threads/ZLock.h"
#include "library/io/xml/ZStoreContext.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZXMLNode;

struct ZGraphArea
{
    // Edges in log10 Hz over 20 Hz .. 20 kHz; a missing edge loads as 440 Hz.
    static constexpr double kMinX = 1.3010299956639813;
    static constexpr double kMaxX = 4.301029995663981;
    static constexpr double kDefaultX = 2.6434526764861874;

    ZString name{"Undefined"};
    double minimum = kDefaultX;
    double maximum = kDefaultX;
    ZColor color{0x64FF0000u};
    bool enabled = true;
    int32_t row = 0;
    int32_t height = 1;

    // "Min" and "Max" (children with "value"), "Color" (RRGGBBAA; six digits are opaque, none opaque black),
    // "Enabled", "Row", "Height", "Name". A load keeps what the element does not hold, edges aside.
    void Store(const ZStoreContext& context);
};

class ZGraphSettings
{
public:
    using RowStore = void (*)(ZGraphSettings& settings, const ZStoreContext& context);

    // Saves or loads the areas ("Item" children, a load replacing them all) and "RowHeight", "FromTop",
    // "InvertRows", "MaximizeRows", "Alpha" and "BorderAlpha" (each saved only off its default), holding the
    // areas' lock.
    void StoreRows(const ZStoreContext& context);
    // The areas as "Item" children of the context's element: a save appends them to what is there; a load
    // replaces the list when clearFirst is set.
    void StoreItems(const ZStoreContext& context, const char* elementName, bool clearFirst);

    std::vector<std::unique_ptr<ZGraphArea>> areas;
    // Unscaled pixels of one row.
    int32_t rowHeight = 20;
    // Rows counted down from the graph's top instead of up from its bottom.
    bool fromTop = false;
    // The rows in use in reverse order.
    bool invertRows = false;
    // The rows in use share the graph's height.
    bool maximizeRows = true;
    // Opacity of an area's fill and of its outline.
    double alpha = 0.5;
    double borderAlpha = 1.0;

    RowStore rowStore = nullptr;
    // Held by StoreRows and by the graph while it draws the areas.
    ZLock lock;
    // An installed row store's own data.
    void* rows = nullptr;
};
