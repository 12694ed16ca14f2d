// The product's threads: an instance that renders offline (or is only created, as a host's scan does) starts
// none; live instances share the one worker pool of the process, sized once: its first worker starts at the first
// live set-up, the others with the first background work.
#include "library/core/threads/ZWorkerPool.h"
#include "library/modular/ZAudioPluginModular.h"
#include "platform/ZProcessor.h"
#include "platform/ZThreadYield.h"
#include "tests/product/ZProductTestSupport.h"
#include "tests/support/ZThreadStateProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using producttest::Product;

// Earlier tests of this program may have left the pool running; none of their tasks is left.
struct ProductThreads : ::testing::Test
{
    void SetUp() override
    {
        ZWorkerPool::GetDefault().StopThreads();
        if (testsupport::ProcessThreadCount() < 0)
            GTEST_SKIP() << "the process's thread list is not readable here";
    }
    void TearDown() override { ZWorkerPool::GetDefault().StopThreads(); }
};

TEST_F(ProductThreads, AnOfflineRenderStartsNoThread)
{
    const int32_t before = testsupport::ProcessThreadCount();
    {
        Product product(48000.0, true);
        EXPECT_EQ(testsupport::ProcessThreadCount(), before) << "threads started by creating an instance";
        const auto out = product.RenderImpulse(0.5);
        EXPECT_GT(std::fabs(out[0][2400]) + std::fabs(out[1][2400]) + std::fabs(out[0][12000]), 0.0f);
        EXPECT_EQ(testsupport::ProcessThreadCount(), before) << "threads started by an offline render";
        EXPECT_FALSE(ZWorkerPool::GetDefault().IsRunning());
    }
    EXPECT_EQ(testsupport::ProcessThreadCount(), before);
}

TEST_F(ProductThreads, LiveInstancesShareOnePoolStartedByTheirFirstWork)
{
    constexpr int32_t kDensity = 18;
    const int32_t before = testsupport::ProcessThreadCount();
    const int32_t workers = std::max(8, platform::HardwareThreadCount());
    ZWorkerPool& pool = ZWorkerPool::GetDefault();
    Product first(48000.0, false);
    first.RenderImpulse(0.1);
    // Sized once, for every instance; only its first worker waits for work.
    EXPECT_EQ(pool.GetThreadCount(), workers);
    EXPECT_EQ(pool.GetStartedThreadCount(), 1);
    EXPECT_EQ(testsupport::ProcessThreadCount(), before + 1) << "threads started by a live instance without work";
    {
        Product second(48000.0, false);
        second.RenderImpulse(0.1);
        EXPECT_EQ(pool.GetThreadCount(), workers);
        EXPECT_EQ(testsupport::ProcessThreadCount(), before + 1) << "a second instance started threads";
        // A structure change builds in the background: the first build brings the rest of the pool.
        second.SetControl(kDensity, 0.2);
        second.RenderImpulse(0.05);
        for (int32_t k = 1; k <= 5; ++k)
            second.Engine(k).WaitForBuilds();
        // The workers start one after another, each within a bounded wait.
        for (int i = 0; i < 1000000 && pool.GetStartedThreadCount() < workers; ++i)
            platform::YieldThread();
        EXPECT_EQ(pool.GetStartedThreadCount(), workers);
        EXPECT_EQ(testsupport::ProcessThreadCount(), before + workers);
    }
    first.RenderImpulse(0.05);
    EXPECT_EQ(pool.GetThreadCount(), workers);
    EXPECT_EQ(testsupport::ProcessThreadCount(), before + workers);
}

// A live host that moves the engine count on its audio thread (VST 3 hands changes over with the audio), with no
// editor open and no run loop: the engines switch within blocks, on a worker.
TEST_F(ProductThreads, RaceTheEngineCountMovedLiveSwitchesTheEngines)
{
    constexpr int32_t kFive = 9;
    Product live(48000.0, false);
    live.RenderImpulse(0.05);
    auto& modular = dynamic_cast<ZAudioPluginModular&>(live.plugin->FindModuleByID(ZString("Modular 1")).GetModule());
    const auto inGraph = [&](const char* id) { return modular.FindModuleByID(ZString(id)).graphActive; };
    ASSERT_TRUE(inGraph("Deepverb 5"));
    std::vector<float> in(64, 0.1f), out[2] = {std::vector<float>(64), std::vector<float>(64)};
    float* ip[2] = {in.data(), in.data()};
    float* op[2] = {out[0].data(), out[1].data()};
    // A host's blocks leave the worker a gap; one block after another on a loaded machine would not, and the
    // worker, not scheduled, could miss the bound.
    const auto block = [&]
    {
        live.adapter.ProcessAudio(ip, op, 64);
        for (int32_t spin = 0; spin < 100 && live.plugin->IsAnyRebuildPending(); ++spin)
            platform::YieldThread();
    };
    for (const double five : {0.0, 1.0})
    {
        const int32_t version = modular.GetGraphVersion();
        live.SetControl(kFive, five);
        int32_t blocks = 0;
        for (; blocks < 200000 && modular.GetGraphVersion() == version; ++blocks)
            block();
        ASSERT_GT(modular.GetGraphVersion(), version)
            << "Five " << five << ": no rebuild after " << blocks << " blocks";
        if (five == 0.0)
        {
            // The engines fade out over 10 ms; the block that ends the fade asks for the rebuild that leaves them out.
            const int32_t fading = modular.GetGraphVersion();
            for (blocks = 0; blocks < 200000 && modular.GetGraphVersion() == fading; ++blocks)
                block();
            ASSERT_GT(modular.GetGraphVersion(), fading) << "no rebuild after the fade in " << blocks << " blocks";
        }
        EXPECT_FALSE(live.plugin->IsAnyRebuildPending());
        for (const char* engine : {"Deepverb 2", "Ratio 2", "Deepverb 3", "Ratio 3", "Deepverb 4", "Deepverb 5"})
            EXPECT_EQ(inGraph(engine), five == 1.0) << engine << " with Five " << five;
        EXPECT_TRUE(inGraph("Deepverb 1"));
    }
}
}  // namespace
