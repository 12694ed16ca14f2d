#pragma once
// The row and area settings of an equaliser's analyser graph, stored under the equaliser's "Areas" element.
// The analyser layer owns what the rows hold: it installs the row store, and until then the element stays as
// it is (empty when saved).
//
// Threads: StoreRows under the owner's state locks; the graph that draws the areas takes the same lock.

#include "library/core/threads/ZLock.h"
#include "library/io/xml/ZStoreContext.h"

class ZGraphSettings
{
public:
    using RowStore = void (*)(ZGraphSettings& settings, const ZStoreContext& context);

    // Saves or loads the rows ("Alpha", "Item", "RowHeight", "FromTop", "InvertRows", "MaximizeRows",
    // "BorderAlpha") through the installed row store, holding the areas' lock.
    void StoreRows(const ZStoreContext& context)
    {
        if (rowStore == nullptr)
            return;
        const ZLockGuard guard = ZLockGuard::Wait(lock);
        rowStore(*this, context);
    }

    RowStore rowStore = nullptr;
    // Held by StoreRows and by the graph while it draws the areas.
    ZLock lock;
    // The row store's own data.
    void* rows = nullptr;
};
