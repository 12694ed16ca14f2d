#include "library/modules/reverb/ZGlideDelayLine.h"
#include "platform/ZThreadInfo.h"
#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

using dsptest::Ramp;

TEST(ZGlideDelayLine, FirstUseDelaysExactly)
{
    ZGlideDelayLine line;
    EXPECT_TRUE(line.SetDelay(5));
    EXPECT_EQ(line.GetRingSize(), 8);
    auto x = Ramp(300, 1.0f);
    // Pieces of 1, 16 and 128 samples all give the same delay.
    line.Process(x.data(), 1);
    line.Process(x.data() + 1, 20);
    line.Process(x.data() + 21, 279);
    for (int32_t i = 0; i < 300; ++i)
        ASSERT_EQ(x[size_t(i)], i < 5 ? 0.0f : float(i - 4)) << i;
    EXPECT_FALSE(line.SetDelay(5));
}

TEST(ZGlideDelayLine, LongFixedDelayThroughPieces)
{
    ZGlideDelayLine line;
    line.SetDelay(960);
    auto x = Ramp(4000, 1.0f);
    for (int32_t done = 0; done < 4000; done += 500)
        line.Process(x.data() + done, 500);
    for (int32_t i = 960; i < 4000; ++i)
        ASSERT_EQ(x[size_t(i)], float(i - 959));
}

TEST(ZGlideDelayLine, ChangeGlidesOverTheNewDelay)
{
    // 10 ms to 20 ms at 48 kHz: a glide over 960 samples at speed 0.5, then fixed at 960 samples.
    ZGlideDelayLine line;
    line.SetDelay(480);
    auto warm = Ramp(2000, 1.0f);
    line.Process(warm.data(), 2000);
    EXPECT_TRUE(line.SetDelay(960));
    EXPECT_TRUE(line.IsGliding());
    EXPECT_EQ(line.GetGlideLeft(), 960);
    EXPECT_DOUBLE_EQ(line.GetGlideSpeed(), 0.5);
    auto x = Ramp(3000, 2001.0f);
    line.Process(x.data(), 3000);
    EXPECT_FALSE(line.IsGliding());
    // During the glide the output slows to half speed without a jump.
    for (int32_t i = 1; i < 960; ++i)
        ASSERT_NEAR(x[size_t(i)] - x[size_t(i - 1)], 0.5f, 1e-3f) << i;
    for (int32_t i = 960; i < 3000; ++i)
        ASSERT_EQ(x[size_t(i)], float(2001 + i - 960)) << i;
}

TEST(ZGlideDelayLine, GrowKeepsHistoryInOrder)
{
    ZGlideDelayLine line;
    line.SetDelay(3);  // ring of 4
    auto x = Ramp(10, 1.0f);
    line.Process(x.data(), 10);
    line.SetDelay(100);  // grows to 128 and glides from 3 to 100, over the shortest glide's 256 samples
    auto y = Ramp(400, 11.0f);
    line.Process(y.data(), 400);
    EXPECT_EQ(line.GetRingSize(), 128);
    EXPECT_NEAR(y[0], 8.0f, 1e-6f);  // the sample written 3 ago
    for (int32_t i = 256; i < 400; ++i)
        ASSERT_EQ(y[size_t(i)], float(11 + i - 100));
}

// A line with a reserve gives the same samples as one without, and neither its first use nor its growth up to
// the reserve allocates.
TEST(ZGlideDelayLine, ReservedRingNeverAllocatesUpToItsReserve)
{
    ZGlideDelayLine reserved, plain;
    reserved.Reserve(1000);
    std::vector<float> a = Ramp(3000, 1.0f), b = a;
    int32_t at = 0;
    for (const int32_t delay : {3, 100, 1000, 40, 1000, 999})
    {
        SCOPED_TRACE(delay);
        EXPECT_REALTIME_SAFE(reserved.SetDelay(delay));
        EXPECT_REALTIME_SAFE(reserved.Process(a.data() + at, 500));
        plain.SetDelay(delay);
        plain.Process(b.data() + at, 500);
        EXPECT_EQ(reserved.GetRingSize(), plain.GetRingSize());
        at += 500;
    }
    EXPECT_EQ(a, b);
}

// A growth past the reserve (heap room taken on the audio thread) and a larger reserve taken while the ring runs
// keep its history: the same samples as a line that never reserved.
TEST(ZGlideDelayLine, GrowthPastTheReserveAndALaterReserveKeepTheRing)
{
    ZGlideDelayLine reserved, plain;
    reserved.Reserve(100);
    // Samples with every bit of their mantissas in use: a byte written over one shows.
    std::vector<float> a = Ramp(4000, 1.0f);
    for (float& x : a)
        x = std::sin(x * 0.37f) * 0.7f;
    std::vector<float> b = a;
    int32_t at = 0;
    const auto step = [&](int32_t delay)
    {
        reserved.SetDelay(delay);
        plain.SetDelay(delay);
        reserved.Process(a.data() + at, 500);
        plain.Process(b.data() + at, 500);
        at += 500;
    };
    step(50);
    step(300);  // past the reserve of 128
    reserved.Reserve(2000, 1500);  // the pages of a ring for 1500 mapped, past the 512 that run
    for (const int32_t delay : {300, 1500, 1500, 20, 20, 20})
        step(delay);
    EXPECT_EQ(reserved.GetRingSize(), plain.GetRingSize());
    EXPECT_EQ(a, b);
}

// The reserve holds memory only where audio reaches it: a predelay of a few milliseconds in a second's room takes the
// pages its ring uses (written at the reserve, none at the first blocks), and a growth into the room faults no page
// at once, its pages taken one now and then as the ring's cursors reach them.
TEST(ZGlideDelayLine, ReserveTakesOnlyThePagesTheRingReaches)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own bookkeeping faults pages in as the blocks run";
#endif
    ZGlideDelayLine line;
    line.Reserve(192000, 400);
    std::vector<float> x = Ramp(64, 1.0f);
    const auto blockFaults = [&](int32_t delay)
    {
        const uint64_t before = platform::CurrentThreadMinorFaults();
        line.SetDelay(delay);
        line.Process(x.data(), int32_t(x.size()));
        return platform::CurrentThreadMinorFaults() - before;
    };
    uint64_t first = 0;
    for (int32_t b = 0; b < 100; ++b)
        first += blockFaults(400);
    EXPECT_EQ(first, 0u);
    // 400 samples to 100 000: the ring grows from 512 floats to 131 072 (128 pages).
    EXPECT_LE(blockFaults(100000), 2u);
    uint64_t most = 0, total = 0;
    for (int32_t b = 0; b < 400; ++b)
    {
        const uint64_t faults = blockFaults(100000);
        most = std::max(most, faults);
        total += faults;
    }
    EXPECT_LE(most, 2u) << total << " pages in all";
    EXPECT_LT(total, 40u);
}

// What audio wrote into the reserve before a reset is cleared when the ring grows over it again: a growth over
// silence then jumps to its delay, as a line that never reserved does, instead of finding the old sound in its
// history and gliding over it. The same samples as such a line, through resets, growths and a reserve taken anew.
TEST(ZGlideDelayLine, GrowthAfterAResetFindsNothingTheRingHeldBefore)
{
    ZGlideDelayLine reserved, plain;
    reserved.Reserve(20000);
    std::vector<float> a = Ramp(80000, 1.0f), b = a;
    int32_t at = 0;
    const auto step = [&](int32_t delay, int32_t n, bool silent)
    {
        if (silent)
        {
            std::fill_n(a.begin() + at, n, 0.0f);
            std::fill_n(b.begin() + at, n, 0.0f);
        }
        reserved.SetDelay(delay);
        plain.SetDelay(delay);
        reserved.Process(a.data() + at, n);
        plain.Process(b.data() + at, n);
        at += n;
    };
    for (const int32_t longer : {12000, 30000})
    {
        SCOPED_TRACE(longer);
        step(16000, 20000, false);  // the whole ring of 16 384 written
        reserved.RequestReset();
        plain.RequestReset();
        step(100, 500, true);
        EXPECT_FALSE(reserved.IsGliding());
        step(longer, 500, true);  // 128 floats to 16 384 or more over what the first use left, all silent
        EXPECT_EQ(reserved.IsGliding(), plain.IsGliding());
        step(longer, 12000, false);
        reserved.RequestReset();
        plain.RequestReset();
        reserved.Reserve(40000);  // a new reserve, the ring taken along
    }
    EXPECT_EQ(a, b);
}

TEST(ZGlideDelayLine, ResetRequestMakesTheNextCallAFirstUse)
{
    ZGlideDelayLine line;
    line.SetDelay(200);
    auto x = Ramp(300, 1.0f);
    line.Process(x.data(), 300);
    line.SetDelay(100);
    line.RequestReset();
    EXPECT_TRUE(line.SetDelay(50));
    EXPECT_FALSE(line.IsGliding());
    EXPECT_EQ(line.GetRingSize(), 64);
    auto y = Ramp(100, 1.0f);
    line.Process(y.data(), 100);
    for (int32_t i = 0; i < 100; ++i)
        ASSERT_EQ(y[size_t(i)], i < 50 ? 0.0f : float(i - 49));
}

TEST(ZGlideDelayLine, ZeroDelayPassesThrough)
{
    ZGlideDelayLine line;
    EXPECT_TRUE(line.SetDelay(0));
    auto x = Ramp(10, 1.0f);
    line.Process(x.data(), 10);
    EXPECT_EQ(x[3], 4.0f);
}

// Off (a delay of 0), the line hears nothing: when a delay comes back, be it the one before or another, it glides
// there from the undelayed sound (the first sample out is the first one in), never replaying what the ring held
// before (the ramp before the stretch is below 5001).
TEST(ZGlideDelayLine, DelayAfterAnOffStretchStartsFromTheSignal)
{
    // Used before the stretch, never used, and reset during it: the sound went on undelayed in each.
    enum class Before
    {
        kUsed,
        kNever,
        kReset
    };
    for (const Before history : {Before::kUsed, Before::kNever, Before::kReset})
        for (const int32_t back : {100, 50, 2, 300})
        {
            SCOPED_TRACE(testing::Message() << int(history) << ", " << back);
            ZGlideDelayLine line;
            if (history != Before::kNever)
            {
                line.SetDelay(100);
                auto before = Ramp(1000, 1.0f);
                line.Process(before.data(), 1000);
            }
            if (history == Before::kReset)
                line.RequestReset();
            EXPECT_TRUE(line.SetDelay(0));
            // A line that sounded glides to the undelayed sound first.
            auto off = Ramp(1000, 1001.0f);
            line.Process(off.data(), 1000);
            EXPECT_TRUE(line.IsOff());
            EXPECT_EQ(line.GetDelay(), 0);
            EXPECT_TRUE(line.SetDelay(back));
            EXPECT_TRUE(line.IsGliding());
            const int32_t glide = line.GetGlideLeft();
            EXPECT_EQ(glide, std::max(2 * back, 256));
            auto x = Ramp(1000, 5001.0f);
            line.Process(x.data(), 1000);
            EXPECT_EQ(x[0], 5001.0f);
            // The two first steps read across the corner where the held first sample meets the ramp, which the
            // cubic rounds (their sum stays the glide's).
            for (int32_t i = 1; i < glide; ++i)
                ASSERT_NEAR(x[size_t(i)] - x[size_t(i - 1)], 1.0 - double(back) / glide, i < 3 ? 0.07 : 1e-3) << i;
            EXPECT_NEAR(x[2] - x[0], 2.0 - 2.0 * double(back) / glide, 1e-3);
            for (int32_t i = glide; i < 1000; ++i)
                ASSERT_EQ(x[size_t(i)], float(5001 + i - back)) << i;
        }
    // Set up and never told it was off, a first use starts from silence: nothing sounded before.
    ZGlideDelayLine fresh;
    EXPECT_FALSE(fresh.IsOff());
    fresh.SetDelay(10);
    auto x = Ramp(20, 1.0f);
    fresh.Process(x.data(), 20);
    for (int32_t i = 0; i < 20; ++i)
        ASSERT_EQ(x[size_t(i)], i < 10 ? 0.0f : float(1 + i - 10)) << i;
}

// Every change glides at a speed within half of 1 either way and for at least 256 samples, so that a short delay
// moved by many samples, or to and from none, rushes over no few samples (a click): through a ramp, every step out
// stays within 0.5 and 1.5, and the glide ends exactly on the new delay (0: the input itself).
TEST(ZGlideDelayLine, EveryChangeGlidesWithinHalfTheSpeed)
{
    struct Change
    {
        int32_t from, to;
    };
    for (const Change change : {Change{8, 3}, Change{3, 8}, Change{400, 5}, Change{5, 400}, Change{100, 0},
                                Change{2, 1}, Change{1, 2}, Change{480, 960}})
    {
        SCOPED_TRACE(testing::Message() << change.from << " to " << change.to);
        ZGlideDelayLine line;
        line.SetDelay(change.from);
        auto warm = Ramp(2000, 1.0f);
        line.Process(warm.data(), 2000);
        EXPECT_TRUE(line.SetDelay(change.to));
        const int32_t glide = line.GetGlideLeft();
        EXPECT_GE(glide, 256);
        auto x = Ramp(3000, 2001.0f);
        // Pieces of 64, as the reverb runs.
        for (int32_t done = 0; done < 3000; done += 64)
            line.Process(x.data() + done, std::min(64, 3000 - done));
        EXPECT_NEAR(x[0], float(2001 - change.from), 1e-3f);
        for (int32_t i = 1; i < 3000; ++i)
        {
            const float step = x[size_t(i)] - x[size_t(i - 1)];
            ASSERT_GE(step, 0.5f - 1e-3f) << i;
            ASSERT_LE(step, 1.5f + 1e-3f) << i;
        }
        for (int32_t i = glide; i < 3000; ++i)
            ASSERT_EQ(x[size_t(i)], float(2001 + i - change.to)) << i;
        EXPECT_EQ(line.IsOff(), change.to == 0);
    }
}

// A change while the line holds only silence (nothing sounded, or the sound died away) takes the new delay at
// once, as set up front: a glide would bring the next sound in early or late. Up, down, to none and back from
// none over a silent block.
TEST(ZGlideDelayLine, AChangeOverSilenceIsWholeAtOnce)
{
    for (const int32_t to : {3000, 40, 0})
    {
        SCOPED_TRACE(to);
        ZGlideDelayLine line;
        line.SetDelay(300);
        auto sound = Ramp(1000, 1.0f);
        line.Process(sound.data(), 1000);
        std::vector<float> silence(4000, 0.0f);
        line.Process(silence.data(), 4000);
        line.SetDelay(to);
        EXPECT_FALSE(line.IsGliding());
        if (to == 0)
        {
            EXPECT_TRUE(line.IsOff());
            // Back from none over silence: the same.
            line.SetDelay(500);
        }
        const int32_t delay = to == 0 ? 500 : to;
        std::vector<float> x(6000, 0.0f);
        x[100] = 1.0f;
        for (int32_t done = 0; done < 6000; done += 64)
            line.Process(x.data() + done, std::min(64, 6000 - done));
        EXPECT_FALSE(line.IsGliding());
        for (int32_t i = 0; i < 6000; ++i)
            ASSERT_EQ(x[size_t(i)], i == 100 + delay ? 1.0f : 0.0f) << i;
    }
}

// Glides and fixed stretches across ring wraps give the same samples whether a block arrives whole, in odd
// pieces or one sample at a time (which never takes the piecewise copies).
TEST(ZGlideDelayLine, AnySplitGivesTheSameSamples)
{
    const int32_t delays[] = {700, 1500, 1499, 40, 333, 2047, 17};
    auto run = [&](std::initializer_list<int32_t> splits)
    {
        ZGlideDelayLine line;
        std::vector<float> out;
        uint32_t seed = 5;
        for (int32_t d : delays)
        {
            line.SetDelay(d);
            std::vector<float> x(3000);
            for (float& v : x)
            {
                seed = seed * 1664525u + 1013904223u;
                v = float(int32_t(seed >> 9) - (1 << 22)) / float(1 << 22);
            }
            for (size_t done = 0, k = 0; done < x.size(); ++k)
            {
                const size_t n = std::min(size_t(*(splits.begin() + k % splits.size())), x.size() - done);
                line.Process(x.data() + done, int32_t(n));
                done += n;
            }
            out.insert(out.end(), x.begin(), x.end());
        }
        return out;
    };
    const auto whole = run({3000});
    EXPECT_EQ(run({1}), whole);
    EXPECT_EQ(run({129, 7, 512, 16, 33}), whole);
    float peak = 0.0f;
    for (float v : whole)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.5f);
}

// A glide reads between samples through a cubic: a tone at a fifth of the rate (9.6 kHz at 48 kHz) keeps its
// level through glides that read at every fraction, up and down (a line between two samples took 0.8-1.1 dB).
TEST(ZGlideDelayLine, AGlideKeepsTheHighs)
{
    for (const int32_t to : {700, 300})
    {
        SCOPED_TRACE(to);
        ZGlideDelayLine line;
        line.SetDelay(480);
        const double w = 2.0 * 3.14159265358979 / 5.0;
        std::vector<float> x(4000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = float(std::sin(w * double(i)));
        line.Process(x.data(), 2000);
        line.SetDelay(to);
        const int32_t glide = line.GetGlideLeft();
        ASSERT_LT(glide, 2000);
        line.Process(x.data() + 2000, 2000);
        double energy = 0.0;
        for (int32_t i = 2000; i < 2000 + glide; ++i)
            energy += double(x[size_t(i)]) * double(x[size_t(i)]);
        const double db = 10.0 * std::log10(2.0 * energy / double(glide));
        EXPECT_GT(db, -0.3) << db;
        EXPECT_LT(db, 0.1);
    }
}
