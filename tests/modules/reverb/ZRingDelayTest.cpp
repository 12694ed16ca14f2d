#include "library/modules/reverb/ZRingDelay.h"

#include "library/kernels/ZKernelDispatch.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
struct RingDelayCase
{
    int32_t size;
    int32_t write;
    int32_t lag;
    int32_t n;
};

// The per-sample loop the ring delay stands for: each sample goes in at the write index, then the sample lag
// behind it comes out.
void DelayBySample(std::vector<float>& ring, int32_t write, int32_t lag, std::vector<float>& samples)
{
    const int32_t size = int32_t(ring.size());
    for (float& x : samples)
    {
        const float in = x;
        x = ring[size_t((write - lag + size) % size)];
        ring[size_t(write)] = in;
        write = (write + 1) % size;
    }
}
}  // namespace

// Lags at, below and above the block, a lag of the whole ring, short lags in a long ring (the copying path),
// blocks longer than the ring, and both indices wrapping, at every build level.
TEST(ZRingDelay, EveryLagAndBlockGivesThePerSampleDelay)
{
    const RingDelayCase cases[] = {
        {16, 0, 16, 16},       {16, 5, 16, 40},         {16, 15, 1, 37},    {16, 3, 15, 33},
        {64, 60, 7, 100},      {64, 2, 33, 64},         {64, 63, 32, 31},   {64, 10, 31, 200},
        {128, 100, 100, 3},    {256, 250, 17, 512},     {256, 0, 255, 513}, {4096, 4000, 2400, 1500},
        {4096, 100, 23, 4097}, {1024, 1000, 999, 1000},
    };
    for (const int32_t level : {0, ZVectorKernels::kLevelAvx2, ZVectorKernels::kLevelAvx512})
        for (const RingDelayCase& c : cases)
        {
            std::vector<float> ring(size_t(c.size)), samples(size_t(c.n));
            for (size_t i = 0; i < ring.size(); ++i)
                ring[i] = -1.0f - float(i);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = 1.0f + float(i);
            std::vector<float> expectedRing = ring, expected = samples;
            DelayBySample(expectedRing, c.write, c.lag, expected);
            const auto counts = testsupport::CountRealtimeViolations(
                [&] { DelayThroughRingAtLevel(level, ring.data(), c.size, c.write, c.lag, samples.data(), c.n); });
            EXPECT_TRUE(counts.Clean()) << counts;
            EXPECT_EQ(samples, expected) << "level " << level << ", size " << c.size << ", write " << c.write
                                         << ", lag " << c.lag << ", n " << c.n;
            EXPECT_EQ(ring, expectedRing) << "level " << level << ", size " << c.size << ", write " << c.write
                                          << ", lag " << c.lag << ", n " << c.n;
        }
}

// The entry the delay lines call takes a one-run block (neither index reaching the ring's end) on a short way:
// the same delay as the per-sample loop, one run or not.
TEST(ZRingDelay, TheLinesEntryGivesThePerSampleDelayInOneRunOrMore)
{
    const RingDelayCase cases[] = {
        {64, 0, 64, 64},   {128, 10, 50, 40},  {128, 78, 50, 50},   {128, 120, 50, 8}, {128, 30, 20, 20},
        {128, 30, 19, 20}, {128, 127, 128, 1}, {256, 250, 17, 512}, {16, 15, 1, 37},   {4096, 4000, 2400, 1500},
    };
    for (const RingDelayCase& c : cases)
    {
        std::vector<float> ring(size_t(c.size)), samples(size_t(c.n));
        for (size_t i = 0; i < ring.size(); ++i)
            ring[i] = -1.0f - float(i);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = 1.0f + float(i);
        std::vector<float> expectedRing = ring, expected = samples;
        DelayBySample(expectedRing, c.write, c.lag, expected);
        const auto counts = testsupport::CountRealtimeViolations(
            [&] { DelayThroughRing(ring.data(), c.size, c.write, c.lag, samples.data(), c.n); });
        EXPECT_TRUE(counts.Clean()) << counts;
        EXPECT_EQ(samples, expected) << "size " << c.size << ", write " << c.write << ", lag " << c.lag << ", n "
                                     << c.n;
        EXPECT_EQ(ring, expectedRing) << "size " << c.size << ", write " << c.write << ", lag " << c.lag << ", n "
                                      << c.n;
    }
}
