// What the audio-driven modulators read and what restarts them: the follower's delay, the plug-in's feedback
// channels in place of the input, the arpeggiator's step 0 restarting the phase ("ArpReset"), and sixteen
// modulators running beside the arpeggiator at its fastest rate on the audio path.
#include "library/multiparams/arpeggiator/ZArp.h"
#include "library/params/parameters/ZModulationSettings.h"
#include "tests/io/xml/ZXMLTextTestSupport.h"
#include "tests/multiparams/modulators/ZLFOTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace lfoinputstest
{
// Sixteen modulators beside an arpeggiator whose step 0 reaches them (as in the modular host), optionally with
// two feedback channels.
class ArpModPlugin : public lfotest::ModPlugin
{
public:
    // The class settings are made here because InputsRig calls Initialize right after
    // construction. The channel table is handed over even when feedback is false, so a test can
    // show that the class setting, not the table, decides whether it is used.
    explicit ArpModPlugin(bool feedback)
    {
        GetClassSettings().arpeggiator = true;
        GetClassSettings().feedbackChannels = feedback;
        for (auto& c : feedbackBlock)
            c.assign(4096, 0.0f);
        // Both entries point to the same two buffers, so a sample written to feedbackBlock is seen
        // through either entry and only their counts tell them apart. The buffers must not be
        // resized afterwards, or these pointers would dangle.
        for (auto& entry : feedback_)
            for (int32_t c = 0; c < 2; ++c)
                entry.channels[c] = feedbackBlock[c].data();
        SetFeedbackChannels(feedback_, 2);
    }
    std::unique_ptr<ZNoteGenerator> CreateArpeggiator() override { return std::make_unique<ZArp>(*this); }
    void CreateParts() override
    {
        ModPlugin::CreateParts();
        // Arp() dereferences the arpeggiator, so the listener can be set only after the base class
        // has created the parts.
        Arp().SetSequenceListener(&mods);
    }
    // The cast holds because CreateArpeggiator makes nothing but a ZArp. It must not be called
    // before the parts exist.
    ZArp& Arp() { return static_cast<ZArp&>(*GetArpeggiator()); }
    FeedbackChannel& Feedback(int32_t k) { return feedback_[k]; }

    std::vector<float> feedbackBlock[2];

private:
    FeedbackChannel feedback_[2];
};

// Brings an ArpModPlugin to the point where audio can run: options first, then Initialize, then
// the host's channels, rate and block size, and the processing setup last.
struct InputsRig
{
    explicit InputsRig(bool feedback = false) : plugin(feedback), adapter(plugin)
    {
        // Both limits are 32, so the modulators work in sub-blocks of 32 samples, the unit in
        // which the tests below count time.
        plugin.GetOptions().maxLFOBlockSize = 32;
        plugin.GetOptions().maxLFOBlockSizeOffline = 32;
        plugin.Initialize();
        adapter.SetHostChannelCounts(2, 2);
        adapter.SetSampleRate(48000);
        adapter.SetMaxBlockSize(1024);
        adapter.ApplyProcessingSetup(false);
    }
    std::string SaveText()
    {
        ZXMLNode root("Test");
        ZStoreContext save{ZStoreContext::kSaving, &root};
        plugin.StoreLock(save);
        return xmltext::Save(root, false, true);
    }
    void LinkLevel(int32_t k)
    {
        const int32_t row = plugin.IndexOfParameter(&plugin.level);
        ZLFO& lfo = plugin.mods.Get(k);
        // The part lock is held to the end of the method, so the link is added and filled in
        // before another holder of the lock can see it.
        const ZLockGuard guard = ZLockGuard::Wait(lfo.GetPartLock());
        ZParameterRange& link = lfo.AddLink();
        link.targetIndex = row;
        link.ParameterName = plugin.GetParameterFullName(row);
        link.FullRange = 4;
    }

    // The plug-in is declared before the adapter that refers to it, so it is built first and
    // destroyed last.
    ArpModPlugin plugin;
    testsupport::TestAdapter adapter;
};

// The "LFOs" element of a saved text (the plug-in's own keys carry what the modulators last wrote).
std::string LFOsOf(const std::string& text)
{
    // The cut starts at the opening tag and stops before the closing one. If either is missing the
    // result is empty, and an opening tag with attributes would not be found.
    const size_t from = text.find("<LFOs>");
    const size_t to = text.find("</LFOs>");
    return from == std::string::npos || to == std::string::npos ? std::string() : text.substr(from, to - from);
}

// The sub-block (of 32 samples) in which the follower value first passes half its range: silence, then from
// block 20 on a tone. The blocks are made before (the run itself allocates nothing).
struct RiseInput
{
    RiseInput() : silence(32, 0.0f), tone(32)
    {
        for (int32_t i = 0; i < 32; ++i)
            tone[size_t(i)] = float(0.5 * std::sin(i * 0.3));
    }
    // Returns the index of the first block whose follower value is above 0.5, or -1 if that does
    // not happen within 1000 blocks. The same 32 samples of tone are repeated, and both channels
    // share one buffer.
    int32_t Run(ZLFO& lfo)
    {
        for (int32_t k = 0; k < 1000; ++k)
        {
            float* x = k < 20 ? silence.data() : tone.data();
            float* inputs[2] = {x, x};
            lfo.ProcessBlock(inputs, 32, 2);
            if (lfo.followerValue > 0.5)
                return k;
        }
        return -1;
    }
    std::vector<float> silence;
    std::vector<float> tone;
};
}  // namespace lfoinputstest

using lfoinputstest::InputsRig;

TEST(ZLFOInputs, FollowerDelayPostponesTheLevelByItsTime)
{
    int32_t rise[2] = {};
    // Two fresh rigs get the same input, one without delay and one with 0.1 s. The block found
    // also contains the follower's own rise time, which is equal in both, so only the difference
    // between them is compared.
    for (int32_t k = 0; k < 2; ++k)
    {
        InputsRig rig;
        ZLFO& lfo = rig.plugin.mods.Get(0);
        lfo.Enabled.SetNormalized(1.0);
        lfo.mode = ZLFO::kEnvelope;
        // The base value and the effective value are both set before Setup, which has to turn them
        // into a sample count.
        lfo.follower.Delay.GetValue().Set(k == 0 ? 0.0 : 0.1);
        lfo.follower.Delay.StoreEffective(k == 0 ? 0.0 : 0.1);
        lfo.Setup();
        EXPECT_EQ(lfo.GetFollowerDelaySamples(), k == 0 ? 0 : 4800);
        rise[k] = lfoinputstest::RiseInput().Run(lfo);
        // This rules out both the -1 of a level that never rose and a rise during the 20 silent
        // blocks.
        ASSERT_GE(rise[k], 20);
    }
    // 0.1 s at 48 kHz: 4800 samples, 150 sub-blocks of 32.
    EXPECT_EQ(rise[1] - rise[0], 150);
}

TEST(ZLFOInputs, FollowerDelayRaisedFromTheControlThreadGrowsItsRingThere)
{
    InputsRig rig;
    ZLFO& lfo = rig.plugin.mods.Get(0);
    lfo.Enabled.SetNormalized(1.0);
    lfo.mode = ZLFO::kEnvelope;
    lfo.Setup();
    // A control thread (not the audio thread) raises the delay: its event reserves the ring at once.
    std::thread control(
        [&]
        {
            ZParameter& delay = lfo.follower.Delay;
            // The parameter takes a normalised position, so 0.1 s is converted first. The way
            // there and back may round, which is why the sample count below is allowed to be off
            // by one.
            delay.SetEffectiveNormalized(delay.GetValueObject()->ValueToPosition(0.1));
        });
    // Joining before the checks makes the other thread's writes visible here and ensures that the
    // ring has its new size before audio runs.
    control.join();
    EXPECT_NEAR(lfo.GetFollowerDelaySamples(), 4800, 1);
    // The flag is still up because no block has run yet; the first block is where the changed
    // times are taken over.
    EXPECT_TRUE(lfo.followerTimesChanged.load());
    int32_t rise = 0;
    lfoinputstest::RiseInput input;
    // The probe covers the first block with the raised delay, so growing the ring there instead of
    // on the control thread would be caught.
    EXPECT_REALTIME_SAFE(rise = input.Run(lfo));
    InputsRig reference;
    ZLFO& plain = reference.plugin.mods.Get(0);
    plain.Enabled.SetNormalized(1.0);
    plain.mode = ZLFO::kEnvelope;
    plain.Setup();
    plain.followerTimesChanged.store(true);  // the same settings update at the first block
    const int32_t plainRise = lfoinputstest::RiseInput().Run(plain);
    // One block of tolerance is needed because a delay that is a sample off can move the crossing
    // into the neighbouring sub-block.
    EXPECT_NEAR(rise - plainRise, 150, 1) << rise << " " << plainRise;
}

TEST(ZLFOInputs, FeedbackChannelReplacesTheInputAndIsConsumed)
{
    InputsRig rig(true);
    ZLFO& lfo = rig.plugin.mods.Get(0);
    lfo.Enabled.SetNormalized(1.0);
    lfo.mode = ZLFO::kEnvelope;
    lfo.follower.followerMode = 3;  // Direct: the block's mid-range
    lfo.Setup();
    std::vector<float> silence(32, 0.0f);
    float* inputs[2] = {silence.data(), silence.data()};
    // The offset a is -50 dB, about 0.00316. It lifts the whole range slightly: a raw 0.4 maps to
    // about 0.4019, and silence maps to about 0.0032 instead of 0.
    const double a = std::pow(10.0, -50.0 / 20);
    const auto mapped = [a](double raw) { return std::clamp((raw + a) / (1 + a), 0.0, 1.0); };
    // Feedback channel 2 holds 16 samples with the mid-range 0.4.
    rig.plugin.feedbackBlock[0][5] = 0.8f;
    // Channel numbers start at 1, as 0 stands for none, so channel 2 is entry 1 of the table.
    ZAudioPlugin::FeedbackChannel& entry = rig.plugin.Feedback(1);
    entry.count = 16;
    // The counter starts away from zero so that the check after the block can show it being
    // cleared together with the count.
    entry.counter = 3;
    lfo.feedbackChannel = 2;
    lfo.ProcessBlock(inputs, 32, 2);
    EXPECT_NEAR(lfo.followerValue, mapped(0.4), 1e-7);
    EXPECT_EQ(entry.count, 0);
    EXPECT_EQ(entry.counter, 0);
    // An entry without samples gives a zero-length block: the follower value stays.
    rig.plugin.feedbackBlock[0][5] = 0.0f;
    // The count is now 0 and the regular input is silent. Had the follower fallen back to that
    // input, its value would have dropped to mapped(0.0).
    lfo.ProcessBlock(inputs, 32, 2);
    EXPECT_NEAR(lfo.followerValue, mapped(0.4), 1e-7);
    // A number beyond the table is no feedback channel: the (silent) input is read.
    lfo.feedbackChannel = 3;
    lfo.ProcessBlock(inputs, 32, 2);
    EXPECT_NEAR(lfo.followerValue, mapped(0.0), 1e-12);
    // Without the plug-in's offer the number is ignored.
    InputsRig plain(false);
    ZLFO& other = plain.plugin.mods.Get(0);
    other.Enabled.SetNormalized(1.0);
    other.mode = ZLFO::kEnvelope;
    other.follower.followerMode = 3;
    other.Setup();
    plain.plugin.feedbackBlock[0][5] = 0.8f;
    plain.plugin.Feedback(0).count = 16;
    other.feedbackChannel = 1;
    other.ProcessBlock(inputs, 32, 2);
    EXPECT_NEAR(other.followerValue, mapped(0.0), 1e-12);
    // The untouched count shows that the entry was not consumed, besides its samples having no
    // effect on the level.
    EXPECT_EQ(plain.plugin.Feedback(0).count, 16);
}

TEST(ZLFOInputs, FeedbackChannelIsStoredOnlyWhenOffered)
{
    for (bool offered : {false, true})
    {
        InputsRig rig(offered);
        ZLFO& lfo = rig.plugin.mods.Get(0);
        rig.LinkLevel(0);
        lfo.Enabled.SetNormalized(1.0);
        lfo.feedbackChannel = 2;
        const std::string text = rig.SaveText();
        EXPECT_EQ(text.find("FeedbackChannel=\"2\"") != std::string::npos, offered) << text;
        // The state loads back to the same bytes; a negative number loads as none.
        ZXMLNode root("Test");
        ZStoreContext save{ZStoreContext::kSaving, &root};
        rig.plugin.StoreLock(save);
        // The number is cleared after saving, so a 2 found after loading must come from the saved
        // state. Where the channel was not offered nothing was written, and it stays 0.
        lfo.feedbackChannel = 0;
        ZStoreContext load{uint8_t(0), &root};
        rig.plugin.StoreLock(load);
        EXPECT_EQ(lfo.feedbackChannel, offered ? 2 : 0);
        if (!offered)
            continue;
        EXPECT_EQ(lfoinputstest::LFOsOf(rig.SaveText()), lfoinputstest::LFOsOf(text));
        ZXMLNode* e = root.FindSubItem(ZString("LFOs"))->FindSubItem(ZString("LFO0"))->FindSubItem(ZString("Envelope"));
        ASSERT_NE(e, nullptr);
        e->SetAttribute(ZXMLKey("FeedbackChannel"), ZVariant(int32_t(-4)));
        ZStoreContext again{uint8_t(0), &root};
        rig.plugin.StoreLock(again);
        EXPECT_EQ(lfo.feedbackChannel, 0);
    }
}

TEST(ZLFOInputs, ArpeggiatorStepZeroRestartsThePhaseOfModulatorsWithArpReset)
{
    InputsRig rig;
    ZArp& arp = rig.plugin.Arp();
    arp.Rate.GetValue().Set(4);  // 1/16: a step every 6000 samples at 120 bpm
    arp.Steps.GetValue().Set(4);
    arp.Tempo.GetValue().Set(120);
    arp.Enabled.SetNormalized(1.0);
    ZLFO& with = rig.plugin.mods.Get(0);
    ZLFO& without = rig.plugin.mods.Get(1);
    for (ZLFO* lfo : {&with, &without})
    {
        lfo->Enabled.SetNormalized(1.0);
        // This is the phase a reset jumps to. Both modulators get it, so arpReset is the only
        // setting that differs between them.
        lfo->midiTrigger.phase = 0.25;
    }
    with.arpReset = true;
    // The arpeggiator runs after the modulators in each sub-block: the phase just after step 0 is the reset
    // phase; between steps 0 it runs on.
    std::vector<float> in(32, 0.01f);
    std::vector<float> out(32);
    float* ip[2] = {in.data(), in.data()};
    float* op[2] = {out.data(), out.data()};
    std::vector<int32_t> resets;
    // The count is 24000 / 32 x 2 + 8 = 1508 sub-blocks, just enough to include the third step 0
    // in sub-block 1500.
    for (int32_t b = 0; b < 4 * 6000 / 32 * 2 + 8; ++b)
    {
        // Planting another phase before each block keeps a 0.25 left over from an earlier reset
        // from being counted again.
        with.phase = 7.5;
        without.phase = 7.5;
        rig.adapter.ProcessAudio(ip, op, 32);
        if (with.phase == 0.25)
            resets.push_back(b);
        EXPECT_NE(without.phase, 0.25);
    }
    // Steps 0 at samples 0, 24000 and 48000 (sub-blocks 0, 750 and 1500).
    ASSERT_EQ(resets.size(), 3u);
    EXPECT_EQ(resets[0], 0);
    EXPECT_EQ(resets[1], 750);
    EXPECT_EQ(resets[2], 1500);
}

TEST(ZLFOInputs, ArpResetIsStoredInMIDIResetWithAnArpeggiator)
{
    InputsRig rig;
    ZLFO& lfo = rig.plugin.mods.Get(0);
    rig.LinkLevel(0);
    lfo.Enabled.SetNormalized(1.0);
    // With arpReset off, the modulator writes no MIDIReset at all, so the element found later is
    // there because of that switch.
    EXPECT_EQ(rig.SaveText().find("MIDIReset"), std::string::npos);
    lfo.arpReset = true;
    const std::string text = rig.SaveText();
    EXPECT_NE(text.find("ArpReset=\"1\""), std::string::npos) << text;
    ZXMLNode root("Test");
    ZStoreContext save{ZStoreContext::kSaving, &root};
    rig.plugin.StoreLock(save);
    // Switching it off after saving means that only the load can bring it back.
    lfo.arpReset = false;
    ZStoreContext load{uint8_t(0), &root};
    rig.plugin.StoreLock(load);
    EXPECT_TRUE(lfo.arpReset);
    EXPECT_EQ(lfoinputstest::LFOsOf(rig.SaveText()), lfoinputstest::LFOsOf(text));
    // Without an arpeggiator the key is neither written nor read.
    lfotest::ModRig plain;
    ZLFO& other = plain.plugin.mods.Get(0);
    plain.Link(0);
    other.Enabled.SetNormalized(1.0);
    other.arpReset = true;
    ZXMLNode none("Test");
    ZStoreContext saveNone{ZStoreContext::kSaving, &none};
    plain.plugin.StoreLock(saveNone);
    EXPECT_EQ(xmltext::Save(none, false, true).find("ArpReset"), std::string::npos);
}

TEST(ZLFOInputs, SixteenModulatorsAndTheFastestArpeggiatorRunRealtimeSafe)
{
    InputsRig rig;
    std::vector<float> tone(1024);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.3 * std::sin(double(i) * 0.05));
    for (int32_t k = 0; k < 16; ++k)
    {
        ZLFO& lfo = rig.plugin.mods.Get(k);
        // Indices 0, 1 and 2 of each group of four use the mode of that number, 3, 7 and 11 are
        // random, and 15 follows pitch, so different kinds of modulator run side by side.
        lfo.mode = k == 15 ? ZLFO::kPitch : (k % 4 == 3 ? ZLFO::kRandom : k % 4);
        lfo.arpReset = k % 2 == 0;
        lfo.follower.Delay.GetValue().Set(0.02);
        lfo.follower.Delay.StoreEffective(0.02);
        rig.LinkLevel(k);
        lfo.Enabled.SetNormalized(1.0);
    }
    ZArp& arp = rig.plugin.Arp();
    arp.Rate.GetValue().Set(9);
    arp.Tempo.GetValue().Set(3200);
    arp.Octaves.GetValue().Set(5);
    arp.Enabled.SetNormalized(1.0);
    // The setup is applied again after the delays and modes have changed, so its preparation takes
    // place before the probe starts.
    rig.adapter.ApplyProcessingSetup(false);
    // Twelve notes, 30 to 85 in steps of 5, are sent as note-ons (0x90) with velocity 100 and
    // never released, so the arpeggiator has notes for the whole run.
    for (int32_t n = 30; n < 90; n += 5)
    {
        const uint8_t bytes[4] = {0x90, uint8_t(n), 100, 0};
        rig.plugin.ScheduleMIDIEvent(0, bytes);
    }
    std::vector<std::vector<float>> in(2, tone);
    testsupport::RunInBlocks(rig.adapter, in, 1024);  // first block outside the probe: lazily bound kernels
    std::vector<float*> ip = {in[0].data(), in[1].data()};
    std::vector<std::vector<float>> out(2, std::vector<float>(1024));
    std::vector<float*> op = {out[0].data(), out[1].data()};
    const uint32_t before = arp.GetStepBlockCount();
    EXPECT_REALTIME_SAFE(for (int32_t b = 0; b < 20; ++b) rig.adapter.ProcessAudio(ip.data(), op.data(), 1024));
    // Without this check the test would also pass with an idle arpeggiator; the count must have
    // grown during the probed blocks.
    EXPECT_GT(arp.GetStepBlockCount(), before);
}

TEST(ZLFOInputs, ModulatorsAreTheSourcesOfParameterModulation)
{
    lfotest::ModRig rig;
    ZModulationSourceBank& bank = rig.plugin.mods.GetSourceBank();
    ASSERT_EQ(bank.GetCount(), 16);
    EXPECT_EQ(bank.GetName(2), ZString("Mod 3"));
    ZModulationSettings& s = EnsureModulatorOutput(rig.plugin.target, &bank);
    ZXMLNode node("MOD");
    node.SetAttribute(ZXMLKey("Count"), ZVariant(int32_t(1)));
    node.SetAttribute(ZXMLKey("Depth"), ZVariant(1.0));
    ZXMLNode& slot = node.SubItem(ZString("R0"));
    slot.SetAttribute(ZXMLKey("Count"), ZVariant(int32_t(1)));
    // The source is found by name whatever its case: "mod 3" matches "Mod 3", whose index is 2
    // because names count from 1.
    slot.SetAttribute(ZXMLKey("src0"), ZVariant(ZString("mod 3")));
    ZStoreContext load{0, &node};
    s.Store(load);
    ASSERT_EQ(s.GetParameters().slots[0].sources[0].sourceIndex, 2);
    ZProcessContext context;
    context.Prepare(bank.GetCount(), 32, 1);
    float out[32];
    // Switched off, the modulator gives nothing; on, its sub-block value in 0 .. 1.
    context.BeginPass();
    s.RenderModulation(context, out, 32);
    EXPECT_EQ(out[0], 0.0f);
    ZLFO& lfo = rig.plugin.mods.Get(2);
    lfo.Enabled.SetNormalized(1.0);
    // No input is passed here. The 300 sub-blocks let the modulator move away from its start
    // before its value is compared.
    for (int32_t k = 0; k < 300; ++k)
        lfo.ProcessBlock(nullptr, 32, 2);
    context.BeginPass();
    s.RenderModulation(context, out, 32);
    // The output of the modulator is mapped from -1 .. 1 to 0 .. 1, so -1 gives 0 and 0 gives 0.5.
    // The check that lastOutput is not 0 keeps a constant 0.5 from passing.
    EXPECT_NEAR(out[31], 0.5 * lfo.lastOutput + 0.5, 1e-6);
    EXPECT_NE(lfo.lastOutput, 0.0);
}

TEST(ZLFOInputs, FollowerSideChainSwitchesLoadAndShapeTheLevel)
{
    // A 5 kHz tone: K-weighting lifts it by about 4 dB, which the logarithmic mapping over 50 dB shows.
    std::vector<float> tone(32 * 400);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.1 * std::sin(2 * M_PI * 5000.0 * double(i) / 48000.0));
    double level[2] = {};
    for (int32_t weighted = 0; weighted < 2; ++weighted)
    {
        lfotest::ModRig rig;
        ZLFO& lfo = rig.plugin.mods.Get(0);
        rig.Link(0);
        lfo.Enabled.SetNormalized(1.0);
        lfo.mode = ZLFO::kEnvelope;
        ZXMLNode root("Test");
        ZStoreContext save{ZStoreContext::kSaving, &root};
        rig.plugin.StoreLock(save);
        // The switches are set by editing a saved tree and loading it, the way a stored state
        // would bring them in. SubItem, unlike FindSubItem, adds the element when the tree has
        // none.
        ZXMLNode& advanced = root.FindSubItem(ZString("LFOs"))
                                 ->FindSubItem(ZString("LFO0"))
                                 ->FindSubItem(ZString("Envelope"))
                                 ->SubItem(ZString("Advanced"));
        advanced.SetAttribute(ZXMLKey("DynamicsPsychoAcousticPrefilteringITU1770"), ZVariant(weighted == 1));
        advanced.SetAttribute(ZXMLKey("SideChainEqEnabled"), ZVariant(weighted == 1));
        ZStoreContext load{0, &root};
        rig.plugin.StoreLock(load);
        // The switches travel on.
        ZXMLNode again("Test");
        ZStoreContext resave{ZStoreContext::kSaving, &again};
        rig.plugin.StoreLock(resave);
        const std::string text = xmltext::Save(again, false, true);
        EXPECT_EQ(text.find("DynamicsPsychoAcousticPrefilteringITU1770=\"1\"") != std::string::npos, weighted == 1)
            << text;
        EXPECT_EQ(text.find("SideChainEqEnabled=\"1\"") != std::string::npos, weighted == 1) << text;
        const auto run = [&]
        {
            for (size_t at = 0; at < tone.size(); at += 32)
            {
                float* inputs[2] = {tone.data() + at, tone.data() + at};
                lfo.ProcessBlock(inputs, 32, 2);
            }
        };
        // The weighting is already switched on by the load, so the probe also covers the first
        // block that uses it.
        EXPECT_REALTIME_SAFE(run());
        level[weighted] = lfo.followerValue;
    }
    // A lift of 4 dB on a scale of 50 dB is 4 / 50 = 0.08, which lies between the two limits.
    EXPECT_GT(level[1] - level[0], 0.04) << level[0] << " " << level[1];
    EXPECT_LT(level[1] - level[0], 0.15) << level[0] << " " << level[1];
}

TEST(ZLFOInputs, RaceFollowerDelayRaisedWhileTheAudioThreadRuns)
{
    lfotest::ModRig rig;
    ZLFO& lfo = rig.plugin.mods.Get(0);
    rig.Link(0);
    lfo.mode = ZLFO::kEnvelope;
    lfo.Enabled.SetNormalized(1.0);
    rig.adapter.ApplyProcessingSetup(false);
    std::vector<std::vector<float>> in(2, std::vector<float>(256, 0.1f));
    std::vector<std::vector<float>> out(2, std::vector<float>(256));
    std::vector<float*> ip = {in[0].data(), in[1].data()};
    std::vector<float*> op = {out[0].data(), out[1].data()};
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            for (int32_t b = 0; b < 400 && !done.load(); ++b)
                rig.adapter.ProcessAudio(ip.data(), op.data(), 256);
        });
    // The editor's thread raises the delay step by step and runs its timer's update.
    ZParameter& delay = lfo.follower.Delay;
    // The delay grows from 0.005 s to 0.2 s in 40 steps, so the need for a longer ring comes up
    // repeatedly while blocks are being processed.
    for (int32_t k = 1; k <= 40; ++k)
    {
        delay.SetEffectiveNormalized(delay.GetValueObject()->ValueToPosition(0.005 * k));
        lfo.ProcessUpdate();
    }
    // The flag ends the audio loop early if its 400 blocks are not yet done. The join must come
    // before out is read, since the audio thread writes to it until then.
    done.store(true);
    audio.join();
    for (const auto& channel : out)
        for (float x : channel)
            ASSERT_TRUE(std::isfinite(x));
}
