/*
 * Runs the sample queue beside a std::deque that takes the same writes and reads, comparing return
 * counts, values and fill after each step. A second test checks that a queue with enough reserved
 * room does not allocate.
 */
#include "library/dsp/common/ZSampleFifo.h"

#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

TEST(ZSampleFifo, BehavesAsAQueueThroughWrapsAndGrowth)
{
    std::mt19937 rng(3);
    ZSampleFifo fifo;
    std::deque<float> model;
    float next = 0.0f;
    for (int round = 0; round < 2000; ++round)
    {
        const int32_t n = int32_t(rng() % 50);
        if (rng() % 2)
        {
            std::vector<float> in(static_cast<size_t>(n));
            // Values count upwards and stay well below 2^24, where floats still hold whole numbers
            // exactly, so a lost, repeated or swapped sample shows up.
            for (float& v : in)
                v = next++;
            if (rng() % 5 == 0)
            {
                fifo.WriteConstant(-1.0f, n);
                model.insert(model.end(), size_t(n), -1.0f);
            }
            else
            {
                fifo.Write(in.data(), n);
                model.insert(model.end(), in.begin(), in.end());
            }
        }
        else
        {
            std::vector<float> out(static_cast<size_t>(n));
            const int32_t got = fifo.Read(out.data(), n);
            // Asking for more than is queued gives a short read, not a failure.
            ASSERT_EQ(got, std::min<int32_t>(n, int32_t(model.size())));
            for (int32_t i = 0; i < got; ++i)
            {
                ASSERT_EQ(out[size_t(i)], model.front());
                model.pop_front();
            }
        }
        ASSERT_EQ(fifo.GetFill(), int32_t(model.size()));
    }
}

TEST(ZSampleFifo, AReservedQueueAllocatesNothing)
{
    ZSampleFifo fifo;
    fifo.Reserve(1000);
    std::vector<float> block(600, 1.0f);
    // Each round drains the 600 samples it wrote, so the fill stays within the 1000 reserved.
    EXPECT_REALTIME_SAFE(for (int i = 0; i < 50; ++i) {
        fifo.Write(block.data(), 600);
        fifo.Read(block.data(), 600);
    });
}
