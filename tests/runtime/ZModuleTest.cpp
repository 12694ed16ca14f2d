#include "library/runtime/ZModule.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZPooledBlock.h"
#include "library/core/text/ZTextCodec.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/resources/ZResourceLibrary.h"
#include "library/runtime/ZLibraryGlobals.h"
#include "library/runtime/ZResourceRegistry.h"
#include "platform/ZProcessor.h"
#include "platform/ZThreadInfo.h"
#include "tests/runtime/ZLibraryTestSupport.h"
#include "tests/support/ZSystemRootSandbox.h"
#include "tests/support/ZUtf8.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace
{
using librarytest::starts;
using librarytest::stops;

using testsupport::FromStd;

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class ZModuleTest : public librarytest::LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        folder_ = testsupport::Sandbox::Instance().Root() /
                  ("module_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(folder_);
        // The module's "own file" lies in the sandbox, so no test sees a library beside the test program.
        SetModuleInstancePath(FromStd((folder_ / "Product.so").string()));
    }
    void TearDown() override
    {
        SetModuleInstancePath(ZString());
        SetModuleFactory(nullptr);
        SetFontEngineHooks(nullptr, nullptr);
        LibraryFixture::TearDown();
    }

    static ZResourceLibrary& Library() { return ZLibraryGlobals::Get().GetResourceLibrary(); }

    std::filesystem::path folder_;
};

int g_created = 0;
int g_deleted = 0;
int g_fontUses = 0;

class CountingModule : public ZModule
{
public:
    CountingModule() { ++g_created; }
    ~CountingModule() override { ++g_deleted; }
};
}

TEST_F(ZModuleTest, NamesCompareWithoutCaseAndOnlyAddRefCounts)
{
    ZModuleIncRef(ZString("Aurovane"));
    ZModule* module = FindModule(ZString("AUROVANE"));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(ZModuleAcquire(ZString("aurovane")), module);
    EXPECT_EQ(module->GetRefCount(), 0);
    EXPECT_EQ(module->GetName().ToUTF8String(), "Aurovane");
    EXPECT_EQ(module->GetDocumentationFolder().ToUTF8String(), "Doc");
    EXPECT_EQ(module->Query(), 0);
    EXPECT_EQ(FindModule(ZString("Other")), nullptr);

    module->AddRef();
    module->AddRef();
    module->ZModuleDecRef();
    EXPECT_EQ(FindModule(ZString("Aurovane")), module);
    module->ZModuleDecRef();
    EXPECT_EQ(FindModule(ZString("Aurovane")), nullptr);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);
}

TEST_F(ZModuleTest, AcquiringAgainAfterTheLastReleaseStartsTheLibraryAgain)
{
    ZModule* first = ZModuleAcquire(ZString("Aurovane"));
    ASSERT_NE(ZTextCodec::GetByName(ZString("KOI8-R")), nullptr);
    first->AddRef();
    first->ZModuleDecRef();
    EXPECT_EQ(stops, 1);

    ZModule* second = ZModuleAcquire(ZString("Aurovane"));
    EXPECT_EQ(starts, 2);
    EXPECT_TRUE(ZLibraryGlobals::Get().IsStarted());
    EXPECT_NE(ZTextCodec::GetByName(ZString("KOI8-R")), nullptr);
    second->AddRef();
    second->ZModuleDecRef();
    EXPECT_EQ(stops, 2);
}

TEST_F(ZModuleTest, TheLibraryStopsWithTheLastModule)
{
    ZModule* a = ZModuleAcquire(ZString("First"));
    ZModule* b = ZModuleAcquire(ZString("Second"));
    ASSERT_NE(a, b);
    a->AddRef();
    b->AddRef();
    a->ZModuleDecRef();
    EXPECT_EQ(stops, 0);
    EXPECT_TRUE(ZLibraryGlobals::Get().IsStarted());
    b->ZModuleDecRef();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);
}

TEST_F(ZModuleTest, AReleaseWithoutAReferenceDoesNothing)
{
    ZModule* module = ZModuleAcquire(ZString("Aurovane"));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEBUG_DEATH(module->ZModuleDecRef(), "ZModuleDecRef without a reference");
    // Release builds: nothing happened.
    EXPECT_EQ(FindModule(ZString("Aurovane")), module);
    EXPECT_EQ(module->GetRefCount(), 0);
    module->AddRef();
    module->ZModuleDecRef();
    EXPECT_EQ(FindModule(ZString("Aurovane")), nullptr);
}

TEST_F(ZModuleTest, HoldersOnManyThreadsShareOneModuleAndOneLibraryStart)
{
    constexpr int kThreads = 8;
    for (int round = 1; round <= 5; ++round)
    {
        std::latch allHold(kThreads);
        std::vector<ZModule*> seen(kThreads, nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            threads.emplace_back(
                [&, t]
                {
                    ZModuleIncRef(ZString("Aurovane"));
                    ZModule* module = FindModule(ZString("aurovane"));
                    module->AddRef();
                    seen[t] = module;
                    allHold.arrive_and_wait();
                    module->ZModuleDecRef();
                });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (ZModule* module : seen)
            EXPECT_EQ(module, seen[0]);
        EXPECT_EQ(starts, round);
        EXPECT_EQ(stops, round);
        EXPECT_EQ(FindModule(ZString("Aurovane")), nullptr);
    }
}

TEST_F(ZModuleTest, ReleasesRacingNewHoldersNeverLoseOrDoubleDeleteTheModule)
{
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            []
            {
                for (int i = 0; i < 200; ++i)
                {
                    ZModule* module = ZModuleAcquireReference(ZString("Aurovane"));
                    EXPECT_GE(module->GetRefCount(), 1);
                    module->ZModuleDecRef();
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(FindModule(ZString("Aurovane")), nullptr);
    EXPECT_GE(starts, 1);
    EXPECT_EQ(starts, stops);
}

TEST_F(ZModuleTest, AModuleEndingWhileOthersLiveKeepsTheCodePagesTheyUse)
{
    ZModule* host = ZModuleAcquireReference(ZString("Host"));
    const char16_t cyrillic[] = u"\u0416\u0438\u0437\u043d\u044c";  // KOI8-R F6 C9 DA CE D8
    const ZString text(cyrillic);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread user(
        [&]
        {
            while (!done.load())
            {
                try
                {
                    const ZBuffer bytes = ZTextCodec::GetByName(ZString("KOI8-R"))->Encode(text, false);
                    if (bytes.GetSize() != 5 || bytes.GetData()[0] != 0xF6 || bytes.GetData()[4] != 0xD8)
                        wrong.fetch_add(1);
                }
                catch (const ZException&)
                {
                    wrong.fetch_add(1);
                }
            }
        });
    for (int i = 0; i < 300; ++i)
    {
        ZModule* guest = ZModuleAcquireReference(ZString("Guest"));
        guest->ZModuleDecRef();
    }
    done.store(true);
    user.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(stops, 0);
    host->ZModuleDecRef();
    EXPECT_EQ(stops, 1);
}

TEST_F(ZModuleTest, TheFactoryBuildsTheModuleAndTheFontEngineIsTakenOnce)
{
    g_created = g_deleted = g_fontUses = 0;
    SetModuleFactory([]() -> ZModule* { return new CountingModule(); });
    SetFontEngineHooks([] { ++g_fontUses; }, [] { --g_fontUses; });

    ZModule* module = ZModuleAcquire(ZString("Aurovane"));
    EXPECT_EQ(g_created, 1);
    EXPECT_EQ(g_fontUses, 1);
    module->AddRef();
    module->ZModuleDecRef();
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(g_fontUses, 0);
}

TEST_F(ZModuleTest, ADamagedBuiltInLibraryFailsTheModuleCreation)
{
    std::vector<uint8_t> blob = librarytest::MakeLibrary({{"zstyle", "bytes"}});
    blob.resize(10);
    RegisterResourceLibraryBlob(blob.data(), static_cast<int32_t>(blob.size()));
    EXPECT_THROW(ZModuleAcquire(ZString("Aurovane")), ZException);
    EXPECT_EQ(FindModule(ZString("Aurovane")), nullptr);
    EXPECT_FALSE(ZLibraryGlobals::Get().IsStarted());

    RegisterResourceLibraryBlob(nullptr, 0);
    ZModule* module = ZModuleAcquire(ZString("Aurovane"));
    module->AddRef();
    module->ZModuleDecRef();
    EXPECT_EQ(starts, 1);
}

TEST_F(ZModuleTest, DeletingAModuleFreesTheCachedScratchBlocks)
{
    ZModule* module = ZModuleAcquire(ZString("Aurovane"));
    ZPooledBlock* small = AllocPooledBlock(300);
    ZPooledBlock* large = AllocPooledBlock(100000);
    ZPooledBlock* lent = AllocPooledBlock(300);
    FreePooledBlock(small);
    FreePooledBlock(large);
    ASSERT_GT(PooledBlockFreeCount(1), 0);
    ASSERT_GT(PooledBlockFreeCount(-1), 0);

    module->AddRef();
    module->ZModuleDecRef();
    EXPECT_EQ(PooledBlockFreeCount(1), 0);
    EXPECT_EQ(PooledBlockFreeCount(-1), 0);
    // A block lent across the module's end is still good and goes back to the pool.
    std::memset(lent->data, 1, size_t(lent->size));
    FreePooledBlock(lent);
    EXPECT_EQ(PooledBlockFreeCount(1), 1);
}

TEST_F(ZModuleTest, ResourceLibraryFileNames)
{
    struct Case
    {
        const char* module;
        const char* library;
    };
    const Case cases[] = {
        {"/plugins/Product.so", "/plugins/Product.zrf"},
        {"/plugins/Product", "/plugins/Product.zrf"},
        {"/plugins/Product.vst3.so", "/plugins/Product.vst3.zrf"},
        {"/plug.ins/Product", "/plug.ins/Product.zrf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZModule::GetResourceLibraryPath(ZString(c.module)).ToUTF8String(), c.library) << c.module;
}

TEST_F(ZModuleTest, InitializeLoadsTheLibraryBesideTheModule)
{
    WriteFile(folder_ / "Product.zrf", librarytest::MakeLibrary({{"fromfile", "file bytes"}}));
    ZModule* module = ZModuleAcquire(ZString("Aurovane"));
    EXPECT_EQ(module->GetFilePath().ToUTF8String(), (folder_ / "Product.so").string());
    EXPECT_EQ(module->GetTitle().ToUTF8String(), "Product");
    EXPECT_TRUE(Library().HasResource(ZString("fromfile")));
    EXPECT_FALSE(Library().IsDataAttached());

    module->AddRef();
    module->ZModuleDecRef();
    EXPECT_EQ(Library().GetResourceCount(), 0) << "cleared at shutdown";
}

TEST_F(ZModuleTest, ADamagedLibraryFileLeavesTheModuleWithoutResources)
{
    std::vector<uint8_t> bytes = librarytest::MakeLibrary({{"fromfile", "file bytes"}});
    bytes[5] ^= 0x40;  // index size
    WriteFile(folder_ / "Product.zrf", bytes);
    ZModule* module = ZModuleAcquire(ZString("Aurovane"));
    EXPECT_EQ(module->GetTitle().ToUTF8String(), "Product");
    EXPECT_FALSE(Library().IsLoaded());
    module->AddRef();
    module->ZModuleDecRef();
}

TEST_F(ZModuleTest, TheBuiltInLibraryTakesPrecedenceOverTheFile)
{
    WriteFile(folder_ / "Product.zrf", librarytest::MakeLibrary({{"fromfile", "file bytes"}}));
    const std::vector<uint8_t> blob = librarytest::MakeLibrary({{"zstyle", "style"}});
    RegisterResourceLibraryBlob(blob.data(), static_cast<int32_t>(blob.size()));
    ZModule* module = ZModuleAcquire(ZString("Aurovane"));
    EXPECT_TRUE(Library().HasResource(ZString("zstyle")));
    EXPECT_FALSE(Library().HasResource(ZString("fromfile")));
    module->AddRef();
    module->ZModuleDecRef();
}

TEST_F(ZModuleTest, DataFolders)
{
    ZModule* module = ZModuleAcquire(ZString("Aurovane"));
    const std::string userRoot = GetSystemFolder(kFolderUserData).ToUTF8String();
    const std::string globalRoot = GetSystemFolder(kFolderGlobalData).ToUTF8String();

    const ZString user = ZModule::GetDataPath_User(ZString("Presets"), false);
    EXPECT_EQ(user.ToUTF8String(), userRoot + "/Presets");
    EXPECT_TRUE(DirectoryExists(user));

    // A missing user folder falls back to the global one, which is created.
    const ZString fallback = ZModule::GetDataPath_User(ZString("Shared"), true);
    EXPECT_EQ(fallback.ToUTF8String(), globalRoot + "/Shared");
    EXPECT_TRUE(DirectoryExists(fallback));

    // A user file is copied from the module's global folder when it is missing.
    const ZString global = ZModule::GetDataPath_File_Global(*module, ZString("Settings.xml"));
    EXPECT_EQ(global.ToUTF8String(), globalRoot + "/Product/Settings.xml");
    std::ofstream(global.ToUTF8String()) << "global";
    const ZString copied = ZModule::GetDataPath_File_User(*module, ZString("Settings.xml"), true);
    EXPECT_EQ(copied.ToUTF8String(), userRoot + "/Product/Settings.xml");
    EXPECT_TRUE(IsExistingFile(copied));
    // Without the copy flag (or without a global file) only the path is returned.
    const ZString plain = ZModule::GetDataPath_File_User(*module, ZString("Other.xml"), true);
    EXPECT_FALSE(FileExists(plain));

    const ZString sharedGlobal = GetDataPath_File_GlobalShared(ZString("Common.xml"));
    EXPECT_EQ(sharedGlobal.ToUTF8String(), globalRoot + "/Common.xml");
    std::ofstream(sharedGlobal.ToUTF8String()) << "common";
    const ZString sharedUser = ZModule::GetDataPath_File_UserShared(ZString("Common.xml"), true);
    EXPECT_EQ(sharedUser.ToUTF8String(), userRoot + "/Common.xml");
    EXPECT_TRUE(IsExistingFile(sharedUser));

    module->AddRef();
    module->ZModuleDecRef();
}

TEST_F(ZModuleTest, CreationRecordsTheThreadAndTheFloatingPointMode)
{
    ZModule* module = nullptr;
    std::thread(
        [&]
        {
            module = ZModuleAcquire(ZString("Aurovane"));
            EXPECT_TRUE(platform::IsFlushToZeroSet());
            EXPECT_EQ(module->GetCreatingThreadId(), platform::CurrentThreadId());
        })
        .join();
    module->AddRef();
    module->ZModuleDecRef();
}

namespace
{
class LoudModule : public ZModule
{
public:
    ~LoudModule() override { std::fputs("module deleted at exit\n", stderr); }
};
}

TEST_F(ZModuleTest, AModuleStillRegisteredAtProcessExitIsDeleted)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetModuleFactory([]() -> ZModule* { return new LoudModule(); });
            ZModuleAcquire(ZString("Aurovane"))->AddRef();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "module deleted at exit");
}
