/*
 * Checks a block-wise convolution against a direct sum in double, against pure delays and against
 * its own output under other block splits. The usual path is Initialize, which plans a head and
 * levels of partitions from an impulse, then InitializeState, which fits a State to that plan,
 * then RunBlocks, which feeds a signal through Process. One convolution can serve several States,
 * but a State carries the history of one signal, so runs that are compared each get their own. The
 * order of calls matters: with a State not initialised for the current plan, Process copies its
 * input to its output.
 */
#include "library/dsp/convolution/ZConvolution.h"

#include "platform/ZProcessor.h"
#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
using dsptest::Noise;

// Runs the whole signal through the convolution in blocks of the given sizes (repeated as a pattern).
template <int32_t L>
std::vector<float> RunBlocks(const ZConvolution<L>& convolution, typename ZConvolution<L>::State& state,
                             const std::vector<float>& input, const std::vector<int32_t>& pattern)
{
    // The fill value lies far outside the expected output, so a sample that Process fails to write
    // shows up in the comparisons.
    std::vector<float> output(input.size(), -999.0f);
    size_t done = 0;
    for (size_t i = 0; done < input.size(); ++i)
    {
        // The last block is cut to what is left: 1000 samples with the pattern {37} run as 27
        // blocks of 37 and one of 1. The sizes must be positive, since a pattern of zeros would
        // never advance done.
        const int32_t n = std::min<int32_t>(pattern[i % pattern.size()], int32_t(input.size() - done));
        convolution.Process(state, input.data() + done, output.data() + done, n);
        done += size_t(n);
    }
    return output;
}

// Direct convolution at output position t, in double.
double Direct(const std::vector<float>& h, const std::vector<float>& x, size_t t)
{
    double sum = 0.0;
    // Input before position 0 counts as silence, so the sum stops at j = t: with three taps and t
    // = 1 it is h[0] * x[1] + h[1] * x[0]. The impulse must not be empty, or size() - 1 wraps
    // around.
    const size_t last = std::min(t, h.size() - 1);
    for (size_t j = 0; j <= last; ++j)
        sum += double(h[j]) * double(x[t - j]);
    return sum;
}

// Error bound of the float computation: relative to the largest output magnitude the impulse can produce for
// an input within [-1, 1] (the sum of its magnitudes), which grows with the impulse.
double Tolerance(const std::vector<float>& h)
{
    // The bound follows the root of the sum of squares and grows slowly with length. For 14
    // samples whose squares sum to 1 it is 2e-6 * 1 * sqrt(log2(16)) + 1e-6 = 5e-6; the added
    // constant keeps it above zero for a near-silent impulse.
    double l2 = 0.0;
    for (float v : h)
        l2 += double(v) * double(v);
    return 2e-6 * std::sqrt(l2) * std::sqrt(std::log2(double(h.size()) + 2.0)) + 1e-6;
}

// Adds nothing to its base. TEST_F takes the suite name from the name it is given, so the alias
// below registers its tests as a separate suite that a filter can select.
class ZConvolutionTest : public dsptest::DspTest
{
};

// The suite the ThreadSanitizer job runs.
using ZConvolutionConcurrency = ZConvolutionTest;

// An impulse length and the plan expected for it: counts has one entry per level, and extra has
// one fewer, because level 0 has no extra blocks.
struct PlanCase
{
    int32_t n;
    std::vector<int32_t> counts;
    std::vector<int32_t> extra;  // x(1) .. x(T)
};

// Works only for impulses longer than 256 samples: it expects the full head and at least one
// level, and the shift for the largest partition would be negative with none.
template <int32_t L>
void ExpectPlan(const PlanCase& c)
{
    auto convolution = std::make_unique<ZConvolution<L>>();
    std::vector<float> impulse(size_t(c.n), 0.5f);
    convolution->Initialize(impulse.data(), c.n);
    SCOPED_TRACE(::testing::Message() << "L = " << L << ", n = " << c.n);
    // Fatal on purpose: the loops below index levels by the expected counts, so they must not run
    // when the number of levels differs. It leaves only this function, and the caller goes on with
    // its next case.
    ASSERT_EQ(convolution->GetLevelCount(), int32_t(c.counts.size()));
    for (size_t k = 0; k < c.counts.size(); ++k)
        EXPECT_EQ(convolution->GetPartitionCount(int32_t(k)), c.counts[k]) << "level " << k;
    for (size_t k = 0; k < c.extra.size(); ++k)
        EXPECT_EQ(convolution->GetExtraBlocks(int32_t(k + 1)), c.extra[k]) << "level " << k + 1;
    EXPECT_EQ(convolution->GetExtraBlocks(0), 0);
    // Partition sizes grow fourfold per level from 128, so a plan of four levels ends at 128 << 6
    // = 8192.
    EXPECT_EQ(convolution->GetLargestPartition(), 128 << (2 * (int32_t(c.counts.size()) - 1)));
    EXPECT_EQ(convolution->GetHeadLength(), 256);
    // The partitions cover [256, n) and the last one holds the tail.
    int64_t covered = 256;
    // For n = 1700, level 0 adds 8 * 128 = 1024 samples and the one partition of level 1 adds the
    // remaining 420, not its full 512: 256 + 1024 + 420 = 1700.
    for (size_t k = 0; k < c.counts.size(); ++k)
        for (int32_t j = 0; j < c.counts[k]; ++j)
            covered += convolution->GetPartitionSamples(int32_t(k), j);
    EXPECT_EQ(covered, c.n);
}
}

TEST_F(ZConvolutionTest, PartitionPlansOfTheSixLevelBuild)
{
    // A further level starts once six partitions of each earlier level and one full partition of
    // the new one fit: 256 + 6 * 128 + 512 = 1536, and 256 + 6 * 128 + 6 * 512 + 2048 = 6144. One
    // sample less stays with ten partitions on the level before. In the listed plans, each level
    // but the last has six partitions plus the extra blocks of the next level.
    const PlanCase cases[] = {
        {1000, {6}, {}},
        {1535, {10}, {}},
        {1536, {6, 1}, {0}},
        {1700, {8, 1}, {2}},
        {2000, {6, 2}, {0}},
        {6143, {6, 10}, {0}},
        {6144, {6, 6, 1}, {0, 0}},
        {10000, {9, 9, 2}, {3, 3}},
        {30000, {9, 8, 8, 1}, {3, 2, 2}},
        {400000, {7, 7, 9, 6, 6, 1}, {1, 1, 3, 0, 0}},
        {1000000, {7, 7, 6, 8, 8, 5}, {1, 1, 0, 2, 2}},
    };
    for (const PlanCase& c : cases)
        ExpectPlan<6>(c);
}

TEST_F(ZConvolutionTest, PartitionPlansOfTheThreeLevelBuild)
{
    // With no fourth level to move to, the last one takes all that remains. For 30000, levels 0
    // and 1 cover 9 * 128 + 8 * 512 = 5248 of the 29744 samples after the head, and the other
    // 24496 need 12 partitions of 2048.
    const PlanCase cases[] = {
        {1535, {10}, {}},
        {10000, {9, 9, 2}, {3, 3}},
        {30000, {9, 8, 12}, {3, 2}},
        {1000000, {7, 7, 486}, {1, 1}},
    };
    for (const PlanCase& c : cases)
        ExpectPlan<3>(c);
}

TEST_F(ZConvolutionTest, ShortImpulsesUseTheHeadOnly)
{
    ZConvolution6 convolution;
    const float one = 0.75f;
    convolution.Initialize(&one, 1);
    EXPECT_EQ(convolution.GetHeadLength(), 16);
    EXPECT_EQ(convolution.GetLevelCount(), 0);
    EXPECT_EQ(convolution.GetLargestPartition(), 0);

    ZConvolution6::State state;
    convolution.InitializeState(state);
    const std::vector<float> input = Noise(1000, 1);
    const std::vector<float> output = RunBlocks(convolution, state, input, {37});
    // Compared exactly, since a single tap makes each output one float product.
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ(output[i], input[i] * 0.75f) << i;

    // One sample more than the head can hold, so both sides of the limit use the same buffer: 256
    // samples need no level, and the 257th opens a partition of 128 that holds just that sample.
    const std::vector<float> impulse = Noise(257, 2);
    convolution.Initialize(impulse.data(), 256);
    EXPECT_EQ(convolution.GetHeadLength(), 256);
    EXPECT_EQ(convolution.GetLevelCount(), 0);
    convolution.Initialize(impulse.data(), 257);
    EXPECT_EQ(convolution.GetLevelCount(), 1);
    EXPECT_EQ(convolution.GetPartitionCount(0), 1);
    EXPECT_EQ(convolution.GetPartitionSamples(0, 0), 1);
    EXPECT_EQ(convolution.GetLargestPartition(), 128);
}

// The main contract: equal to the direct convolution, with no latency, for any block size and impulse length.
TEST_F(ZConvolutionTest, MatchesDirectConvolutionAcrossLengthsAndBlockSizes)
{
    struct Case
    {
        int32_t length;
        std::vector<int32_t> blocks;
    };
    // The lengths sit on both sides of the plan's edges: 16 for the smallest head, 256 for the
    // full head, 1536 and 6144 for a new level. The blocks range from single samples to sizes well
    // above the impulse.
    const Case cases[] = {
        {1, {1}},         {15, {7}},
        {16, {128}},      {17, {4096}},
        {255, {1, 2, 3}}, {256, {129}},
        {257, {1}},       {383, {128}},
        {1000, {1000}},   {1535, {1}},
        {1536, {4096}},   {1700, {63, 1, 200}},
        {2000, {127}},    {6143, {512}},
        {6144, {1}},      {10000, {4096, 1, 333}},
        {30000, {2048}},  {20000, {1, 7, 129}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "impulse " << c.length << ", first block " << c.blocks[0]);
        const std::vector<float> impulse = Noise(size_t(c.length), uint32_t(c.length));
        // The extra 3000 samples carry the run past the point where the whole impulse overlaps the
        // input, so the last taps are tested too.
        const std::vector<float> input = Noise(size_t(c.length) + 3000, uint32_t(c.length) + 1);
        ZConvolution6 convolution;
        convolution.Initialize(impulse.data(), c.length);
        ZConvolution6::State state;
        convolution.InitializeState(state);
        const std::vector<float> output = RunBlocks(convolution, state, input, c.blocks);
        const double tolerance = Tolerance(impulse);
        // Only the worst error is checked, which gives one message per case, and the check is not
        // fatal, so the remaining cases still run.
        double worst = 0.0;
        for (size_t t = 0; t < input.size(); ++t)
            worst = std::max(worst, std::abs(double(output[t]) - Direct(impulse, input, t)));
        EXPECT_LE(worst, tolerance);
        convolution.ClearState(state);
    }
}

// Impulses of 2 s and 10 s at 48 kHz: every level of both builds in use, checked at spread output positions.
TEST_F(ZConvolutionTest, LongImpulsesMatchDirectConvolution)
{
    struct Case
    {
        int32_t length;
        int32_t levels;
        std::vector<int32_t> blocks;
    };
    const Case cases[] = {{96000, 6, {4096}}, {480000, 6, {1000, 37, 4096}}, {96000, 3, {512, 1}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "impulse " << c.length << ", levels " << c.levels);
        const std::vector<float> impulse = Noise(size_t(c.length), 77);
        const std::vector<float> input = Noise(size_t(c.length) + 20000, 78);
        // Declared outside the branches because the level count is a template argument, which
        // makes the two builds different types.
        std::vector<float> output;
        if (c.levels == 6)
        {
            ZConvolution6 convolution;
            convolution.Initialize(impulse.data(), c.length);
            ZConvolution6::State state;
            convolution.InitializeState(state);
            output = RunBlocks(convolution, state, input, c.blocks);
            convolution.ClearState(state);
        }
        else
        {
            ZConvolution3 convolution;
            convolution.Initialize(impulse.data(), c.length);
            ZConvolution3::State state;
            convolution.InitializeState(state);
            output = RunBlocks(convolution, state, input, c.blocks);
            convolution.ClearState(state);
        }
        const double tolerance = Tolerance(impulse);
        std::mt19937 rng(5);
        std::uniform_int_distribution<size_t> position(0, input.size() - 1);
        // A direct sum at every position would cost up to 480000 products each, so only edges and
        // random positions are checked. 24575, for example, is one less than 256 + 6 * (128 + 512
        // + 2048) + 8192, the head, six partitions on each of three levels and one on the fourth.
        std::vector<size_t> checks = {0, 1, 255, 256, 1023, 1024, 6143, 24575, 98303, 393215, input.size() - 1};
        for (int i = 0; i < 150; ++i)
            checks.push_back(position(rng));
        for (size_t t : checks)
        {
            // Some fixed positions lie past the shorter inputs: 393215 is reached only by the
            // 480000-sample impulse, as the others have 116000 input samples.
            if (t >= input.size())
                continue;
            ASSERT_NEAR(output[t], Direct(impulse, input, t), tolerance) << "t = " << t;
        }
    }
}

TEST_F(ZConvolutionTest, UnitPulseDelaysExactlyWhateverLevelItFallsIn)
{
    const int32_t length = 30000;
    const std::vector<float> input = Noise(40000, 9);
    // The plan for 30000 samples is 9, 8, 8 and 1 partitions, so level 0 holds delays 256 to 1407,
    // level 1 up to 5503, level 2 up to 21887 and level 3 the rest. Thus 5000, 9215 and 29999 land
    // in levels 1, 2 and 3, while pairs such as 1279 and 1280 straddle a partition boundary inside
    // level 0.
    const int32_t delays[] = {0, 1, 100, 255, 256, 257, 1023, 1024, 1279, 1280, 5000, 9215, 29999};
    const std::vector<int32_t> patterns[] = {{1}, {100}, {4096}, {128}, {3, 250, 1}};
    for (int32_t d : delays)
    {
        std::vector<float> impulse(length, 0.0f);
        impulse[size_t(d)] = 1.0f;
        ZConvolution6 convolution;
        convolution.Initialize(impulse.data(), length);
        for (const auto& pattern : patterns)
        {
            SCOPED_TRACE(::testing::Message() << "delay " << d << ", first block " << pattern[0]);
            ZConvolution6::State state;
            convolution.InitializeState(state);
            const std::vector<float> output = RunBlocks(convolution, state, input, pattern);
            // Before position d the output must be silent. Testing t against d first also keeps
            // the unsigned t - d from wrapping.
            for (size_t t = 0; t < input.size(); ++t)
                ASSERT_NEAR(output[t], t >= size_t(d) ? input[t - size_t(d)] : 0.0f, 2e-6) << "t = " << t;
        }
    }
}

TEST_F(ZConvolutionTest, BlockSplitsGiveTheSameOutput)
{
    const std::vector<float> impulse = Noise(7000, 3);
    const std::vector<float> input = Noise(20000, 4);
    ZConvolution6 convolution;
    convolution.Initialize(impulse.data(), int32_t(impulse.size()));
    std::vector<std::vector<float>> outputs;
    // The first pattern passes the whole signal in one call and serves as the reference for the
    // others.
    for (const std::vector<int32_t>& pattern : {std::vector<int32_t>{20000}, {1}, {128}, {5, 1200, 77, 1}})
    {
        ZConvolution6::State state;
        convolution.InitializeState(state);
        outputs.push_back(RunBlocks(convolution, state, input, pattern));
    }
    // Starts at 1 because entry 0 is the reference. A reference sample of 0.3 allows an error of
    // 1e-5, one of 4 allows 4e-5.
    for (size_t i = 1; i < outputs.size(); ++i)
        for (size_t t = 0; t < input.size(); ++t)
            // The direct-form head rounds by block length on the 256-bit build (its eight-, four- and one-wide
            // parts sum in different orders), so the bound scales with the output.
            ASSERT_NEAR(outputs[i][t], outputs[0][t], 1e-5 * std::max(1.0f, std::fabs(outputs[0][t])))
                << "split " << i << ", t = " << t;
}

TEST_F(ZConvolutionTest, InPlaceProcessingEqualsSeparateBuffers)
{
    const std::vector<float> impulse = Noise(3000, 11);
    const std::vector<float> input = Noise(9000, 12);
    ZConvolution6 convolution;
    convolution.Initialize(impulse.data(), int32_t(impulse.size()));
    ZConvolution6::State a, b;
    convolution.InitializeState(a);
    convolution.InitializeState(b);
    const std::vector<float> separate = RunBlocks(convolution, a, input, {700});
    std::vector<float> buffer = input;
    // Cuts the signal as the separate run does, twelve blocks of 700 and one of 600. Equal splits
    // leave no rounding difference, which is why the buffers can be compared exactly.
    for (size_t done = 0; done < buffer.size(); done += 700)
        convolution.Process(b, buffer.data() + done, buffer.data() + done,
                            int32_t(std::min<size_t>(700, buffer.size() - done)));
    EXPECT_EQ(buffer, separate);
}

TEST_F(ZConvolutionTest, EmptyAndUninitialisedPassThrough)
{
    const std::vector<float> input = Noise(500, 13);
    ZConvolution6 convolution;
    ZConvolution6::State state;
    EXPECT_TRUE(convolution.IsEmpty());
    EXPECT_EQ(RunBlocks(convolution, state, input, {64}), input);

    const std::vector<float> impulse = Noise(2000, 14);
    convolution.Initialize(impulse.data(), 2000);
    // The convolution now has a plan, but the state has not been fitted to it, so the input must
    // still come out unchanged.
    EXPECT_EQ(RunBlocks(convolution, state, input, {64}), input) << "state not initialised for this plan";
    convolution.InitializeState(state);
    EXPECT_NE(RunBlocks(convolution, state, input, {64}), input);

    // A block of 0 changes nothing.
    std::vector<float> untouched(4, 5.0f);
    convolution.Process(state, input.data(), untouched.data(), 0);
    EXPECT_EQ(untouched, std::vector<float>(4, 5.0f));

    // A length of 0 discards the previous plan even though the pointer is valid. Initialising a
    // state for the empty result is allowed and leaves the pass-through in place.
    convolution.Initialize(impulse.data(), 0);
    EXPECT_TRUE(convolution.IsEmpty());
    EXPECT_EQ(convolution.GetLevelCount(), 0);
    convolution.InitializeState(state);
    EXPECT_EQ(RunBlocks(convolution, state, input, {64}), input);
}

// A failed build never leaves half a convolution: the object is empty and passes its input through.
TEST_F(ZConvolutionTest, FailedInitializeLeavesAnEmptyConvolution)
{
    const std::vector<float> impulse = Noise(5000, 15);
    ZConvolution6 convolution;
    convolution.Initialize(impulse.data(), 5000);
    ZConvolution6::State state;
    convolution.InitializeState(state);
    ASSERT_EQ(convolution.GetLevelCount(), 2);

    // The buffer holds only 5000 samples, so this call relies on the length being refused before
    // the impulse is read.
    convolution.Initialize(impulse.data(), ZConvolution6::kMaxImpulseSamples + 1);
    EXPECT_TRUE(convolution.IsEmpty());
    EXPECT_EQ(convolution.GetLevelCount(), 0);
    // Asks for levels that no longer exist: the count must come back as 0 for each of the six.
    for (int32_t k = 0; k < 6; ++k)
        EXPECT_EQ(convolution.GetPartitionCount(k), 0);
    const std::vector<float> input = Noise(1000, 16);
    // The state still belongs to the discarded plan here and is fitted to the empty one only
    // afterwards; the input must pass through in both situations.
    EXPECT_EQ(RunBlocks(convolution, state, input, {100}), input);
    convolution.InitializeState(state);
    EXPECT_EQ(RunBlocks(convolution, state, input, {100}), input);
}

TEST_F(ZConvolutionTest, ProcessingAllocatesNothingAndTakesNoBlockingLock)
{
    const std::vector<float> impulse = Noise(100000, 17);
    ZConvolution6 convolution;
    convolution.Initialize(impulse.data(), int32_t(impulse.size()));
    ZConvolution6::State state;
    convolution.InitializeState(state);
    // Buffers and state are set up before the probe, so only Process is measured. The 80 blocks
    // make 327680 samples, ten times a partition of 32768.
    const std::vector<float> input = Noise(4096, 18);
    std::vector<float> output(4096);
    // Enough blocks for every level to hand over several times.
    for (int block = 0; block < 80; ++block)
        EXPECT_REALTIME_SAFE(convolution.Process(state, input.data(), output.data(), 4096));
    convolution.ClearState(state);
}

// The stage tasks of several channels run on the pool at once while their states process on other threads;
// ClearState stops them cleanly while they may still be queued or running.
TEST_F(ZConvolutionConcurrency, ChannelsOnSeveralThreads)
{
    const std::vector<float> impulse = Noise(40000, 19);
    const std::vector<float> input = Noise(60000, 20);
    // Shared by all the threads, so it must be fully initialised before they start and stay
    // unchanged until they are joined.
    ZConvolution6 convolution;
    convolution.Initialize(impulse.data(), int32_t(impulse.size()));
    std::vector<float> reference;
    {
        ZConvolution6::State state;
        convolution.InitializeState(state);
        reference = RunBlocks(convolution, state, input, {512});
    }
    // Sized before the threads start: each one writes only its own element, and the outer vector
    // never reallocates beneath them. The index is captured by value because the loop goes on
    // changing it.
    std::vector<std::vector<float>> outputs(3);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < outputs.size(); ++i)
        threads.emplace_back(
            [&, i]
            {
                ZConvolution6::State state;
                convolution.InitializeState(state);
                outputs[i] = RunBlocks(convolution, state, input, {512});
                // Stop in the middle of work: a few more blocks queue stages, then the state goes.
                std::vector<float> scratch(4096);
                // Runs after the output has been stored, so these samples do not enter the
                // comparison.
                convolution.Process(state, input.data(), scratch.data(), 4096);
                convolution.ClearState(state);
            });
    // The threads hold references to locals of this test, so they must end before the outputs are
    // read or those locals go away.
    for (auto& t : threads)
        t.join();
    // Exact equality holds because all runs use blocks of 512, so the result must not depend on
    // when the pool finishes a stage.
    for (const auto& output : outputs)
        EXPECT_EQ(output, reference);
}
