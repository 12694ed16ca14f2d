#include "library/runtime/ZResourceRegistry.h"

#include "library/core/containers/ZNamedRegistry.h"
#include "library/runtime/ZLibraryGlobals.h"

#include <atomic>

namespace
{
// Constant-initialised, so static initialisers of other files may record before this file's run.
std::atomic<const uint8_t*> g_blobData{nullptr};
std::atomic<int32_t> g_blobSize{0};
std::atomic<const ZStaticTextEntry*> g_textTable{nullptr};
}

void RegisterResourceLibraryBlob(const uint8_t* data, int32_t size)
{
    const bool valid = data != nullptr && size > 0;
    g_blobData.store(valid ? data : nullptr, std::memory_order_release);
    g_blobSize.store(valid ? size : 0, std::memory_order_release);
}

const uint8_t* GetResourceLibraryBlob(int32_t& size)
{
    size = g_blobSize.load(std::memory_order_acquire);
    return g_blobData.load(std::memory_order_acquire);
}

void RegisterStaticTextTable(const ZStaticTextEntry* table) { g_textTable.store(table, std::memory_order_release); }

const ZStaticTextEntry* GetStaticTextTable() { return g_textTable.load(std::memory_order_acquire); }

ZString ExpandTextResource(const ZString& name)
{
    return ExpandTextResource(ZLibraryGlobals::Get().GetTextTable(), name);
}
