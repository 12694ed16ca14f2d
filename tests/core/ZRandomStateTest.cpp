/*
 * Checks a shared random state that moves on by one multiply-and-add step per draw, limited by a
 * mask. Draws from several threads must not lose a step, and a ScopedSequence gives its own thread
 * a private, repeatable sequence while other threads keep using the shared value.
 */
#include "library/core/ZRandomState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(ZRandomState, StepsTheSharedValue)
{
    // From 0 the product vanishes and the step leaves just the added 11, so the first draw is
    // known without running the generator.
    ZRandomState::Set(0);
    EXPECT_EQ(ZRandomState::Draw(), 11u);
    EXPECT_EQ(ZRandomState::Get(), 11u);
    EXPECT_EQ(ZRandomState::Draw(), (11u * 25214903917ull + 11) & ZRandomState::kMask);
    ZRandomState::Set(ZRandomState::kMask);
    EXPECT_LE(ZRandomState::Draw(), ZRandomState::kMask);
    ZRandomState::Set(~uint64_t(0));
    EXPECT_EQ(ZRandomState::Get(), ZRandomState::kMask);
}

TEST(ZRandomState, ConcurrentDrawsLoseNoStep)
{
    const uint64_t seed = 12345;
    const int threads = 4;
    const int perThread = 20000;
    ZRandomState::Set(seed);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(
            []
            {
                for (int i = 0; i < perThread; ++i)
                    ZRandomState::Draw();
            });
    for (std::thread& worker : workers)
        worker.join();
    uint64_t expected = seed;
    // Which thread draws when does not matter, since a draw applies the same step: 4 * 20000 =
    // 80000 steps from the seed give one final value, and a lost update would end on an earlier
    // one.
    for (int i = 0; i < threads * perThread; ++i)
        expected = ZRandomState::Step(expected);
    EXPECT_EQ(ZRandomState::Get(), expected);
}

TEST(ZRandomState, AScopedSequenceRepeatsOnItsThreadAndLeavesTheSharedValueAlone)
{
    ZRandomState::Set(777);
    std::vector<uint64_t> first, second;
    for (std::vector<uint64_t>* drawn : {&first, &second})
    {
        ZRandomState::ScopedSequence scope(42);
        for (int i = 0; i < 3; ++i)
            drawn->push_back(ZRandomState::Draw());
        {
            // A nested scope runs its own sequence and hands the outer one back where it stopped.
            ZRandomState::ScopedSequence inner(42);
            EXPECT_EQ(ZRandomState::Draw(), first[0]);
        }
        drawn->push_back(ZRandomState::Draw());
        // Another thread still draws from the shared value.
        std::thread([] { ZRandomState::Draw(); }).join();
    }
    EXPECT_EQ(first, second);
    EXPECT_EQ(first[0], ZRandomState::Step(42));
    EXPECT_EQ(first[3], ZRandomState::Step(first[2]));
    // The two passes moved the shared value twice, once by the helper thread in each; the draws
    // inside the scopes left it alone.
    EXPECT_EQ(ZRandomState::Get(), ZRandomState::Step(ZRandomState::Step(777)));
    // Outside any scope draws step the shared value again.
    EXPECT_EQ(ZRandomState::Draw(), ZRandomState::Step(ZRandomState::Step(ZRandomState::Step(777))));
}

// ---- Random merge ----
