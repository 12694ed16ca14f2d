#pragma once
// Shared by the tests of the library globals and the module: counts library starts and stops through
// the lifecycle hook, builds small resource libraries, and puts the process-wide state back afterwards.
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/runtime/ZLibraryGlobals.h"
#include "library/runtime/ZModule.h"
#include "library/runtime/ZResourceRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace librarytest
{
inline std::atomic<int> starts{0};
inline std::atomic<int> stops{0};

inline void CountLifecycle(bool started) { (started ? starts : stops).fetch_add(1); }

// A resource library with one uncompressed resource per (id, content) pair.
inline std::vector<uint8_t> MakeLibrary(const std::vector<std::pair<std::string, std::string>>& items)
{
    ZXMLNode root(ZString("library"));
    ZXMLNode& resources = root.AppendChild(ZString("resources"));
    std::string data;
    for (const auto& [id, content] : items)
    {
        ZXMLNode& entry = resources.AppendChild(ZString("resource"));
        entry.SetAttribute(ZXMLKey("id"), ZVariant(ZString::FromCString(id.c_str())));
        entry.SetAttribute(ZXMLKey("offset"), ZVariant(static_cast<int32_t>(data.size())));
        entry.SetAttribute(ZXMLKey("size"), ZVariant(static_cast<int32_t>(content.size())));
        data += content;
    }
    ZMemoryStream index;
    ZXMLDocument::Save(root, index, true);
    std::vector<uint8_t> out;
    auto put = [&](uint32_t v)
    {
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<uint8_t>(v >> shift));
    };
    put(0);
    put(static_cast<uint32_t>(index.GetSize()));
    put(static_cast<uint32_t>(data.size()));
    out.insert(out.end(), index.GetData(), index.GetData() + index.GetSize());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Counts starts and stops from zero; afterwards the library is stopped and nothing is left registered.
class LibraryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        starts = 0;
        stops = 0;
        ZLibraryGlobals::SetLifecycleHook(&CountLifecycle);
    }
    void TearDown() override
    {
        ZLibraryGlobals& globals = ZLibraryGlobals::Get();
        {
            const ZLockGuard guard = ZLockGuard::Wait(globals.GetModuleLock());
            EXPECT_EQ(globals.GetModuleRegistry().GetEntryCount(), 0) << "a test left a module registered";
            globals.GetModuleRegistry().ClearOwned(false, true);
            globals.Shutdown();
        }
        ZLibraryGlobals::SetLifecycleHook(nullptr);
        RegisterResourceLibraryBlob(nullptr, 0);
        RegisterStaticTextTable(nullptr);
    }
};
}
