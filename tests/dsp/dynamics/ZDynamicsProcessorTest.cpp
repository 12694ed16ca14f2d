/*
 * Tests the dynamics processor, which derives a detector signal per channel from the audio or a
 * side chain, links the channels, computes gains and applies them to the audio, optionally delayed
 * by a look-ahead. The Rig helper holds a processor with its channel records: a test changes
 * public fields, calls Setup to make them take effect, then runs signals through in blocks.
 * Feeding ones as audio and the interesting signal as side chain makes the output equal to the
 * gain, which can be compared with the gains of a lone core. Further tests cover overlapping
 * buffers, storing to XML, idle blocks, changes of linking and real-time use.
 */
#include "library/dsp/dynamics/ZDynamicsProcessor.h"
#include "library/kernels/ZArrayKernels.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/dsp/dynamics/ZDynamicsTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace dsptest;
using namespace dyntest;

namespace
{
class ZDynamicsProcessorTest : public DspTest
{
};

// At this rate the usual attack of 1 ms is 48 samples and the release of 50 ms is 2400.
constexpr double kRate = 48000.0;
using Signal = std::vector<float>;
using Signals = std::vector<Signal>;

// A processor with its channel records, set up as a module would: side-chain design, curve, Prepare, binds.
struct Rig
{
    ZDynamicsProcessor processor;
    ZDetectorChannelArray channels;
    // Runs inside Setup and stays in place, so it applies again to each later Setup until it is
    // replaced.
    std::function<void(ZDynamicsSettings&)> configure;

    // Defaults are loaded before a test touches the processor's fields; loading them later would
    // undo the test's changes.
    explicit Rig(int32_t count)
    {
        processor.SetDefaults();
        for (int32_t i = 0; i < count; ++i)
            channels.Append();
    }

    int32_t Count() const { return channels.GetCount(); }

    // Compressor at -20 dB, 4:1, 1 ms attack, 50 ms release unless configure changes it.
    void Setup()
    {
        processor.UpdateSideChainFilters(kRate);
        // New settings for each call, because preparing converts the curve in place and a second
        // Setup must start from linear points again.
        ZDynamicsSettings s;
        s.sampleRate = kRate;
        s.attack = 0.001;
        s.release = 0.05;
        ZDynamicsStage stage;
        stage.threshold = Lin(-20.0);
        stage.ratio = 4.0;
        // The builder's return value becomes the detector threshold, capped at 1, that is 0 dB.
        s.threshold =
            std::min(ZDynamicsProcessor::BuildTransferCurve(&stage, 1, nullptr, s.transferCurve, 20.0, true), 1.0);
        // Called after the standard values are in place, so it can override them, and before
        // Prepare reads them. The check matters because calling an empty std::function throws.
        if (configure)
            configure(s);
        processor.Prepare(s);
        // Channels are reset and bound after Prepare, so they start from silence with the new
        // coefficients. Signals run after a repeated Setup therefore do not depend on earlier
        // runs.
        for (int32_t i = 0; i < Count(); ++i)
        {
            processor.ResetChannel(channels[i]);
            processor.BindChannel(channels[i]);
        }
    }

    // Processes whole signals in the given blocks; outputs separate from inputs unless inPlace.
    Signals Run(const Signals& in, const std::vector<int32_t>& blocks, const Signals* sideChain = nullptr,
                bool inPlace = false)
    {
        // The block lengths must not add up to more than the signals hold, because the pointers
        // simply advance by each length. Input and side chain need one signal per channel.
        const int32_t count = Count();
        // The outputs start as a copy of the inputs. In-place runs read their audio from this
        // copy, so the caller's signals stay unchanged for comparison.
        Signals out = in;
        size_t at = 0;
        std::vector<const float*> ins(size_t(count), nullptr);
        std::vector<float*> outs(size_t(count), nullptr);
        std::vector<const float*> scs(size_t(count), nullptr);
        for (int32_t n : blocks)
        {
            for (int32_t c = 0; c < count; ++c)
            {
                outs[size_t(c)] = out[size_t(c)].data() + at;
                // In place, input and output are the same address; otherwise the constant source
                // is read.
                ins[size_t(c)] = inPlace ? outs[size_t(c)] : in[size_t(c)].data() + at;
                scs[size_t(c)] = sideChain ? (*sideChain)[size_t(c)].data() + at : nullptr;
            }
            // Without a side chain the whole pointer array is null, not just its entries.
            processor.Process(ins.data(), outs.data(), sideChain ? scs.data() : nullptr, n, count, channels.Items());
            at += size_t(n);
        }
        return out;
    }

    // Runs the signals as one single block, whose length is taken from channel 0.
    Signals Run(const Signals& in, const Signals* sideChain = nullptr)
    {
        return Run(in, {int32_t(in[0].size())}, sideChain);
    }
};

// Noise under a slow swell: the factor is 0.05 at the start, reaches 1 near sample 1208 and is
// back near 0.05 around sample 2417. The level thus passes through the threshold of 0.1 both ways.
Signal Loud(size_t n, uint32_t seed)
{
    Signal v = Noise(n, seed);
    for (size_t i = 0; i < n; ++i)
        v[i] *= float(0.05 + 0.95 * std::fabs(std::sin(double(i) * 0.0013)));
    return v;
}

// As audio, ones make the output equal to the applied gain.
Signal Ones(size_t n) { return Signal(n, 1.0f); }

// The gain a bare core computes for a block of detector input (power).
Signal CoreGains(const Signal& power, double link = 0.0)
{
    (void)link;
    // Repeats the standard values of Rig::Setup by hand: -20 dB, 4:1, 1 ms and 50 ms. A change to
    // one place needs the same change in the other, or the comparisons fail.
    ZDynamicsCore core;
    ZDynamicsSettings s;
    s.sampleRate = kRate;
    s.attack = 0.001;
    s.release = 0.05;
    ZDynamicsStage stage;
    stage.threshold = Lin(-20.0);
    stage.ratio = 4.0;
    ZDynamicsTransferCurve::Build(&stage, 1, nullptr, s.transferCurve, 20.0, true);
    core.Setup(s);
    ZDynamicsChannel c;
    core.ResetChannel(c);
    core.BindChannel(c);
    // Works on a copy, since the gains overwrite the detector input.
    Signal g = power;
    core.ComputeGain(c, g.data(), int32_t(g.size()));
    return g;
}

void ExpectClose(const Signal& a, const Signal& b, double tolerance, const char* what)
{
    // Equal sizes are required before b is indexed by a's length. A failed ASSERT leaves this
    // helper but not the calling test, which goes on with its next statement.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], tolerance) << what << " at " << i;
}
}

TEST_F(ZDynamicsProcessorTest, BypassAppliesOnlyMixAndOutputGain)
{
    Rig rig(2);
    rig.processor.bypass = true;
    rig.processor.keepLevels = true;
    rig.processor.keepGains = true;
    rig.Setup();
    const Signals in = {Loud(300, 1), Loud(300, 2)};
    // With the default mix and gain the bypassed audio has to match the input exactly.
    EXPECT_EQ(rig.Run(in), in);
    EXPECT_EQ(rig.processor.meterChannels, 1);
    EXPECT_EQ(rig.channels[0].levelMeter[299], 0.0f);
    EXPECT_EQ(rig.channels[0].gainMeter[299], 1.0f);
    EXPECT_FALSE(rig.processor.lookAheadActive);

    // Half dry plus half wet at gain 2 gives 0.5 + 0.5 * 2 = 1.5. The factor is exact in binary,
    // so the samples can be compared without tolerance.
    rig.configure = [](ZDynamicsSettings& s)
    {
        s.mix = 0.5;
        s.outputGain = 2.0;
    };
    rig.Setup();
    const Signals out = rig.Run(in);
    for (size_t i = 0; i < 300; ++i)
        ASSERT_EQ(out[1][i], in[1][i] * 1.5f);
}

TEST_F(ZDynamicsProcessorTest, FullyLinkedChannelsShareTheGainOfTheMeanPower)
{
    Rig rig(2);
    rig.processor.sideChainSecondaryChannel = true;
    // A link this close to 1 has to be treated as full, which shows in the single meter channel
    // below.
    rig.processor.linkChannels = 1.0 - 1e-11;
    rig.processor.keepGains = true;
    rig.Setup();
    const Signals sc = {Loud(3000, 3), Loud(3000, 4)};
    const Signals out = rig.Run({Ones(3000), Ones(3000)}, &sc);
    Signal power(3000);
    // Full linking weights both channels equally: samples of 0.6 and 0.8 give (0.36 + 0.64) * 0.5
    // = 0.5, and both outputs must then be identical.
    for (size_t i = 0; i < power.size(); ++i)
        power[i] = (sc[0][i] * sc[0][i] + sc[1][i] * sc[1][i]) * 0.5f;
    const Signal expected = CoreGains(power);
    ExpectClose(out[0], expected, 1e-6, "channel 0");
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(rig.processor.meterChannels, 1);
    // Makes sure that the compressor really worked; a gain near 1 throughout would let the
    // comparison pass without proving much.
    EXPECT_LT(*std::min_element(expected.begin(), expected.end()), 0.5f);
}

// A channel's own power gets the weight (1 - link) + link / count and another channel's gets link
// / count. For a link of 0.5 and two channels these are 0.75 and 0.25.
TEST_F(ZDynamicsProcessorTest, PartialLinkMixesTheChannelsPowers)
{
    Rig rig(2);
    rig.processor.sideChainSecondaryChannel = true;
    rig.processor.linkChannels = 0.5;
    rig.Setup();
    const Signals sc = {Loud(3000, 5), Loud(3000, 6)};
    const Signals out = rig.Run({Ones(3000), Ones(3000)}, &sc);
    for (int c = 0; c < 2; ++c)
    {
        Signal power(3000);
        for (size_t i = 0; i < power.size(); ++i)
            power[i] =
                0.75f * sc[size_t(c)][i] * sc[size_t(c)][i] + 0.25f * sc[size_t(1 - c)][i] * sc[size_t(1 - c)][i];
        ExpectClose(out[size_t(c)], CoreGains(power), 1e-5, c == 0 ? "channel 0" : "channel 1");
    }
    EXPECT_EQ(rig.processor.meterChannels, 2);
}

TEST_F(ZDynamicsProcessorTest, InPlaceChannelsHearEachOthersDryPower)
{
    // In place, a channel whose gain is applied first must not change what the other channels' detectors hear.
    for (double link : {0.5, 0.0})
    {
        const Signals in = {Loud(3000, 7), Loud(3000, 8)};
        // Finds the gains alone: ones as audio, with the test signals on the side chain, where
        // applying a gain cannot alter them.
        Rig gains(2);
        gains.processor.sideChainSecondaryChannel = true;
        gains.processor.linkChannels = link;
        gains.Setup();
        const Signals g = gains.Run({Ones(3000), Ones(3000)}, &in);

        Rig rig(2);
        rig.processor.linkChannels = link;
        rig.Setup();
        // Here the detectors hear the audio itself, and the outputs overwrite it. If channel 0
        // were scaled before channel 1's detector had read it, channel 1 would get a different
        // gain at a link of 0.5.
        const Signals out = rig.Run(in, RandomSplit(3000, 1500, 9), nullptr, true);
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < 3000; ++i)
                ASSERT_NEAR(out[size_t(c)][i], in[size_t(c)][i] * g[size_t(c)][i], 1e-6)
                    << "link " << link << " channel " << c << " at " << i;
    }
}

TEST_F(ZDynamicsProcessorTest, SeparateAndSingleChannelsHearThemselves)
{
    // With one channel the link has no effect: its own weight is (1 - link) + link / 1 = 1, so the
    // meter count stays at one per channel as well.
    for (const auto& [count, link] : {std::pair{2, 0.0}, std::pair{1, 0.5}, std::pair{1, 1.0}})
    {
        Rig rig(count);
        rig.processor.sideChainSecondaryChannel = true;
        rig.processor.linkChannels = link;
        rig.Setup();
        Signals sc;
        Signals ones;
        for (int c = 0; c < count; ++c)
        {
            sc.push_back(Loud(2000, uint32_t(10 + c)));
            ones.push_back(Ones(2000));
        }
        const Signals out = rig.Run(ones, &sc);
        for (int c = 0; c < count; ++c)
        {
            Signal power(2000);
            for (size_t i = 0; i < power.size(); ++i)
                power[i] = sc[size_t(c)][i] * sc[size_t(c)][i];
            ExpectClose(out[size_t(c)], CoreGains(power), 1e-6, "separate");
        }
        EXPECT_EQ(rig.processor.meterChannels, count);
    }
}

TEST_F(ZDynamicsProcessorTest, UnlinkedAndPartlyLinkedChannelsGetTheGainOfOneCoreEachBitForBit)
{
    // Their detectors follow side by side, a few channels at a time; each must still hear exactly what a lone
    // core hears: counts below, at and above one batch, separate and partly linked.
    for (const auto& [count, link] : {std::pair{2, 0.0}, std::pair{3, 0.0}, std::pair{5, 0.0}, std::pair{9, 0.0},
                                      std::pair{2, 0.5}, std::pair{5, 0.3}})
    {
        Rig rig(count);
        rig.processor.sideChainSecondaryChannel = true;
        rig.processor.linkChannels = link;
        rig.Setup();
        Signals sc;
        Signals ones;
        for (int c = 0; c < count; ++c)
        {
            sc.push_back(Loud(2500, uint32_t(40 + c)));
            ones.push_back(Ones(2500));
        }
        const Signals out = rig.Run(ones, {1000, 1, 1024, 475}, &sc, false);
        // The weights add up to 1: five channels at a link of 0.3 give 0.7 + 0.06 = 0.76 for the
        // channel itself and 0.06 for each of the other four.
        const double own = link == 0.0 ? 1.0 : (1.0 - link) + link / double(count);
        const double other = link / double(count);
        for (int c = 0; c < count; ++c)
        {
            // The detector input as the processor forms it, piece by piece.
            Signal power(2500);
            // Uses vector kernels and float weights, the own channel first and the others in
            // rising order, because another order or plain arithmetic could round differently and
            // break the exact comparison below.
            ZVectorKernels::MulMulConst(power.data(), sc[size_t(c)].data(), sc[size_t(c)].data(), 2500, float(own));
            if (link != 0.0)
                for (int j = 0; j < count; ++j)
                    if (j != c)
                        ZVectorKernels::MulMulConstAdd(power.data(), sc[size_t(j)].data(), sc[size_t(j)].data(), 2500,
                                                       float(other));
            const Signal expected = CoreGains(power);
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(out[size_t(c)][i], expected[i])
                    << count << " channels, link " << link << ", channel " << c << " at " << i;
        }
        EXPECT_EQ(rig.processor.meterChannels, count);
    }
}

TEST_F(ZDynamicsProcessorTest, TheLookAheadDelaysTheAudioAgainstTheGain)
{
    // An odd delay that does not line up with usual vector widths.
    const int32_t d = 37;
    const Signals in = {Loud(3000, 20), Loud(3000, 21)};
    // The gains alone: the same detector signal on the side-chain inputs, ones as audio.
    Rig gains(2);
    gains.processor.sideChainSecondaryChannel = true;
    gains.processor.linkChannels = 0.0;
    gains.Setup();
    const Signals g = gains.Run({Ones(3000), Ones(3000)}, &in);

    // Runs the same check with separate buffers, in place, and with buffers that overlap although
    // the pointer arrays differ. The last one fails if overlap is judged by comparing the arrays
    // instead of the addresses in them.
    for (int variant = 0; variant < 3; ++variant)
    {
        Rig rig(2);
        rig.processor.linkChannels = 0.0;
        rig.processor.lookAheadDelay = d;
        rig.Setup();
        // The look-ahead has to be active, otherwise the delay of 37 samples could not appear.
        ASSERT_TRUE(rig.processor.lookAheadActive);
        Signals out;
        if (variant == 0)
            out = rig.Run(in, RandomSplit(3000, 600, 3));
        else if (variant == 1)
            out = rig.Run(in, RandomSplit(3000, 600, 3), nullptr, true);
        else
        {
            // Distinct pointer arrays that point at the same blocks.
            out = in;
            std::vector<float*> outs = {out[0].data(), out[1].data()};
            std::vector<const float*> ins = {out[0].data(), out[1].data()};
            rig.processor.Process(ins.data(), outs.data(), nullptr, 3000, 2, rig.channels.Items());
        }
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < 3000; ++i)
            {
                // The delay line starts empty, so the first 37 outputs are zero. After that,
                // output i is input i - 37 times the gain at i: the gain reacts to a peak 37
                // samples before that peak is heard.
                const float delayed = i >= size_t(d) ? in[size_t(c)][i - size_t(d)] : 0.0f;
                ASSERT_NEAR(out[size_t(c)][i], delayed * g[size_t(c)][i], 1e-6)
                    << "variant " << variant << " channel " << c << " at " << i;
            }
    }

    // Without look-ahead the gain meets the same sample.
    Rig plain(2);
    plain.processor.linkChannels = 0.0;
    plain.Setup();
    const Signals out = plain.Run(in, RandomSplit(3000, 600, 3), nullptr, true);
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < 3000; ++i)
            ASSERT_NEAR(out[size_t(c)][i], in[size_t(c)][i] * g[size_t(c)][i], 1e-6);
}

TEST_F(ZDynamicsProcessorTest, ADetectorBlockThatIsAnotherChannelsOutputIsReadFirst)
{
    // The side-chain input of channel 0 is channel 1's output block.
    Rig rig(2);
    rig.processor.sideChainSecondaryChannel = true;
    rig.processor.linkChannels = 0.0;
    rig.Setup();
    Signal audio0 = Ones(1000);
    Signal block1 = Loud(1000, 30);
    // Taken before processing, because the block is overwritten with channel 1's output.
    const Signal detector0 = block1;
    Signal out0(1000);
    const float* ins[2] = {audio0.data(), block1.data()};
    // Channel 1 runs in place on the same block that feeds both detectors, so channel 0's detector
    // has to be served before channel 1's output is written.
    float* outs[2] = {out0.data(), block1.data()};
    const float* scs[2] = {block1.data(), block1.data()};
    rig.processor.Process(ins, outs, scs, 1000, 2, rig.channels.Items());
    Signal power(1000);
    for (size_t i = 0; i < power.size(); ++i)
        power[i] = detector0[i] * detector0[i];
    ExpectClose(out0, CoreGains(power), 1e-6, "channel 0");
}

// Outputs apart from the inputs: the gains read the inputs themselves, the same bits as processing a copy of them
// in place, for one channel, separate, partly and fully linked channels, below and above one batch of followers.
TEST_F(ZDynamicsProcessorTest, SeparateOutputsAreTheInPlaceSamples)
{
    // The cases cover one channel, no link, partial and full link, and small and larger channel
    // counts.
    for (const auto& [count, link] : {std::pair{1, 0.0}, std::pair{2, 0.0}, std::pair{2, 0.5}, std::pair{2, 1.0},
                                      std::pair{3, 0.3}, std::pair{5, 0.0}, std::pair{9, 1.0}})
    {
        SCOPED_TRACE(testing::Message() << count << " channels, link " << link);
        Signals in;
        for (int c = 0; c < count; ++c)
            in.push_back(Loud(2200, uint32_t(60 + c)));
        // The lengths add up to 2200, the signal length, and include a block of one sample.
        const std::vector<int32_t> blocks = {64, 1000, 1, 511, 624};
        Rig apart(count), inPlace(count);
        for (Rig* rig : {&apart, &inPlace})
        {
            rig->processor.linkChannels = link;
            rig->Setup();
        }
        // The two rigs are set up alike and keep their own state; the outputs must match without
        // tolerance.
        const Signals a = apart.Run(in, blocks, nullptr, false);
        const Signals b = inPlace.Run(in, blocks, nullptr, true);
        for (int c = 0; c < count; ++c)
            ASSERT_EQ(a[size_t(c)], b[size_t(c)]) << "channel " << c;
    }
}

// An input that is another channel's output: channel 1 reads the block channel 0 writes, which holds its own
// samples for its detector while the copy of channel 0's input, made first, is what its gain scales (the order of
// a copy of every input and then the gains).
TEST_F(ZDynamicsProcessorTest, AnInputThatIsAnotherChannelsOutputKeepsTheCopyFirstOrder)
{
    const Signal s0 = Loud(1500, 70), s1 = Loud(1500, 71);
    Rig rig(2);
    rig.processor.linkChannels = 0.0;
    rig.Setup();
    // Holds channel 1's input until channel 0 writes its output there, hence the start value s1.
    Signal shared = s1, out1(1500);
    const float* ins[2] = {s0.data(), shared.data()};
    float* outs[2] = {shared.data(), out1.data()};
    rig.processor.Process(ins, outs, nullptr, 1500, 2, rig.channels.Items());

    // The same detectors and audio laid out apart: the side chain carries what the detectors hear.
    Rig reference(2);
    reference.processor.sideChainSecondaryChannel = true;
    reference.processor.linkChannels = 0.0;
    reference.Setup();
    // Channel 0 hears s0 and channel 1 hears s1, but both scale s0: by the time channel 1's input
    // is copied, the shared block already carries the copy of channel 0's input. The reference
    // spells this out with separate signals.
    const Signals sc = {s0, s1};
    const Signals expected = reference.Run({s0, s0}, {1500}, &sc, true);
    EXPECT_EQ(shared, expected[0]);
    EXPECT_EQ(out1, expected[1]);
}

TEST_F(ZDynamicsProcessorTest, ListeningPlaysTheFilteredSideChainOnlyWhileTheBandLimitIsOn)
{
    const Signals in = {Loud(2000, 40)};
    Rig rig(1);
    // Listening replaces the output with the detector's filtered signal, so it can be compared
    // with a side-chain filter run on its own.
    rig.processor.sideChainPlay = true;
    rig.processor.sideChain.bandPassOn = true;
    rig.processor.sideChain.lowEdge = 300.0;
    rig.processor.sideChain.threePhaseFiltering = true;
    rig.Setup();
    // The low edge of 300 Hz must have switched on the high-pass, or the comparison would not test
    // a filter.
    ASSERT_TRUE(rig.processor.sideChain.highPassActive);
    const Signals out = rig.Run(in);

    // The same filter without the three-phase envelope.
    ZSideChainFilter reference;
    reference.bandPassOn = true;
    reference.lowEdge = 300.0;
    reference.threePhaseFiltering = true;
    reference.UpdateFilters(kRate);
    ZSideChainChannel state;
    Signal expected(2000);
    reference.Process(state, in[0].data(), expected.data(), 2000, false);
    ExpectClose(out[0], expected, 1e-7, "listening");

    // Without the band limit the outputs carry the processed audio.
    rig.processor.sideChain.bandPassOn = false;
    // Setup resets the channels too, so the second run starts without filter or envelope state
    // from the first.
    rig.Setup();
    const Signals processed = rig.Run(in);
    // The compressor's gain does not exceed 1 here, so no output sample may be larger than its
    // input apart from rounding.
    for (size_t i = 0; i < 2000; ++i)
        ASSERT_LE(std::fabs(processed[0][i]), std::fabs(in[0][i]) + 1e-7f);
    EXPECT_NE(processed[0], expected);
}

TEST_F(ZDynamicsProcessorTest, ASideChainGainOfZeroSilencesTheDetector)
{
    const Signals in = {Loud(2000, 50)};
    Rig direct(1);
    direct.Setup();
    EXPECT_FALSE(direct.processor.sideChain.IsActive());
    const Signals compressed = direct.Run(in);

    Rig silent(1);
    // Zero counts as a gain that needs work: the side-chain stage becomes active and feeds zeros
    // to the detector.
    silent.processor.sideChain.gain = 0.0;
    silent.Setup();
    EXPECT_TRUE(silent.processor.sideChain.IsActive());
    const Signals out = silent.Run(in);
    // A silent detector: the gain of level 0 (unity below the threshold).
    ExpectClose(out[0], in[0], 1e-6, "gain 0");
    // Shows that the same signal is compressed with a normal detector, so the unchanged output
    // above comes from the gain of zero.
    EXPECT_NE(compressed[0], in[0]);

    // A gain within 1e-10 of 1 is no gain at all: the direct path.
    Rig almost(1);
    almost.processor.sideChain.gain = 1.0 + 1e-11;
    almost.Setup();
    EXPECT_FALSE(almost.processor.sideChain.IsActive());
    // Equality without tolerance, since both rigs must take the same direct path.
    EXPECT_EQ(almost.Run(in), compressed);
}

TEST_F(ZDynamicsProcessorTest, TheSecondaryChannelSwitchTakesEffectAtPrepare)
{
    Rig rig(1);
    rig.Setup();
    // Changed after Setup, so it has to stay without effect until the next one: the run in between
    // still detects from the loud audio and compresses it, although a silent side chain is passed
    // in.
    rig.processor.sideChainSecondaryChannel = true;
    EXPECT_FALSE(rig.processor.secondaryActive);
    const Signals sc = {Signal(500, 0.0f)};
    const Signals in = {Loud(500, 60)};
    const Signals before = rig.Run(in, &sc);
    EXPECT_NE(before, in);
    rig.Setup();
    EXPECT_TRUE(rig.processor.secondaryActive);
    // Now the silent side chain drives the detector, the gain stays at 1 and the audio passes
    // unchanged.
    ExpectClose(rig.Run(in, &sc)[0], in[0], 1e-6, "silent side chain");
}

TEST_F(ZDynamicsProcessorTest, SuperFastAttackFloorsTheEnvelopeAtTheThreshold)
{
    Rig rig(1);
    rig.processor.superFastAttack = true;
    rig.Setup();
    // After 1000 samples of silence the envelope still has to stand at 0.1, the linear threshold
    // that Setup passes in. Starting from there, an attack need not first climb through the levels
    // where nothing is compressed.
    rig.Run({Signal(1000, 0.0f)});
    EXPECT_NEAR(rig.channels[0].envelope, Lin(-20.0), 1e-12);
}

// The same Store method saves and loads, depending on the wrapper around the node. Values that
// differ from the defaults are saved, loaded into a second processor, and then loaded from nodes
// with missing or bad entries.
TEST_F(ZDynamicsProcessorTest, StoreKeysAndDefaults)
{
    ZDynamicsProcessor p;
    p.SetDefaults();
    p.linkChannels = 0.25;
    p.lookAheadDelay = 64;
    p.trueRMS = false;
    p.superFastAttack = true;
    p.sideChainPlay = true;
    ZXMLNode node(ZString("Dynamics"));
    p.Store(Saving(node), true);
    EXPECT_EQ(NumberOf(node, "LinkChannels"), 0.25);
    EXPECT_EQ(NumberOf(node, "LookAheadDelay"), 64.0);
    // This field was not changed, yet its key has to be written, and so does TrueRMS although it
    // is false; loading would otherwise turn TrueRMS back on.
    EXPECT_TRUE(Has(node, "SideChainSecondaryChannel"));
    EXPECT_TRUE(BoolOf(node, "SideChainPlay"));
    EXPECT_TRUE(Has(node, "TrueRMS"));
    EXPECT_FALSE(BoolOf(node, "TrueRMS"));
    EXPECT_TRUE(BoolOf(node, "SuperFastAttack"));

    ZDynamicsProcessor q;
    q.SetDefaults();
    q.Store(Loading(node), true);
    EXPECT_EQ(q.linkChannels, 0.25);
    EXPECT_EQ(q.lookAheadDelay, 64);
    EXPECT_FALSE(q.trueRMS);
    EXPECT_TRUE(q.superFastAttack);
    EXPECT_TRUE(q.sideChainPlay);

    // Missing keys: the link stays, TrueRMS turns on, SuperFastAttack off.
    ZXMLNode empty(ZString("Dynamics"));
    q.Store(Loading(empty), true);
    EXPECT_EQ(q.linkChannels, 0.25);
    EXPECT_TRUE(q.trueRMS);
    EXPECT_FALSE(q.superFastAttack);
    // The look-ahead also keeps its earlier value when its key is missing.
    EXPECT_EQ(q.lookAheadDelay, 64);

    // A look-ahead out of range loads clamped.
    ZXMLNode bad(ZString("Dynamics"));
    // Values on both sides of the range are tried: -5 becomes 0 and two thousand million becomes
    // the largest delay allowed.
    Set(bad, "LookAheadDelay", ZVariant(int32_t(-5)));
    q.Store(Loading(bad), true);
    EXPECT_EQ(q.lookAheadDelay, 0);
    Set(bad, "LookAheadDelay", ZVariant(int32_t(2000000000)));
    q.Store(Loading(bad), true);
    EXPECT_EQ(q.lookAheadDelay, ZDynamicsProcessor::kMaxLookAheadDelay);
}

TEST_F(ZDynamicsProcessorTest, HasDecayedAnswersFromTheEnvelopes)
{
    Rig rig(2);
    rig.processor.linkChannels = 0.0;
    rig.Setup();
    // With no channels to look at, the answer is true.
    EXPECT_TRUE(rig.processor.HasDecayed(0, rig.channels.Items()));
    // One loud channel is enough to make the answer false, even though the other one is silent.
    rig.Run({Signal(100, 0.5f), Signal(100, 0.0f)});
    EXPECT_FALSE(rig.processor.HasDecayed(2, rig.channels.Items()));
    // A steady loud channel is not decayed either.
    rig.Run({Signal(100, 0.5f), Signal(100, 0.0f)});
    EXPECT_FALSE(rig.processor.HasDecayed(2, rig.channels.Items()));
    // One second of silence is twenty release times of 50 ms, enough for the envelopes to fall
    // below the limit.
    rig.Run({Signal(48000, 0.0f), Signal(48000, 0.0f)});
    EXPECT_TRUE(rig.processor.HasDecayed(2, rig.channels.Items()));

    // Set without another Setup. Under bypass the answer is true even straight after loud input.
    rig.processor.bypass = true;
    rig.Run({Signal(10, 0.5f), Signal(10, 0.5f)});
    EXPECT_TRUE(rig.processor.HasDecayed(2, rig.channels.Items()));
}

TEST_F(ZDynamicsProcessorTest, LinkingKeepsEveryChannelsLookAhead)
{
    const int32_t d = 16;
    Rig rig(2);
    rig.processor.linkChannels = 0.0;
    rig.processor.lookAheadDelay = d;
    rig.Setup();
    const Signals in = {Loud(1000, 70), Loud(1000, 71)};
    rig.Run(in);
    // The link is changed between blocks without a new Setup; OnLinkChanged then brings the
    // channel records into line and has to keep their delay lines running.
    rig.processor.linkChannels = 1.0;
    rig.processor.OnLinkChanged(2, rig.channels.Items());
    // A quiet impulse on channel 1 comes out d samples later, unchanged in sign.
    Signals impulse = {Signal(200, 0.0f), Signal(200, 0.0f)};
    // 0.01 is well below the threshold of 0.1. Position 30 lies beyond the first 16 outputs, which
    // still carry the end of the loud run; the impulse is therefore expected at 46, with exact
    // silence at 30.
    impulse[1][30] = 0.01f;
    const Signals out = rig.Run(impulse);
    EXPECT_GT(out[1][30 + d], 0.0f);
    EXPECT_EQ(out[1][30], 0.0f);
    // While linked, channel 1's record must still carry the processor's attack coefficient, so
    // that it can follow on its own again once the link is removed.
    EXPECT_EQ(rig.channels[1].attackCoefficient, rig.processor.GetAttackCoefficient());

    // Back to separate: channel 1 starts from channel 0's envelope.
    rig.processor.linkChannels = 0.0;
    rig.processor.OnLinkChanged(2, rig.channels.Items());
    EXPECT_EQ(rig.channels[1].envelope, rig.channels[0].envelope);
}

TEST_F(ZDynamicsProcessorTest, IdleBlocksDecayTheDetectorsAndClearTheFilters)
{
    Rig rig(2);
    rig.processor.linkChannels = 0.0;
    rig.processor.keepLevels = true;
    rig.processor.sideChain.psychoAcousticPrefilter = true;
    rig.Setup();
    rig.Run({Loud(500, 80), Loud(500, 81)});
    // Confirms that the filter holds something before the idle block, so the zero found afterwards
    // means it was cleared.
    EXPECT_NE(rig.channels[0].sideChainState.prefilterStates[0].y1, 0.0);
    const double before = rig.channels[1].envelope;
    // 480 samples are 10 ms, short against the release of 50 ms: the envelope falls but is not yet
    // gone. The level meter's last value must match where the envelope ended.
    rig.processor.ProcessIdle(480, 2, rig.channels.Items());
    EXPECT_EQ(rig.channels[0].sideChainState.prefilterStates[0].y1, 0.0);
    EXPECT_LT(rig.channels[1].envelope, before);
    EXPECT_EQ(rig.processor.meterChannels, 2);
    EXPECT_EQ(rig.channels[1].levelMeter[479], float(rig.channels[1].envelope));

    // Changed directly, without OnLinkChanged, and the next idle block already reports a single
    // meter channel.
    rig.processor.linkChannels = 1.0;
    rig.processor.ProcessIdle(10, 2, rig.channels.Items());
    EXPECT_EQ(rig.processor.meterChannels, 1);
}

TEST_F(ZDynamicsProcessorTest, BlockSplitsDoNotChangeTheOutput)
{
    const Signals in = {Loud(6000, 90), Loud(6000, 91)};
    // Switches on the parts that carry state between blocks: prefilters, band limit, equaliser,
    // RMS window, look-ahead and partial link. A state that is lost or advanced wrongly at a block
    // edge then shows in the output.
    const auto configure = [](Rig& rig)
    {
        rig.processor.linkChannels = 0.7;
        rig.processor.lookAheadDelay = 48;
        rig.processor.keepLevels = true;
        rig.processor.keepGains = true;
        ZSideChainFilter& sc = rig.processor.sideChain;
        sc.psychoAcousticPrefilter = true;
        sc.loudnessPrefilter = true;
        sc.bandPassOn = true;
        sc.lowEdge = 80.0;
        sc.highEdge = 9000.0;
        sc.threePhaseFiltering = true;
        sc.sideChainEqOn = true;
        sc.gain = 1.5;
        for (auto& band : sc.equalizer.Bands())
        {
            band->enabled = true;
            band->y = 6.0;
        }
        rig.configure = [](ZDynamicsSettings& s)
        {
            s.rmsLength = 0.002;
            s.releaseTimeMode = 1;
            s.mix = 0.8;
        };
    };
    Rig whole(2);
    configure(whole);
    whole.Setup();
    // Checks that the bands enabled above really led to filter sections, since an equaliser
    // without sections would not be tested.
    ASSERT_GT(whole.processor.sideChain.equalizer.sectionsInUse, 0);
    const Signals reference = whole.Run(in);
    // The first variant uses random lengths with separate outputs; the second uses 6000 blocks of
    // one sample in place. Those are shorter than the look-ahead of 48, so the delay has to be
    // built up over many calls.
    for (int variant = 0; variant < 2; ++variant)
    {
        Rig split(2);
        configure(split);
        split.Setup();
        const Signals out = split.Run(in, variant == 0 ? RandomSplit(6000, 2500, 5) : std::vector<int32_t>(6000, 1),
                                      nullptr, variant == 1);
        for (int c = 0; c < 2; ++c)
            ExpectClose(out[size_t(c)], reference[size_t(c)], 1e-6, variant == 0 ? "random splits" : "single samples");
    }
}

TEST_F(ZDynamicsProcessorTest, TheAudioPathAllocatesNothingAndTakesNoLock)
{
    Rig rig(2);
    rig.processor.linkChannels = 0.4;
    rig.processor.lookAheadDelay = 100;
    rig.processor.keepLevels = true;
    rig.processor.keepGains = true;
    // Tells the set-up the largest block to expect, so that buffers can be made large enough
    // before processing starts. The blocks below stay within it.
    rig.processor.maxBlockSize = 4096;
    ZSideChainFilter& sc = rig.processor.sideChain;
    sc.psychoAcousticPrefilter = true;
    sc.bandPassOn = true;
    sc.lowEdge = 100.0;
    sc.threePhaseFiltering = true;
    sc.sideChainEqOn = true;
    for (auto& band : sc.equalizer.Bands())
        band->enabled = true;
    rig.configure = [](ZDynamicsSettings& s)
    {
        s.rmsLength = 0.01;
        s.peakHold = 0.004;
    };
    rig.Setup();
    Signals buffers = {Loud(4096, 100), Loud(4096, 101)};
    float* outs[2] = {buffers[0].data(), buffers[1].data()};
    // The same addresses as the outputs, so the probe measures processing in place, with the
    // look-ahead delay on top.
    const float* ins[2] = {buffers[0].data(), buffers[1].data()};
    ZDynamicsChannel* const* channels = rig.channels.Items();
    // A short block outside the probe takes care of work done on first use. Later calls process
    // what earlier ones left in the buffers, which is fine because the samples are not compared.
    rig.processor.Process(ins, outs, nullptr, 64, 2, channels);
    EXPECT_REALTIME_SAFE(rig.processor.Process(ins, outs, nullptr, 4096, 2, channels));
    // Changing the link may happen while audio runs, so both the switch and the first linked block
    // are measured.
    rig.processor.linkChannels = 1.0;
    EXPECT_REALTIME_SAFE(rig.processor.OnLinkChanged(2, channels));
    EXPECT_REALTIME_SAFE(rig.processor.Process(ins, outs, nullptr, 3000, 2, channels));
    EXPECT_REALTIME_SAFE(rig.processor.ProcessIdle(4096, 2, channels));
    EXPECT_REALTIME_SAFE(rig.processor.HasDecayed(2, channels));
    // The band limit is already on, so this moves the next block to the listening path without
    // another Setup.
    rig.processor.sideChainPlay = true;
    EXPECT_REALTIME_SAFE(rig.processor.Process(ins, outs, nullptr, 1500, 2, channels));
}
