/*
 * Builds equaliser modules and checks them from outside: parameter texts, measured gain and delay,
 * behaviour under automation, and saved state. Sound tests configure a Rig, run whole channels
 * through it in blocks of a chosen size and compare levels or samples. An action is requested by
 * turning a switch parameter and then calling ServicePendingActions, after which its effect is
 * read. State tests save into a ZXMLNode tree, load that tree into a module and compare the bytes.
 * Each test makes its own modules, so settings and filter history do not pass from one test to
 * another.
 */
#include "tests/modules/dynamiceq/ZDynamicEqTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dyneqtest
{

TEST(ZDynamicEqPlugin, BothFactoriesBuildTheAutomaticEqualiserAndOnlyTheFirstIsBasic)
{
    for (const bool lean : {true, false})
    {
        Rig rig(lean);
        ZDynamicEqPlugin& p = *rig.plugin;
        EXPECT_TRUE(p.IsAutomatic);
        EXPECT_EQ(p.BandCount, 7);
        EXPECT_EQ(p.engine.points.GetCount(), 7);
        EXPECT_EQ(Text(p.GetName()), "ZAutoDynamicEq");
        EXPECT_EQ(Text(p.GetNameText(2)), "ZDynamicEq");
        EXPECT_EQ(p.GetClassSettings().lean, lean);
        // The loop below reads this table by action index, so it needs one entry for each action,
        // in the order of the action constants.
        const char* names[] = {"Perform analyse source", "Perform analyse source from sidechain",
                               "Perform analyse target", "Perform equalize"};
        for (int32_t a = 0; a < ZDynamicEqPlugin::kActionCount; ++a)
            EXPECT_EQ(Text(p.actionSwitches[a].GetName(false)), names[a]);
    }
}

TEST(ZDynamicEqPlugin, ModuleKeysRangesAndTexts)
{
    Rig rig;
    ZDynamicEqPlugin& p = *rig.plugin;
    EXPECT_EQ(Text(p.engine.inputGain.GetKey().ToString()), "Gain");
    EXPECT_EQ(Text(p.engine.outputGain.GetKey().ToString()), "GainOut");
    EXPECT_EQ(Text(p.engine.analog.GetKey().ToString()), "Analog");
    EXPECT_EQ(Text(p.autoEq.smoothness.GetKey().ToString()), "smooth");
    EXPECT_EQ(Text(p.engine.nonlinearGain.GetKey().ToString()), "NonlinearGain");
    EXPECT_EQ(Text(p.dryWet.GetKey().ToString()), "Depth");
    Set(p.engine.inputGain, 6.0);
    EXPECT_EQ(Text(p.engine.inputGain.GetValueText()), "+6.00 dB");
    EXPECT_DOUBLE_EQ(p.autoEq.smoothness.GetValue().Get(), 0.05);
    // 0.5 lies above the parameter's range and is expected to read back as the upper limit 0.2,
    // not to be refused and leave the earlier 0.05.
    Set(p.autoEq.smoothness, 0.5);
    EXPECT_DOUBLE_EQ(p.autoEq.smoothness.GetValue().Get(), 0.2);
    Set(p.engine.analog, 0.5);
    // The saturation amount is derived from the parameter, so the section parameters are applied
    // before it is read. An analog setting of 0.5 has to give 0.015625, which is 0.5 to the sixth
    // power.
    p.engine.ApplySectionParameters();
    EXPECT_DOUBLE_EQ(p.engine.saturationAmount, 0.015625);
    EXPECT_EQ(p.engine.nonlinearGain.displayInteger, 160700);
    // The expected tail is computed from the units in use at this moment, so it follows the
    // engine's size: three units, for example, would give 1024 * 4 = 4096.
    EXPECT_EQ(p.GetTailLength(), 1024 * (p.engine.unitsInUse + 1));
}

// Both factories return a raw ZAudioPlugin pointer that the caller owns. The modules are deleted
// through that base type without having been initialised here, so destruction has to work straight
// after creation.
TEST(ZDynamicEqPlugin, TheFactoriesOwnNothingTheCallerDoesNotDelete)
{
    ZAudioPlugin* plain = ZDynamicEqPlugin::CreateDynamicEq(SharedModule());
    ZAudioPlugin* full = ZDynamicEqPlugin::CreateDynamicEqEx(SharedModule());
    EXPECT_TRUE(plain->GetClassSettings().lean);
    EXPECT_FALSE(full->GetClassSettings().lean);
    delete plain;
    delete full;
}

TEST(ZDynamicEqPlugin, BandsAndSectionParametersShapeTheSound)
{
    const int32_t n = 48000;
    const Channels tone{Tone(1000, 0.25, n, 48000), Tone(1000, 0.25, n, 48000)};
    Rig rig;
    // The untouched module is measured first and must be within 0.01 dB of the input. Its level
    // then serves as the 0 dB reference for the cases below.
    const double flat = Rms(rig.Run(tone, 512)[0], 24000);
    EXPECT_NEAR(Db(flat / Rms(tone[0])), 0.0, 0.01);
    struct Case
    {
        const char* what;
        double expectedDb;
        void (*configure)(Rig&);
    };
    // Each case configures a fresh Rig and states the expected change at 1 kHz. An expected value
    // below -10 is treated as an upper limit, because a deep cut has no exact target; the others
    // must match within 0.3 dB.
    const Case cases[] = {
        {"peak +6 dB at 1 kHz", 6.0, [](Rig& r) { r.SetBand(3, ZDynamicEqBand::kPeak, 1000, 6.0, 1.0); }},
        {"input gain +6 dB", 6.0, [](Rig& r) { Set(r.plugin->engine.inputGain, 6.0); }},
        {"output gain -6 dB", -6.0, [](Rig& r) { Set(r.plugin->engine.outputGain, -6.0); }},
        {"peak +6 dB at half dry/wet", 3.0,
         [](Rig& r)
         {
             r.SetBand(3, ZDynamicEqBand::kPeak, 1000, 6.0, 1.0);
             Set(r.plugin->dryWet, 0.5);
         }},
        {"peak shifted an octave away", 0.0,
         [](Rig& r)
         {
             r.SetBand(3, ZDynamicEqBand::kPeak, 250, 12.0, 4.0);
             Set(r.plugin->shift, -12.0);
         }},
        {"high-pass at 4 kHz", -20.0, [](Rig& r) { Set(*r.plugin->engine.highPassParameter, std::log10(4000.0)); }},
    };
    for (const Case& c : cases)
    {
        Rig r;
        c.configure(r);
        const Channels out = r.Run(tone, 512);
        const double db = Db(Rms(out[0], 24000) / flat);
        if (c.expectedDb < -10)
            EXPECT_LT(db, c.expectedDb) << c.what;
        else
            EXPECT_NEAR(db, c.expectedDb, 0.3) << c.what;
        // Both channels carry the same tone and must come out equally loud, which catches a
        // setting that reaches only one of them.
        EXPECT_NEAR(Rms(out[1], 24000), Rms(out[0], 24000), 1e-6) << c.what;
    }
}

TEST(ZDynamicEqPlugin, LatencyIsTheMeasuredImpulseDelay)
{
    Rig rig;
    rig.SetBand(1, ZDynamicEqBand::kPeak, 300, 6.0, 0.7);
    rig.SetBand(5, ZDynamicEqBand::kHighShelf, 6000, -4.0, 0.7);
    Channels impulse(2, std::vector<float>(4096, 0.0f));
    impulse[0][0] = impulse[1][0] = 1.0f;
    const Channels out = rig.Run(impulse, 256);
    // Finds the largest output sample by magnitude. The strict comparison keeps the earliest one
    // on a tie.
    int32_t peak = 0;
    for (int32_t j = 1; j < 4096; ++j)
        if (std::fabs(out[0][size_t(j)]) > std::fabs(out[0][size_t(peak)]))
            peak = j;
    EXPECT_EQ(peak, rig.plugin->GetLatency());
    EXPECT_EQ(rig.plugin->GetLatency(), 0);
    // Without this check a silent output would pass, since the search would then leave the peak at
    // index 0.
    EXPECT_NE(out[0][0], 0.0f);
}

TEST(ZDynamicEqPlugin, BlockSplitInvarianceFromOneToFourKSamples)
{
    const int32_t total = 12000;
    const Channels input{Noise(total, 1), Noise(total, 2)};
    auto configure = [](Rig& r)
    {
        r.SetBand(0, ZDynamicEqBand::kLowShelf, 120, 4.0, 0.7);
        r.SetBand(2, ZDynamicEqBand::kPeak, 900, -5.0, 2.0);
        r.SetBand(4, ZDynamicEqBand::kPeak, 3000, 3.0, 1.0);
        ZDynamicEqBand& dynamic = r.Band(4);
        dynamic.Dynamics.Depth = -9.0;
        dynamic.Dynamics.Threshold = 0.1;
        dynamic.Dynamics.Attack = 0.002;
        dynamic.Dynamics.Release = 0.03;
        // The dynamics fields are written directly into the band, so this call has to follow the
        // last of them.
        dynamic.SyncApplied();
        Set(r.plugin->engine.inputGain, 3.0);
        Set(r.plugin->engine.outputGain, -2.0);
        Set(r.plugin->softSaturation, 0.3);
        Set(r.plugin->engine.analog, 0.4);
        Set(*r.plugin->engine.highPassParameter, std::log10(40.0));
    };
    Channels reference;
    // The first size supplies the reference, so 4096 must stay at the front. The others include
    // single samples, odd sizes and sizes next to a power of two; 12000 is not a multiple of 4096,
    // so even the reference ends on a partial block.
    for (const int32_t block : {4096, 1, 2, 3, 7, 64, 100, 511, 1024, 2049})
    {
        // A new module for each size keeps filter and detector history from the previous run out
        // of the comparison.
        Rig r;
        configure(r);
        const Channels out = r.Run(input, block);
        if (reference.empty())
        {
            reference = out;
            continue;
        }
        for (size_t c = 0; c < 2; ++c)
            for (int32_t j = 0; j < total; ++j)
                ASSERT_NEAR(out[c][size_t(j)], reference[c][size_t(j)], 1e-5) << "block " << block << " at " << j;
    }
}

// Automation runs in two phases: a warm-up in which allocation is allowed, then measured rounds in
// which the audio call may neither allocate nor take a blocking lock. A capture is started first
// so that its work is part of the measured call.
TEST(ZDynamicEqPlugin, NoAllocationOrBlockingLockWhileEveryParameterIsAutomatedAndACaptureRuns)
{
    Rig rig;
    ZDynamicEqPlugin& p = *rig.plugin;
    for (int32_t i = 0; i < 7; ++i)
    {
        rig.SetBand(i, ZDynamicEqBand::kPeak, 100.0 * (i + 1), 3.0, 1.0);
        rig.Band(i).Dynamics.Depth = -6.0;
        rig.Band(i).SyncApplied();
    }
    p.actionSwitches[ZDynamicEqPlugin::kAnalyseSource].SetNormalized(1.0);
    p.ServicePendingActions();
    ASSERT_TRUE(p.autoEq.Capturing.load());
    const Channels input{Noise(1024, 3), Noise(1024, 4)};
    std::vector<ZParameter*> all;
    std::vector<bool> window;
    for (int32_t i = 0; i < p.GetParameterCount(); ++i)
    {
        const std::string name = Text(p.GetParameter(i)->GetName(false));
        // Searching backwards from position 0 can only match at the start, so each of these tests
        // is a prefix check on the parameter name.
        all.push_back(p.GetParameter(i));
        // The detectors' window lengths: their room is reserved when the detectors are made.
        window.push_back(name.rfind("RMS Length", 0) == 0 || name.rfind("Peak hold", 0) == 0 ||
                         name.rfind("Detector delay", 0) == 0 || name.rfind("Transient", 0) == 0);
    }
    ASSERT_GT(all.size(), 100u);
    // Four name prefixes times seven bands gives 28. If the names changed, the window parameters
    // would silently join the warm-up and the measured rounds would no longer be the first to move
    // them.
    ASSERT_GE(std::count(window.begin(), window.end(), true), 28);
    auto automate = [&](int32_t round, bool windows)
    {
        for (size_t k = 0; k < all.size(); ++k)
        {
            if (window[k] && !windows)
                continue;
            ZParameter& q = *all[k];
            // Spreads the values 0.0 to 1.0 in steps of 0.1. Parameter 1 gets 0.3, 1.0 and 0.6 in
            // rounds 0, 1 and 2; because 7 and 11 share no factor, eleven rounds take each
            // parameter through all eleven values.
            const double x = double((round * 7 + int32_t(k) * 3) % 11) / 10.0;
            if (q.SetNormalized(x))
                q.SetEffectiveNormalized(x);
        }
    };
    // One pass over every other value the automation will reach first: the units grow to their largest here.
    // The windows move only below, from their first values on.
    for (int32_t round = 0; round < 11; ++round)
    {
        automate(round, false);
        rig.Run(input, 256);
    }
    p.ServicePendingActions();
    for (int32_t round = 0; round < 11; ++round)
    {
        automate(round, true);
        // The buffers and pointer arrays are made before the counted call, so their own
        // allocations are not charged to the audio path.
        Channels out(2, std::vector<float>(1024));
        float* ip[2] = {const_cast<float*>(input[0].data()), const_cast<float*>(input[1].data())};
        float* op[2] = {out[0].data(), out[1].data()};
        const auto counts = testsupport::CountRealtimeViolations([&] { rig.adapter.ProcessAudio(ip, op, 1024); });
        EXPECT_TRUE(counts.Clean()) << "round " << round << ": " << counts;
        // Pending actions and updates are handled outside the counted section, between audio
        // calls, where allocating is not counted as a violation.
        p.ServicePendingActions();
        p.ProcessUpdate();
    }
}

TEST(ZDynamicEqPlugin, StateRoundTripsByteForByte)
{
    Rig a;
    a.SetBand(1, ZDynamicEqBand::kLowShelf, 140, -3.5, 0.9);
    a.SetBand(3, ZDynamicEqBand::kNotch, 2500, 0.0, 8.0);
    a.Band(3).Dynamics.Depth = -4.25;
    Set(a.plugin->engine.inputGain, 1.75);
    Set(a.plugin->dryWet, 0.625);
    Set(*a.plugin->engine.lowPassParameter, std::log10(12000.0));
    a.plugin->autoEq.MaxAdaptionBars = 6;
    a.plugin->autoEq.NeverAmplify = true;
    a.plugin->autoEq.AdaptionAlgorithm = 1;
    a.plugin->autoEq.AdaptionFrequencyMin.Set(55.5);
    a.plugin->autoEq.SourceAnalysisDefined = true;
    // The curve stays between 0.5 and 2.5 and varies from entry to entry, so lost or shifted
    // entries show up in the comparison.
    for (int32_t i = 0; i < 1024; ++i)
        a.plugin->autoEq.SourceAnalysis[size_t(i)] = float(std::sin(i * 0.37) + 1.5);
    a.plugin->CollapsedBandsPanel = false;
    ZXMLNode root(ZString("ZDynamicEqsettings"));
    SaveState(*a.plugin, root);
    const std::string first = Bytes(root);
    Rig b;
    LoadState(*b.plugin, root);
    EXPECT_EQ(StateBytes(*b.plugin), first);
    // Equal bytes alone would not reveal a field that is left out of the save, because both saves
    // would lack it. These direct reads close that gap for a few fields.
    EXPECT_EQ(b.plugin->autoEq.MaxAdaptionBars, 6);
    EXPECT_TRUE(b.plugin->autoEq.NeverAmplify);
    EXPECT_EQ(b.plugin->autoEq.SourceAnalysis[7], a.plugin->autoEq.SourceAnalysis[7]);
    EXPECT_FALSE(b.plugin->CollapsedBandsPanel);
    // The module's action switches and DisablePassNotch are never written.
    EXPECT_EQ(first.find("DisablePassNotch"), std::string::npos);
}

TEST(ZDynamicEqPlugin, StoredPanelFlagsAndTheirAbsentValues)
{
    Rig rig;
    ZDynamicEqPlugin& p = *rig.plugin;
    {
        ZXMLNode root(ZString("S"));
        ZStoreContext save{ZStoreContext::kSaving, &root};
        p.StoreLock(save);
        // Right after the definition the automatic-equalisation panel is collapsed.
        EXPECT_TRUE(root.HasAttribute(ZXMLKey("CollapsedAutoEqPanel")));
        EXPECT_FALSE(root.HasAttribute(ZXMLKey("CollapsedBandsPanel")));
        EXPECT_FALSE(root.HasAttribute(ZXMLKey("BandsShapeGraphEnabled")));
    }
    ZXMLNode empty(ZString("S"));
    // Set against the expected result, so the check below proves that loading a node without the
    // attribute writes true instead of leaving the flag alone. The automatic-equalisation panel
    // goes the other way: collapsed after definition, it ends up open.
    p.CollapsedBandsPanel = false;
    LoadState(p, empty);
    EXPECT_TRUE(p.CollapsedBandsPanel);
    EXPECT_TRUE(p.engine.bandCurvesShown);
    EXPECT_FALSE(p.CollapsedAutoEqPanel);
}

// A load that fails has to be all or nothing: it throws, and the module afterwards saves exactly
// the same bytes as before.
TEST(ZDynamicEqPlugin, ADamagedStateLeavesTheModuleIntactWithAClearMessage)
{
    Rig rig;
    ZDynamicEqPlugin& p = *rig.plugin;
    rig.SetBand(2, ZDynamicEqBand::kPeak, 700, 5.0, 1.0);
    p.autoEq.TargetAnalysisDefined = true;
    p.autoEq.TargetAnalysis.fill(0.5f);
    const std::string before = StateBytes(p);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> blob;
    };
    const float nan = std::nanf("");
    std::vector<uint8_t> withNan(4096, 0);
    // Byte offset 40 is the eleventh float of 1024. The zero bytes around it are valid floats, so
    // the size is right and this one value is the only reason to reject the blob.
    std::memcpy(withNan.data() + 40, &nan, 4);
    for (const Case& c : {Case{"two bytes", {1, 2}}, Case{"not a whole float", std::vector<uint8_t>(4095, 7)},
                          Case{"a value that is not a number", withNan}})
    {
        ZXMLNode root(ZString("ZDynamicEqsettings"));
        SaveState(p, root);
        ZXMLNode& auto_ = root.SubItem(ZString("AutoEqualizer"));
        // A valid change next to the damaged data. If the loader applied settings before checking
        // the analysis, 9 would remain in the module instead of the 4 expected below.
        auto_.SetAttribute(ZXMLKey("MaxAdaptionBars"), ZVariant(9));
        auto_.SubItem(ZString("TargetAnalysis")).SetValueBytes(c.blob.data(), int64_t(c.blob.size()), false);
        try
        {
            LoadState(p, root);
            ADD_FAILURE() << c.what << ": no exception";
        }
        catch (const ZException& e)
        {
            EXPECT_NE(Text(e.GetMessage()).find("stored analysis of the automatic equalizer is damaged"),
                      std::string::npos)
                << c.what << ": " << Text(e.GetMessage());
        }
        EXPECT_EQ(StateBytes(p), before) << c.what;
        EXPECT_EQ(p.autoEq.MaxAdaptionBars, 4) << c.what;
    }
}

TEST(ZDynamicEqPlugin, ASwitchSetToItsValueDoesNothingAndEqualizeActsOnlyWhenTurnedOn)
{
    Rig rig;
    ZDynamicEqPlugin& p = *rig.plugin;
    ZSwitchParameter& equalize = p.actionSwitches[ZDynamicEqPlugin::kEqualize];
    p.autoEq.SourceAnalysisDefined = p.autoEq.TargetAnalysisDefined = true;
    for (int32_t i = 0; i < 1024; ++i)
    {
        p.autoEq.SourceAnalysis[size_t(i)] = 1.0f;
        // The target is twice the source in entries 501 to 559 and equal elsewhere, which gives
        // the equalisation a difference to work on.
        p.autoEq.TargetAnalysis[size_t(i)] = i > 500 && i < 560 ? 2.0f : 1.0f;
    }
    // The switch is already off, so this is no change. The counter must then read 0 here, 1 after
    // turning on, and still 1 after a repeated on and a turn to off.
    equalize.SetNormalized(0.0);
    p.ServicePendingActions();
    EXPECT_EQ(p.autoEq.equalizedCount.load(), 0);
    equalize.SetNormalized(1.0);
    p.ServicePendingActions();
    EXPECT_EQ(p.autoEq.equalizedCount.load(), 1);
    equalize.SetNormalized(1.0);
    p.ServicePendingActions();
    equalize.SetNormalized(0.0);
    p.ServicePendingActions();
    EXPECT_EQ(p.autoEq.equalizedCount.load(), 1);
}
TEST(ZDynamicEqPlugin, AFreshModulesFirstSaveEqualsItsSecondAndALoadOfItGivesTheSameModule)
{
    // A save must not make up state: created only, defined, and set up for processing; both factories.
    enum Stage
    {
        kCreated,
        kInitialized,
        kSetUp
    };
    // Holds a module brought to one of the three stages. The stages build on each other: kSetUp
    // also initialises before it configures the adapter.
    struct Fresh
    {
        Fresh(bool lean, Stage stage)
            : plugin(static_cast<ZDynamicEqPlugin*>(lean ? ZDynamicEqPlugin::CreateDynamicEq(SharedModule())
                                                         : ZDynamicEqPlugin::CreateDynamicEqEx(SharedModule()))),
              adapter(*plugin), initialized(stage != kCreated)
        {
            if (initialized)
                plugin->Initialize();
            if (stage == kSetUp)
            {
                adapter.SetHostChannelCounts(2, 2);
                adapter.SetSampleRate(48000);
                adapter.SetMaxBlockSize(512);
                adapter.ApplyProcessingSetup(false);
            }
        }
        ~Fresh()
        {
            // Runs before the members are destroyed, while the module and adapter still exist, and
            // only if Initialize was called.
            if (initialized)
                plugin->Uninitialize();
        }
        // Must stay declared before the adapter, which is constructed from the module it points
        // to. Members are destroyed in reverse order, so the adapter also goes first.
        std::unique_ptr<ZDynamicEqPlugin> plugin;
        testsupport::TestAdapter adapter;
        bool initialized;
    };
    for (const bool lean : {true, false})
        for (const Stage stage : {kCreated, kInitialized, kSetUp})
        {
            SCOPED_TRACE(testing::Message() << "lean " << lean << ", stage " << int(stage));
            Fresh a(lean, stage);
            ZXMLNode root(ZString("ZDynamicEqsettings"));
            SaveState(*a.plugin, root);
            const std::string first = Bytes(root);
            const ZXMLNode* graph = root.FindSubItem(ZString("Graph"));
            // Stops the test here if the node is absent, since the next line dereferences the
            // pointer.
            ASSERT_NE(graph, nullptr);
            EXPECT_GE(graph->GetChildCount(), 1);
            EXPECT_EQ(StateBytes(*a.plugin), first);
            Fresh b(lean, stage);
            LoadState(*b.plugin, root);
            EXPECT_EQ(StateBytes(*b.plugin), first);
            // Loading has to replace the points a fresh module already has; adding the stored ones
            // to them would make the counts differ.
            EXPECT_EQ(b.plugin->engine.points.GetCount(), a.plugin->engine.points.GetCount());
        }
}
}  // namespace dyneqtest
