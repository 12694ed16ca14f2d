#include "library/modules/dynamics/ZDynamics.h"

#include "library/core/ZException.h"
#include "library/core/ZSystem.h"
#include "library/core/threads/ZLock.h"
#include "library/core/threads/ZWorkerPool.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/params/eqbands/ZEqBandParameters.h"
#include "tests/modules/dynamics/ZDynamicsTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <thread>

// In the helpers' namespace: the test files of a batch share one translation unit.
namespace dyntest
{

namespace
{
// Instant detector on the peak of a constant signal: the static curve shows at once.
void StaticDetector(ZDynamics& p)
{
    Set(p.attack, 0.0);
    Set(p.release, 0.001);
    Set(p.rmsLength, 0.0);
    Set(p.peakHold, 0.0);
}

// The output level of the module's transfer curve for an input level, as its curve mode evaluates it.
double CurveOutput(const ZDynamics& p, int32_t domain, double level)
{
    ZCurveShape shape;
    shape.Assign(p.GetTransferCurve());
    for (int32_t i = 0; i < shape.GetPointCount(); ++i)
    {
        ZCurveShapePoint& q = shape.GetPoint(i);
        if (domain == 1)
        {
            q.x = std::sqrt(q.x);
            q.y = std::sqrt(q.y);
        }
        else if (domain == 2)
        {
            q.x = std::log(std::max(q.x, 1e-30));
            q.y = std::log(std::max(q.y, 1e-30));
        }
    }
    if (domain == 2)
    {
        shape.minX = shape.minY = -690.0;
        shape.maxX = shape.maxY = 690.0;
    }
    shape.AdvanceChangeCounter();
    if (domain == 0)
        return shape.GetValueAt(level);
    if (domain == 1)
    {
        const double v = shape.GetValueAt(std::sqrt(level));
        return v * v;
    }
    return std::exp(shape.GetValueAt(std::log(level)));
}

// The output level of a constant input of that level once the detector has settled.
double StaticOutput(Rig& rig, double level)
{
    rig.plugin->ResetState();
    rig.Update();
    const Signal out = rig.Run(Constant(2, 4800, float(level)), 480);
    return double(out[0].back());
}

std::vector<uint8_t> Save(Rig& rig)
{
    ZBuffer chunk;
    EXPECT_TRUE(rig.adapter.SaveState(chunk));
    return std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + chunk.GetSize());
}
}  // namespace

TEST(ZDynamics, AFreshModuleHasTheFirstProcessorOnAsALinearStage)
{
    Rig rig;
    ZDynamics& p = *rig.plugin;
    EXPECT_TRUE(p.processor1.GetState());
    EXPECT_FALSE(p.processor2.GetState());
    EXPECT_FALSE(p.gate.GetState());
    EXPECT_FALSE(p.sideChain.GetState());
    EXPECT_NEAR(p.threshold1.GetEffectiveValue(), 0.5, 1e-12);
    EXPECT_NEAR(p.threshold2.GetEffectiveValue(), 0.25, 1e-12);
    EXPECT_NEAR(p.gateThreshold.GetEffectiveValue(), 0.2, 1e-12);
    EXPECT_NEAR(p.ratio1.GetEffectiveValue(), 1.0, 1e-12);
    EXPECT_NEAR(p.knee1.GetEffectiveValue(), 0.25, 1e-12);
    EXPECT_NEAR(p.range1.GetEffectiveValue(), 96.0, 1e-12);
    EXPECT_EQ(p.mode.GetIndex(), 1);
    EXPECT_EQ(p.releaseMode.GetIndex(), 0);
    EXPECT_EQ(p.GetLatency(), 0);
    EXPECT_EQ(p.GetInputPortCount(), 2);
    // Unity at every level: the linear stage passes the signal unchanged.
    const Signal in = testsupport::Noise(2, 4096, 7);
    const Signal out = rig.Run(in, 256);
    for (size_t i = 0; i < in[0].size(); ++i)
        ASSERT_NEAR(out[0][i], in[0][i], 1e-5f * std::max(1.0f, std::fabs(in[0][i]))) << i;
}

TEST(ZDynamics, RatioMapping)
{
    EXPECT_GT(ZDynamics::MapRatio(20.0), 1e300);
    EXPECT_DOUBLE_EQ(ZDynamics::MapRatio(1.0), 1.0);
    EXPECT_DOUBLE_EQ(ZDynamics::MapRatio(4.0), 4.0);
    EXPECT_DOUBLE_EQ(ZDynamics::MapRatio(0.0), 0.5);
    EXPECT_DOUBLE_EQ(ZDynamics::MapRatio(-1.0), 1.0 / 3.0);
}

TEST(ZDynamics, AllPanelsOffIsAPlainGainMixedByDryWet)
{
    Rig rig;
    ZDynamics& p = *rig.plugin;
    Set(p.processor1, false);
    Set(p.inputGain, 6.0);
    Set(p.outputGain, -3.0);
    Set(p.dryWet, 0.5);
    rig.Update();
    EXPECT_TRUE(p.GetProcessor().bypass);
    EXPECT_EQ(p.GetLatency(), 0);
    p.RefreshGraph();
    EXPECT_EQ(p.GetGraph().GetPointCount(), 2);
    const Signal in = testsupport::Noise(2, 2048, 3);
    const Signal out = rig.Run(in, 512);
    const double k = 0.5 + 0.5 * std::pow(10.0, 3.0 / 20.0);
    for (size_t i = 0; i < in[0].size(); ++i)
        ASSERT_NEAR(out[1][i], in[1][i] * k, 1e-5) << i;
}

// The static gain follows the transfer curve in every curve mode, and in the logarithmic mode the straight dB
// lines of the compressor (threshold −12.04 dB, 4 : 1, hard knee).
TEST(ZDynamics, CompressorStaticCurveFollowsTheTransferCurve)
{
    for (int32_t domain = 0; domain < 3; ++domain)
    {
        SCOPED_TRACE(domain);
        Rig rig;
        ZDynamics& p = *rig.plugin;
        StaticDetector(p);
        Set(p.ratio1, 4.0);
        Set(p.knee1, 0.0);
        Set(p.mode, domain);
        rig.Update();
        const double t = Db(0.25);
        for (double inDb = -40.0; inDb <= -1.0; inDb += 3.0)
        {
            const double level = std::pow(10.0, inDb / 20.0);
            const double out = StaticOutput(rig, level);
            EXPECT_NEAR(Db(out), Db(CurveOutput(p, domain, level)), 0.1) << inDb;
            if (domain == 2)
            {
                const double line = inDb <= t ? inDb : t + (inDb - t) / 4.0;
                EXPECT_NEAR(Db(out), line, 0.1) << inDb;
            }
        }
    }
}

TEST(ZDynamics, GateStaticCurveFollowsTheTransferCurve)
{
    for (int32_t domain = 0; domain < 3; ++domain)
    {
        SCOPED_TRACE(domain);
        Rig rig;
        ZDynamics& p = *rig.plugin;
        StaticDetector(p);
        Set(p.processor1, false);
        Set(p.gate, true);
        Set(p.gateKnee, 0.0);
        Set(p.mode, domain);
        rig.Update();
        // Threshold −27.96 dB, closed 6 dB below.
        const double t = Db(0.04);
        for (double inDb = -60.0; inDb <= -3.0; inDb += 1.5)
        {
            const double level = std::pow(10.0, inDb / 20.0);
            const double expected = CurveOutput(p, domain, level);
            const double out = StaticOutput(rig, level);
            if (Db(expected) > -90.0)
            {
                EXPECT_NEAR(Db(out), Db(expected), 0.1) << inDb;
            }
            else
            {
                EXPECT_LT(Db(std::fabs(out) + 1e-30), -80.0) << inDb;
            }
            if (inDb >= t)
            {
                EXPECT_NEAR(Db(out), inDb, 0.1) << inDb;
            }
            if (inDb < t - 6.0)
            {
                EXPECT_LT(std::fabs(out), 1e-4) << inDb;
            }
        }
    }
}

// The module as the registry makes it (a lean module, every detector setting at its default): steady 1 kHz sines
// from -60 to 0 dBFS come out at the level the transfer curve gives their detected level, first through the
// compressor (-24.08 dB, 4 : 1, knee size 0.5) and then through the gate alone. The default detector is an RMS
// window of 1 ms, one period of the sine, so the detected level is the sine's RMS and the gain settles to a
// constant once the attack and release have run out.
TEST(ZDynamics, RegistryModuleFollowsItsStaticCurvesWithSines)
{
    struct Case
    {
        const char* name;
        bool gate;
    };
    for (const Case& c : {Case{"compressor", false}, Case{"gate", true}})
    {
        SCOPED_TRACE(c.name);
        ZModule module;
        std::unique_ptr<ZAudioPlugin> made(CreateDynamicsModule(module));
        auto* p = dynamic_cast<ZDynamics*>(made.get());
        ASSERT_NE(p, nullptr);
        p->GetOptions().smartBypass = false;
        p->GetOptions().sleepOnSilence = false;
        p->Initialize();
        testsupport::TestAdapter adapter(*p);
        adapter.SetHostChannelCounts(2, 2);
        adapter.SetSampleRate(48000.0);
        adapter.SetMaxBlockSize(512);
        adapter.ApplyProcessingSetup(false);
        if (c.gate)
        {
            Set(p->processor1, false);
            Set(p->gate, true);
        }
        else
        {
            Set(p->threshold1, 0.25);
            Set(p->ratio1, 4.0);
            Set(p->knee1, 0.5);
        }
        testsupport::RunInBlocks(adapter, Constant(2, 512, 0.0f), 512);
        const int32_t domain = p->mode.GetIndex();
        for (double inDb = -60.0; inDb <= 0.0; inDb += 6.0)
        {
            const double amplitude = std::pow(10.0, inDb / 20.0);
            Signal in(2, std::vector<float>(24000));
            for (size_t i = 0; i < in[0].size(); ++i)
                in[0][i] = in[1][i] = float(amplitude * std::sin(2.0 * std::numbers::pi * double(i) / 48.0));
            const Signal out = testsupport::RunInBlocks(adapter, in, 512);
            // The last 0.1 s: the detector has settled (0.4 s are many release times).
            double sum = 0.0;
            for (size_t i = out[0].size() - 4800; i < out[0].size(); ++i)
                sum += double(out[0][i]) * double(out[0][i]);
            const double outRms = std::sqrt(sum / 4800.0);
            const double inRms = amplitude / std::sqrt(2.0);
            const double expected = CurveOutput(*p, domain, inRms);
            if (Db(expected) > -90.0)
            {
                EXPECT_NEAR(Db(outRms), Db(expected), 0.1) << inDb;
            }
            else
            {
                EXPECT_LT(Db(outRms + 1e-30), -80.0) << inDb;
            }
            // The stage acts: below the threshold the compressor is unity, well above it it cuts.
            if (!c.gate && Db(inRms) < -40.0)
            {
                EXPECT_NEAR(Db(outRms), Db(inRms), 0.1) << inDb;
            }
            if (!c.gate && Db(inRms) > -12.0)
            {
                EXPECT_LT(Db(outRms), Db(inRms) - 6.0) << inDb;
            }
        }
        p->Uninitialize();
    }
}

TEST(ZDynamics, TempGainIsGivenBackByTheFirstRatio)
{
    struct Case
    {
        double temp;
        bool processor;
        double gainDb;  // net, below the threshold
    };
    // +6 dB in; out −6 / 4 with the processor on, the full −6 without; a negative temporary gain comes back
    // whole.
    const Case cases[] = {{6.0, true, 4.5}, {6.0, false, 0.0}, {-6.0, true, 0.0}};
    for (const Case& c : cases)
    {
        Rig rig;
        ZDynamics& p = *rig.plugin;
        StaticDetector(p);
        Set(p.ratio1, 4.0);
        Set(p.processor1, c.processor);
        if (!c.processor)
            Set(p.processor2, true);  // a linear stage keeps the processor running
        Set(p.tempGain, c.temp);
        rig.Update();
        const double out = StaticOutput(rig, 0.001);
        EXPECT_NEAR(Db(out / 0.001), c.gainDb, 0.01) << c.temp << " " << c.processor;
    }
}

TEST(ZDynamics, ReportedLatencyIsTheMeasuredImpulseDelay)
{
    for (double seconds : {0.0, 0.001, 0.005})
    {
        Rig rig;
        ZDynamics& p = *rig.plugin;
        Set(p.lookAhead, seconds);
        rig.Update();
        const int32_t latency = p.GetLatency();
        EXPECT_EQ(latency, int32_t(std::nearbyint(seconds * 48000.0)));
        const Signal out = rig.Run(Impulse(2, 1024, 10), 128);
        size_t peak = 0;
        for (size_t i = 0; i < out[0].size(); ++i)
            if (std::fabs(out[0][i]) > std::fabs(out[0][peak]))
                peak = i;
        EXPECT_EQ(int32_t(peak) - 10, latency) << seconds;
    }
}

TEST(ZDynamics, BlockSizesGiveIdenticalOutput)
{
    const Signal in = []
    {
        Signal s = testsupport::Noise(2, 12000, 11);
        for (auto& c : s)
            for (size_t i = 0; i < c.size(); ++i)
                c[i] *= float(0.2 + 0.8 * std::fabs(std::sin(double(i) * 0.001)));
        return s;
    }();
    const auto run = [&](int32_t block)
    {
        Rig rig(4096);
        ZDynamics& p = *rig.plugin;
        Set(p.ratio1, 6.0);
        Set(p.processor2, true);
        Set(p.ratio2, -1.0);
        Set(p.gate, true);
        Set(p.releaseMode, 1);
        Set(p.lookAhead, 0.002);
        Set(p.linkChannels, 0.4);
        Set(p.rmsLength, 0.003);
        Set(p.peakHold, 0.002);
        return rig.Run(in, block);
    };
    const Signal reference = run(4096);
    for (int32_t block : {1, 3, 64, 441, 1000, 4095})
    {
        const Signal out = run(block);
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < in[c].size(); ++i)
                ASSERT_EQ(out[c][i], reference[c][i]) << block << " " << c << " " << i;
    }
}

// The gains and the mix, moved every block: the update and the block allocate nothing and take no lock, with
// the processor running and bypassed.
TEST(ZDynamics, AutomatingTheGainsAndTheMixEveryBlockStaysRealtimeSafe)
{
    for (bool bypassed : {false, true})
    {
        SCOPED_TRACE(bypassed);
        Rig rig(256);
        ZDynamics& p = *rig.plugin;
        Set(p.gate, !bypassed);
        Set(p.processor1, !bypassed);
        Set(p.processor2, !bypassed);
        Set(p.sideChain, true);
        Set(p.lookAhead, 0.002);
        Signal in = testsupport::Noise(2, 256, 5);
        Signal out = Constant(2, 256, 0.0f);
        float* ip[4] = {in[0].data(), in[1].data(), in[0].data(), in[1].data()};
        float* op[2] = {out[0].data(), out[1].data()};
        const auto block = [&]
        {
            if (p.TakeProcessingUpdatePending())
                p.UpdateProcessing();
            p.ProcessBasicPlugin(ip, op, 256);
        };
        block();
        ZParameter* const automated[] = {&p.inputGain, &p.outputGain, &p.tempGain, &p.dryWet, &p.invert};
        for (ZParameter* parameter : automated)
        {
            SCOPED_TRACE(parameter->GetName(false).ToUTF8String());
            for (int32_t b = 0; b < 8; ++b)
            {
                parameter->SetNormalized(0.3 + 0.1 * b);
                if (auto* v = dynamic_cast<ZValueParameter*>(parameter))
                    v->CommitEffective();
                p.SetProcessingUpdatePending();
                const auto counts = testsupport::CountRealtimeViolations(block);
                ASSERT_TRUE(counts.Clean()) << counts << " block " << b;
            }
        }
    }
}

// Online on the audio thread, the stages' values moved every block: the curves compile into room reserved at the
// set-up, so the blocks allocate nothing, and each block already plays the curve of its values.
TEST(ZDynamics, AutomatingTheStagesOnTheAudioThreadStaysRealtimeSafe)
{
    Rig rig(256);
    ZDynamics& p = *rig.plugin;
    Set(p.gate, true);
    Set(p.processor2, true);
    Signal in = testsupport::Noise(2, 256, 5);
    Signal out = Constant(2, 256, 0.0f);
    float* ip[4] = {in[0].data(), in[1].data(), in[0].data(), in[1].data()};
    float* op[2] = {out[0].data(), out[1].data()};
    // The compiled curve's gain against the module's own curve, at levels across its range.
    const auto inUse = [&]
    {
        for (double level : {0.001, 0.02, 0.1, 0.3, 0.7, 1.0})
        {
            const double expected = CurveOutput(p, 1, level) / level;
            const double v = std::sqrt(level);
            const double compiled = std::pow(p.GetProcessor().transferCurve.Evaluate(v), 2.0) / level;
            if (std::fabs(compiled - expected) > 1e-9 * std::max(1.0, std::fabs(expected)))
                return false;
        }
        return true;
    };
    std::thread audio(
        [&]
        {
            ZAudioPluginBase::MarkAudioThread();
            const auto block = [&]
            {
                if (p.TakeProcessingUpdatePending())
                    p.UpdateProcessing();
                p.ProcessBasicPlugin(ip, op, 256);
            };
            p.SetProcessingUpdatePending();
            block();
            ZValueParameter* const automated[] = {&p.threshold1, &p.ratio1,     &p.knee1,
                                                  &p.range1,     &p.threshold2, &p.gateThreshold,
                                                  &p.gateSize,   &p.gateKnee,   &p.gateBottom};
            for (ZValueParameter* parameter : automated)
            {
                SCOPED_TRACE(parameter->GetName(false).ToUTF8String());
                for (int32_t b = 0; b < 8; ++b)
                {
                    parameter->SetNormalized(0.3 + 0.08 * b);
                    parameter->CommitEffective();
                    p.SetProcessingUpdatePending();
                    const auto counts = testsupport::CountRealtimeViolations(block);
                    EXPECT_TRUE(counts.Clean()) << counts << " block " << b;
                    EXPECT_TRUE(inUse()) << "block " << b;
                }
            }
        });
    audio.join();
}

// A module deleted while its curve compiles on a worker waits until the worker has left the task: the worker's
// last touch of it (going idle) came after the wait had ended, into freed memory.
TEST(ZDynamics, DeletedWhileItsCurveCompilesOnAWorker)
{
    for (int32_t round = 0; round < 100; ++round)
    {
        Rig rig(256);
        ZDynamics& p = *rig.plugin;
        Set(p.processor2, true);
        p.threshold1.SetNormalized(0.001 * round);
        p.threshold1.CommitEffective();
        p.SetProcessingUpdatePending();
        if (p.TakeProcessingUpdatePending())
            p.UpdateProcessing();
    }
}

TEST(ZDynamics, IsTailFinishedFollowsTheDetector)
{
    Rig rig;
    ZDynamics& p = *rig.plugin;
    Set(p.ratio1, 4.0);
    rig.Update();
    rig.Run(Constant(2, 2400, 0.5f), 240);
    EXPECT_FALSE(p.IsTailFinished());
    rig.Run(Constant(2, 48000, 0.0f), 480);
    EXPECT_TRUE(p.IsTailFinished());
    Set(p.processor1, false);
    rig.Update();
    EXPECT_TRUE(p.IsTailFinished());
}

TEST(ZDynamics, CustomShapeDrivesTheCurve)
{
    Rig rig;
    ZDynamics& p = *rig.plugin;
    StaticDetector(p);
    Set(p.processor1, false);
    {
        const ZLockGuard guard = ZLockGuard::Wait(p.GetGraph().GetLock());
        ZEnvelope& g = p.GetGraph();
        g.ClearPoints();
        g.AddPoint(new ZEnvelopePoint(0.0, 0.0, 0.0));
        g.AddPoint(new ZEnvelopePoint(1.0, 0.5, 0.0));
    }
    p.EnabledCustomShape = true;
    p.OnGraphChanged();
    rig.Update();
    EXPECT_FALSE(p.GetProcessor().bypass);
    // y = x / 2 on the square-root scale: every level a quarter, −12.04 dB.
    const double out = StaticOutput(rig, 0.25);
    EXPECT_NEAR(Db(out / 0.25), Db(0.25), 0.1);
}

TEST(ZDynamics, AStateRoundTripsByteForByte)
{
    Rig source;
    ZDynamics& p = *source.plugin;
    Set(p.ratio1, 3.5);
    Set(p.threshold2, 0.3);
    Set(p.gate, true);
    Set(p.sideChain, true);
    Set(p.lookAhead, 0.004);
    Set(p.releaseMode, 2);
    p.Expander2 = true;
    p.TrueHold = false;
    p.AttackMode = 6;
    p.ReleaseMode = 4;
    p.DoNotLimitAbove0dB = true;
    p.GraphZoom[2] = 0.75;
    p.GetProcessor().attackShape.RemoveAllPoints();
    p.GetProcessor().attackShape.AddPoint(0.0, 0.5);
    p.GetProcessor().attackShape.AddPoint(1.0, 2.0);
    source.Update();
    const auto chunk = Save(source);
    Rig target;
    ASSERT_TRUE(target.adapter.LoadState(chunk.data(), int64_t(chunk.size())));
    EXPECT_EQ(Save(target), chunk);
    ZDynamics& q = *target.plugin;
    EXPECT_NEAR(q.ratio1.GetEffectiveValue(), 3.5, 1e-12);
    EXPECT_TRUE(q.Expander2);
    EXPECT_FALSE(q.TrueHold);
    EXPECT_EQ(q.AttackMode, 6);
    EXPECT_EQ(q.ReleaseMode, 4);
    EXPECT_TRUE(q.DoNotLimitAbove0dB);
    EXPECT_EQ(q.GetProcessor().attackShape.GetPointCount(), 2);
    EXPECT_EQ(q.GetLatency(), 192);

    // Moved after the last update and saved at once: the state holds the settings as set (the look-ahead and
    // the side-chain switch are not the processor's last copies), and loads back to the same state.
    Set(p.lookAhead, 0.01);
    Set(p.sideChain, false);
    ZXMLNode moved("Test");
    ZStoreContext saveMoved{ZStoreContext::kSaving, &moved};
    p.StoreLock(saveMoved);
    EXPECT_EQ(int32_t(moved.GetAttributeText("LookAheadDelay", ZString()).ToDouble()), 480);
    EXPECT_EQ(moved.GetAttributeText("EnabledSideChain", ZString("absent")), ZString("absent"));
    EXPECT_EQ(p.GetLatency(), 192);
    const auto movedChunk = Save(source);
    ASSERT_TRUE(target.adapter.LoadState(movedChunk.data(), int64_t(movedChunk.size())));
    EXPECT_EQ(Save(target), movedChunk);
    EXPECT_FALSE(q.sideChain.GetState());
}

TEST(ZDynamics, DetectorModesLoadByName)
{
    struct Case
    {
        const char* attack;  // null: absent
        const char* release;
        int32_t attackMode;
        int32_t releaseMode;
    };
    const Case cases[] = {{nullptr, nullptr, 3, 1}, {"", "", 3, 3}, {"fastest", "SLOWEST", 4, 0}, {"Bogus", "x", 3, 3}};
    for (const Case& c : cases)
    {
        Rig rig;
        ZDynamics& p = *rig.plugin;
        ZXMLNode root("Test");
        ZStoreContext save{ZStoreContext::kSaving, &root};
        p.StoreLock(save);
        root.RemoveAttribute(ZXMLKey("AttackMode"));
        root.RemoveAttribute(ZXMLKey("ReleaseMode"));
        if (c.attack != nullptr)
            root.SetAttribute(ZXMLKey("AttackMode"), ZVariant(ZString(c.attack)));
        if (c.release != nullptr)
            root.SetAttribute(ZXMLKey("ReleaseMode"), ZVariant(ZString(c.release)));
        ZStoreContext load{0, &root};
        p.StoreLock(load);
        EXPECT_EQ(p.AttackMode, c.attackMode);
        EXPECT_EQ(p.ReleaseMode, c.releaseMode);
    }
}

TEST(ZDynamics, AGraphOfOnePointLoadsAsTheIdentityLine)
{
    Rig rig;
    ZDynamics& p = *rig.plugin;
    ZXMLNode root("Test");
    ZStoreContext save{ZStoreContext::kSaving, &root};
    p.StoreLock(save);
    ZXMLNode& graph = root.SubItem(ZString("graph"));
    graph.ClearSubItems();
    graph.AppendChild(ZString("Point")).SetAttribute(ZXMLKey("x"), ZVariant(0.5));
    // With the custom shape on the graph is the curve (not the display of the stages).
    root.SetAttribute(ZXMLKey("EnabledCustomShape"), ZVariant(true));
    ZStoreContext load{0, &root};
    p.StoreLock(load);
    EXPECT_TRUE(p.EnabledCustomShape);
    ASSERT_EQ(p.GetGraph().GetPointCount(), 2);
    EXPECT_EQ(p.GetGraph().GetPoint(0).y, 0.0);
    EXPECT_EQ(p.GetGraph().GetPoint(1).x, 1.0);
    EXPECT_EQ(p.GetGraph().GetPoint(1).y, 1.0);
}

TEST(ZDynamics, ACorruptStateLeavesTheModuleIntact)
{
    Rig rig;
    ZDynamics& p = *rig.plugin;
    Set(p.ratio1, 5.0);
    rig.Update();
    p.RefreshGraph();
    const int32_t points = p.GetGraph().GetPointCount();
    ZXMLNode root("Test");
    ZStoreContext save{ZStoreContext::kSaving, &root};
    p.StoreLock(save);
    ZXMLNode& graph = root.SubItem(ZString("graph"));
    graph.AppendChild(ZString("Point")).SetAttribute(ZXMLKey("y"), ZVariant(std::nan("")));
    root.SetAttribute(ZXMLKey("#Ratio1"), ZVariant(2.0));
    Set(p.ratio1, 5.0);
    ZStoreContext load{0, &root};
    try
    {
        p.StoreLock(load);
        FAIL() << "no exception";
    }
    catch (const ZException& e)
    {
        EXPECT_NE(e.GetMessage().ToUTF8String().find("not a number"), std::string::npos) << e.what();
    }
    EXPECT_NEAR(p.ratio1.GetEffectiveValue(), 5.0, 1e-12);
    p.RefreshGraph();
    EXPECT_EQ(p.GetGraph().GetPointCount(), points);
}
}  // namespace dyntest

namespace dyntest
{
// Online on the audio thread, every parameter moved every block, each through its range: nothing allocates or
// blocks (the windows of the detector and the look-ahead line were sized for their largest settings at the
// set-up; curves compile on the worker pool).
TEST(ZDynamics, AutomatingEveryParameterOnTheAudioThreadStaysRealtimeSafe)
{
    Rig rig(256);
    ASSERT_TRUE(ZWorkerPool::GetDefault().IsRunning());
    ZDynamics& p = *rig.plugin;
    Set(p.gate, true);
    Set(p.processor2, true);
    Set(p.sideChain, true);
    NoiseBlock noise(5);
    std::thread audio(
        [&]
        {
            ZAudioPluginBase::MarkAudioThread();
            const auto block = [&]
            {
                if (p.TakeProcessingUpdatePending())
                    p.UpdateProcessing();
                noise.Process(p);
            };
            p.SetProcessingUpdatePending();
            block();
            for (int32_t m = 0; m < ZDynamics::kParameterCount; ++m)
            {
                ZParameter& parameter = p.GetMember(m);
                SCOPED_TRACE(parameter.GetName(false).ToUTF8String());
                for (int32_t b = 0; b <= 10; ++b)
                {
                    const double x = b % 2 == 0 ? 0.1 * b : 1.0 - 0.1 * b;
                    parameter.SetNormalized(x);
                    parameter.SetEffectiveNormalized(x);
                    p.SetProcessingUpdatePending();
                    const auto counts = testsupport::CountRealtimeViolations(block);
                    EXPECT_TRUE(counts.Clean()) << counts << " block " << b;
                }
                parameter.SetNormalized(parameter.GetDefaultNormalized());
                parameter.SetEffectiveNormalized(parameter.GetDefaultNormalized());
            }
        });
    audio.join();
}
}  // namespace dyntest

namespace dyntest
{
namespace
{
double RmsDb(const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += double(x[i]) * x[i];
    return 10.0 * std::log10(sum / double(x.size() - from));
}

Signal Tone(size_t n, double hz, double amplitude)
{
    Signal s(2, std::vector<float>(n));
    for (auto& c : s)
        for (size_t i = 0; i < n; ++i)
            c[i] = float(amplitude * std::sin(2.0 * std::numbers::pi * hz * double(i) / 48000.0));
    return s;
}
}  // namespace

// The side-chain equaliser's groups are rows of the module's own table after its members, named by band, with
// no storage key: the state keeps the bands with the equaliser, so the rows of saved states stay where they were.
TEST(ZDynamics, TheSideChainBandsAreRowsAfterTheMembersAndStoredWithTheEqualiser)
{
    Rig rig;
    ZDynamics& p = *rig.plugin;
    ZEqBandParameterList& bands = p.GetSideChainBands();
    ASSERT_EQ(bands.GetCount(), 6);
    int32_t lastMember = -1;
    for (int32_t m = 0; m < ZDynamics::kParameterCount; ++m)
        lastMember = std::max(lastMember, p.IndexOfParameter(&p.GetMember(m)));
    for (int32_t i = 0; i < bands.GetCount(); ++i)
        for (int32_t k = 0; k < ZEqBandParameters::kCount; ++k)
            EXPECT_GT(p.IndexOfParameter(&bands[i][k]), lastMember) << i << " " << k;
    const int32_t row = p.FindParameter(ZString("EQ 4 - Gain 4"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(p.GetParameter(row), &bands[3][ZEqBandParameters::kGain]);
    EXPECT_TRUE(bands[3].GetState());
    EXPECT_NEAR(std::pow(10.0, p.GetProcessor().sideChain.equalizer.GetBand(3).x), 1035.9, 0.1);

    // A band moved through its row is saved in the equaliser's child and loads back into the other module's row.
    p.GetProcessor().sideChain.sideChainEqOn = true;
    ZEqBandFieldParameter& gain = bands[3].Field(ZEqBandParameters::kGain);
    gain.SetNormalized(gain.GetValue().ValueToPosition(-9.0));
    gain.CommitEffective();
    const auto chunk = Save(rig);
    Rig target;
    ASSERT_TRUE(target.adapter.LoadState(chunk.data(), int64_t(chunk.size())));
    EXPECT_TRUE(target.plugin->GetProcessor().sideChain.sideChainEqOn);
    EXPECT_NEAR(target.plugin->GetSideChainBands()[3].Field(ZEqBandParameters::kGain).GetEffectiveValue(), -9.0, 1e-9);
    EXPECT_EQ(Save(target), chunk);
    ZGlobalEventDispatcher().ReleaseAll();
}

// A compressor (-12 dB, 20 : 1, instant) hears a -14 dB tone at 1 kHz through its side-chain equaliser: below
// the threshold while the equaliser is flat, compressed once the band near 1036 Hz is raised by 12 dB through
// its parameters, and released again when the band is switched off. The edit comes from the editor (the band
// event redesigns), from automation in a live block (a worker redesigns) or in an offline render (redesigned
// after the block).
TEST(ZDynamics, ASideChainBandChangesWhatTheDetectorHears)
{
    enum class From
    {
        Editor,
        LiveAutomation,
        OfflineAutomation
    };
    for (From from : {From::Editor, From::LiveAutomation, From::OfflineAutomation})
    {
        SCOPED_TRACE(int(from));
        Rig rig(480);
        ZDynamics& p = *rig.plugin;
        if (from == From::OfflineAutomation)
            p.SetOffline(true);
        StaticDetector(p);
        Set(p.ratio1, 20.0);
        Set(p.knee1, 0.0);
        p.GetProcessor().sideChain.sideChainEqOn = true;
        p.ResetState();
        rig.Update();
        ZEqBandParameters& band = p.GetSideChainBands()[3];
        ZEqBandFieldParameter& gain = band.Field(ZEqBandParameters::kGain);
        const Signal tone = Tone(9600, 1000.0, std::pow(10.0, -14.0 / 20.0));

        // The audio thread renders; the editor's edits come from a thread of their own (another test may have
        // rendered on this one, which marks it as an audio thread) before a render.
        std::vector<double> levels;
        // A render without an edit: a repeated automation value would hand a redesign to the worker again, and
        // the blocks it holds the module for pass unprocessed.
        const auto render = [&]
        {
            std::thread audio(
                [&]
                {
                    ZAudioPluginBase::MarkAudioThread();
                    const Signal out = rig.Run(tone, 480);
                    levels.push_back(RmsDb(out[0], 4800));
                });
            audio.join();
        };
        const auto edit = [&](ZParameter& parameter, double x)
        {
            if (from == From::Editor)
            {
                std::thread editor(
                    [&]
                    {
                        parameter.SetNormalized(x);
                        parameter.CommitEffective();
                        ZGlobalEventDispatcher().ReleaseAll();
                    });
                editor.join();
            }
            std::thread audio(
                [&]
                {
                    ZAudioPluginBase::MarkAudioThread();
                    if (from != From::Editor)
                    {
                        parameter.SetNormalized(x);
                        parameter.SetEffectiveNormalized(x);
                    }
                    const Signal out = rig.Run(tone, 480);
                    levels.push_back(RmsDb(out[0], 4800));
                });
            audio.join();
            // A live block handed the design to a worker; the next render hears it.
            p.WaitForSideChainDesign();
        };
        render();
        edit(gain, gain.GetValue().ValueToPosition(12.0));
        render();
        edit(band, 0.0);
        render();
        ASSERT_EQ(levels.size(), 5u);
        const double flat = levels[0];
        EXPECT_NEAR(flat, -17.0, 0.5);
        const double raised = from == From::LiveAutomation ? levels[2] : levels[1];
        EXPECT_LT(raised, flat - 6.0);
        EXPECT_NEAR(levels[4], flat, 0.1);
        EXPECT_FALSE(p.GetProcessor().sideChain.equalizer.bandsChanged);
    }
}

// Side-chain bands automated on the audio thread every block: the flag goes to a worker, nothing allocates or
// blocks in the block.
TEST(ZDynamics, AutomatingTheSideChainBandsStaysRealtimeSafe)
{
    Rig rig(256);
    ASSERT_TRUE(ZWorkerPool::GetDefault().IsRunning());
    ZDynamics& p = *rig.plugin;
    p.GetProcessor().sideChain.sideChainEqOn = true;
    p.ResetState();
    rig.Update();
    NoiseBlock noise(9);
    std::thread audio(
        [&]
        {
            ZAudioPluginBase::MarkAudioThread();
            ZEqBandParameterList& bands = p.GetSideChainBands();
            for (int32_t b = 0; b < 24; ++b)
            {
                ZParameter& parameter = bands[b % 6][1 + b % (ZEqBandParameters::kCount - 1)];
                const double x = 0.05 * double(b % 20);
                const auto counts = testsupport::CountRealtimeViolations(
                    [&]
                    {
                        parameter.SetNormalized(x);
                        parameter.SetEffectiveNormalized(x);
                        bands[b % 6].SetNormalized(1.0);
                        {
                            // As a host's block does: it runs only while a redesign does not hold the module.
                            const ZLockGuard hold = ZLockGuard::Try(p.GetProcessingLock());
                            if (hold.IsHeld())
                                noise.Process(p);
                        }
                        p.AfterChunk();
                    });
                EXPECT_TRUE(counts.Clean()) << counts << " block " << b;
            }
        });
    audio.join();
    p.WaitForSideChainDesign();
    ZGlobalEventDispatcher().ReleaseAll();
}
}  // namespace dyntest
