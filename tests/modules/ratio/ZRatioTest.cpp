// The ratio module and the ratio splitter: crossfade curves, the input section on the main input only, the ramp
// of a moving Ratio, block-split invariance, the audio path's realtime safety and the stored state.
#include "library/modules/ratio/ZRatio.h"
#include "library/modules/ratio/ZRatioMB.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "tests/modules/ratio/ZRatioTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace moduletest;

namespace
{
using RatioRig = ModuleRig<ZRatio>;
using SplitRig = ModuleRig<ZRatioSplitter>;

// Two channels of n equal samples, so any change along the output comes from the module and not
// from the signal.
Signal Constant(float value, int32_t n) { return Signal(2, std::vector<float>(size_t(n), value)); }

// One point of a crossfade curve: at Ratio x, side is the gain of the side-chain and main that of
// the main input.
struct CurveCase
{
    int32_t mode;
    double x;
    float side;
    float main;
};

// End points and middle of every curve, and the break points of the "Cut" curves.
const CurveCase kCurves[] = {
    {0, 0.0, 0.0f, 1.0f},  {0, 0.5, 0.25f, 0.25f}, {0, 1.0, 1.0f, 0.0f}, {1, 0.0, 0.0f, 1.0f},
    {1, 0.5, 0.5f, 0.5f},  {1, 1.0, 1.0f, 0.0f},   {2, 0.0, 0.0f, 1.0f}, {2, 0.5, 0.70710677f, 0.70710677f},
    {2, 1.0, 1.0f, 0.0f},  {3, 0.0, 0.0f, 1.0f},   {3, 0.5, 1.0f, 1.0f}, {3, 1.0, 1.0f, 0.0f},
    {4, 0.0, 0.0f, 1.0f},  {4, 0.5, 1.0f, 1.0f},   {4, 1.0, 1.0f, 0.0f}, {5, 0.0, 0.0f, 1.0f},
    {5, 0.5, 1.0f, 1.0f},  {5, 1.0, 1.0f, 0.0f},   {6, 0.0, 0.0f, 1.0f}, {6, 0.25, 1.0f, 1.0f},
    {6, 0.5, 1.0f, 1.0f},  {6, 0.75, 1.0f, 1.0f},  {6, 1.0, 1.0f, 0.0f}, {7, 0.0, 0.0f, 1.0f},
    {7, 0.25, 1.0f, 1.0f}, {7, 0.75, 1.0f, 1.0f},  {7, 1.0, 1.0f, 0.0f},
};
}  // namespace

TEST(ZRatioTest, NewModuleMixesWithConstantPowerAtHalfAndHasItsIdentity)
{
    RatioRig rig(CreateRatioModule);
    ZRatio& r = *rig.module;
    EXPECT_EQ(r.GetName(), ZString("ZRatio"));
    EXPECT_EQ(r.GetCategory(), ZString("Tools"));
    EXPECT_TRUE(r.IsLean());
    EXPECT_EQ(r.GetInputPortCount(), 2);
    EXPECT_EQ(r.GetOutputPortCount(), 1);
    EXPECT_EQ(r.mode.GetIndex(), 2);
    EXPECT_DOUBLE_EQ(r.ratio.GetCurrentValue(), 0.5);
    EXPECT_EQ(r.mode.GetValueText(), ZString("Constant power"));
    const Signal out = rig.Run(Ports(Constant(0.5f, 64), Constant(0.25f, 64)), 64);
    // The square root of one half, the constant power gain of both inputs at Ratio 0.5. The sum is
    // 0.35355 + 0.17678 = 0.53033.
    const float g = 0.70710677f;
    EXPECT_FLOAT_EQ(out[0][10], 0.5f * g + 0.25f * g);
    EXPECT_FLOAT_EQ(out[1][63], 0.5f * g + 0.25f * g);
}

TEST(ZRatioTest, EveryCurveAtItsEndPointsAndMiddle)
{
    for (const CurveCase& c : kCurves)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " x " << c.x);
        RatioRig rig(CreateRatioModule);
        Choose(rig.module->mode, c.mode);
        Jump(rig.module->ratio, c.x);
        // The inputs differ by a factor of 1000, so one output sample shows both gains and swapped
        // gains would stand out. Mode 0 at 0.5 gives 0.25 * 1 + 0.25 * 1000 = 250.25.
        const Signal out = rig.Run(Ports(Constant(1.0f, 32), Constant(1000.0f, 32)), 32);
        const float expected = c.main * 1.0f + c.side * 1000.0f;
        EXPECT_NEAR(out[0][5], expected, 1e-6 * 1000.0f);
        float side[3], main[3];
        // The same table is checked on the gain function directly. With 0.0 as the change the
        // gains stay at those of x, so the last of the three entries must match as well.
        ZRatio::ComputeCrossfadeRampGains(c.mode, c.x, 0.0, 3, side, main);
        EXPECT_NEAR(side[2], c.side, 1e-7);
        EXPECT_NEAR(main[2], c.main, 1e-7);
    }
}

TEST(ZRatioTest, LinearEndsAreMainAfterInputSectionAndSideChainUntouched)
{
    RatioRig rig(CreateRatioModule);
    ZRatio& r = *rig.module;
    Choose(r.mode, 1);
    Jump(r.gain, 6.0);
    Jump(r.volume, 0.5);
    Jump(r.ratio, 0.0);
    const Signal in = Ports(Constant(1.0f, 16), Constant(0.3f, 16));
    const Signal atZero = rig.Run(in, 16);
    // Volume acts squared: 0.5 gives 0.25, and 6 dB is a factor of about 1.995, so the main input
    // comes out at about 0.499.
    const float g = float(0.25 * std::pow(10.0, 6.0 / 20.0));
    EXPECT_NEAR(atZero[0][3], g, 1e-6);
    // At Ratio 1 gain and volume have no audible effect.
    Jump(r.ratio, 1.0);
    const Signal atOne = rig.Run(in, 16);
    // The side-chain passes at its own level of 0.3; with gain and volume applied it would be
    // about 0.15.
    EXPECT_FLOAT_EQ(atOne[0][3], 0.3f);
    EXPECT_FLOAT_EQ(atOne[1][15], 0.3f);
}

TEST(ZRatioTest, SideChainOnTheMainBuffersGivesTheInputSectionAlone)
{
    for (int32_t mode = 0; mode < ZRatio::kModeCount; ++mode)
        for (double x : {0.0, 0.3, 1.0})
        {
            RatioRig rig(CreateRatioModule);
            Choose(rig.module->mode, mode);
            Jump(rig.module->ratio, x);
            Jump(rig.module->gain, -6.0);
            std::vector<float> l(32, 0.8f), rr(32, -0.4f), yl(32), yr(32);
            // Both ports point at the same two buffers. The result must then be the input section
            // alone for each mode and Ratio, with no crossfade gain on top. At Ratio 1 a plain
            // crossfade would return 0.8 without the gain, while 0.8 * 0.501 = 0.401 is expected.
            float* in[4] = {l.data(), rr.data(), l.data(), rr.data()};
            float* out[2] = {yl.data(), yr.data()};
            rig.module->ProcessBlock(in, out, 32, rig.transport);
            const float g = float(std::pow(10.0, -6.0 / 20.0));
            // Left and right carry different levels and signs, so mixed-up channels would show.
            EXPECT_NEAR(yl[7], 0.8f * g, 1e-6);
            EXPECT_NEAR(yr[7], -0.4f * g, 1e-6);
        }
}

TEST(ZRatioTest, AMoveRampsOverExactlyOneBlockAndATinyOneDoesNot)
{
    RatioRig rig(CreateRatioModule);
    ZRatio& r = *rig.module;
    Choose(r.mode, 1);
    Jump(r.ratio, 0.0);
    const int32_t n = 100;
    const Signal in = Ports(Constant(1.0f, n), Constant(0.0f, n));
    // Automate leaves the move to the next block, whereas Jump puts the value in place at once;
    // the ramp starts from the 0.0 set above.
    Automate(r.ratio, 1.0);
    const Signal ramp = rig.Run(in, n);
    EXPECT_FLOAT_EQ(ramp[0][0], 1.0f);  // the first sample uses the old value
    // The step is 1 / n and the target is not reached inside the block: the last of 100 samples
    // has a main gain of 1 - 0.99 = 0.01. Only the next block starts at the target.
    EXPECT_NEAR(ramp[0][n - 1], 1.0 - double(n - 1) / n, 1e-6);
    const Signal after = rig.Run(in, n);
    EXPECT_FLOAT_EQ(after[0][0], 0.0f);
    // Below 1e-10 there is no ramp: the new value holds from the first sample.
    Jump(r.ratio, 0.5);
    Automate(r.ratio, 0.5 + 5e-11);
    const Signal still = rig.Run(in, n);
    EXPECT_FLOAT_EQ(still[0][0], still[0][n - 1]);
    EXPECT_FLOAT_EQ(still[0][0], 0.5f);
}

TEST(ZRatioTest, LongBlocksRampAcrossTheirStackChunks)
{
    RatioRig rig(CreateRatioModule);
    ZRatio& r = *rig.module;
    Choose(r.mode, 1);
    Jump(r.ratio, 0.0);
    const int32_t n = 3000;
    Automate(r.ratio, 1.0);
    // The module's own processing (the chain would cut the block into its internal sub-blocks).
    Signal in = Ports(Constant(0.0f, n), Constant(1.0f, n));
    // With a silent main input and a side-chain of 1, the output is the side-chain gain itself.
    Signal out = Constant(0.0f, n);
    float* ins[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
    float* outs[2] = {out[0].data(), out[1].data()};
    r.ProcessBasicPlugin(ins, outs, n);
    // The pairs 1023, 1024 and 2047, 2048 lie on both sides of the chunk borders. The ramp must
    // run on across them: sample 1024 expects 1024 / 3000 = 0.3413, where a ramp started anew for
    // each chunk would fall back to 0.
    for (int32_t i : {0, 1023, 1024, 2047, 2048, n - 1})
        EXPECT_NEAR(out[0][size_t(i)], double(i) / n, 1e-6) << i;
}

TEST(ZRatioTest, OutputIsTheSameForEveryBlockSize)
{
    const Signal in = Ports(testsupport::Noise(2, 9000, 7), testsupport::Noise(2, 9000, 8));
    Signal reference;
    // Most of these sizes do not divide 9000, so the runs also end in a shorter block; size 7
    // leaves 5 samples.
    for (int32_t block : {1, 2, 3, 7, 64, 333, 1024, 4096})
    {
        RatioRig rig(CreateRatioModule);
        ZRatio& r = *rig.module;
        Choose(r.mode, 5);
        // Set by Jump and not by Automate: a ramp lasts one block, so a moving value would rightly
        // sound different for each block size.
        Jump(r.ratio, 0.37);
        Jump(r.gain, 3.0);
        Jump(r.volume, 0.8);
        Jump(r.panorama, -0.4);
        const Signal out = rig.Run(in, block);
        if (reference.empty())
            reference = out;
        else
            ASSERT_EQ(out, reference) << "block " << block;
    }
}

TEST(ZRatioTest, AutomatingEveryParameterEveryBlockIsRealtimeSafe)
{
    RatioRig rig(CreateRatioModule);
    ZRatio& r = *rig.module;
    const Signal in = Ports(testsupport::Noise(2, 4096, 1), testsupport::Noise(2, 4096, 2));
    int32_t counter = 0;
    // counter is captured by reference, so each new block size shifts the modes: the first size
    // runs modes 1 to 4, the second 2 to 5.
    auto automate = [&](int32_t block)
    {
        // Spreads the blocks over 0..1 in uneven steps: blocks 0 to 3 give 0, 0.37, 0.74 and 0.10.
        // Gain is then -24, -6.24, 11.52 and -19.2 dB.
        const double t = double((block * 37) % 101) / 100.0;
        Automate(r.ratio, t);
        Automate(r.gain, -24.0 + 48.0 * t);
        Automate(r.volume, 1.0 - t);
        Automate(r.panorama, 2.0 * t - 1.0);
        Choose(r.mode, (block + counter) % ZRatio::kModeCount);
    };
    rig.Run(in, 512, 1, automate);  // warm-up: first uses of the kernels
    for (int32_t block : {1, 17, 512, 1500, 4096})
    {
        ++counter;
        // Output and input buffers are allocated outside the probe. The input is 4096 samples long
        // because the largest block reads that many.
        std::vector<float> y0 = std::vector<float>(size_t(block)), y1 = y0;
        float* out[2] = {y0.data(), y1.data()};
        Signal buf = in;
        float* ins[4] = {buf[0].data(), buf[1].data(), buf[2].data(), buf[3].data()};
        for (int32_t b = 0; b < 4; ++b)
        {
            // The parameters are moved before the probed call, so the check covers the processing
            // of the move and not the setting itself.
            automate(b);
            EXPECT_REALTIME_SAFE(rig.module->ProcessBlock(ins, out, block, rig.transport));
        }
    }
}

TEST(ZRatioTest, StateRoundTripsByteForByteAndBadValuesLoadSafely)
{
    RatioRig rig(CreateRatioModule);
    ZRatio& r = *rig.module;
    // Fifteen digits, more than a float can hold, so the exact comparison after loading shows that
    // the value is stored in double precision.
    Jump(r.ratio, 0.123456789012345);
    Jump(r.gain, -7.25);
    Jump(r.volume, 0.3);
    Jump(r.panorama, 0.6);
    Choose(r.mode, 6);
    ZXMLNode saved(ZString("PluginSettings"));
    rig.Save(saved);
    const ZString bytes = ZXMLDocument::SaveToBinaryText(saved);
    // The key keeps its lower case first letter, unlike "#Ratio" and "#Mode" below. Saved states
    // depend on this spelling.
    EXPECT_TRUE(saved.HasAttribute(ZXMLKey(ZString("#panorama"))));

    RatioRig other(CreateRatioModule);
    other.Load(saved);
    // Loading and saving again must give the same bytes, which also covers the settings that are
    // not compared one by one here.
    EXPECT_EQ(other.SavedBytes(), bytes);
    EXPECT_EQ(other.module->mode.GetIndex(), 6);
    EXPECT_DOUBLE_EQ(other.module->ratio.GetCurrentValue(), 0.123456789012345);

    // A damaged chunk never reaches the module: the loader throws and the module keeps its state.
    ZXMLNode root(ZString("x"));
    const uint8_t garbage[] = {0x78, 0x9c, 0x01, 0x02, 0x03, 0x04, 0xff, 0x00};
    ZMemoryStream stream;
    stream.Write(garbage, sizeof(garbage));
    // Writing leaves the position at the end, so the stream goes back to the start before it is
    // read.
    stream.Seek(0, 0);
    EXPECT_THROW(ZXMLDocument::Load(root, stream), ZException);
    EXPECT_EQ(other.SavedBytes(), bytes);

    // Values out of range are clamped, a word that is no item gives the first item.
    ZXMLNode odd(ZString("PluginSettings"));
    odd.SetAttribute(ZXMLKey(ZString("#")), ZVariant(int32_t(1)));
    odd.SetAttribute(ZXMLKey(ZString("#Ratio")), ZVariant(7.0));
    odd.SetAttribute(ZXMLKey(ZString("#Mode")), ZVariant(ZString("Sideways")));
    other.Load(odd);
    // Ratio 7 is cut to the top of its range. The mode was 6 before this load, so index 0 shows
    // that the unknown word replaced it and did not leave it alone.
    EXPECT_DOUBLE_EQ(other.module->ratio.GetCurrentValue(), 1.0);
    EXPECT_EQ(other.module->mode.GetIndex(), 0);
}

TEST(ZRatioSplitterTest, SplitsInBothCurvesAndNeverDoublesTheGainOnASharedBuffer)
{
    SplitRig rig(CreateRatioSplitterModule);
    ZRatioSplitter& s = *rig.module;
    EXPECT_EQ(s.GetName(), ZString("ZRatioSplitter"));
    EXPECT_EQ(s.GetInputPortCount(), 1);
    EXPECT_EQ(s.GetOutputPortCount(), 2);
    // The last argument asks for two output ports: channels 0 and 1 belong to the first, 2 and 3
    // to the second.
    Signal out = rig.Run(Constant(1.0f, 32), 32, 2);
    EXPECT_FLOAT_EQ(out[0][3], 0.70710677f);
    EXPECT_FLOAT_EQ(out[2][3], 0.70710677f);
    Choose(s.mode, 3);
    out = rig.Run(Constant(1.0f, 32), 32, 2);
    EXPECT_FLOAT_EQ(out[1][3], 1.0f);
    EXPECT_FLOAT_EQ(out[3][3], 1.0f);
    Choose(s.mode, 1);
    Jump(s.ratio, 0.25);
    out = rig.Run(Constant(1.0f, 32), 32, 2);
    // The first port takes the main gain, 1 - 0.25, and the second the side gain, 0.25. The
    // earlier checks use equal gains and could not tell the ports apart.
    EXPECT_FLOAT_EQ(out[0][3], 0.75f);
    EXPECT_FLOAT_EQ(out[2][3], 0.25f);
    // Both ports on one buffer: it carries input x g_side, never x g_side x g_main.
    for (bool ramp : {false, true})
    {
        // The first pass holds Ratio at 0.25; the second moves it to 0.5, so the shared buffer is
        // checked with steady and with ramped gains.
        if (ramp)
            Automate(s.ratio, 0.5);
        std::vector<float> x(32, 1.0f), yl(32), yr(32);
        float* in[2] = {x.data(), x.data()};
        // Both ports write to the same left and right buffers, as a host may connect them.
        float* outs[4] = {yl.data(), yr.data(), yl.data(), yr.data()};
        rig.module->ProcessBlock(in, outs, 32, rig.transport);
        // The last sample of the ramp is 0.25 + 0.25 * 31 / 32 = 0.4922. In the steady pass,
        // applying both gains in turn would give 0.25 * 0.75 = 0.1875.
        EXPECT_NEAR(yl[31], ramp ? 0.25 + 0.25 * 31.0 / 32.0 : 0.25, 1e-6);
    }
}

TEST(ZRatioSplitterTest, AMoveRampsBothOutputs)
{
    SplitRig rig(CreateRatioSplitterModule);
    ZRatioSplitter& s = *rig.module;
    Choose(s.mode, 1);
    Jump(s.ratio, 0.0);
    Automate(s.ratio, 1.0);
    const Signal out = rig.Run(Constant(1.0f, 50), 50, 2);
    EXPECT_FLOAT_EQ(out[0][0], 1.0f);
    EXPECT_FLOAT_EQ(out[2][0], 0.0f);
    // The two gains run in opposite directions and add up to 1 in this mode: 0.02 and 0.98 at the
    // last of 50 samples.
    EXPECT_NEAR(out[0][49], 1.0 / 50.0, 1e-6);
    EXPECT_NEAR(out[2][49], 49.0 / 50.0, 1e-6);
}

TEST(ZRatioMBTest, SixBandModulesMixMainAndSideChainPerBand)
{
    ModuleRig<ZRatioMB> rig(CreateRatioMBModule);
    ZRatioMB& mb = *rig.module;
    EXPECT_EQ(mb.GetName(), ZString("ZRatioMB"));
    // The multiband module itself is not lean, while each of its band modules is.
    EXPECT_FALSE(mb.GetClassSettings().lean);
    ASSERT_EQ(mb.GetBandModuleCount(), 6);
    for (int32_t b = 0; b < 6; ++b)
    {
        EXPECT_EQ(mb.GetBandModule(b).mode.GetIndex(), 2);
        EXPECT_DOUBLE_EQ(mb.GetBandModule(b).ratio.GetCurrentValue(), 0.5);
        EXPECT_TRUE(mb.GetBandModule(b).GetClassSettings().lean);
    }
    // Every band at Ratio 1 in "Linear": the bands carry the side-chain alone, so the output is the side-chain
    // through the crossover (its level kept) and none of the main input.
    for (int32_t b = 0; b < 6; ++b)
    {
        Choose(mb.GetBandModule(b).mode, 1);
        Jump(mb.GetBandModule(b).ratio, 1.0);
    }
    // The main input is noise scaled to silence, so the four input channels are present but all
    // energy in the output must come from the side-chain.
    const Signal in = Ports(Scaled(testsupport::Noise(2, 24000, 4), 0.0f), testsupport::Noise(2, 24000, 5));
    const Signal out = rig.Run(in, 512);
    double eo = 0, es = 0;
    // The first half is left out, so the start of the crossover filters does not count.
    for (size_t i = 12000; i < 24000; ++i)
    {
        eo += double(out[0][i]) * out[0][i];
        es += double(in[2][i]) * in[2][i];
    }
    // Energies are compared, not samples, since a crossover may shift the phase while it keeps the
    // level. Half a decibel allows an energy ratio of about 0.89 to 1.12.
    EXPECT_NEAR(10.0 * std::log10(eo / es), 0.0, 0.5);
}
