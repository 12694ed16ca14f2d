/*
 * Runs a delay line against the plain definition of a delay: sample i of the output is sample i -
 * delay of the input, with silence before it. The line is a ring that holds exactly the last delay
 * samples, and blocks pass through it out of place or in place with equal results. SetDelay
 * resamples the stored history to the new length, while SetLength only sizes the ring, for callers
 * that write the storage themselves and read it with ReadSinc. Requests of 0 or less pass samples
 * through and leave the ring alone.
 */
#include "library/dsp/delay/ZDelayLine.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dsptest;

class ZDelayLineTest : public DspTest
{
};

namespace
{
// Feeds the input through the line in blocks, out of place or in place.
std::vector<float> Delay(ZDelayLine& line, const std::vector<float>& input, const std::vector<int32_t>& blocks,
                         bool inPlace)
{
    if (!inPlace)
        return RunInBlocks(input, blocks, [&](const float* in, float* out, int32_t n) { line.Process(in, out, n); });
    // ProcessInPlace overwrites its samples, so it works on a copy and the input stays intact for
    // the comparison.
    std::vector<float> buffer = input;
    size_t at = 0;
    for (int32_t n : blocks)
    {
        line.ProcessInPlace(buffer.data() + at, n);
        at += size_t(n);
    }
    return buffer;
}

// The last block takes what is left: 500 in blocks of 37 gives 13 full blocks and one of 19. The
// block size must be positive, otherwise the loop does not end.
std::vector<int32_t> Uniform(int32_t total, int32_t block)
{
    std::vector<int32_t> blocks;
    for (int32_t done = 0; done < total; done += block)
        blocks.push_back(std::min(block, total - done));
    return blocks;
}

// Stores a history of 1, 2, .. n, oldest first, into a line of delay n.
void FillHistory(ZDelayLine& line, int32_t n)
{
    // Processing exactly n samples at delay n replaces the whole ring, so nothing from before
    // remains in the history.
    line.SetDelay(n);
    std::vector<float> ramp(static_cast<size_t>(n)), out(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        ramp[size_t(i)] = float(i + 1);
    line.Process(ramp.data(), out.data(), n);
}

std::vector<float> History(ZDelayLine& line)
{
    // A ring that has wrapped starts somewhere in the middle of its history. Linearize brings the
    // oldest sample to the front, and only then does reading the storage from its start give the
    // samples in order.
    line.Linearize();
    return std::vector<float>(line.GetStorage(), line.GetStorage() + line.GetDelay());
}
}

TEST_F(ZDelayLineTest, DelaysByTheSetDelayWhateverTheBlockSizes)
{
    const std::vector<float> input = Noise(3000, 1);
    // The delays sit on and right beside 16 and 128, and the block sizes lie below, at and above
    // them, so blocks shorter than, equal to and longer than the delay all occur. A new line for
    // each combination starts from silence.
    for (int32_t delay : {1, 2, 15, 16, 17, 64, 127, 128, 129, 1000})
        for (int32_t block : {1, 15, 16, 63, 64, 65, 128, 129, 1000})
            for (bool inPlace : {false, true})
            {
                ZDelayLine line;
                EXPECT_TRUE(line.SetDelay(delay));
                const std::vector<float> out = Delay(line, input, Uniform(3000, block), inPlace);
                for (int32_t i = 0; i < 3000; ++i)
                {
                    const float expected = i < delay ? 0.0f : input[size_t(i - delay)];
                    // The comparison is exact, since a whole-sample delay only moves values and
                    // has no rounding to excuse.
                    ASSERT_EQ(out[size_t(i)], expected)
                        << "delay " << delay << " block " << block << " in place " << inPlace << " at " << i;
                }
            }
}

TEST_F(ZDelayLineTest, RandomSplitsInPlaceAndOutOfPlaceAgree)
{
    const std::vector<float> input = Noise(5000, 2);
    for (int32_t delay : {3, 16, 100, 128, 700})
    {
        ZDelayLine whole, pieces, inPlace;
        whole.SetDelay(delay);
        pieces.SetDelay(delay);
        inPlace.SetDelay(delay);
        const std::vector<float> a = Delay(whole, input, {5000}, false);
        // The delay serves as the seed, which gives each delay a split of its own that repeats
        // from run to run.
        const std::vector<int32_t> split = RandomSplit(5000, 300, uint32_t(delay));
        EXPECT_EQ(Delay(pieces, input, split, false), a);
        EXPECT_EQ(Delay(inPlace, input, split, true), a);
    }
}

TEST_F(ZDelayLineTest, ZeroAndNegativeRequestsPassThroughExactly)
{
    const std::vector<float> input = Noise(500, 3);
    for (int32_t request : {0, -5})
    {
        ZDelayLine line;
        line.SetDelay(request);
        // The ring keeps a length of at least 1 while the request is stored as given. The request
        // decides whether samples pass through, so both values are needed.
        EXPECT_EQ(line.GetDelay(), 1);
        EXPECT_EQ(line.GetRequestedDelay(), request);
        EXPECT_EQ(Delay(line, input, Uniform(500, 37), false), input);
        // The same line is used a second time; samples of the first run must not show up at the
        // start of the second.
        EXPECT_EQ(Delay(line, input, Uniform(500, 37), true), input);
    }
    ZDelayLine fresh;
    EXPECT_EQ(Delay(fresh, input, {500}, false), input) << "a fresh line passes samples through";
}

TEST_F(ZDelayLineTest, SetDelayReportsWhetherTheDelayChanged)
{
    ZDelayLine line;
    EXPECT_TRUE(line.SetDelay(10));
    EXPECT_FALSE(line.SetDelay(10));
    EXPECT_TRUE(line.SetDelay(11));
    EXPECT_TRUE(line.SetDelay(1));
    // The return value compares the clamped delays. Going from 1 to 0 therefore reports no change,
    // although the output switches from delayed to direct.
    EXPECT_FALSE(line.SetDelay(0)) << "0 keeps the clamped delay of 1";
    EXPECT_EQ(line.GetRequestedDelay(), 0);
}

TEST_F(ZDelayLineTest, OneAfterZeroResumesFromTheKeptHistory)
{
    ZDelayLine line;
    line.SetDelay(1);
    float x = 5.0f, y = 0.0f;
    line.Process(&x, &y, 1);
    line.SetDelay(0);
    x = 6.0f;
    line.Process(&x, &y, 1);
    EXPECT_EQ(y, 6.0f);
    // The ring still holds the 5 stored before the delay went to 0; the 6 passed by without being
    // stored. The clamped delay was 1 all along, so this call has no history to convert.
    EXPECT_FALSE(line.SetDelay(1));
    x = 7.0f;
    line.Process(&x, &y, 1);
    EXPECT_EQ(y, 5.0f) << "the history kept while passing through";
}

TEST_F(ZDelayLineTest, AChangedDelayStretchesTheHistory)
{
    ZDelayLine line;
    FillHistory(line, 4);
    // The first and last samples keep their values and the rest is interpolated between them:
    // eight values from 1 to 4 are 3/7 apart, so the second is 1 + 3/7 = 1.42857.
    line.SetDelay(8);
    const std::vector<float> grown = History(line);
    const float expected[8] = {1.0f, 1.4285715f, 1.8571428f, 2.2857144f, 2.7142856f, 3.1428572f, 3.5714285f, 4.0f};
    ASSERT_EQ(grown.size(), 8u);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_NEAR(grown[size_t(i)], expected[i], 1e-6f) << i;
    // Shrinking reads the eight values at steps of 7/3. A straight ramp survives this within
    // rounding, so the original four values return.
    line.SetDelay(4);
    const std::vector<float> back = History(line);
    const float original[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_NEAR(back[size_t(i)], original[i], 1e-6f) << i;
}

TEST_F(ZDelayLineTest, ChangingTheDelayWithAWrappedRingKeepsTheOrder)
{
    ZDelayLine line;
    line.SetDelay(5);
    std::vector<float> in = {1, 2, 3, 4, 5, 6, 7}, out(7);
    line.Process(in.data(), out.data(), 7);  // history 3 .. 7, the ring wrapped
    // Setting the same delay must leave the wrapped ring as it is. The change to 9 then has to
    // start at the oldest sample, not at the start of the storage, and yields 3, 3.5, 4 and so on
    // up to 7.
    line.SetDelay(5);
    line.SetDelay(9);
    const std::vector<float> history = History(line);
    EXPECT_EQ(history.front(), 3.0f);
    EXPECT_EQ(history.back(), 7.0f);
    for (size_t i = 1; i < history.size(); ++i)
        EXPECT_GE(history[i], history[i - 1]);
}

TEST_F(ZDelayLineTest, LongDelaysGiveMemoryBackWhenTheyShrink)
{
    ZDelayLine big;
    big.SetDelay(2000000);
    big.SetDelay(1300000);
    // The capacity is a power of two: 1300000 is more than 2^20 = 1048576, so it takes 2^21 =
    // 2097152. The size follows the delay exactly.
    EXPECT_EQ(big.GetCapacity(), 2097152);
    EXPECT_EQ(big.GetSize(), 1300000);

    ZDelayLine small;
    small.SetDelay(1000000);
    const int32_t capacity = small.GetCapacity();
    small.SetDelay(10);
    EXPECT_EQ(small.GetCapacity(), capacity) << "shorter delays keep their storage";
    EXPECT_EQ(small.GetDelay(), 10);
}

TEST_F(ZDelayLineTest, ProcessingAllocatesNothing)
{
    const std::vector<float> input = Noise(4096, 4);
    std::vector<float> out(4096), buffer = input;
    for (int32_t delay : {7, 300})
    {
        ZDelayLine line;
        // The delay is set outside the probe, because a line without a reservation may allocate
        // here.
        line.SetDelay(delay);
        EXPECT_REALTIME_SAFE(line.Process(input.data(), out.data(), 4096));
        EXPECT_REALTIME_SAFE(line.ProcessInPlace(buffer.data(), 4096));
    }
}

TEST_F(ZDelayLineTest, FreeEmptiesTheLine)
{
    ZDelayLine line;
    FillHistory(line, 20);
    line.Free();
    // A freed line reports 0, unlike a line whose delay was set to 0, which reports 1.
    EXPECT_EQ(line.GetDelay(), 0);
    EXPECT_EQ(line.GetRequestedDelay(), 0);
    EXPECT_EQ(line.GetCapacity(), 0);
    // Had the ramp of 1 to 20 survived, this call would shrink it to three non-zero values.
    line.SetDelay(3);
    const std::vector<float> history = History(line);
    EXPECT_EQ(history, std::vector<float>(3, 0.0f)) << "the next delay starts from silence";
}

TEST_F(ZDelayLineTest, SetLengthSizesTheRingWithoutTouchingItsContent)
{
    ZDelayLine line;
    EXPECT_TRUE(line.SetLength(64));
    EXPECT_FALSE(line.SetLength(64));
    EXPECT_EQ(line.GetDelay(), 64);
    EXPECT_EQ(line.GetSize(), 64);
    EXPECT_EQ(line.GetCapacity(), 64);
    EXPECT_EQ(line.GetPosition(), 0);
    line.GetStorage()[5] = 3.0f;
    // Sample 5 stays at index 5 when the ring grows; SetDelay would have stretched the content
    // instead.
    EXPECT_TRUE(line.SetLength(128));
    EXPECT_EQ(line.GetStorage()[5], 3.0f);
    // A length of 0 is raised to 1, as with SetDelay.
    EXPECT_TRUE(line.SetLength(0));
    EXPECT_EQ(line.GetDelay(), 1);
}

TEST_F(ZDelayLineTest, ReadSincOfAConstantRingGivesTheKernelsGainAtDC)
{
    ZDelayLine line;
    line.SetLength(256);
    for (int32_t i = 0; i < 256; ++i)
        line.GetStorage()[i] = 1.0f;
    // The 37 taps of the windowed sinc sum to 1 within 2e-6 at every fractional position.
    for (int32_t index : {100, 0, 5, 250})
    {
        // The taps reach about 18 samples to either side, so the reads at 0, 5 and 250 run over an
        // end of the ring and have to wrap.
        EXPECT_NEAR(line.ReadSinc(index, 0.0), 1.0f, 2e-6f) << index;
        EXPECT_NEAR(line.ReadSinc(index, 0.5), 1.0f, 2e-6f) << index;
    }
}

TEST_F(ZDelayLineTest, ReadSincInterpolatesASlowSine)
{
    ZDelayLine line;
    line.SetLength(1024);
    // 1024 / 64 is a whole number of periods, so the sine continues smoothly from the last sample
    // to the first. Otherwise the read at 1020 would cross a jump.
    const std::vector<float> sine = Sine(1024, 1.0, 64.0);  // 16 periods around the ring
    std::copy(sine.begin(), sine.end(), line.GetStorage());
    for (int32_t index : {10, 500, 1020})
        for (double fraction : {0.0, 0.25, 0.75})
        {
            // The fraction counts forward from the index: index 10 with 0.25 reads the signal at
            // 10.25.
            const double expected = std::sin(2.0 * std::numbers::pi * (double(index) + fraction) / 64.0);
            EXPECT_NEAR(line.ReadSinc(index, fraction), expected, 1e-4) << index << " " << fraction;
        }
    EXPECT_TRUE(std::isfinite(line.ReadSinc(3, 7.5))) << "a fraction outside [0, 1) stays inside the kernel";
}

TEST_F(ZDelayLineTest, ReadSincWrapsARingThatIsNotAPowerOfTwo)
{
    ZDelayLine line;
    line.SetLength(40);
    for (int32_t i = 0; i < 40; ++i)
        line.GetStorage()[i] = 1.0f;
    // Tap positions before the start must wrap by the length itself, so -16 becomes 24 in a ring
    // of 40; masking bits would only work for a power of two.
    EXPECT_NEAR(line.ReadSinc(2, 0.0), 1.0f, 2e-6f);
}

// Within a reservation a delay moving anywhere up to it, and a clear, allocate and free nothing; a cleared
// line passes samples through until its next delay, which starts from silence.
TEST_F(ZDelayLineTest, DelaysWithinTheReservationAllocateNothingAndAClearKeepsTheStorage)
{
    ZDelayLine line;
    // Reserving comes before the probe, since this is the step that may allocate. The delays below
    // then jump up and down, touch the full 4000 and include the pass-through case 0.
    line.Reserve(4000);
    std::vector<float> input(300);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = float(i + 1);
    std::vector<float> out(input.size());
    for (int32_t delay : {10, 4000, 3, 2500, 0, 4000, 1})
    {
        SCOPED_TRACE(delay);
        const auto counts = testsupport::CountRealtimeViolations(
            [&]
            {
                line.SetDelay(delay);
                line.Process(input.data(), out.data(), int32_t(input.size()));
            });
        EXPECT_TRUE(counts.Clean()) << counts;
    }
    const int32_t capacity = line.GetCapacity();
    EXPECT_REALTIME_SAFE(line.Clear());
    EXPECT_EQ(line.GetCapacity(), capacity);
    line.Process(input.data(), out.data(), int32_t(input.size()));
    EXPECT_EQ(out, input);
    // The 300 samples that passed through after the clear were not stored, so the first five
    // outputs are silence and not the tail of that block.
    line.SetDelay(5);
    line.Process(input.data(), out.data(), int32_t(input.size()));
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(out[i], 0.0f) << i;
    for (size_t i = 5; i < out.size(); ++i)
        EXPECT_EQ(out[i], input[i - 5]) << i;
}
