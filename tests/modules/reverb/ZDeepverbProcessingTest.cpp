#include "library/modules/reverb/ZDeepverbPlugin.h"

#include "platform/ZThreadInfo.h"
#include "tests/dsp/ZDspTestSupport.h"
#include "tests/modules/reverb/ZDeepverbTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include "library/core/ZRandomState.h"
#include "library/core/threads/ZWorkerPool.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>

using namespace reverbtest;

namespace
{
constexpr double kHalfPi = 1.5707963267948966;

using Signal = std::vector<std::vector<float>>;

Signal Constant(size_t channels, size_t n, float left, float right)
{
    Signal s(channels, std::vector<float>(n, left));
    if (channels > 1)
        std::fill(s[1].begin(), s[1].end(), right);
    return s;
}

// Only late generator 0 runs, with the given algorithm; the early ones are off.
void OnlyLate(ZDeepverbPlugin& p, const char* algorithm)
{
    AllGeneratorsOff(p);
    p.LateGenerators()[0].late.SetNormalized(1.0);
    p.LateGenerators()[0].algorithm.SetText(ZString(algorithm), true);
    p.Reset();  // builds without a crossfade from the default tree
    p.SetProcessingUpdatePending();
}

// Only early or late generator 0 runs, heard alone (wet only, all early or all late).
void OnlyGeneratorZero(ZDeepverbPlugin& p, bool lateSide)
{
    AllGeneratorsOff(p);
    if (lateSide)
        p.LateGenerators()[0].late.SetNormalized(1.0);
    else
        p.EarlyGenerators()[0].early.SetNormalized(1.0);
    p.Reset();
    p.SetProcessingUpdatePending();
    Set(p.dryWet, 1.0);
    Set(p.earlyLate, lateSide ? 1.0 : 0.0);
}

// Late generator 0 alone in its default tree, heard fully wet, after the given samples of noise in blocks of 64.
void FirstLateAfterNoise(Rig& rig, size_t samples)
{
    ZDeepverbPlugin& p = *rig.plugin;
    AllGeneratorsOff(p);
    p.LateGenerators()[0].late.SetNormalized(1.0);
    Set(p.dryWet, 1.0);
    rig.Run(testsupport::Noise(2, samples, 8), 64);
}

Signal RunDirect(Rig& rig, Signal in, int32_t n)
{
    Signal out(in.size(), std::vector<float>(size_t(n)));
    rig.Direct(in, out, n);
    return out;
}
}  // namespace

TEST(ZDeepverbProcessing, WithoutGeneratorsTheOutputIsTheScaledDry)
{
    Rig rig;
    AllGeneratorsOff(*rig.plugin);
    Set(rig.plugin->dryWet, 0.3);
    auto in = testsupport::Noise(2, 300, 2);
    auto out = RunDirect(rig, in, 300);
    const float dry = float(std::cos(0.3 * kHalfPi));
    for (size_t c = 0; c < 2; ++c)
        for (size_t j = 0; j < 300; ++j)
            ASSERT_NEAR(out[c][j], in[c][j] * dry, 1e-6f);
}

TEST(ZDeepverbProcessing, TreeOutputIsClampedToHundred)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    OnlyLate(p, "level(60)");  // x 1000
    Set(p.dryWet, 1.0);
    auto out = RunDirect(rig, Constant(2, 64, 0.25f, -1.0f), 64);
    // Serial: late gain sin(0.5 x pi/2) in single precision, output balance 1 with compensation 0.70710677.
    const float late = std::sin(0.5f * 1.5707964f) * 0.70710677f;
    EXPECT_NEAR(out[0][10], 100.0f * late, 1e-3f);
    EXPECT_NEAR(out[1][10], -100.0f * late, 1e-3f);
}

TEST(ZDeepverbProcessing, ParallelCompensationScalesTwoModulesByRootHalf)
{
    Signal results[2];
    for (int32_t comp = 0; comp < 2; ++comp)
    {
        ZRandomState::Set(99);  // the same random tap defaults in both modules
        Rig rig;
        ZDeepverbPlugin& p = *rig.plugin;
        AllGeneratorsOff(p);
        p.EarlyGenerators()[0].early.SetNormalized(1.0);
        p.parallel.SetNormalized(1.0);
        p.gainCompensation.SetNormalized(comp == 1 ? 1.0 : 0.0);
        p.EarlyGenerators()[1].early.SetNormalized(1.0);
        p.SetProcessingUpdatePending();
        Set(p.dryWet, 1.0);
        results[comp] = RunDirect(rig, testsupport::Noise(2, 2048, 5), 2048);
    }
    int32_t compared = 0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t j = 0; j < 2048; ++j)
            if (std::fabs(results[0][c][j]) > 1e-3f)
            {
                ASSERT_NEAR(results[1][c][j] / results[0][c][j], 0.70710677f, 1e-5f);
                ++compared;
            }
    EXPECT_GT(compared, 1000);
}

// A low-pass at the top of its range passes the sound as it is; its section takes over, and gives it back, without a
// step: a small Q move there (and back) and a move just below the top each blend over 32 samples. A sine through a
// tree that passes it, in blocks of 64 and of 7: the output's largest second difference stays near the sine's.
TEST(ZDeepverbProcessing, TheOpenLowPassHandsOverWithoutAStep)
{
    for (const bool qMove : {true, false})
        for (const int32_t block : {64, 7})
        {
            SCOPED_TRACE(std::string(qMove ? "Q moved at the top" : "moved down from the top") + ", blocks of " +
                         std::to_string(block));
            Rig rig;
            ZDeepverbPlugin& p = *rig.plugin;
            OnlyLate(p, "level(0)");
            Set(p.dryWet, 1.0);
            Set(p.earlyLate, 1.0);
            ZLateReflections& l = p.LateGenerators()[0];
            l.lowPass.SetNormalized(1.0);
            Set(l.lowPassFrequency, std::log10(20000.0));
            p.SetProcessingUpdatePending();
            const size_t total = 9600;
            const std::vector<float> sine = dsptest::Sine(total, 1000.0, 48000.0, 0.25);
            Signal out(2, std::vector<float>(total));
            for (size_t at = 0; at < total;)
            {
                if (at == 2400)
                {
                    if (qMove)
                        Set(l.lowPassQ, l.lowPassQ.GetEffectiveValue() + 0.02);
                    else
                        Set(l.lowPassFrequency, std::log10(19000.0));
                    p.SetProcessingUpdatePending();
                }
                if (qMove && at == 4800)
                {
                    Set(l.lowPassQ, l.lowPassQ.GetEffectiveValue() - 0.02);
                    p.SetProcessingUpdatePending();
                }
                const size_t n =
                    std::min({size_t(block), total - at, at < 2400 ? 2400 - at : total, at < 4800 ? 4800 - at : total});
                Signal in(2, std::vector<float>(sine.begin() + long(at), sine.begin() + long(at + n)));
                Signal piece(2, std::vector<float>(n));
                rig.Direct(in, piece, int32_t(n));
                for (size_t c = 0; c < 2; ++c)
                    std::copy(piece[c].begin(), piece[c].end(), out[c].begin() + long(at));
                at += n;
            }
            const auto secondDifference = [&](size_t from, size_t to)
            {
                float most = 0.0f;
                for (size_t c = 0; c < 2; ++c)
                    for (size_t j = std::max<size_t>(from, 1); j + 1 < to; ++j)
                        most = std::max(most, std::fabs(out[c][j + 1] - 2.0f * out[c][j] + out[c][j - 1]));
                return most;
            };
            const float steady = secondDifference(1200, 2390);
            EXPECT_GT(steady, 0.003f);
            // The section's own coefficient steps along a ramp stay; the handover's step was ten times the sine's.
            EXPECT_LT(secondDifference(2390, total), 2.5f * steady);
        }
}

TEST(ZDeepverbProcessing, RightDelayAndAuditions)
{
    Rig rig(44100);
    ZDeepverbPlugin& p = *rig.plugin;
    OnlyLate(p, "level(0)");
    Set(p.dryWet, 1.0);
    Set(p.earlyLate, 1.0);  // early side cos(1.5707964f): the late module at full
    p.LateGenerators()[0].earlySwitch.SetNormalized(0.0);
    Set(p.rightDelay, -0.001);  // 44 samples on the left channel
    auto out = RunDirect(rig, Impulse(2, 128), 128);
    float leftPeak = 0.0f;
    size_t leftAt = 0;
    for (size_t j = 0; j < 128; ++j)
        if (std::fabs(out[0][j]) > leftPeak)
        {
            leftPeak = std::fabs(out[0][j]);
            leftAt = j;
        }
    EXPECT_EQ(leftAt, 44u);
    EXPECT_GT(std::fabs(out[1][0]), 0.1f);
    // 0.00001 s at 44.1 kHz rounds to no delay.
    Set(p.rightDelay, 0.00001);
    // The left channel glides back to no delay (20 ms) before the auditions start.
    RunDirect(rig, Constant(2, 2048, 0.0f, 0.0f), 2048);
    EXPECT_EQ(p.RightDelayLine().GetOffset(), 0.0);
    // Auditions blend in over 20 ms (960 samples at 44.1 kHz: 882), then hold.
    p.mid.SetNormalized(1.0);
    auto mid = RunDirect(rig, Constant(2, 2048, 1.0f, 0.0f), 2048);
    EXPECT_GT(std::fabs(mid[0][0] - mid[1][0]), 0.5f * std::fabs(mid[0][1500]));
    EXPECT_NEAR(mid[0][1500], mid[1][1500], 1e-7f);
    p.side.SetNormalized(1.0);  // switches Mid off
    EXPECT_FALSE(p.mid.GetState());
    auto side = RunDirect(rig, Constant(2, 2048, 1.0f, 1.0f), 2048);
    EXPECT_NEAR(side[0][1500], 0.0f, 1e-6f);
}

TEST(ZDeepverbProcessing, InputMixStage)
{
    Rig stereo;
    ZDeepverbPlugin& p = *stereo.plugin;
    std::vector<float> l(16, 1.0f), r(16, 2.0f), pl(16, 10.0f), pr(16, 20.0f), dl(16), dr(16);
    const float* dry[2] = {l.data(), r.data()};
    const float* prev[2] = {pl.data(), pr.data()};
    float* dst[2] = {dl.data(), dr.data()};
    ZBalanceParameter& balance = p.EarlyGenerators()[1].input;
    ZValueParameter& cross = p.EarlyGenerators()[1].cross;
    Set(balance, 0.0);
    Set(cross, 0.0);
    EXPECT_FALSE(p.MixGeneratorInput(&balance, cross, dry, prev, dst, 16));
    Set(cross, 2.0);
    EXPECT_TRUE(p.MixGeneratorInput(&balance, cross, dry, prev, dst, 16));
    EXPECT_FLOAT_EQ(dl[3], 2.0f);
    EXPECT_FLOAT_EQ(dr[3], 1.0f);
    Rig mono(48000, 1);
    ZDeepverbPlugin& m = *mono.plugin;
    Set(m.EarlyGenerators()[1].input, 1.0);
    EXPECT_TRUE(m.MixGeneratorInput(&m.EarlyGenerators()[1].input, m.EarlyGenerators()[1].cross, dry, prev, dst, 16));
    EXPECT_FLOAT_EQ(dl[0], 0.70710677f * 1.0f + 0.70710677f * 10.0f);
}

// Unmodulated, the phase runs on exactly as stepped and wrapped one sample at a time, at rates that wrap it
// rarely, every few samples or several times within the runs the stage steps it in, either way round.
TEST(ZDeepverbProcessing, UnmodulatedPhaseStepsAsSampleBySample)
{
    for (const double hz : {0.7, 3000.0, 15000.0, -500.0, -23000.0})
    {
        Rig rig;
        ZDeepverbPlugin& p = *rig.plugin;
        ZEarlyReflections& e = p.EarlyGenerators()[0];
        e.rate.GetValue().SetRange(-24000.0, 24000.0);
        Set(e.rate, hz);
        Set(e.depth, 0.0);
        const double d = e.rate.GetEffectiveValue() * 6.283185307179586 / p.GetSampleRate();
        std::vector<double> phases(1024);
        std::vector<float> x(1024, 0.25f), y(1024), y2(1024);
        const float* in[2] = {x.data(), x.data()};
        float* out[2] = {y.data(), y2.data()};
        double expected = e.base.modulationPhase;
        for (const int32_t n : {1, 15, 16, 17, 64, 100, 1024, 3})
        {
            for (int32_t i = 0; i < n; ++i)
            {
                expected += d;
                if (expected >= 6.283185307179586)
                    expected -= 6.283185307179586;
                else if (expected < 0.0)
                    expected += 6.283185307179586;
            }
            EXPECT_FALSE(p.ModulateGeneratorInput(e.base, e.depth, e.rate, in, out, phases.data(), n));
            ASSERT_EQ(e.base.modulationPhase, expected) << hz << " Hz, block " << n;
        }
    }
}

TEST(ZDeepverbProcessing, ModulationStage)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    ZEarlyReflections& e = p.EarlyGenerators()[0];
    std::vector<double> phases(1024);
    std::vector<float> x(1024, 1.0f), y(1024), y2(1024);
    const float* in[2] = {x.data(), x.data()};
    float* out[2] = {y.data(), y2.data()};
    double phase = e.base.modulationPhase;
    // Depth 0: the input passes unmodulated, while the phase runs on and the lines keep the input's history.
    Set(e.depth, 0.0);
    EXPECT_FALSE(p.ModulateGeneratorInput(e.base, e.depth, e.rate, in, out, phases.data(), 1024));
    const double step = e.rate.GetEffectiveValue() * 2.0 * std::numbers::pi / p.GetSampleRate();
    EXPECT_NEAR(e.base.modulationPhase, std::fmod(phase + 1024.0 * step, 2.0 * std::numbers::pi), 1e-9);
    // Depth raised while playing: the delayed output continues the input's history at once (ones), where lines
    // left empty at depth 0 gave silence for the length of the delay.
    e.rate.GetValue().SetRange(0.0, 10.0);
    Set(e.rate, 0.0);
    Set(e.depth, 0.5);
    EXPECT_TRUE(p.ModulateGeneratorInput(e.base, e.depth, e.rate, in, out, phases.data(), 1024));
    for (size_t j = 0; j < y.size(); ++j)
        ASSERT_NEAR(y[j], 1.0f, 1e-5f) << j;
    // Rate 0: a constant delay of 3 + f (1 - sin(phase)) samples (fresh lines).
    Rig fresh;
    ZDeepverbPlugin& q = *fresh.plugin;
    ZEarlyReflections& g = q.EarlyGenerators()[0];
    phase = g.base.modulationPhase;
    g.rate.GetValue().SetRange(0.0, 10.0);
    Set(g.rate, 0.0);
    Set(g.depth, 0.5);
    std::vector<float> impulse(1024, 0.0f), z(1024);
    impulse[0] = 1.0f;
    const float* ii[2] = {impulse.data(), impulse.data()};
    float* zz[2] = {z.data(), z.data()};
    EXPECT_TRUE(q.ModulateGeneratorInput(g.base, g.depth, g.rate, ii, zz, phases.data(), 1024));
    EXPECT_EQ(g.base.modulationPhase, phase);
    const double f = q.GetModulationSpan() * 0.5;
    const double delay = 3.0 + f * (1.0 - std::sin(phase));
    double weighted = 0.0;
    double sum = 0.0;
    for (size_t j = 0; j < z.size(); ++j)
    {
        weighted += double(z[j]) * double(j);
        sum += double(z[j]);
    }
    EXPECT_NEAR(weighted / sum, delay, 0.05);
}

// Unmodulated blocks of every size (shorter and longer than the lines, ending anywhere around their ends) keep
// the input's latest history: depth raised afterwards gives the samples of a stage modulated from the start.
TEST(ZDeepverbProcessing, UnmodulatedLinesKeepTheLatestHistory)
{
    Rig modulated;
    Rig raised;
    ZEarlyReflections& a = modulated.plugin->EarlyGenerators()[0];
    ZEarlyReflections& b = raised.plugin->EarlyGenerators()[0];
    Set(a.rate, 3.0);
    Set(b.rate, 3.0);
    Set(a.depth, 0.5);
    Set(b.depth, 0.0);
    ASSERT_EQ(a.base.modulationPhase, b.base.modulationPhase);
    std::vector<double> phases(1024);
    Signal ya(2, std::vector<float>(1024)), yb(2, std::vector<float>(1024));
    float* outA[2] = {ya[0].data(), ya[1].data()};
    float* outB[2] = {yb[0].data(), yb[1].data()};
    uint32_t seed = 10;
    for (const int32_t n : {1, 15, 64, 100, 333, 1024, 7, 29, 1000})
    {
        const Signal x = testsupport::Noise(2, size_t(n), seed++);
        const float* in[2] = {x[0].data(), x[1].data()};
        modulated.plugin->ModulateGeneratorInput(a.base, a.depth, a.rate, in, outA, phases.data(), n);
        EXPECT_FALSE(raised.plugin->ModulateGeneratorInput(b.base, b.depth, b.rate, in, outB, phases.data(), n));
    }
    Set(b.depth, 0.5);
    const Signal x = testsupport::Noise(2, 1024, seed);
    const float* in[2] = {x[0].data(), x[1].data()};
    EXPECT_TRUE(modulated.plugin->ModulateGeneratorInput(a.base, a.depth, a.rate, in, outA, phases.data(), 1024));
    EXPECT_TRUE(raised.plugin->ModulateGeneratorInput(b.base, b.depth, b.rate, in, outB, phases.data(), 1024));
    for (size_t c = 0; c < 2; ++c)
        for (size_t j = 0; j < 1024; ++j)
            ASSERT_EQ(yb[c][j], ya[c][j]) << c << " " << j;
}

TEST(ZDeepverbProcessing, BlockSplitsGiveTheSameOutput)
{
    auto input = testsupport::Noise(2, 9600, 11);
    Signal outputs[3];
    const int32_t blocks[3] = {1024, 37, 1};
    for (int32_t i = 0; i < 3; ++i)
    {
        ZRandomState::Set(7);
        Rig rig(48000, 2, 1024);
        Set(rig.plugin->EarlyGenerators()[0].mode, 0);
        rig.plugin->EarlyGenerators()[1].early.SetNormalized(1.0);
        Set(rig.plugin->EarlyGenerators()[1].mode, 4);
        rig.plugin->SetProcessingUpdatePending();
        outputs[i] = rig.Run(input, blocks[i]);
    }
    for (int32_t i = 1; i < 3; ++i)
        for (size_t c = 0; c < 2; ++c)
            for (size_t j = 0; j < input[0].size(); ++j)
                ASSERT_EQ(outputs[i][c][j], outputs[0][c][j]) << i << " " << c << " " << j;
}

// In parallel the generators' outputs add up: an early generator of every mode, whose taps go into the module
// bank after a late generator's tree wrote that bank in the piece before, gives what it gives alone.
TEST(ZDeepverbProcessing, ParallelGeneratorsAddUpAcrossPieces)
{
    const auto render = [](int32_t mode, bool late)
    {
        ZRandomState::Set(7);
        Rig rig(48000, 2, 1024);
        ZDeepverbPlugin& p = *rig.plugin;
        AllGeneratorsOff(p);
        Set(p.parallel, true);
        Set(p.gainCompensation, false);
        Set(p.dryWet, 1.0);
        if (mode >= 0)
        {
            p.EarlyGenerators()[1].early.SetNormalized(1.0);
            Set(p.EarlyGenerators()[1].mode, mode);
        }
        if (late)
        {
            p.LateGenerators()[0].late.SetNormalized(1.0);
            p.LateGenerators()[0].algorithm.SetText(ZString("level(0)"), true);
        }
        p.Reset();
        p.SetProcessingUpdatePending();
        return rig.Run(testsupport::Noise(2, 4800, 5), 64);
    };
    const Signal lateAlone = render(-1, true);
    double earlyEnergy = 0.0;
    for (int32_t mode = 0; mode < ZEarlyReflections::kModeCount; ++mode)
    {
        const Signal both = render(mode, true);
        const Signal earlyAlone = render(mode, false);
        for (size_t c = 0; c < 2; ++c)
            for (size_t j = 0; j < both[c].size(); ++j)
            {
                earlyEnergy += double(earlyAlone[c][j]) * double(earlyAlone[c][j]);
                ASSERT_NEAR(both[c][j], earlyAlone[c][j] + lateAlone[c][j], 1e-5f)
                    << "mode " << mode << ", channel " << c << ", " << j;
            }
    }
    EXPECT_GT(earlyEnergy, 100.0);
}

// A Mode change starts the new mode on the sample where the old one has faded out, whatever the block size (it
// used to wait for the next block).
TEST(ZDeepverbProcessing, ModeChangeIsTheSameForEveryBlockSplit)
{
    constexpr int32_t kChangeAt = 4811;
    constexpr int32_t kTotal = 9600;
    const auto input = testsupport::Noise(2, size_t(kTotal), 13);
    Signal outputs[3];
    const int32_t blocks[3] = {1024, 37, 1};
    for (int32_t i = 0; i < 3; ++i)
    {
        ZRandomState::Set(7);
        Rig rig(48000, 2, 1024);
        rig.plugin->LateGenerators()[0].late.SetNormalized(0.0);
        rig.plugin->Reset();
        Set(rig.plugin->EarlyGenerators()[0].mode, 2);
        rig.plugin->EarlyGenerators()[0].modulation.SetNormalized(1.0);
        rig.plugin->EarlyGenerators()[0].lowPass.SetNormalized(1.0);
        rig.plugin->SetProcessingUpdatePending();
        outputs[i].assign(2, std::vector<float>(size_t(kTotal)));
        // The module itself, without the chain's sub-blocks, its modulation and low-pass on as the product runs
        // it: the fade ends 960 samples after the change, inside a block of 1024 and of 37.
        for (int32_t at = 0; at < kTotal;)
        {
            if (at == kChangeAt)
                Set(rig.plugin->EarlyGenerators()[0].mode, 3);
            const int32_t n = std::min({blocks[i], kTotal - at, at < kChangeAt ? kChangeAt - at : kTotal});
            Signal in(2), out(2);
            for (size_t c = 0; c < 2; ++c)
            {
                in[c].assign(input[c].begin() + at, input[c].begin() + at + n);
                out[c].resize(size_t(n));
            }
            rig.Direct(in, out, n);
            for (size_t c = 0; c < 2; ++c)
                std::copy(out[c].begin(), out[c].end(), outputs[i][c].begin() + at);
            at += n;
        }
    }
    for (int32_t i = 1; i < 3; ++i)
        for (size_t c = 0; c < 2; ++c)
            for (size_t j = 0; j < size_t(kTotal); ++j)
                ASSERT_EQ(outputs[i][c][j], outputs[0][c][j]) << blocks[i] << " " << c << " " << j;
}

// Built in the block (an offline render), each rebuild frees the trees retired before it: a glide of forty
// rebuilds holds at most the tree it just retired and the one whose fade ended, not a full release list of them.
TEST(ZDeepverbProcessing, RebuildsInTheBlockFreeTheTreesRetiredBefore)
{
    ZRandomState::Set(3);
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    FirstLateAfterNoise(rig, 4800);
    int32_t most = 0;
    for (int32_t step = 0; step < 40; ++step)
    {
        Set(p.LateGenerators()[0].param1, step % 2 == 0 ? 0.25 : 0.5);
        rig.Run(testsupport::Noise(2, 64 * (1 + step % 3), 9), 64);
        most = std::max(most, p.CountRetiredTrees());
    }
    EXPECT_LE(most, 2);
    EXPECT_GE(most, 1);
}

// A glide of a user parameter asks for a new tree every block: each replaced tree still fades out to its end (never
// cut for a newer one, which would step the output), and the glide's last value is built. In the block (an offline
// render) and off it.
TEST(ZDeepverbProcessing, AGlideOfAUserParameterRunsEachFadeToItsEnd)
{
    for (const bool background : {false, true})
    {
        SCOPED_TRACE(background ? "built off the block" : "built in the block");
        ZRandomState::Set(3);
        Rig rig;
        ZDeepverbPlugin& p = *rig.plugin;
        if (background)
        {
            p.SetBackgroundBuilds(true);
            ZWorkerPool::GetDefault().EnsureThreads();
        }
        FirstLateAfterNoise(rig, 4800);
        ZLateReflections& l = p.LateGenerators()[0];
        const ZAlgorithmNode* fading = nullptr;
        int32_t position = 0;
        int32_t fades = 0;
        constexpr int32_t kSteps = 60;
        // Off the block the last trees come in as the workers finish: the blocks run on until no fade is left.
        int32_t blocks = 0;
        for (int32_t step = 0; step < kSteps + 400; ++step)
        {
            if (step >= kSteps + 40 && !l.fadingRoot)
                break;
            if (step <= kSteps)
                Set(l.param1, 0.2 + 0.01 * step);
            rig.Run(testsupport::Noise(2, 64, uint32_t(10 + step)), 64);
            if (background)
                p.WaitForBuilds();
            // A fade ends within a block it started with enough of; a cut one is replaced earlier.
            const bool replaced = fading != nullptr && (l.fadingRoot.get() != fading || l.fadePosition < position);
            if (replaced)
            {
                EXPECT_GE(position + 64, l.fadeLength) << "step " << step;
            }
            if (l.fadingRoot && l.fadingRoot.get() != fading)
                ++fades;
            fading = l.fadingRoot.get();
            position = l.fadePosition;
            ++blocks;
        }
        EXPECT_FALSE(l.fadingRoot);
        EXPECT_GE(fades, 2);
        EXPECT_LE(fades, blocks * 64 / l.fadeLength + 1);
        EXPECT_DOUBLE_EQ(l.builtParameters[0], 0.2 + 0.01 * kSteps);
        EXPECT_TRUE(l.base.active);
    }
}

// A rebuild while the generator runs fades the old tree out over 20 ms instead of cutting its tail, and the old
// tree is freed off the audio thread.
TEST(ZDeepverbProcessing, RebuildCrossfadesTheOldTail)
{
    Signal outputs[2];
    for (int32_t change = 0; change < 2; ++change)
    {
        ZRandomState::Set(3);
        Rig rig;
        ZDeepverbPlugin& p = *rig.plugin;
        FirstLateAfterNoise(rig, 24000);
        if (change == 1)
            Set(p.LateGenerators()[0].param1, 0.25);  // a new tree, which hears only the silence that follows
        outputs[change] = rig.Run(Signal(2, std::vector<float>(2048, 0.0f)), 64);
        if (change == 1)
        {
            EXPECT_EQ(p.CountRetiredTrees(), 1);
            p.ProcessUpdate();
            EXPECT_EQ(p.CountRetiredTrees(), 0);
        }
    }
    // The old tail goes on at cos(t / 20 ms x pi / 2) and is gone after the fade.
    const double fade = 0.02 * 48000.0;
    for (size_t j = 0; j < 2048; ++j)
    {
        const double weight = j < fade ? std::cos(double(j) / fade * kHalfPi) : 0.0;
        ASSERT_NEAR(outputs[1][0][j], weight * outputs[0][0][j], 1e-5) << j;
    }
    double energy = 0.0;
    for (size_t j = 0; j < 64; ++j)
        energy += double(outputs[0][0][j]) * outputs[0][0][j];
    EXPECT_GT(energy, 1e-4);
}

// Host blocks longer than the 1024-sample pieces run from scratch prepared at set-up and sound the same.
TEST(ZDeepverbProcessing, LongHostBlocksMatchShortOnes)
{
    auto input = testsupport::Noise(2, 12288, 21);
    Signal outputs[2];
    const int32_t blocks[2] = {4096, 64};
    for (int32_t i = 0; i < 2; ++i)
    {
        ZRandomState::Set(17);
        Rig rig(48000, 2, 8192);
        rig.plugin->EarlyGenerators()[1].early.SetNormalized(1.0);
        Set(rig.plugin->EarlyGenerators()[1].mode, 2);
        rig.plugin->SetProcessingUpdatePending();
        outputs[i] = rig.Run(input, blocks[i]);
    }
    for (size_t c = 0; c < 2; ++c)
        for (size_t j = 0; j < input[0].size(); ++j)
            ASSERT_EQ(outputs[1][c][j], outputs[0][c][j]) << c << " " << j;
}

// With workers, a rebuild of a running generator is built off the block: the old tree keeps sounding until the new
// one is taken at a block boundary, then fades out; a failed build leaves the generator silent with its text.
TEST(ZDeepverbProcessing, BackgroundBuildSwapsInAtABlockBoundary)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    p.SetBackgroundBuilds(true);
    // As a set-up with background builds starts them (the rig set up without), also when this test runs alone.
    ZWorkerPool::GetDefault().EnsureThreads();
    ASSERT_GT(ZWorkerPool::GetDefault().GetThreadCount(), 0);
    FirstLateAfterNoise(rig, 4800);
    ZAlgorithmNode* before = p.LateGenerators()[0].holder.root.get();
    ASSERT_NE(before, nullptr);
    Set(p.LateGenerators()[0].param2, 0.5);
    p.TakeProcessingUpdatePending();
    p.UpdateProcessing();
    EXPECT_EQ(p.LateGenerators()[0].holder.root.get(), before);  // still the old tree
    p.WaitForBuilds();
    EXPECT_NE(p.LateGenerators()[0].holder.root.get(), nullptr);
    EXPECT_NE(p.LateGenerators()[0].holder.root.get(), before);
    EXPECT_TRUE(p.LateGenerators()[0].base.active);
    EXPECT_TRUE(p.LateGenerators()[0].fadingRoot != nullptr);
    auto out = rig.Run(testsupport::Noise(2, 4800, 9), 64);
    EXPECT_FALSE(p.LateGenerators()[0].fadingRoot);
    float peak = 0.0f;
    for (float v : out[0])
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.0f);
    // A text that does not parse.
    p.LateGenerators()[0].algorithm.SetText(ZString("nothing"), true);
    p.TakeProcessingUpdatePending();
    p.UpdateProcessing();
    p.WaitForBuilds();
    EXPECT_FALSE(p.LateGenerators()[0].base.active);
    EXPECT_EQ(Text(p.LateGenerators()[0].GetErrorText()), "Unknown processor 'nothing'.");
    EXPECT_TRUE(p.IsStatusDirty());
}

// Holds the pool's one worker until released: a build queued meanwhile waits.
struct HoldingTask : ZTask
{
    std::atomic<bool> release{false};
    void Execute(ZWorkerPool&, ZWorkerThread&) override
    {
        while (!release.load(std::memory_order_acquire))
            std::this_thread::yield();
    }
};

// The default pool down to one worker, held; released and back to its own size however the test ends.
struct HeldPool
{
    ZWorkerPool& pool = ZWorkerPool::GetDefault();
    HoldingTask holding;
    HeldPool() { pool.SetThreadCount(1); }
    ~HeldPool()
    {
        holding.release.store(true, std::memory_order_release);
        holding.WaitWhileState(false);
        pool.StopThreads();
        pool.EnsureThreads();
    }
    bool Hold()
    {
        if (!pool.AddTask(&holding, 4, false))
            return false;
        for (int32_t i = 0; i < 1000000 && holding.GetState() != ZTask::kStateRunning; ++i)
            std::this_thread::yield();
        return holding.GetState() == ZTask::kStateRunning;
    }
    void Release()
    {
        holding.release.store(true, std::memory_order_release);
        holding.WaitWhileState(false);
    }
};

// A tree built off the block was built from the settings of when its build began: it takes what moved meanwhile
// (its decay) when it comes in, while its lines are empty (left to its next configure, seconds later at a Size
// move, the decay stepped there).
TEST(ZDeepverbProcessing, ABackgroundBuildTakesWhatMovedWhileItWasBuilt)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    p.SetBackgroundBuilds(true);
    HeldPool held;
    FirstLateAfterNoise(rig, 4800);
    ZLateReflections& late = p.LateGenerators()[0];
    ZAlgorithmNode* before = late.holder.root.get();
    ASSERT_TRUE(held.Hold());
    Set(late.param2, 0.5);
    p.TakeProcessingUpdatePending();
    p.UpdateProcessing();
    const double built = late.holder[0].decayPerSample;
    Set(late.length, 0.5);
    p.TakeProcessingUpdatePending();
    p.UpdateProcessing();
    EXPECT_EQ(late.holder.root.get(), before);  // the old tree, configured for the new decay
    const double wanted = late.holder[0].decayPerSample;
    held.Release();
    p.WaitForBuilds();
    ASSERT_NE(wanted, built);
    ASSERT_NE(late.holder.root.get(), before);
    EXPECT_EQ(late.holder[0].decayPerSample, wanted);
}

// Built in the background, a text beyond the delay memory budget is refused and the running tree keeps sounding;
// a text within it that cannot run in real time is built and taken, and the status says why the audio breaks up.
TEST(ZDeepverbProcessing, CostlyTextsBuiltOffTheBlockAreRefusedOrReported)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    p.SetBackgroundBuilds(true);
    // As a set-up with background builds starts them (the rig set up without), also when this test runs alone.
    ZWorkerPool::GetDefault().EnsureThreads();
    ASSERT_GT(ZWorkerPool::GetDefault().GetThreadCount(), 0);
    FirstLateAfterNoise(rig, 4800);
    ZAlgorithmNode* before = p.LateGenerators()[0].holder.root.get();
    ASSERT_NE(before, nullptr);
    p.LateGenerators()[0].algorithm.SetText(ZString("10[99[100comb]]"), true);
    p.TakeProcessingUpdatePending();
    p.UpdateProcessing();
    p.WaitForBuilds();
    EXPECT_EQ(p.LateGenerators()[0].holder.root.get(), before);
    EXPECT_TRUE(p.LateGenerators()[0].base.active);
    EXPECT_FALSE(p.LateGenerators()[0].fadingRoot);
    EXPECT_NE(
        Text(p.LateGenerators()[0].GetErrorText()).find("MB of delay memory; more than 1024 MB cannot be accepted."),
        std::string::npos)
        << Text(p.LateGenerators()[0].GetErrorText());
    auto out = rig.Run(testsupport::Noise(2, 4800, 9), 64);
    float peak = 0.0f;
    for (float v : out[0])
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.0f);

    p.LateGenerators()[0].algorithm.SetText(ZString("fdn(256)"), true);
    p.TakeProcessingUpdatePending();
    p.UpdateProcessing();
    p.WaitForBuilds();
    EXPECT_NE(p.LateGenerators()[0].holder.root.get(), before);
    EXPECT_NE(p.LateGenerators()[0].holder.root.get(), nullptr);
    EXPECT_TRUE(p.LateGenerators()[0].base.active);
    // Whether this machine runs it in real time is its own affair; the status is the measurement's text or none.
    const std::string status = Text(p.LateGenerators()[0].GetErrorText());
    EXPECT_TRUE(status.empty() || status.find("% of real time to run: the audio will break up.") != std::string::npos)
        << status;
}

// Switching a generator off fades its output out over 20 ms (no cut); switching it on fades it in.
TEST(ZDeepverbProcessing, GeneratorSwitchesFade)
{
    ZRandomState::Set(5);
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    p.LateGenerators()[0].late.SetNormalized(0.0);
    p.Reset();
    Set(p.dryWet, 1.0);
    const auto constant = Constant(2, 4800, 0.5f, 0.5f);
    rig.Run(constant, 64);
    p.EarlyGenerators()[0].early.SetNormalized(0.0);
    auto out = rig.Run(constant, 64);
    // Direct taps on a constant input give a constant output: the fade shows as a straight line down.
    const double fade = 0.02 * 48000.0;
    const float steady = out[0][0] / float(1.0 - 1.0 / fade);
    for (size_t j = 0; j < 960; ++j)
        ASSERT_NEAR(out[0][j], steady * float(1.0 - double(j + 1) / fade), 1e-4f) << j;
    for (size_t j = 960; j < 4800; ++j)
        ASSERT_EQ(out[0][j], 0.0f) << j;
    p.EarlyGenerators()[0].early.SetNormalized(1.0);
    auto back = rig.Run(constant, 64);
    EXPECT_NEAR(back[0][0], steady / float(fade), 1e-4f);
    EXPECT_NEAR(back[0][2000], steady, 1e-4f);
}

// Invert turns the polarity through zero over 40 ms instead of jumping.
TEST(ZDeepverbProcessing, InvertRampsThePolarity)
{
    ZRandomState::Set(5);
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    p.LateGenerators()[0].late.SetNormalized(0.0);
    p.Reset();
    Set(p.dryWet, 1.0);
    const auto constant = Constant(2, 4800, 0.5f, 0.5f);
    const float steady = rig.Run(constant, 64)[0][4799];
    p.invert.SetNormalized(1.0);
    auto out = rig.Run(constant, 64);
    for (size_t j = 0; j < 1920; ++j)
        ASSERT_NEAR(out[0][j], steady * (1.0f - float(j + 1) / 960.0f), 1e-3f) << j;
    EXPECT_NEAR(out[0][3000], -steady, 1e-5f);
}

// A generator's own Invert turns its sound through zero over 40 ms, then holds it upside down, early and late
// alike: the same render without it, times the ramp, then negated.
TEST(ZDeepverbProcessing, GeneratorInvertRampsItsPolarity)
{
    for (const bool lateSide : {false, true})
    {
        SCOPED_TRACE(lateSide ? "late" : "early");
        const auto render = [&](bool invert)
        {
            ZRandomState::Set(5);
            Rig rig;
            ZDeepverbPlugin& p = *rig.plugin;
            OnlyGeneratorZero(p, lateSide);
            rig.Run(testsupport::Noise(2, 4800, 3), 64);
            ZSwitchParameter& flip = lateSide ? p.LateGenerators()[0].invert : p.EarlyGenerators()[0].invert;
            flip.SetNormalized(invert ? 1.0 : 0.0);
            return rig.Run(testsupport::Noise(2, 4800, 4), 64);
        };
        const auto plain = render(false);
        const auto flipped = render(true);
        float loudest = 0.0f;
        for (size_t c = 0; c < 2; ++c)
            for (size_t j = 0; j < 4800; ++j)
            {
                const float x = plain[c][j];
                loudest = std::max(loudest, std::fabs(x));
                if (j < 1920)
                    ASSERT_NEAR(flipped[c][j], x * (1.0f - float(j + 1) / 960.0f), 1e-4f * std::fabs(x) + 1e-7f)
                        << c << " " << j;
                else
                    ASSERT_EQ(flipped[c][j], -x) << c << " " << j;
            }
        EXPECT_GT(loudest, 0.0f);
    }
}

// Each of a generator's own output stage controls, set away from rest on a running generator, changes its sound
// (early and late alike); Invert switched off again turns it back upright.
TEST(ZDeepverbProcessing, GeneratorOutputStageControlsTakeEffect)
{
    enum class Control
    {
        panorama,
        widening,
        predelay,
        invertAndBack
    };
    for (const bool lateSide : {false, true})
        for (const Control control : {Control::panorama, Control::widening, Control::predelay, Control::invertAndBack})
        {
            SCOPED_TRACE(testing::Message() << (lateSide ? "late " : "early ") << int(control));
            const auto render = [&](bool moved)
            {
                ZRandomState::Set(5);
                Rig rig;
                ZDeepverbPlugin& p = *rig.plugin;
                OnlyGeneratorZero(p, lateSide);
                ZEarlyReflections& e = p.EarlyGenerators()[0];
                ZLateReflections& l = p.LateGenerators()[0];
                ZSwitchParameter& flip = lateSide ? l.invert : e.invert;
                if (moved && control == Control::invertAndBack)
                {
                    flip.SetNormalized(1.0);
                    rig.Run(testsupport::Noise(2, 4800, 3), 64);
                    flip.SetNormalized(0.0);
                }
                else if (moved)
                {
                    ZValueParameter& v = control == Control::panorama   ? (lateSide ? l.panorama : e.panorama)
                                         : control == Control::widening ? (lateSide ? l.widening : e.widening)
                                                                        : (lateSide ? l.predelay : e.predelay);
                    Set(v, control == Control::predelay ? 0.01 : 0.5);
                    rig.Run(testsupport::Noise(2, 4800, 3), 64);
                }
                else
                    rig.Run(testsupport::Noise(2, 4800, 3), 64);
                return rig.Run(testsupport::Noise(2, 4800, 4), 64);
            };
            const auto plain = render(false);
            const auto moved = render(true);
            bool differs = false;
            for (size_t c = 0; c < 2; ++c)
                for (size_t j = 0; j < 1920; ++j)
                    differs = differs || moved[c][j] != plain[c][j];
            EXPECT_TRUE(differs);
            if (control == Control::invertAndBack)
            {
                for (size_t c = 0; c < 2; ++c)
                    for (size_t j = 1920; j < 4800; ++j)
                        ASSERT_EQ(moved[c][j], plain[c][j]) << c << " " << j;
            }
        }
}

namespace
{
// Early generator 0 alone, fully wet, and the predelay under test: the generator's own or the global one.
struct PredelayRig
{
    explicit PredelayRig(bool global)
        : seeded((ZRandomState::Set(5), true)),
          predelay(global ? rig.plugin->predelay : rig.plugin->EarlyGenerators()[0].predelay)
    {
        OnlyGeneratorZero(*rig.plugin, false);
    }
    bool seeded;
    Rig rig;
    ZValueParameter& predelay;
};
}  // namespace

// A predelay set to 0 and back, the generator's own or the global one: what its lines held before the stretch at 0
// is not heard again (it came back a second after the sound had stopped, at the sound's level).
TEST(ZDeepverbProcessing, PredelayBackFromZeroReplaysNothingOld)
{
    const auto peak = [](const std::vector<std::vector<float>>& s, size_t from)
    {
        float m = 0.0f;
        for (const auto& c : s)
            for (size_t j = from; j < c.size(); ++j)
                m = std::max(m, std::fabs(c[j]));
        return m;
    };
    for (const bool global : {false, true})
    {
        SCOPED_TRACE(global ? "global" : "generator");
        PredelayRig r(global);
        Rig& rig = r.rig;
        ZValueParameter& predelay = r.predelay;
        Set(predelay, 0.05);
        const float loud = peak(rig.Run(testsupport::Noise(2, 9600, 3), 64), 4800);
        Set(predelay, 0.0);
        const auto quiet = rig.Run(std::vector<std::vector<float>>(2, std::vector<float>(48000, 0.0f)), 64);
        Set(predelay, 0.05);
        const float back = peak(rig.Run(std::vector<std::vector<float>>(2, std::vector<float>(9600, 0.0f)), 64), 0);
        EXPECT_GT(loud, 0.05f);
        EXPECT_LE(back, peak(quiet, 45600) + 1e-9f);
    }
}

// A predelay raised from 0 while the sound plays, the generator's own or the global one, first used then: the
// sound goes on (held for the delay, then delayed), never dropping to the silence of the lines' first use.
TEST(ZDeepverbProcessing, PredelayRaisedFromZeroKeepsTheSoundGoing)
{
    for (const bool global : {false, true})
    {
        SCOPED_TRACE(global ? "global" : "generator");
        PredelayRig r(global);
        Rig& rig = r.rig;
        ZValueParameter& predelay = r.predelay;
        Set(predelay, 0.0);
        const auto constant = Constant(2, 9600, 0.5f, 0.5f);
        const float steady = rig.Run(constant, 64)[0][9599];
        ASSERT_GT(std::fabs(steady), 0.02f);
        Set(predelay, 0.05);
        const auto out = rig.Run(constant, 64);
        for (size_t j = 0; j < out[0].size(); ++j)
            ASSERT_NEAR(out[0][j], steady, 0.05f * std::fabs(steady)) << j;
    }
}

// A Mode change fades the old structure out and the new one in from its empty lines: no jump between samples.
TEST(ZDeepverbProcessing, ModeChangeFadesThrough)
{
    ZRandomState::Set(5);
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    p.LateGenerators()[0].late.SetNormalized(0.0);
    p.Reset();
    Set(p.dryWet, 1.0);
    const auto constant = Constant(2, 4800, 0.5f, 0.5f);
    const float steady = rig.Run(constant, 64)[0][4799];
    Set(p.EarlyGenerators()[0].mode, 2);
    auto out = rig.Run(constant, 64);
    // The old mode's constant output goes down in a straight line, then the new mode starts from silence.
    for (size_t j = 0; j < 959; ++j)
        ASSERT_NEAR(out[0][j], steady * (1.0f - float(j + 1) / 960.0f), 1e-3f) << j;
    EXPECT_EQ(p.EarlyGenerators()[0].lastMode, 2);
    // Around the turn both sides are near silence.
    for (size_t j = 950; j < 970; ++j)
        EXPECT_LT(std::fabs(out[0][j]), 0.02f * std::fabs(steady) + 0.01f) << j;
}

// After a reset the lines hold nothing to fade out: a Mode set before the first block (as a state load sets it
// after the set-up) answers that block's input in the new mode, the same as a module reset in that mode.
TEST(ZDeepverbProcessing, ModeSetAfterAResetTakesTheFirstBlock)
{
    const auto run = [](bool modeBeforeReset)
    {
        ZRandomState::Set(5);
        Rig rig;
        ZDeepverbPlugin& p = *rig.plugin;
        p.LateGenerators()[0].late.SetNormalized(0.0);
        Set(p.dryWet, 1.0);
        Set(p.EarlyGenerators()[0].length, 0.02);
        if (modeBeforeReset)
            Set(p.EarlyGenerators()[0].mode, 2);
        p.Reset();
        p.EarlyGenerators()[0].lastMode = modeBeforeReset ? 2 : 0;
        Set(p.EarlyGenerators()[0].mode, 2);
        auto out = rig.Run(Impulse(2, 9600), 64);
        // Once its lines exist, the new mode's blocks allocate nothing and take no lock.
        Signal in(2, std::vector<float>(64, 0.0f)), more(2, std::vector<float>(64, 0.0f));
        float* ip[4] = {in[0].data(), in[1].data(), nullptr, nullptr};
        float* op[2] = {more[0].data(), more[1].data()};
        const auto counts = testsupport::CountRealtimeViolations([&] { p.ProcessBasicPlugin(ip, op, 64); });
        EXPECT_TRUE(counts.Clean()) << counts;
        return out;
    };
    const auto reference = run(true);
    const auto out = run(false);
    for (size_t c = 0; c < 2; ++c)
        for (size_t j = 0; j < reference[c].size(); ++j)
            ASSERT_EQ(out[c][j], reference[c][j]) << c << " " << j;
    // The all-pass bank rings on past its longest tap (20 ms).
    float late = 0.0f;
    for (size_t j = 1440; j < 4800; ++j)
        late = std::max(late, std::fabs(out[0][j]));
    EXPECT_GT(late, 1e-4f);
}

// "Direct" reads a history ring as long as the longest Length, which no other mode fills: switched to it, the ring's
// pages are faulted in a share a block while the old mode fades out, not all in the block where Direct takes over
// (about 0.5 ms of that block in 64-frame blocks; the host hears a block that misses its time).
TEST(ZDeepverbProcessing, ASwitchToDirectFaultsItsRingsInOverTheFade)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own bookkeeping faults pages in as the blocks run";
#endif
    ZRandomState::Set(5);
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    p.LateGenerators()[0].late.SetNormalized(0.0);
    Set(p.EarlyGenerators()[0].mode, 1);
    p.Reset();
    Set(p.dryWet, 1.0);
    Signal in = testsupport::Noise(2, 64, 3), out(2, std::vector<float>(64));
    for (int32_t i = 0; i < 50; ++i)
        rig.Direct(in, out, 64);
    Set(p.EarlyGenerators()[0].mode, 0);
    uint64_t most = 0, total = 0;
    for (int32_t i = 0; i < 40; ++i)
    {
        const uint64_t before = platform::CurrentThreadMinorFaults();
        rig.Direct(in, out, 64);
        const uint64_t faults = platform::CurrentThreadMinorFaults() - before;
        most = std::max(most, faults);
        total += faults;
    }
    EXPECT_EQ(p.EarlyGenerators()[0].lastMode, 0);
    // The two rings span dozens of pages each; the fade's 15 blocks share them.
    EXPECT_LE(most, total / 4 + 2) << total << " pages in all";
}

// An early generator's level evens out its taps (one over the root of their summed squares) and goes with the
// sound those taps made: when the taps turn quiet, the louder sound still in the predelay line is not raised with
// them. Each case turns the taps of a generator fed with noise quiet (one or two left, faded by a rising decay) half
// way; without a predelay nothing is in between.
TEST(ZDeepverbProcessing, EarlyLevelTravelsWithItsSoundThroughThePredelay)
{
    struct Case
    {
        double predelay;
        double complexity;
        double decayDb;
    };
    const Case cases[] = {{1.0, 1.0, 24.0}, {0.3, 1.0, 24.0}, {0.3, 2.0, 12.0}, {0.0, 1.0, 24.0}};
    for (const Case& c : cases)
    {
        ZRandomState::Set(5);
        Rig rig(44100);
        ZDeepverbPlugin& p = *rig.plugin;
        AllGeneratorsOff(p);
        ZEarlyReflections& e = p.EarlyGenerators()[0];
        e.early.SetNormalized(1.0);
        Set(e.mode, 0);
        Set(e.predelay, c.predelay);
        for (int32_t set = 0; set < 2; ++set)
        {
            Set(e.TapTime(set, 0), 0.1);
            Set(e.TapLevel(set, 0), 0.5);
        }
        p.SetProcessingUpdatePending();
        Set(p.dryWet, 1.0);
        const auto before = rig.Run(testsupport::Noise(2, 22050, 3), 64);
        Set(e.complexity, c.complexity);
        Set(e.decay, c.decayDb);
        const auto after = rig.Run(testsupport::Noise(2, 66150, 4), 64);
        float peak = 0.0f;
        for (const auto& out : {before, after})
            for (const auto& channel : out)
                for (float v : channel)
                    peak = std::max(peak, std::fabs(v));
        EXPECT_LT(peak, 4.0f) << "predelay " << c.predelay << " s, complexity " << c.complexity << ", decay "
                              << c.decayDb << " dB";
    }
}

// The first early generator in series renders into the outputs themselves: its taps, level, output stage and
// volume each apply once there, as in parallel (with Early/Late at 0 both scale by exactly 1). A volume of 0.5 (a
// gain of 0.25, the square) quarters the output exactly: a power of two scales every rounding alike.
TEST(ZDeepverbProcessing, FirstEarlyGeneratorInSeriesTakesEveryStageOnce)
{
    const auto render = [](int32_t mode, double volume, bool parallel)
    {
        ZRandomState::Set(5);
        Rig rig;
        ZDeepverbPlugin& p = *rig.plugin;
        AllGeneratorsOff(p);
        ZEarlyReflections& e = p.EarlyGenerators()[0];
        e.early.SetNormalized(1.0);
        Set(e.mode, mode);
        Set(e.panorama, 0.4);
        Set(e.widening, 0.5);
        Set(e.predelay, 0.01);
        Set(e.volume, volume);
        Set(p.parallel, parallel);
        Set(p.earlyLate, 0.0);
        p.SetProcessingUpdatePending();
        Set(p.dryWet, 1.0);
        return rig.Run(testsupport::Noise(2, 9600, 6), 333);
    };
    for (int32_t mode : {int32_t(ZEarlyReflections::Mode::Direct), int32_t(ZEarlyReflections::Mode::Room)})
    {
        const auto full = render(mode, 1.0, false);
        const auto quarter = render(mode, 0.5, false);
        const auto parallel = render(mode, 0.5, true);
        double energy = 0.0;
        for (size_t c = 0; c < 2; ++c)
            for (size_t j = 0; j < full[c].size(); ++j)
            {
                energy += double(full[c][j]) * double(full[c][j]);
                ASSERT_EQ(quarter[c][j], 0.25f * full[c][j]) << "mode " << mode << ", channel " << c << ", " << j;
                ASSERT_EQ(quarter[c][j], parallel[c][j]) << "mode " << mode << ", channel " << c << ", " << j;
            }
        EXPECT_GT(energy, 1.0) << "mode " << mode;
    }
}

// The first early generator in series renders into the outputs without their being zeroed first: whatever they
// held (here NaN) leaves no trace, in a mode whose steady chain writes them whole (Diffuser), in modes that add
// their taps into them, with its input mixed across the channels (which reads the outputs' silence) and with an
// odd channel. Each block gives the bits a module handed zeroed outputs gives.
TEST(ZDeepverbProcessing, FirstEarlyGeneratorTakesOutputsHoldingAnything)
{
    // One block of 64 straight into the module; the side chain's channels (after the inputs') absent.
    const auto runBlock = [](Rig& rig, Signal in, Signal& out)
    {
        float* ip[16] = {};
        float* op[8] = {};
        for (size_t ch = 0; ch < in.size(); ++ch)
        {
            ip[ch] = in[ch].data();
            op[ch] = out[ch].data();
        }
        if (rig.plugin->TakeProcessingUpdatePending())
            rig.plugin->UpdateProcessing();
        rig.plugin->ProcessBasicPlugin(ip, op, 64);
    };
    struct Case
    {
        ZEarlyReflections::Mode mode;
        double cross;
        int32_t channels;
    };
    const Case cases[] = {{ZEarlyReflections::Mode::Diffuser, 0.0, 2}, {ZEarlyReflections::Mode::Diffuser, 0.6, 2},
                          {ZEarlyReflections::Mode::Room, 0.0, 2},     {ZEarlyReflections::Mode::Direct, 0.6, 2},
                          {ZEarlyReflections::Mode::Diffuser, 0.6, 3}, {ZEarlyReflections::Mode::Room, 0.6, 3}};
    for (const Case& c : cases)
    {
        const auto make = [&c]()
        {
            ZRandomState::Set(5);
            auto rig = std::make_unique<Rig>(48000, c.channels);
            ZDeepverbPlugin& p = *rig->plugin;
            AllGeneratorsOff(p);
            ZEarlyReflections& e = p.EarlyGenerators()[0];
            e.early.SetNormalized(1.0);
            Set(e.mode, int32_t(c.mode));
            Set(e.cross, c.cross);
            Set(e.length, 0.004);  // the taps' sound within the blocks run
            Set(e.complexity, 8.0);
            Set(p.earlyLate, 0.0);
            Set(p.dryWet, 1.0);
            p.Reset();
            p.SetProcessingUpdatePending();
            return rig;
        };
        const auto garbage = make();
        const auto zeroed = make();
        const Signal input = testsupport::Noise(size_t(c.channels), 64 * 12, 3);
        double energy = 0.0;
        for (int32_t block = 0; block < 12; ++block)
        {
            Signal in(size_t(c.channels));
            for (size_t ch = 0; ch < in.size(); ++ch)
                in[ch].assign(input[ch].begin() + 64 * block, input[ch].begin() + 64 * (block + 1));
            Signal a(size_t(c.channels), std::vector<float>(64, std::numeric_limits<float>::quiet_NaN()));
            Signal b(size_t(c.channels), std::vector<float>(64, 0.0f));
            runBlock(*garbage, in, a);
            runBlock(*zeroed, in, b);
            for (size_t ch = 0; ch < a.size(); ++ch)
                for (size_t j = 0; j < 64; ++j)
                {
                    ASSERT_EQ(std::bit_cast<uint32_t>(a[ch][j]), std::bit_cast<uint32_t>(b[ch][j]))
                        << "mode " << int32_t(c.mode) << ", cross " << c.cross << ", " << c.channels
                        << " channels, block " << block << ", channel " << ch << ", sample " << j;
                    energy += double(b[ch][j]) * double(b[ch][j]);
                }
        }
        EXPECT_GT(energy, 0.01) << "mode " << int32_t(c.mode) << ", " << c.channels << " channels";
        // One block more on outputs holding NaN: it neither allocates nor waits.
        Signal in(size_t(c.channels), std::vector<float>(64, 0.5f));
        Signal out(size_t(c.channels), std::vector<float>(64, std::numeric_limits<float>::quiet_NaN()));
        float* ip[16] = {};
        float* op[8] = {};
        for (size_t ch = 0; ch < in.size(); ++ch)
        {
            ip[ch] = in[ch].data();
            op[ch] = out[ch].data();
        }
        ASSERT_FALSE(garbage->plugin->TakeProcessingUpdatePending());
        EXPECT_REALTIME_SAFE(garbage->plugin->ProcessBasicPlugin(ip, op, 64));
        for (const std::vector<float>& channel : out)
            for (float x : channel)
                ASSERT_FALSE(std::isnan(x)) << "mode " << int32_t(c.mode) << ", " << c.channels << " channels";
    }
}

// A host sweeping Size up and down on a steady tone, a new value every block (as automation arrives): while the
// engines stretch their lines (each moving a line in four per block), no sample steps much further from the one
// before than the tone's own slope at the output's level nearby (the level itself moves with Size). A coefficient
// update at a block's start bends the wave a little (up to about 1.6 times the slope); a broken stretch steps it.
TEST(ZDeepverbProcessing, SizeSweepIsClickFree)
{
    const double rate = 48000.0;
    const double omega = 2.0 * std::numbers::pi * 220.0 / rate;
    const int32_t block = 64;
    const int32_t total = 96000;
    const int32_t warm = 24000;
    Rig rig(rate);
    ZDeepverbPlugin& p = *rig.plugin;
    AllGeneratorsOff(p);
    p.LateGenerators()[0].late.SetNormalized(1.0);
    Set(p.LateGenerators()[0].size, 0.3);
    p.Reset();
    p.SetProcessingUpdatePending();
    Set(p.dryWet, 1.0);
    Set(p.earlyLate, 1.0);
    Signal out(2, std::vector<float>(size_t(total)));
    int32_t moves = 0;
    for (int32_t at = 0; at < total; at += block)
    {
        if (at >= warm)
        {
            const double phase = double(at - warm) / double(total - warm);
            Set(p.LateGenerators()[0].size, 0.3 + 0.8 * (phase < 0.5 ? phase : 1.0 - phase));
        }
        Signal in(2, std::vector<float>(size_t(block)));
        for (int32_t i = 0; i < block; ++i)
            in[0][size_t(i)] = in[1][size_t(i)] = float(0.5 * std::sin(omega * double(at + i)));
        const int32_t before = p.LateGenerators()[0].holder.root->GetDelay(0);
        Signal o = RunDirect(rig, in, block);
        moves += p.LateGenerators()[0].holder.root->GetDelay(0) != before;
        for (size_t c = 0; c < 2; ++c)
            std::copy(o[c].begin(), o[c].end(), out[c].begin() + at);
    }
    EXPECT_GT(moves, 500) << "the lines moved in most blocks";
    for (size_t c = 0; c < 2; ++c)
        EXPECT_LE(dsptest::WorstStepOverSlope(out[c], size_t(warm), omega, 2 * size_t(block)), 2.0) << "channel " << c;
}

// Volumes at rest scale as their ramps would, each product rounded on its own: a late generator's volume, the
// module's volume, or both at 0.5 (a gain of 0.25, the square) scale the output by exactly 0.25 or 0.0625 (powers
// of two round every step alike), in blocks that allocate nothing and take no lock.
TEST(ZDeepverbProcessing, VolumesAtRestScaleExactly)
{
    struct Case
    {
        double lateVolume;
        double moduleVolume;
        float factor;
    };
    const auto render = [](const Case& c, testsupport::RealtimeCounts* counts)
    {
        Rig rig;
        ZDeepverbPlugin& p = *rig.plugin;
        OnlyLate(p, "level(-3)");
        Set(p.LateGenerators()[0].volume, c.lateVolume);
        Set(p.volume, c.moduleVolume);
        Set(p.dryWet, 1.0);
        Signal out = rig.Run(testsupport::Noise(2, 4800, 3), 256);
        Signal in = testsupport::Noise(2, 64, 4);
        Signal more(2, std::vector<float>(64, 0.0f));
        float* ip[4] = {in[0].data(), in[1].data(), nullptr, nullptr};
        float* op[2] = {more[0].data(), more[1].data()};
        *counts = testsupport::CountRealtimeViolations([&] { p.ProcessBasicPlugin(ip, op, 64); });
        return out;
    };
    testsupport::RealtimeCounts counts;
    const Signal full = render({1.0, 1.0, 1.0f}, &counts);
    EXPECT_TRUE(counts.Clean()) << counts;
    for (const Case& c : {Case{0.5, 1.0, 0.25f}, Case{1.0, 0.5, 0.25f}, Case{0.5, 0.5, 0.0625f}})
    {
        const Signal scaled = render(c, &counts);
        EXPECT_TRUE(counts.Clean()) << counts;
        double energy = 0.0;
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t j = 0; j < full[ch].size(); ++j)
            {
                energy += double(full[ch][j]) * double(full[ch][j]);
                ASSERT_EQ(scaled[ch][j], c.factor * full[ch][j])
                    << c.lateVolume << " " << c.moduleVolume << ", channel " << ch << ", " << j;
            }
        EXPECT_GT(energy, 1.0);
    }
}

// In series an unheard late generator on the late side still gives the outputs the early side's gain where it
// stands, asleep or not: a generator on the early side after it adds its sound unscaled. Heard first, then turned
// unheard, it drains for a quarter of a second and sleeps; a steady input keeps one steady output across that, in
// blocks that allocate nothing and take no lock.
TEST(ZDeepverbProcessing, UnheardLateGeneratorKeepsTheEarlyGainWhenAsleep)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    AllGeneratorsOff(p);
    for (int32_t index = 0; index < 2; ++index)
    {
        auto& g = p.LateGenerators()[size_t(index)];
        g.late.SetNormalized(1.0);
        g.algorithm.SetText(ZString("level(0)"), true);
        g.highPass.SetNormalized(0.0);
        g.lowPass.SetNormalized(0.0);
        g.modulation.SetNormalized(0.0);
        Set(g.earlySwitch, index == 1);
    }
    Set(p.earlyLate, 0.5);
    Set(p.dryWet, 1.0);
    p.Reset();
    p.SetProcessingUpdatePending();
    rig.Run(Constant(2, 4800, 0.25f, -0.5f), 256);
    Set(p.LateGenerators()[0].output, 0.0);  // unheard from here on
    const Signal out = rig.Run(Constant(2, 38400, 0.25f, -0.5f), 256);
    Signal in = Constant(2, 256, 0.25f, -0.5f);
    Signal more(2, std::vector<float>(256, 0.0f));
    float* ip[4] = {in[0].data(), in[1].data(), nullptr, nullptr};
    float* op[2] = {more[0].data(), more[1].data()};
    const testsupport::RealtimeCounts counts =
        testsupport::CountRealtimeViolations([&] { p.ProcessBasicPlugin(ip, op, 256); });
    EXPECT_TRUE(counts.Clean()) << counts;
    for (size_t c = 0; c < 2; ++c)
    {
        const float steady = out[c][4800];  // 0.1 s after the turn: draining, not yet asleep
        EXPECT_GT(std::fabs(steady), 0.01f);
        for (size_t j = 4800; j < out[c].size(); ++j)
            ASSERT_EQ(out[c][j], steady) << "channel " << c << ", " << j;
        EXPECT_EQ(more[c][255], steady) << "channel " << c;
    }
}

// A set-up for fewer channels moves the scratch's silent block onto memory the banks of more channels wrote: absent
// inputs and side chains must still read silence there.
TEST(ZDeepverbProcessing, AbsentInputsStaySilentAfterASetUpForFewerChannels)
{
    Rig rig(48000, 6, 1024);
    rig.plugin->EarlyGenerators()[1].early.SetNormalized(1.0);
    rig.plugin->LateGenerators()[0].late.SetNormalized(1.0);
    rig.plugin->SetProcessingUpdatePending();
    rig.Run(testsupport::Noise(6, 8192, 5), 1024);
    rig.plugin->SetRequestedChannelMode(0);
    rig.adapter.SetHostChannelCounts(2, 2);
    rig.adapter.ApplyProcessingSetup(false);
    rig.plugin->Reset();
    Signal none;
    Signal out(2, std::vector<float>(1024, 1.0f));
    for (int32_t block = 0; block < 8; ++block)
    {
        rig.Direct(none, out, 1024);
        for (size_t c = 0; c < 2; ++c)
            for (size_t j = 0; j < 1024; ++j)
                ASSERT_EQ(out[c][j], 0.0f) << block << " " << c << " " << j;
    }
}

// A set-up that follows another (more channels, another rate, longer blocks) and its reset leave nothing of the
// earlier run behind: the module then sounds as one set up that way from the start, in every early mode, with
// modulation and filters on, and with the dynamics.
TEST(ZDeepverbProcessing, ASetUpAfterAnotherSoundsAsAFreshOne)
{
    struct Case
    {
        double rate;
        int32_t channels;
        int32_t block;
    };
    const Case before[] = {{96000, 6, 4096}, {44100, 6, 1024}, {48000, 2, 4096},
                           {96000, 2, 256},  {22050, 2, 1024}, {48000, 2, 1024}};
    // The taps' defaults are drawn from the shared sequence: the same draws for every module here.
    const auto make = [](double rate, int32_t channels, int32_t block)
    {
        ZRandomState::ScopedSequence draws(7);
        return std::make_unique<Rig>(rate, channels, block);
    };
    const Signal input = testsupport::Noise(2, 8192, 9);
    for (int32_t mode = 0; mode <= 6; ++mode)
    {
        const auto allOn = [mode](ZDeepverbPlugin& p)
        {
            for (auto& e : p.EarlyGenerators())
            {
                e.early.SetNormalized(1.0);
                Set(e.mode, mode);
                e.modulation.SetNormalized(1.0);
                e.highPass.SetNormalized(1.0);
                Set(e.highPassFrequency, 2.3);  // 200 Hz
                e.lowPass.SetNormalized(1.0);
                Set(e.lowPassFrequency, 3.8);  // 6.3 kHz
            }
            for (auto& l : p.LateGenerators())
                l.late.SetNormalized(1.0);
            // The dynamics with a look-ahead (a rate-dependent delay) in the odd modes.
            ZReverbDynamics& d = p.DynamicsSection();
            d.dynamics.SetNormalized(mode % 2 == 1 ? 1.0 : 0.0);
            d.compressor.SetNormalized(1.0);
            d.gate.SetNormalized(1.0);
            Set(d.lookAhead, 0.004);
            p.Reset();
            p.SetProcessingUpdatePending();
        };
        const auto fresh = make(48000, 2, 1024);
        allOn(*fresh->plugin);
        const Signal expected = fresh->Run(input, 1024);
        for (const Case& c : before)
        {
            const auto made = make(c.rate, c.channels, c.block);
            Rig& rig = *made;
            allOn(*rig.plugin);
            rig.Run(testsupport::Noise(size_t(c.channels), 16384, 5), c.block);
            rig.plugin->SetRequestedChannelMode(0);
            rig.adapter.SetHostChannelCounts(2, 2);
            rig.adapter.SetSampleRate(48000);
            rig.adapter.SetMaxBlockSize(1024);
            rig.adapter.ApplyProcessingSetup(false);
            // Reset again with no update after it, as a modular host resets its modules.
            rig.plugin->ResetState();
            const Signal out = rig.Run(input, 1024);
            for (size_t ch = 0; ch < 2; ++ch)
            {
                const size_t first = testsupport::FirstDifference(out[ch], expected[ch]);
                EXPECT_EQ(first, input[0].size())
                    << "mode " << mode << ", " << c.rate << " Hz, " << c.channels << " channels, " << c.block
                    << " frames: channel " << ch << " differs from sample " << first;
            }
        }
    }
}

// The second late generator on but unheard (its output at 0), the module set up wet: that stage sleeps, its lines in
// memory left unwritten until it is heard.
void SetUpWithSecondStageUnheard(Rig& rig)
{
    ZDeepverbPlugin& p = *rig.plugin;
    p.LateGenerators()[1].late.SetNormalized(1.0);
    Set(p.LateGenerators()[1].output, 0.0);
    Set(p.dryWet, 1.0);
    rig.adapter.ApplyProcessingSetup(false);
}

// A late generator asleep and unheard since its set-up keeps its lines in memory left unwritten; heard again while
// audio runs (a mix balance moved from 0), it takes written memory from the process's reserve in that block, which
// allocates nothing, takes no lock and faults none of its lines' pages in.
TEST(ZDeepverbProcessing, AStageWokenWhileRunningTakesWrittenMemory)
{
    ZRandomState::Set(5);
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    SetUpWithSecondStageUnheard(rig);
    Signal in = testsupport::Noise(2, 64, 3), out(2, std::vector<float>(64));
    for (int32_t i = 0; i < 20; ++i)
        rig.Direct(in, out, 64);
    ASSERT_TRUE(p.LateGenerators()[1].asleep);
    ASSERT_TRUE(p.LateGenerators()[1].roomUnwritten);
    const int64_t missed = p.GetUnwrittenRoomMisses();
    Set(p.LateGenerators()[1].output, 0.5);
    if (p.TakeProcessingUpdatePending())
        p.UpdateProcessing();
    std::vector<float*> ip = {in[0].data(), in[1].data(), nullptr, nullptr};
    std::vector<float*> op = {out[0].data(), out[1].data()};
    const uint64_t before = platform::CurrentThreadMinorFaults();
    EXPECT_REALTIME_SAFE(p.ProcessBasicPlugin(ip.data(), op.data(), 64));
    const uint64_t faults = platform::CurrentThreadMinorFaults() - before;
    EXPECT_FALSE(p.LateGenerators()[1].asleep);
    EXPECT_FALSE(p.LateGenerators()[1].roomUnwritten);
    EXPECT_EQ(p.GetUnwrittenRoomMisses(), missed);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Unwritten, the stage's lines and blocks span hundreds of pages.
    EXPECT_LE(faults, 8u);
#else
    (void)faults;
#endif
    for (int32_t i = 0; i < 20; ++i)
        EXPECT_REALTIME_SAFE(p.ProcessBasicPlugin(ip.data(), op.data(), 64));
}

// A stage asleep and unheard keeps its lines in memory left unwritten through a Size step while audio runs: its
// longer lines are not zeroed where the memory holds zeros already, so none of their pages is first written.
TEST(ZDeepverbProcessing, ASizeStepOfASleepingStageWritesNoneOfItsUnwrittenMemory)
{
    ZRandomState::Set(5);
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    Set(p.LateGenerators()[1].size, 0.2);
    SetUpWithSecondStageUnheard(rig);
    Signal in = testsupport::Noise(2, 64, 3), out(2, std::vector<float>(64));
    for (int32_t i = 0; i < 20; ++i)
        rig.Direct(in, out, 64);
    ASSERT_TRUE(p.LateGenerators()[1].asleep);
    ASSERT_TRUE(p.LateGenerators()[1].roomUnwritten);
    const int32_t before = p.LateGenerators()[1].holder.root->GetDelay(0);
    const uint64_t faultsBefore = platform::CurrentThreadMinorFaults();
    Set(p.LateGenerators()[1].size, 1.0);
    for (int32_t i = 0; i < 40; ++i)
        rig.Direct(in, out, 64);
    const uint64_t faults = platform::CurrentThreadMinorFaults() - faultsBefore;
    EXPECT_GT(p.LateGenerators()[1].holder.root->GetDelay(0), before) << "the sleeping stage's lines grew";
    EXPECT_TRUE(p.LateGenerators()[1].asleep);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Zeroed, the longer lines first wrote well over a hundred pages.
    EXPECT_LE(faults, 8u);
#else
    (void)faults;
#endif
}

// With no written piece ready (another instance took them a moment before), a woken stage runs on its unwritten
// memory: its sound is the same as with the reserve's memory, block for block.
TEST(ZDeepverbProcessing, AStageWokenWithoutAReadyPieceSoundsTheSame)
{
    ZWrittenReserve empty(false);
    const auto run = [&](bool ownReserve, int64_t& missed, bool wake = true)
    {
        ZRandomState::Set(5);
        Rig rig;
        ZDeepverbPlugin& p = *rig.plugin;
        if (ownReserve)
            p.UseWrittenReserve(empty);
        SetUpWithSecondStageUnheard(rig);
        // The own reserve's claim made its pieces: without them, nothing is ready.
        empty.ReleaseAll();
        Signal in = testsupport::Noise(2, 64 * 200, 7);
        Signal out(2, std::vector<float>(in[0].size()));
        Signal block(2, std::vector<float>(64)), result(2, std::vector<float>(64));
        for (int32_t b = 0; b < 200; ++b)
        {
            if (b == 20 && wake)
                Set(p.LateGenerators()[1].output, 0.5);
            for (size_t c = 0; c < 2; ++c)
                std::copy_n(in[c].begin() + b * 64, 64, block[c].begin());
            rig.Direct(block, result, 64);
            for (size_t c = 0; c < 2; ++c)
                std::copy_n(result[c].begin(), 64, out[c].begin() + b * 64);
        }
        missed = p.GetUnwrittenRoomMisses();
        return out;
    };
    int64_t taken = 0, missed = 0;
    const auto reference = run(false, taken);
    const auto out = run(true, missed);
    EXPECT_EQ(taken, 0);
    EXPECT_GT(missed, 0);
    // The woken stage is heard.
    int64_t unused = 0;
    EXPECT_NE(run(false, unused, false)[0], reference[0]);
    for (size_t c = 0; c < 2; ++c)
        for (size_t j = 0; j < reference[c].size(); ++j)
            ASSERT_EQ(std::bit_cast<uint32_t>(out[c][j]), std::bit_cast<uint32_t>(reference[c][j])) << c << " " << j;
}
