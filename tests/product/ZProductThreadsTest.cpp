// The product's threads: an instance that renders offline (or is only created, as a host's scan does) starts
// none; live instances share the one worker pool of the process, started once at its default size.
#include "library/core/threads/ZWorkerPool.h"
#include "platform/ZProcessor.h"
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

TEST_F(ProductThreads, LiveInstancesShareOnePoolOfTheDefaultSize)
{
    const int32_t before = testsupport::ProcessThreadCount();
    const int32_t workers = std::max(8, platform::HardwareThreadCount());
    Product first(48000.0, false);
    first.RenderImpulse(0.1);
    EXPECT_EQ(ZWorkerPool::GetDefault().GetThreadCount(), workers);
    EXPECT_EQ(testsupport::ProcessThreadCount(), before + workers);
    {
        Product second(48000.0, false);
        second.RenderImpulse(0.1);
        EXPECT_EQ(ZWorkerPool::GetDefault().GetThreadCount(), workers);
        EXPECT_EQ(testsupport::ProcessThreadCount(), before + workers) << "a second instance started threads";
    }
    EXPECT_EQ(testsupport::ProcessThreadCount(), before + workers);
}
}  // namespace
