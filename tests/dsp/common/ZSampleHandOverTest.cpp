#include "library/dsp/common/ZSampleHandOver.h"

#include "platform/ZThreadInfo.h"

#include <gtest/gtest.h>

#include <bit>
#include <thread>
#include <vector>

namespace
{
// Every float the arena keeps, taken in large pages: whether all its bits are clear.
bool KeptMemoryIsZero()
{
    constexpr size_t kPageFloats = (size_t(2) << 20) / sizeof(float);
    const size_t pieces = ZLargePageArena::GetKeptBytes() / (kPageFloats * sizeof(float));
    std::vector<ZLargePageFloats> taken;
    for (size_t p = 0; p < pieces; ++p)
    {
        taken.emplace_back(kPageFloats);
        for (const float v : taken.back())
            if (std::bit_cast<uint32_t>(v) != 0)
                return false;
    }
    return true;
}
}  // namespace

// The queue's room comes zero from the large-page arena with its pages written at the reserve: the audio thread's
// pushes over the whole room take no page fault, and what it pops is what was pushed. The room goes back zero,
// pushed into or not.
TEST(ZSampleHandOver, PushesTakeNoPageFaultAndTheRoomGoesBackZero)
{
    constexpr int32_t kCapacity = 1 << 18;
    std::vector<float> block(512);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = float(i) * 0.25f - 3.0f;
    for (const bool push : {false, true})
    {
        // No earlier owner touched the room's pages.
        ZLargePageArena::ReleaseKept();
        {
            ZSampleHandOver queue;
            queue.Reserve(kCapacity);
            ASSERT_EQ(queue.GetCapacity(), kCapacity);
            if (push)
            {
                uint64_t faults = 0;
                bool pushed = true;
                std::thread producer(
                    [&]
                    {
                        const uint64_t before = platform::CurrentThreadMinorFaults();
                        for (int32_t at = 0; at < kCapacity; at += int32_t(block.size()))
                            pushed = queue.Push(block.data(), int32_t(block.size())) && pushed;
                        faults = platform::CurrentThreadMinorFaults() - before;
                    });
                producer.join();
                EXPECT_TRUE(pushed);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
                // A sanitizer's own bookkeeping faults pages in.
                EXPECT_EQ(faults, 0u);
#endif
                EXPECT_FALSE(queue.Push(block.data(), 1));
                std::vector<float> out(block.size());
                for (int32_t at = 0; at < kCapacity; at += int32_t(out.size()))
                {
                    ASSERT_EQ(queue.Pop(out.data(), int32_t(out.size())), int32_t(out.size()));
                    ASSERT_EQ(out, block);
                }
                EXPECT_EQ(queue.Pop(out.data(), 1), 0);
            }
        }
        EXPECT_TRUE(KeptMemoryIsZero()) << push;
    }
    ZLargePageArena::ReleaseKept();
}
