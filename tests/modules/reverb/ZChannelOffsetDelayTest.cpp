#include "library/modules/reverb/ZChannelOffsetDelay.h"

#include "library/dsp/common/ZCatmullRom.h"
#include "library/modules/reverb/ZDeepverbPlugin.h"
#include "tests/dsp/ZDspTestSupport.h"
#include "tests/modules/reverb/ZDeepverbTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>
#include <vector>

using dsptest::Ramp;
using namespace reverbtest;

namespace
{
// Largest step between neighbouring samples from sample `from` on.
float LargestStep(const std::vector<float>& v, size_t from = 1)
{
    float largest = 0.0f;
    for (size_t i = std::max<size_t>(from, 1); i < v.size(); ++i)
        largest = std::max(largest, std::fabs(v[i] - v[i - 1]));
    return largest;
}
}  // namespace

TEST(ZChannelOffsetDelay, SteadyOffsetDelaysOneSideByWholeSamples)
{
    // Blocks shorter and longer than the ring (and than the stage's inner runs), delays up to the ring's limit.
    struct Case
    {
        int32_t offset;
        int32_t leftDelay;
        int32_t rightDelay;
        int32_t prepared = 4800;
        int32_t block = 64;
    };
    for (const Case& c : {Case{5, 0, 5}, Case{-3, 3, 0}, Case{0, 0, 0}, Case{20000, 0, 4800}, Case{6, 0, 6, 6, 37},
                          Case{-6, 6, 0, 6, 300}, Case{1, 0, 1, 6, 1000}, Case{0, 0, 0, 6, 21},
                          Case{-700, 700, 0, 700, 1100}, Case{300, 0, 300, 4800, 1024}})
    {
        ZChannelOffsetDelay stage;
        stage.Prepare(c.prepared, 48000.0);
        const int32_t n = c.block;
        // Three calls: each continues from the history of the one before.
        for (int32_t block = 0; block < 3; ++block)
        {
            auto left = Ramp(n, 1000.0f + float(n * block));
            auto right = Ramp(n, 5000.0f + float(n * block));
            stage.Process(left.data(), right.data(), n, c.offset);
            for (int32_t j = 0; j < n; ++j)
            {
                const int32_t at = n * block + j;
                const float l = at - c.leftDelay >= 0 ? 1000.0f + float(at - c.leftDelay) : 0.0f;
                const float r = at - c.rightDelay >= 0 ? 5000.0f + float(at - c.rightDelay) : 0.0f;
                ASSERT_EQ(left[size_t(j)], l) << c.offset << " at " << at << " block " << n;
                ASSERT_EQ(right[size_t(j)], r) << c.offset << " at " << at << " block " << n;
            }
        }
        EXPECT_FALSE(stage.IsGliding());
    }
}

TEST(ZChannelOffsetDelay, ChangesGlideThroughZeroAndSettleExactly)
{
    ZChannelOffsetDelay stage;
    stage.Prepare(4800, 48000.0);
    std::vector<float> left(48000), right(48000);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = float(i);
    // From 40 samples on the left to 100 on the right: 140 samples of travel, glided over 20 ms (960 samples).
    stage.Process(left.data(), right.data(), 480, -40);
    EXPECT_EQ(stage.GetOffset(), -40.0);
    double previous = stage.GetOffset();
    bool crossedZero = false;
    for (int32_t at = 480; at < 480 + 960; at += 64)
    {
        stage.Process(left.data() + at, right.data() + at, 64, 100);
        const double offset = stage.GetOffset();
        EXPECT_GT(offset, previous);
        EXPECT_LE(offset - previous, 64.0 * 0.5);  // at most half a sample per sample
        crossedZero = crossedZero || (previous < 0.0 && offset >= 0.0);
        previous = offset;
    }
    EXPECT_TRUE(crossedZero);
    stage.Process(left.data() + 1440, right.data() + 1440, 960, 100);
    EXPECT_FALSE(stage.IsGliding());
    EXPECT_EQ(stage.GetOffset(), 100.0);
    // Settled: the right channel is exactly 100 samples late, the left on time; no step anywhere above the
    // input's own (1 per sample) by more than the glide's speed.
    EXPECT_EQ(right[2399], 2299.0f);
    EXPECT_EQ(left[2399], 2399.0f);
    EXPECT_LE(LargestStep(std::vector<float>(left.begin() + 40, left.begin() + 2400)), 1.5f);
    EXPECT_LE(LargestStep(std::vector<float>(right.begin() + 480, right.begin() + 2400)), 1.5f);
}

TEST(ZChannelOffsetDelay, LongGlidesRunAtHalfSpeedAndClearStartsAfresh)
{
    ZChannelOffsetDelay stage;
    stage.Prepare(4410, 44100.0);
    // Sound in the history: over silence the offset would be taken at once.
    std::vector<float> left(64, 0.25f), right(64, 0.25f);
    stage.Process(left.data(), right.data(), 64, 0);
    stage.Process(left.data(), right.data(), 64, 4410);
    // 4410 samples of travel at half a sample per sample: 8820 samples, 8756 of them left after this block.
    EXPECT_NEAR(stage.GetOffset(), 32.0, 1e-9);
    stage.Clear();
    stage.Process(left.data(), right.data(), 64, -4410);
    EXPECT_EQ(stage.GetOffset(), -4410.0);
    EXPECT_FALSE(stage.IsGliding());
}

// A change while nothing sounds that either delay would read (a host automating between two passages, the
// plug-in perhaps asleep meanwhile) is taken at once: the next sound comes out as from a stage set up front, with
// no glide left over it. A glide that sound still fills runs on; once the silence covers both delays it ends.
TEST(ZChannelOffsetDelay, AChangeOverSilenceIsTakenAtOnce)
{
    const auto burst = [](size_t n, uint32_t seed)
    {
        std::vector<float> v = dsptest::Noise(n, seed);
        std::fill(v.begin() + std::ptrdiff_t(n / 4), v.end(), 0.0f);
        return v;
    };
    struct Case
    {
        int32_t from;
        int32_t to;
        int32_t silence;  // samples of silence before the change
        bool jumps;
    };
    for (const Case& c : {Case{-8, -2, 2000, true}, Case{-8, 300, 2000, true}, Case{300, -300, 2000, true},
                          Case{0, 40, 44, true}, Case{0, 40, 42, false}, Case{-200, 10, 150, false}})
    {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " after " << c.silence);
        ZChannelOffsetDelay live, upFront;
        live.Prepare(4800, 48000.0);
        upFront.Prepare(4800, 48000.0);
        // Sound, then silence: 512 samples of noise at the offset heard so far.
        std::vector<float> l = dsptest::Noise(512, 1), r = dsptest::Noise(512, 2);
        std::vector<float> l2 = l, r2 = r;
        live.Process(l.data(), r.data(), 512, c.from);
        upFront.Process(l2.data(), r2.data(), 512, c.to);
        std::vector<float> quietL(size_t(c.silence), 0.0f), quietR(size_t(c.silence), 0.0f);
        std::vector<float> quietL2 = quietL, quietR2 = quietR;
        live.Process(quietL.data(), quietR.data(), c.silence, c.from);
        upFront.Process(quietL2.data(), quietR2.data(), c.silence, c.to);
        // The change comes with the next sound (a block shorter than the shortest glide).
        std::vector<float> a = dsptest::Noise(512, 3), b = dsptest::Noise(512, 4);
        std::vector<float> a2 = a, b2 = b;
        live.Process(a.data(), b.data(), 512, c.to);
        upFront.Process(a2.data(), b2.data(), 512, c.to);
        EXPECT_EQ(live.IsGliding(), !c.jumps);
        if (c.jumps)
        {
            EXPECT_EQ(live.GetOffset(), double(c.to));
            EXPECT_EQ(a, a2);
            EXPECT_EQ(b, b2);
        }
    }
    // The side that passed kept only its newest samples, its ring older sound where the writes last reached: the
    // offset taken onto it reads the silence that came, as a stage set up front does.
    {
        ZChannelOffsetDelay passed, upFront;
        passed.Prepare(4800, 48000.0);
        upFront.Prepare(4800, 48000.0);
        const auto run = [&](int32_t n, int32_t target, bool loud, uint32_t seed)
        {
            std::vector<float> l = loud ? dsptest::Noise(size_t(n), seed) : std::vector<float>(size_t(n), 0.0f);
            std::vector<float> r = loud ? dsptest::Noise(size_t(n), seed + 1) : std::vector<float>(size_t(n), 0.0f);
            std::vector<float> l2 = l, r2 = r;
            passed.Process(l.data(), r.data(), n, target);
            upFront.Process(l2.data(), r2.data(), n, -300);
            return std::vector<std::vector<float>>{l, r, l2, r2};
        };
        run(9000, -300, true, 11);  // the left delayed, its ring written through
        run(2000, 300, true, 13);  // a glide across, then the left passing
        run(3000, 300, true, 15);
        run(400, 300, false, 0);
        const std::vector<std::vector<float>> out = run(600, -300, true, 17);
        EXPECT_FALSE(passed.IsGliding());
        EXPECT_EQ(out[0], out[2]);
        EXPECT_EQ(out[1], out[3]);
    }
    // Sound, a glide to 300 begun over it (20 ms), then silence: the glide runs while the sound it reads comes out,
    // and ends once 303 samples of silence cover both delays, the next sound on time.
    ZChannelOffsetDelay stage, fresh;
    stage.Prepare(4800, 48000.0);
    fresh.Prepare(4800, 48000.0);
    std::vector<float> l = dsptest::Noise(512, 5), r = dsptest::Noise(512, 6);
    stage.Process(l.data(), r.data(), 512, 0);
    std::vector<float> tail = burst(128, 7), tailRight = burst(128, 8);
    stage.Process(tail.data(), tailRight.data(), 128, 300);
    int32_t silent = 96;  // the block's last samples
    std::vector<float> zeros(64, 0.0f), zerosRight(64, 0.0f);
    while (silent < 303)
    {
        EXPECT_TRUE(stage.IsGliding()) << silent;
        stage.Process(zeros.data(), zerosRight.data(), 64, 300);
        silent += 64;
    }
    stage.Process(zeros.data(), zerosRight.data(), 64, 300);
    EXPECT_FALSE(stage.IsGliding());
    EXPECT_EQ(stage.GetOffset(), 300.0);
    std::vector<float> quiet(600, 0.0f), quietRight(600, 0.0f);
    fresh.Process(quiet.data(), quietRight.data(), 600, 300);
    std::vector<float> a = dsptest::Noise(700, 9), b = dsptest::Noise(700, 10);
    std::vector<float> a2 = a, b2 = b;
    stage.Process(a.data(), b.data(), 700, 300);
    fresh.Process(a2.data(), b2.data(), 700, 300);
    EXPECT_EQ(a, a2);
    EXPECT_EQ(b, b2);
}

TEST(ZChannelOffsetDelay, UnpreparedStagePassesThrough)
{
    ZChannelOffsetDelay stage;
    std::vector<float> left = Ramp(16, 1.0f), right = Ramp(16, 2.0f);
    stage.Process(left.data(), right.data(), 16, 7);
    EXPECT_EQ(left, Ramp(16, 1.0f));
    EXPECT_EQ(right, Ramp(16, 2.0f));
}

// A host sweeping "Right delay" across its range (both sides) on a steady tone: the module's output steps no
// further from sample to sample than a steady render does, give or take the glide's pitch change.
TEST(ZDeepverbRightDelay, SweepIsClickFree)
{
    const double rate = 48000.0;
    const int32_t block = 64;
    const int32_t total = 48000;
    const auto render = [&](bool sweep)
    {
        Rig rig(rate);
        ZDeepverbPlugin& p = *rig.plugin;
        AllGeneratorsOff(p);
        p.LateGenerators()[0].late.SetNormalized(1.0);
        p.LateGenerators()[0].algorithm.SetText(ZString("level(0)"), true);
        p.Reset();
        p.SetProcessingUpdatePending();
        Set(p.dryWet, 1.0);
        Set(p.earlyLate, 1.0);
        std::vector<std::vector<float>> in(2, std::vector<float>(size_t(total)));
        for (int32_t i = 0; i < total; ++i)
            in[0][size_t(i)] = in[1][size_t(i)] = float(0.5 * std::sin(2.0 * std::numbers::pi * 220.0 * i / rate));
        std::vector<std::vector<float>> out(2, std::vector<float>(size_t(total)));
        for (int32_t at = 0; at < total; at += block)
        {
            // From -100 ms to +100 ms over the second, a new value every block (as automation arrives).
            Set(p.rightDelay, sweep ? -0.1 + 0.2 * double(at) / double(total) : 0.05);
            std::vector<std::vector<float>> i2 = {std::vector<float>(in[0].begin() + at, in[0].begin() + at + block),
                                                  std::vector<float>(in[1].begin() + at, in[1].begin() + at + block)};
            std::vector<std::vector<float>> o2(2, std::vector<float>(size_t(block)));
            rig.Direct(i2, o2, block);
            for (size_t c = 0; c < 2; ++c)
                std::copy(o2[c].begin(), o2[c].end(), out[c].begin() + at);
        }
        return out;
    };
    const auto steady = render(false);
    const auto swept = render(true);
    // Skip the delayed channel's silent start (the first 100 ms) in both renders.
    const size_t from = size_t(0.11 * rate);
    for (size_t c = 0; c < 2; ++c)
    {
        const float reference = LargestStep(steady[c], from);
        ASSERT_GT(reference, 0.0f);
        EXPECT_LE(LargestStep(swept[c], from), 1.5f * reference) << "channel " << c;
    }
}

namespace offsetdelaytest
{
// The stage sample by sample with every sample written to both rings: what the stage must give whatever it keeps.
// Over silence (exact zeros here) that covers both delays an offset is there at once.
struct ReferenceOffsetDelay
{
    std::vector<float> left, right;
    int32_t mask = 0, maxOffset = 0, minGlide = 1, write = 0, target = 0, glideLeft = 0, silent = 0;
    bool started = false;
    double offset = 0.0, step = 0.0;

    ReferenceOffsetDelay(int32_t maxOffsetSamples, double sampleRate)
    {
        maxOffset = maxOffsetSamples;
        int32_t size = 4;
        while (size < maxOffset + 3)
            size <<= 1;
        left.assign(size_t(size), 0.0f);
        right.assign(size_t(size), 0.0f);
        mask = size - 1;
        minGlide = std::max(1, int32_t(std::lround(0.02 * sampleRate)));
    }
    float Step(std::vector<float>& ring, float x, double delay) const
    {
        ring[size_t(write)] = x;
        if (delay <= 0.0)
            return x;
        const int32_t whole = int32_t(delay);
        const float t = float(delay - double(whole));
        const auto at = [&](int32_t back) { return ring[size_t((write - back) & mask)]; };
        const float b = at(whole);
        if (t == 0.0f)
            return b;
        const float c = at(whole + 1);
        const float a = whole == 0 ? 2.0f * b - c : at(whole - 1);
        const float d = at(whole + 2);
        return CatmullRom(a, b, c, d, t);
    }
    bool Jumps(int32_t t)
    {
        if (silent < std::max(int32_t(std::ceil(std::fabs(offset))), std::abs(t)) + 3)
            return false;
        target = t;
        offset = double(t);
        glideLeft = 0;
        return true;
    }
    void Process(float* l, float* r, int32_t n, int32_t targetSamples)
    {
        const int32_t t = std::clamp(targetSamples, -maxOffset, maxOffset);
        if (!started)
        {
            started = true;
            target = t;
            offset = double(t);
        }
        else if ((t != target || glideLeft > 0) && !Jumps(t) && t != target)
        {
            target = t;
            const double distance = double(t) - offset;
            glideLeft = std::max(minGlide, int32_t(std::ceil(2.0 * std::fabs(distance))));
            step = distance / double(glideLeft);
        }
        for (int32_t j = 0; j < n; ++j)
        {
            if (glideLeft > 0 && !Jumps(target))
            {
                --glideLeft;
                offset = glideLeft == 0 ? double(target) : offset + step;
            }
            silent = l[j] == 0.0f && r[j] == 0.0f ? silent + 1 : 0;
            l[j] = Step(left, l[j], -offset);
            r[j] = Step(right, r[j], offset);
            write = (write + 1) & mask;
        }
    }
};
}  // namespace offsetdelaytest

// Steady stretches on either side and at zero, glides from each across zero and back, retargets mid-glide and
// blocks of every length, in the later rounds with silent blocks among them (offsets taken at once, glides ended
// on the sample the silence covers them): sample for sample what the stage gives with both rings written
// throughout.
TEST(ZChannelOffsetDelay, KeepsTheHistoryEveryGlideReads)
{
    const double rate = 1000.0;  // 20 samples of shortest glide: many glides in a short test
    const int32_t maxOffset = 40;
    ZChannelOffsetDelay stage;
    stage.Prepare(maxOffset, rate);
    offsetdelaytest::ReferenceOffsetDelay reference(maxOffset, rate);
    const int32_t targets[] = {0, 0, 5, 5, 5, 0, 0, -7, -7, 3, -3, 40, 40, -40, -40, 0, 1, -1, 0, 12, 12, 12};
    const int32_t blocks[] = {1, 2, 3, 7, 16, 33, 64, 5, 1, 100};
    uint32_t seed = 12345u;
    float phase = 0.0f;
    for (int32_t round = 0; round < 6; ++round)
        for (size_t t = 0; t < std::size(targets); ++t)
        {
            seed = seed * 1664525u + 1013904223u;
            const int32_t n = blocks[(seed >> 16) % std::size(blocks)];
            const bool quiet = round >= 3 && (seed >> 8) % 3 == 0;
            std::vector<float> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
            for (int32_t i = 0; i < n && !quiet; ++i, phase += 1.0f)
            {
                left[size_t(i)] = std::sin(0.37f * phase);
                right[size_t(i)] = std::cos(0.23f * phase);
            }
            std::vector<float> expectedLeft = left, expectedRight = right;
            stage.Process(left.data(), right.data(), n, targets[t]);
            reference.Process(expectedLeft.data(), expectedRight.data(), n, targets[t]);
            ASSERT_EQ(left, expectedLeft) << "round " << round << ", target " << t << ", block " << n;
            ASSERT_EQ(right, expectedRight) << "round " << round << ", target " << t << ", block " << n;
        }
}

// A clear zeroes only what the writes since the last one reached: after runs short of the ring, up to its wrap and
// past it (steady on either side and gliding), a cleared or prepared stage reads silence where a fresh one does.
TEST(ZChannelOffsetDelay, ClearedStageRunsAsAFreshOne)
{
    const double rate = 48000.0;
    const int32_t maxOffset = 4800;  // a ring of 8192
    const struct
    {
        int32_t samples;
        int32_t target;
        int32_t preparedOffset;  // 0: Clear; otherwise Prepare for this offset
    } cases[] = {
        {100, 0, 0},      {3000, -4800, 0},        {8191, 4800, 0},           {8192, 300, 0},       {8193, -300, 0},
        {20000, 4800, 0}, {5000, 4800, maxOffset}, {20000, -4800, maxOffset}, {20000, 4800, 10000}, {3000, 0, 1000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.samples << " samples at " << c.target << ", offset " << c.preparedOffset);
        ZChannelOffsetDelay used, fresh;
        used.Prepare(maxOffset, rate);
        std::vector<float> left = dsptest::Noise(size_t(c.samples), 5), right = dsptest::Noise(size_t(c.samples), 6);
        // In blocks of 512, the offset moving at the second (a glide that writes sample by sample).
        for (int32_t at = 0; at < c.samples; at += 512)
            used.Process(left.data() + at, right.data() + at, std::min(512, c.samples - at), at == 0 ? 0 : c.target);
        if (c.preparedOffset == 0)
            used.Clear();
        else
            used.Prepare(c.preparedOffset, rate);
        fresh.Prepare(c.preparedOffset == 0 ? maxOffset : c.preparedOffset, rate);
        // The longest offsets either way read the rings' far ends first.
        for (const int32_t target : {4800, -4800})
        {
            std::vector<float> l1 = dsptest::Noise(9000, 7), r1 = dsptest::Noise(9000, 8);
            std::vector<float> l2 = l1, r2 = r1;
            used.Clear();
            fresh.Clear();
            used.Process(l1.data(), r1.data(), 9000, target);
            fresh.Process(l2.data(), r2.data(), 9000, target);
            EXPECT_EQ(l1, l2);
            EXPECT_EQ(r1, r2);
        }
    }
}

// A glide reads between samples through a cubic: a tone at a fifth of the rate keeps its level on the gliding side,
// away from zero and back (a line between two samples took 1.1 dB).
TEST(ZChannelOffsetDelay, AGlideKeepsTheHighs)
{
    ZChannelOffsetDelay stage;
    stage.Prepare(400, 48000.0);
    const double w = 2.0 * 3.14159265358979 / 5.0;
    int64_t phase = 0;
    const auto run = [&](int32_t target, int32_t n)
    {
        std::vector<float> left(static_cast<size_t>(n), 0.0f), right(static_cast<size_t>(n));
        for (float& v : right)
            v = float(std::sin(w * double(phase++)));
        stage.Process(left.data(), right.data(), n, target);
        return right;
    };
    run(0, 1000);
    for (const int32_t target : {300, 0})
    {
        SCOPED_TRACE(target);
        double energy = 0.0;
        int32_t count = 0;
        // The first block starts the glide: it runs for its length, samples at every fraction.
        do
        {
            for (float v : run(target, 64))
                energy += double(v) * double(v);
            count += 64;
        } while (stage.IsGliding());
        const double db = 10.0 * std::log10(2.0 * energy / double(count));
        EXPECT_GT(db, -0.3) << db;
        EXPECT_LT(db, 0.1) << db;
    }
}
