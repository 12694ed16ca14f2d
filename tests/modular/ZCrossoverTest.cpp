// The host's crossover module: its bands and parameters, the split of every mode (the bands add up to the input,
// delayed by the latency it reports), the level and stereo modes' figures, mute flags in the stored state,
// block-split invariance and realtime safety.
#include "library/modular/ZCrossover.h"

#include "library/core/ZException.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/plugin/host/ZPluginTransport.h"
#include "tests/plugin/ZPluginTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using Signal = std::vector<std::vector<float>>;

// Sets a list by index and fires the change by hand, because the write goes straight to the value
// object. Tests that check latency or output call Setup afterwards, so that the new mode or slope
// has settled by then.
void Choose(ZListParameter& p, int32_t index)
{
    p.GetValue().Set(index);
    p.FireValueChanged();
}

// Places a value at once: CommitEffective leaves no ramp behind, so the next block runs at the new
// value from its first sample. The clamp precedes the commit so that only a value within the range
// becomes effective.
void Jump(ZValueParameter& p, double value)
{
    p.GetValue().Set(value);
    p.GetValue().Clamp();
    p.CommitEffective();
    p.FireValueChanged();
}

// Moves a value the way automation does: StoreEffective, in place of CommitEffective, leaves the
// old value as the start of a ramp across the next block. The value is read back after the clamp,
// so the ramp's target obeys the range too.
void Automate(ZValueParameter& p, double value)
{
    p.GetValue().Set(value);
    p.GetValue().Clamp();
    p.StoreEffective(p.GetValue().Get());
    p.FireValueChanged();
}

// A stereo crossover run as the child of a host plug-in. The host goes through its own set-up
// first and then passes its settings down with CopySettingsToChild. The crossover is declared
// after the host and adapter, so it is destroyed before the host it points to.
struct CrossoverRig
{
    explicit CrossoverRig(int32_t bands = 2, double rate = 48000) : host(ZString("Host"), 0), adapter(host)
    {
        host.Initialize();
        adapter.SetHostChannelCounts(2, 2);
        adapter.SetSampleRate(rate);
        adapter.SetMaxBlockSize(4096);
        adapter.SetOfflineAndSetup(true);
        adapter.ApplyProcessingSetup(false);
        x = std::make_unique<ZCrossover>();
        // Two channels per port, one input port and one output port per requested band; asking for
        // nine bands gives 18 output channels, more than the module will fill.
        x->SetPortLayout(2, 1, bands);
        x->SetHostPlugin(&host);
        x->Initialize();
        x->SetOffline(true);
        host.CopySettingsToChild(*x, true);
    }
    ~CrossoverRig() { x->Uninitialize(); }

    // Re-runs the set-up (a mode or band count change settles at once, as offline).
    void Setup() { host.CopySettingsToChild(*x, true); }

    // The bands of a stereo input, band-major: out[b * 2 + c].
    Signal Run(const Signal& input, int32_t block)
    {
        const int32_t total = int32_t(input[0].size());
        // The buffers follow the port count and not GetBandCount, because ProcessBlock is handed a
        // pointer for every port channel, including ports beyond the last band in use.
        const int32_t bands = x->GetOutputPortCount();
        // ProcessBlock takes non-const input pointers, so it gets a copy and the caller's signal
        // stays intact for the comparison.
        Signal in = input;
        Signal out(size_t(2 * bands), std::vector<float>(size_t(total), 0.0f));
        std::vector<float*> ip(2), op(out.size());
        for (int32_t done = 0; done < total; done += block)
        {
            // The last block takes what is left: 2000 samples in blocks of 256 make seven full
            // blocks and one of 208.
            const int32_t m = std::min(block, total - done);
            for (size_t c = 0; c < 2; ++c)
                ip[c] = in[c].data() + done;
            for (size_t c = 0; c < out.size(); ++c)
                op[c] = out[c].data() + done;
            x->ProcessBlock(ip.data(), op.data(), m, transport);
        }
        return out;
    }

    testsupport::GainPlugin host;
    testsupport::TestAdapter adapter;
    std::unique_ptr<ZCrossover> x;
    ZPluginTransport transport;
};

// The sum of the bands of channel c.
std::vector<double> BandSum(const Signal& bands, size_t c)
{
    // Adds up in double, so that the summing itself contributes next to nothing to the error
    // measured against float samples.
    std::vector<double> s(bands[0].size(), 0.0);
    // The outputs are band-major, so a step of 2 stays on one channel: c = 1 with three bands adds
    // outputs 1, 3 and 5.
    for (size_t b = c; b < bands.size(); b += 2)
        for (size_t i = 0; i < s.size(); ++i)
            s[i] += bands[b][i];
    return s;
}

// Largest |sum(i) - input(i - delay)| over the samples from `from` on.
double SumError(const Signal& bands, const Signal& input, int32_t delay, size_t from)
{
    double e = 0.0;
    for (size_t c = 0; c < 2; ++c)
    {
        const std::vector<double> s = BandSum(bands, c);
        for (size_t i = from; i < s.size(); ++i)
        {
            // Until the delay has passed the sum must be silent: with a delay of 100, sample 99 is
            // held against 0 and sample 100 against input sample 0.
            const double x = i >= size_t(delay) ? input[c][i - size_t(delay)] : 0.0;
            e = std::max(e, std::fabs(s[i] - x));
        }
    }
    return e;
}

// Sum of squares without a division by the count, so two results compare only over ranges of equal
// length; a result of exactly 0 means that each sample is 0.
double Energy(const std::vector<double>& x, size_t from)
{
    double e = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        e += x[i] * x[i];
    return e;
}

// Mean level in dB of the left channel of band b. On a constant input of 1 it reads the band's
// gain directly: an output of 0.5 gives 10 log10(0.25) = -6.02. At least one sample must lie after
// `from`, as the mean divides by the count.
double BandDb(const Signal& bands, int32_t b, size_t from)
{
    double e = 0.0, n = 0.0;
    for (size_t i = from; i < bands[size_t(2 * b)].size(); ++i, n += 1.0)
        e += double(bands[size_t(2 * b)][i]) * bands[size_t(2 * b)][i];
    return 10.0 * std::log10(e / n);
}
}  // namespace

TEST(ZCrossoverTest, ANewModuleHasItsBandsLimitsAndDefaults)
{
    // Two bands are requested, yet there are six gains and five limits: the parameters are made
    // for all pins, whatever the number of bands in use.
    CrossoverRig rig(2);
    ZCrossover& x = *rig.x;
    EXPECT_EQ(x.GetName(), ZString("ZCrossover"));
    EXPECT_EQ(x.GetPinCount(), 6);
    EXPECT_EQ(x.bandGains.GetCount(), 6);
    ASSERT_EQ(x.bandLimits.GetCount(), 5);
    // The limits hold log10 of the frequency and sit evenly on that scale, half a decade apart: 20
    // * 10^0.5 = 63.2456, 20 * 10^1 = 200, and so on. The tolerance is relative, 0.1 % of each
    // frequency.
    const double expected[] = {63.2456, 200.0, 632.456, 2000.0, 6324.56};
    for (int32_t j = 0; j < 5; ++j)
        EXPECT_NEAR(std::pow(10.0, x.bandLimits[j]->GetCurrentValue()), expected[j], 1e-3 * expected[j]);
    EXPECT_EQ(x.mode.GetValueText(), ZString("Analog"));
    EXPECT_EQ(x.slope.GetValueText(), ZString("24dB/oct"));
    EXPECT_EQ(x.GetBandCount(), 2);
    EXPECT_EQ(x.GetLatency(), 0);
    EXPECT_EQ(x.GetTailLength(), 4096);
}

TEST(ZCrossoverTest, TheBandCountIsClampedToThePins)
{
    CrossoverRig rig(9);
    EXPECT_EQ(rig.x->GetBandCount(), 6);
    const Signal input = testsupport::Noise(2, 2000, 3);
    // Slope 0 is chosen because its bands add up to the input sample by sample; the steeper analog
    // slopes only keep the level, which would not allow a tolerance of 1e-5.
    Choose(rig.x->slope, 0);
    rig.Setup();
    const Signal out = rig.Run(input, 256);
    EXPECT_LT(SumError(out, input, 0, 0), 1e-5);
    // Outputs 12 to 17 are the stereo pairs of bands 6 to 8, which lie past the clamp and must
    // stay silent.
    for (size_t c = 12; c < 18; ++c)
        EXPECT_EQ(Energy(std::vector<double>(out[c].begin(), out[c].end()), 0), 0.0);
}

TEST(ZCrossoverTest, BandsAddUpToTheInputDelayedByTheLatencyInEveryMode)
{
    // One mode and slope with the allowed deviation. The tolerance has two units: the largest
    // sample error when magnitudeOnly is false, and a level difference in dB when it is true.
    struct Case
    {
        int32_t mode;
        int32_t slope;
        double tolerance;
        bool magnitudeOnly;
    };
    // Mode 4 is absent because the level mode is tested against its own curve further down. The
    // pair {1, 1} has the tight tolerance of mode 0, since that slope makes mode 1 run as mode 0.
    const Case cases[] = {
        {0, 0, 1e-5, false}, {0, 1, 1e-5, false}, {0, 3, 0.5, true},   {0, 7, 0.5, true},
        {1, 3, 2e-3, false}, {1, 1, 1e-5, false}, {2, 3, 2e-3, false}, {3, 3, 2e-3, false},
        {5, 3, 1e-5, false}, {6, 3, 1e-5, false}, {7, 3, 2.0, true},   {8, 3, 2.0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " slope " << c.slope);
        // A new rig for each case, so that no filter memory or latency of the previous mode leaks
        // into the next.
        CrossoverRig rig(3);
        Choose(rig.x->mode, c.mode);
        Choose(rig.x->slope, c.slope);
        rig.Setup();
        const int32_t latency = rig.x->GetLatency();
        const Signal input = testsupport::Noise(2, 24000, 11);
        const Signal out = rig.Run(input, 512);
        // Skips the latency and a further 8192 samples, so that filter start-up and the still
        // empty delay do not count as errors.
        const size_t from = size_t(latency) + 8192;
        if (!c.magnitudeOnly)
            EXPECT_LT(SumError(out, input, latency, from), c.tolerance);
        else
        {
            // The recursive crossovers sum to an all-pass of the input: the level holds. The spectral splits
            // share each bin by the level curve, whose neighbouring bands overlap: about +1.4 dB.
            const std::vector<double> s = BandSum(out, 0);
            const std::vector<double> x(input[0].begin(), input[0].end());
            // Compares energies over the same index range without shifting the input by the
            // latency, which is enough for a level of steady noise. A tolerance of 2 dB accepts
            // energy ratios from about 0.63 to 1.58.
            EXPECT_NEAR(10.0 * std::log10(Energy(s, from) / Energy(x, from)), 0.0, c.tolerance);
        }
    }
}

TEST(ZCrossoverTest, LatencyIsTheMeasuredImpulseDelayAndFollowsTheMode)
{
    CrossoverRig rig(3);
    ZCrossover& x = *rig.x;
    Choose(x.mode, 2);
    rig.Setup();
    const int32_t latency = x.GetLatency();
    EXPECT_GT(latency, 0);
    EXPECT_EQ(x.GetTailLength(), 2 * latency);
    // Three latencies long: the peak is due after one, and the rest leaves room for the samples
    // that follow it.
    Signal impulse(2, std::vector<float>(size_t(latency) * 3, 0.0f));
    impulse[0][0] = impulse[1][0] = 1.0f;
    const Signal out = rig.Run(impulse, 333);
    const std::vector<double> s = BandSum(out, 0);
    size_t peak = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::fabs(s[i]) > std::fabs(s[peak]))
            peak = i;
    // The impulse sits at sample 0, so the index of the summed bands' peak is the delay itself.
    // The search uses a strict comparison, so the earliest of equal peaks would win.
    EXPECT_EQ(int32_t(peak), latency);
    EXPECT_NEAR(s[peak], 1.0, 2e-3);
    Choose(x.mode, 0);
    rig.Setup();
    EXPECT_EQ(x.GetLatency(), 0);
    EXPECT_EQ(x.GetTailLength(), 4096);
    // "Analog LP" with a first-order slope runs as "Analog".
    Choose(x.mode, 1);
    // The slope is changed after the mode and before Setup, so the set-up sees the pair; the
    // requested mode stays 1 while GetModeInUse answers 0.
    Choose(x.slope, 1);
    rig.Setup();
    EXPECT_EQ(x.GetModeInUse(), 0);
    EXPECT_EQ(x.GetLatency(), 0);
}

TEST(ZCrossoverTest, LevelModeFollowsTheLevelValueAndItsSlope)
{
    CrossoverRig rig(2);
    ZCrossover& x = *rig.x;
    Choose(x.mode, 4);
    Jump(*x.bandLimits[0], ZBandLimitParameter::kLog10Min + 1.5);  // p = 0.5: T = -12.04 dB
    Jump(x.levelSlope, 0.5);  // s = 1.35
    Jump(x.levelValue, 0.5);
    rig.Setup();
    // A constant input of 1 turns each output into the gain of its band, so the levels below can
    // be read without a reference signal.
    const Signal ones(2, std::vector<float>(1024, 1.0f));
    Signal out = rig.Run(ones, 256);
    // Level value 0.5 squares to 0.25, which is -12.04 dB and exactly the threshold T. At the
    // threshold both bands are 6 dB down.
    EXPECT_NEAR(BandDb(out, 0, 0), -6.0, 0.05);
    EXPECT_NEAR(BandDb(out, 1, 0), -6.0, 0.05);
    Jump(x.levelValue, 1.0);
    out = rig.Run(ones, 256);
    // With level value 1 the level is 0 dB, so band 0 falls to 1.35 * (-12.04 - 4.44) = -22.26 dB
    // while band 1 passes unchanged.
    const double t = 20.0 * std::log10(0.25);
    EXPECT_NEAR(BandDb(out, 0, 0), 1.35 * (t - 6.0 / 1.35), 0.05);
    EXPECT_NEAR(BandDb(out, 1, 0), 0.0, 1e-4);
    // A move within a block follows the per-sample ramp; the last sample uses V0 + (V - V0)(n - 1)/n.
    Jump(x.levelValue, 0.5);
    // The output is dropped; this block only settles the level at 0.5, which becomes V0 of the
    // ramp below.
    rig.Run(ones, 256);
    Automate(x.levelValue, 1.0);
    EXPECT_FALSE(x.TakeProcessingUpdatePending());  // "Level value" never rebuilds the split
    out = rig.Run(Signal(2, std::vector<float>(100, 1.0f)), 100);
    EXPECT_NEAR(20.0 * std::log10(out[0][0]), -6.0, 0.05);
    // Sample 99 of 100 has covered 99/100 of the way: 0.5 + 0.495 = 0.995, or -0.09 dB once
    // squared, so band 0 stands at about -22.14 dB and not yet at -22.26.
    const double last = 0.5 + 0.5 * 99.0 / 100.0;
    const double lambda = 20.0 * std::log10(last * last);
    const double expected = std::min(0.0, 1.35 * ((t - 6.0 / 1.35) - lambda));
    EXPECT_NEAR(20.0 * std::log10(out[0][99]), expected, 0.05);
    // The counterpart to the level value: moving a band gain does ask for a processing update.
    Automate(*x.bandGains[0], 1.0);
    EXPECT_TRUE(x.TakeProcessingUpdatePending());
}

TEST(ZCrossoverTest, StereoModesShareTheChannelsAndAMonoInputIsCopied)
{
    CrossoverRig rig(2);
    ZCrossover& x = *rig.x;
    Choose(x.mode, 5);
    rig.Setup();
    // The default band limit (p = 1/6): band 1 takes the left at 1 / (1 + 5/6) and the right at (1/6) / (7/6).
    Signal lr(2, std::vector<float>(64, 0.0f));
    std::fill(lr[0].begin(), lr[0].end(), 1.0f);
    std::fill(lr[1].begin(), lr[1].end(), 0.5f);
    const Signal out = rig.Run(lr, 64);
    // The two shares of a channel add up to one, so band 2 holds the remaining 5/11 of the left
    // and 6/7 of the right. The input is constant, so one sample stands for the block.
    EXPECT_NEAR(out[0][10] + out[2][10], 1.0, 1e-6);
    EXPECT_NEAR(out[1][10] + out[3][10], 0.5, 1e-6);
    EXPECT_NEAR(out[0][10], 6.0 / 11.0, 1e-6);
    EXPECT_NEAR(out[1][10], 0.5 / 7.0, 1e-6);
    // The third band limit of six pins at p = 0.5 shows "center" in "Panorama", a frequency in "Analog".
    EXPECT_EQ(x.bandLimits[2]->GetValueText(), ZString("center"));
    Choose(x.mode, 0);
    rig.Setup();
    EXPECT_EQ(x.bandLimits[2]->GetValueText(), ZString("632.5 Hz"));
}

TEST(ZCrossoverTest, MuteFlagsAreStoredReadAndZeroTheirBand)
{
    CrossoverRig rig(3);
    ZCrossover& x = *rig.x;
    {
        ZXMLNode root(ZString("PluginSettings"));
        ZStoreContext save{ZStoreContext::kSaving, &root};
        x.StoreLock(save);
        // A band that plays writes no attribute at all, so a state with no mutes carries none of
        // the six keys.
        for (int32_t i = 0; i < 6; ++i)
            EXPECT_FALSE(root.HasAttribute(ZXMLKey(ZString("Mute") + ZString::FromInteger(i))));
    }
    x.SetMuted(2, true);
    ZXMLNode root(ZString("PluginSettings"));
    ZStoreContext save{ZStoreContext::kSaving, &root};
    x.StoreLock(save);
    ASSERT_TRUE(root.HasAttribute(ZXMLKey(ZString("Mute2"))));
    // GetCachedAttribute takes no key: it reads what the HasAttribute call just above found, so
    // the two have to stay together.
    EXPECT_EQ(root.GetCachedAttribute().ToInt32(), 1);
    const ZString bytes = ZXMLDocument::SaveToBinaryText(root);
    CrossoverRig other(3);
    ZStoreContext load{0, &root};
    other.x->StoreLock(load);
    EXPECT_TRUE(other.x->IsMuted(2));
    ZXMLNode again(ZString("PluginSettings"));
    ZStoreContext save2{ZStoreContext::kSaving, &again};
    other.x->StoreLock(save2);
    // Saving what was loaded must give the same bytes, which also covers the flags that were left
    // out.
    EXPECT_EQ(ZXMLDocument::SaveToBinaryText(again), bytes);
    const Signal out = other.Run(testsupport::Noise(2, 512, 4), 128);
    // Output 4 is the left channel of band 2, the band whose mute arrived through the loaded
    // state.
    EXPECT_EQ(Energy(std::vector<double>(out[4].begin(), out[4].end()), 0), 0.0);

    // Child elements: "0" plays, "yes" mutes, empty plays; one without "value" throws and loads nothing.
    for (const auto& [text, muted] : {std::pair{"0", false}, {"yes", true}, {"", false}})
    {
        ZXMLNode state(ZString("PluginSettings"));
        state.SubItem(ZString("Mute1")).SetAttribute(ZXMLKey(ZString("value")), ZVariant(ZString(text)));
        ZStoreContext l{0, &state};
        other.x->StoreLock(l);
        EXPECT_EQ(other.x->IsMuted(1), muted) << text;
    }
    // Sets a slope that differs from the 0.1 in the broken state. That 0.1 is well formed, so if
    // loading applied values before it met the bad Mute1 child, the last check would find it.
    Jump(other.x->levelSlope, 0.9);
    ZXMLNode broken(ZString("PluginSettings"));
    broken.SetAttribute(ZXMLKey(ZString("#LevelSlope")), ZVariant(0.1));
    broken.SubItem(ZString("Mute1"));
    ZStoreContext l{0, &broken};
    try
    {
        other.x->Store(l);
        ADD_FAILURE() << "no exception";
    }
    catch (const ZException& e)
    {
        EXPECT_NE(e.GetMessage().Find(ZString("value")), -1) << e.GetMessage().ToUTF8String();
    }
    EXPECT_DOUBLE_EQ(other.x->levelSlope.GetCurrentValue(), 0.9);
}

TEST(ZCrossoverTest, ReservedItemsActAsTonalTransient)
{
    CrossoverRig rig(2);
    Choose(rig.x->mode, 10);
    rig.Setup();
    // Item 10 is already mapped to 8 in the requested mode, not only in the mode in use. The
    // percent sign shows that the band limit's text follows the mapped mode as well.
    EXPECT_EQ(rig.x->GetRequestedMode(), 8);
    EXPECT_EQ(rig.x->GetModeInUse(), 8);
    const ZString text = rig.x->bandLimits[0]->GetValueText();
    EXPECT_EQ(text[text.Length() - 1], u'%') << text.ToUTF8String();
}

TEST(ZCrossoverTest, OutputIsTheSameForEveryBlockSize)
{
    const Signal input = testsupport::Noise(2, 12000, 21);
    for (int32_t m : {0, 2, 4, 5, 6})
    {
        SCOPED_TRACE(testing::Message() << "mode " << m);
        Signal reference;
        for (int32_t block : {1, 3, 7, 64, 333, 500, 1024, 4096})
        {
            CrossoverRig rig(3);
            Choose(rig.x->mode, m);
            // A gain other than the default on the middle band brings the gain stage into the
            // comparison.
            Jump(*rig.x->bandGains[1], -3.0);
            rig.Setup();
            const Signal out = rig.Run(input, block);
            // The run in blocks of one sample comes first and becomes the reference. The others
            // must match it exactly, including those that end on a short block, such as 4096, 4096
            // and 3808 samples.
            if (reference.empty())
                reference = out;
            else
            {
                double d = 0;
                for (size_t c = 0; c < out.size(); ++c)
                    for (size_t i = 0; i < out[c].size(); ++i)
                        d = std::max(d, double(std::fabs(out[c][i] - reference[c][i])));
                EXPECT_EQ(d, 0.0) << "block " << block;
            }
        }
    }
}

// The analog bands of both channels run side by side where no band output is an input the other channel still
// reads: with the last band written over its own channel's input, or the first band of one channel over the other
// channel's input (which must wait until that channel is done), the bands are those of separate buffers.
TEST(ZCrossoverTest, BandsWrittenOverInputsAreThoseOfSeparateBuffers)
{
    // The length is a multiple of 64, so the loop below needs no short last block.
    const Signal input = testsupport::Noise(2, 64 * 50, 33);
    for (int32_t bands : {2, 3})
        for (int32_t slope : {0, 2, 3, 4})
            for (int32_t layout = 0; layout < 3; ++layout)
            {
                SCOPED_TRACE(testing::Message() << "bands " << bands << ", slope " << slope << ", layout " << layout);
                CrossoverRig separate(bands), shared(bands);
                for (CrossoverRig* rig : {&separate, &shared})
                {
                    Choose(rig->x->slope, slope);
                    rig->Setup();
                }
                const Signal reference = separate.Run(input, 64);
                // The shared layouts write into this copy. Each block overwrites only its own 64
                // input samples, so later blocks still read untouched input.
                Signal in = input;
                Signal out(size_t(2 * bands), std::vector<float>(input[0].size(), 0.0f));
                std::vector<float*> ip(2), op(out.size());
                for (int32_t done = 0; done < int32_t(input[0].size()); done += 64)
                {
                    for (size_t c = 0; c < 2; ++c)
                        ip[c] = in[c].data() + done;
                    for (size_t c = 0; c < out.size(); ++c)
                        op[c] = out[c].data() + done;
                    // Layout 0 keeps separate buffers as a control, layout 1 puts the last band
                    // over its own channel's input, and layout 2 puts the right channel of band 0
                    // over the left input.
                    if (layout == 1)
                        op[size_t(2 * bands - 2)] = ip[0], op[size_t(2 * bands - 1)] = ip[1];
                    if (layout == 2)
                        op[1] = ip[0];
                    shared.x->ProcessBlock(ip.data(), op.data(), 64, shared.transport);
                }
                // The redirected bands ended up in the input copy, so they are fetched from there
                // before the comparison.
                if (layout == 1)
                    out[size_t(2 * bands - 2)] = in[0], out[size_t(2 * bands - 1)] = in[1];
                if (layout == 2)
                    out[1] = in[0];
                for (size_t c = 0; c < out.size(); ++c)
                    EXPECT_EQ(out[c], reference[c]) << "output " << c;
            }
}

TEST(ZCrossoverTest, AutomatingEveryParameterEveryBlockIsRealtimeSafe)
{
    CrossoverRig rig(3);
    ZCrossover& x = *rig.x;
    Signal in = testsupport::Noise(2, 4096, 1);
    std::vector<std::vector<float>> out(6, std::vector<float>(4096));
    float* ins[2] = {in[0].data(), in[1].data()};
    float* outs[6] = {out[0].data(), out[1].data(), out[2].data(), out[3].data(), out[4].data(), out[5].data()};
    const int32_t modes[] = {0, 4, 5, 6, 1};
    int32_t index = 0;
    // Moves all the parameters one step. Five modes against two slopes means that ten calls pair
    // each mode with both slopes, and there are 21 calls. The factor 37 modulo 101 makes t jump:
    // 0, 0.37, 0.74, 0.10.
    auto automate = [&]
    {
        const double t = double((index * 37) % 101) / 100.0;
        Choose(x.mode, modes[index % 5]);
        Choose(x.slope, index % 2);  // with "Analog LP": the first-order slopes run as "Analog"
        Automate(x.levelValue, t);
        Automate(x.levelSlope, 1.0 - t);
        // The limits wrap round and so are not kept in rising order: at t = 0.74 the third sits at
        // 0.94 of the range and the fourth at 0.04.
        for (int32_t j = 0; j < x.bandLimits.GetCount(); ++j)
            Automate(*x.bandLimits[j], ZBandLimitParameter::kLog10Min + 3.0 * std::fmod(t + 0.1 * j, 1.0));
        for (int32_t j = 0; j < x.bandGains.GetCount(); ++j)
            Automate(*x.bandGains[j], -12.0 + 24.0 * t);
        ++index;
    };
    // One change and one block run outside the probe, so that work done only on the first call is
    // not counted.
    automate();
    x.ProcessBlock(ins, outs, 512, rig.transport);
    for (int32_t block : {1, 17, 512, 4096})
        for (int32_t b = 0; b < 5; ++b)
        {
            // The parameter changes stay outside the probe; only the block that has to take them
            // up is measured.
            automate();
            EXPECT_REALTIME_SAFE(x.ProcessBlock(ins, outs, block, rig.transport));
        }
}
