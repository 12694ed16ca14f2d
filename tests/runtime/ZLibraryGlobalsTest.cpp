#include "library/runtime/ZLibraryGlobals.h"

#include "library/core/ZException.h"
#include "library/core/text/ZTextCodec.h"
#include "library/core/threads/ZLock.h"
#include "library/core/threads/ZWorkerPool.h"
#include "library/io/resources/ZResourceLibrary.h"
#include "library/kernels/ZVectorKernels.h"
#include "library/runtime/ZResourceRegistry.h"
#include "tests/runtime/ZLibraryTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using librarytest::starts;
using librarytest::stops;

class ZLibraryGlobalsTest : public librarytest::LibraryFixture
{
protected:
    void Start()
    {
        const ZLockGuard guard = ZLockGuard::Wait(globals.GetModuleLock());
        globals.Start();
    }
    void Shutdown()
    {
        const ZLockGuard guard = ZLockGuard::Wait(globals.GetModuleLock());
        globals.Shutdown();
    }

    ZLibraryGlobals& globals = ZLibraryGlobals::Get();
};

const ZStaticTextEntry kTexts[] = {
    {"greeting", "a{{{Name}}}c"}, {"name", "x"},      {"missing", "a{{{nobody}}}c"}, {"open", "a{{{name"},
    {"loop", "<{{{loop}}}>"},     {nullptr, nullptr},
};
}

TEST_F(ZLibraryGlobalsTest, StartTwiceLoadsTheBuiltInLibraryOnce)
{
    const std::vector<uint8_t> blob = librarytest::MakeLibrary({{"zstyle", "style bytes"}});
    RegisterResourceLibraryBlob(blob.data(), static_cast<int32_t>(blob.size()));

    Start();
    ZResourceLibrary& library = globals.GetResourceLibrary();
    ASSERT_TRUE(library.HasResource(ZString("ZSTYLE")));
    const uint8_t* bytes = library.FindResource(ZString("zstyle")).GetStoredBytes();
    EXPECT_TRUE(bytes >= blob.data() && bytes < blob.data() + blob.size()) << "used in place";
    Start();
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(globals.IsStarted());
    EXPECT_TRUE(IsLibraryLockActive());

    Shutdown();
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(globals.IsStarted());
    EXPECT_FALSE(IsLibraryLockActive());
    EXPECT_EQ(library.GetResourceCount(), 0);

    Start();
    EXPECT_EQ(starts, 2);
    EXPECT_TRUE(library.HasResource(ZString("zstyle")));
}

// Start binds every kernel slot, so no first call of a slot happens on an audio thread.
TEST_F(ZLibraryGlobalsTest, StartBindsEveryKernelSlot)
{
    Start();
    const int32_t level = GetCPUFeatureLevel();
    for (int32_t slot = 0; slot < ZVectorKernels::kSlotCount; ++slot)
    {
        const ZVectorKernels::ZKernelSlotInfo* info = ZVectorKernels::SlotInfo(slot);
        EXPECT_EQ(info->current(), info->kernelFor(level)) << info->name;
    }
}

TEST_F(ZLibraryGlobalsTest, WithoutRecordedDataTheLibraryStaysEmpty)
{
    Start();
    EXPECT_FALSE(globals.GetResourceLibrary().IsLoaded());
    EXPECT_TRUE(ExpandTextResource(ZString("greeting")).IsEmpty());
}

TEST_F(ZLibraryGlobalsTest, DamagedBuiltInLibraryLeavesTheLibraryStopped)
{
    std::vector<uint8_t> blob = librarytest::MakeLibrary({{"zstyle", "style bytes"}});
    blob.resize(blob.size() - 3);
    RegisterResourceLibraryBlob(blob.data(), static_cast<int32_t>(blob.size()));
    try
    {
        Start();
        FAIL() << "no exception";
    }
    catch (const ZException& error)
    {
        EXPECT_EQ(error.GetMessage().ToUTF8String(), "Could not read the required data from stream.");
    }
    EXPECT_FALSE(globals.IsStarted());
    EXPECT_EQ(starts, 0);

    const std::vector<uint8_t> good = librarytest::MakeLibrary({{"zstyle", "style bytes"}});
    RegisterResourceLibraryBlob(good.data(), static_cast<int32_t>(good.size()));
    Start();
    EXPECT_TRUE(globals.IsStarted());
}

TEST_F(ZLibraryGlobalsTest, StaticTextsExpandTheirReferences)
{
    RegisterStaticTextTable(kTexts);
    Start();
    struct Case
    {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"greeting", "axc"}, {"GREETING", "axc"}, {"missing", "ac"}, {"open", "a{{{name"}, {"unknown", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandTextResource(ZString(c.name)).ToUTF8String(), c.expected) << c.name;
    // A text that refers to itself ends at the nesting limit.
    const std::string loop = ExpandTextResource(ZString("loop")).ToUTF8String();
    EXPECT_EQ(loop.front(), '<');
    EXPECT_EQ(loop.back(), '>');

    Shutdown();
    EXPECT_TRUE(ExpandTextResource(ZString("greeting")).IsEmpty());
    Start();
    EXPECT_EQ(ExpandTextResource(ZString("greeting")).ToUTF8String(), "axc");
}

TEST_F(ZLibraryGlobalsTest, ShutdownStopsThePoolsAndRunsTheReleaseSteps)
{
    static std::vector<std::string> order;
    static ZLibraryGlobals* self = nullptr;
    order.clear();
    self = &globals;
    ZLibraryGlobals::SetShutdownStep(ZLibraryGlobals::kReleaseGuiElements, [] { order.push_back("gui"); });
    ZLibraryGlobals::SetShutdownStep(
        ZLibraryGlobals::kReleaseFontFaces,
        [] { order.push_back(self->GetFontLock().IsHeldByCurrentThread() ? "fonts locked" : "fonts"); });
    ZLibraryGlobals::SetShutdownStep(
        ZLibraryGlobals::kReleaseTextures,
        []
        {
            order.push_back(self->GetTextureLock().IsHeldByCurrentThread() ? "textures locked" : "textures");
            throw ZException(ZString("contained"));
        });

    Start();
    EXPECT_EQ(globals.GetSecondWorkerPool().GetPriorityIndex(), 5);
    globals.GetWorkerPool().SetThreadCount(2);
    ZTextCodec::GetByName(ZString("windows-1252"));
    Shutdown();

    EXPECT_EQ(globals.GetWorkerPool().GetThreadCount(), 0);
    EXPECT_EQ(order, (std::vector<std::string>{"gui", "fonts locked", "textures locked"}));
    // The codec registry is filled again on the next lookup by name.
    EXPECT_NE(ZTextCodec::GetByName(ZString("windows-1252")), nullptr);

    for (int32_t which = 0; which < ZLibraryGlobals::kReleaseCount; ++which)
        ZLibraryGlobals::SetShutdownStep(static_cast<ZLibraryGlobals::ReleaseStep>(which), nullptr);
}
