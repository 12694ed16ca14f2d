#include "library/multiparams/multiparameter/ZMultiParameter.h"

#include "library/core/ZRandomState.h"
#include "tests/multiparams/multiparameter/ZMultiParameterTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using testsupport::AddLink;
using testsupport::TargetPlugin;

namespace
{
struct Rig
{
    explicit Rig(int32_t count = 2, int32_t targets = 6) : plugin(targets), host(&plugin)
    {
        host.CreateMultiParameters(count);
    }
    ZMultiParameter& mp(int32_t i = 0) { return host.Get(i); }
    // The host's per-block sequence for blocks of n samples.
    void Blocks(int32_t count, int32_t n)
    {
        for (int32_t b = 0; b < count; ++b)
        {
            host.UpdateMultiParameterFlag();
            host.UpdateActiveFlag();
            host.ProcessSubBlock(n);
        }
    }
    TargetPlugin plugin;
    ZMultiParameterHost host;
};
}

TEST(ZMultiParameter, NewObjectDefaults)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    EXPECT_EQ(mp.GetValueParameter().GetCurrentValue(), 0.5);
    EXPECT_EQ(mp.GetMode(), ZMultiParameter::kNormal);
    EXPECT_EQ(mp.BankCount.load(), 4);
    EXPECT_EQ(mp.BankName.size(), 4u);
    EXPECT_EQ(mp.Speed.GetCurrentValue(), 0.0);
    EXPECT_EQ(mp.StepCount.GetCurrentValue(), 1);
    EXPECT_EQ(mp.GetValueParameter().GetName(false), ZString("Param 1"));
    EXPECT_FALSE(mp.HasContent());
    mp.GUIEditorMode = 22;
    EXPECT_TRUE(mp.HasContent());
}

TEST(ZMultiParameter, NormalModeDrivesEveryLinkThroughItsMapping)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    AddLink(mp, 0);  // identity
    AddLink(mp, 1, 0, 0.2, 1).Invert = true;  // 0 .. 0.4, inverted
    AddLink(mp, 2, 2, 0.3, 0.5);  // upward from 0.3 by 0.5
    ZParameterRange& expr = AddLink(mp, 3, 4, 0, 1, 0.5);
    expr.ParameterExpression = "x*x";
    expr.ParameterExpressionEnabled = true;
    expr.UpdateExpression(true);
    AddLink(mp, 4).ParameterEnabled = false;
    mp.GetValueParameter().SetNormalized(0.3);
    mp.GetValueParameter().SetEffectiveNormalized(0.3);
    EXPECT_NEAR(mp.SmoothedValue.load(), 0.3, 1e-12);
    EXPECT_NEAR(rig.plugin.Target(0), 0.3, 1e-12);
    EXPECT_NEAR(rig.plugin.Effective(0), 0.3, 1e-12);
    EXPECT_NEAR(rig.plugin.Target(1), 0.2 + 0.4 * 0.2, 1e-12);
    EXPECT_NEAR(rig.plugin.Target(2), 0.3 + 0.3 * 0.5, 1e-12);
    EXPECT_NEAR(rig.plugin.Target(3), 0.09 * 0.5, 1e-12);
    EXPECT_EQ(rig.plugin.Target(4), 0.0);

    // Steps: 5 steps push 0.6 as 0.5.
    mp.StepCount.GetValue().Set(5);
    mp.GetValueParameter().SetEffectiveNormalized(0.6);
    EXPECT_NEAR(rig.plugin.Target(0), 0.5, 1e-12);

    // Switched off: nothing moves; with GUIFuncDisabled it still drives.
    mp.StepCount.GetValue().Set(1);
    mp.Enabled.SetNormalized(0);
    mp.GetValueParameter().SetEffectiveNormalized(0.9);
    EXPECT_NEAR(rig.plugin.Target(0), 0.5, 1e-12);
    mp.GUIFuncDisabled = true;
    EXPECT_TRUE(mp.UpdateTargets(false, false));
    EXPECT_NEAR(rig.plugin.Target(0), 0.9, 1e-12);
}

TEST(ZMultiParameter, SpeedGlidesPerBlock)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    AddLink(mp, 0);
    mp.GetValueParameter().SetEffectiveNormalized(0.0);
    mp.Speed.GetValue().Set(1.0);
    mp.GetValueParameter().SetEffectiveNormalized(1.0);
    EXPECT_NEAR(rig.plugin.Target(0), 0.0, 1e-12);  // the smoothed value is pushed again
    for (int32_t b = 1; b <= 100; ++b)
    {
        rig.Blocks(1, 480);
        ASSERT_NEAR(rig.plugin.Target(0), 0.01 * b, 1e-9) << b;
    }
    EXPECT_FALSE(mp.IsMoving());
    // Force jumps at once.
    mp.GetValueParameter().StoreEffective(0.2);
    mp.UpdateTargets(false, true);
    EXPECT_NEAR(rig.plugin.Target(0), 0.2, 1e-12);
}

TEST(ZMultiParameter, SwitchTransitionRunsOverSwitchTime)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    AddLink(mp, 0);
    mp.SetMode(ZMultiParameter::kSwitch);
    mp.SwitchTime.GetValue().Set(0.5);
    mp.GetValueParameter().SetBoth(0);
    mp.Setup();
    mp.GetValueParameter().SetNormalized(1);
    mp.GetValueParameter().StoreEffective(1);
    for (int32_t b = 1; b <= 20; ++b)
    {
        rig.Blocks(1, 480);
        ASSERT_NEAR(rig.plugin.Target(0), 0.02 * b, 1e-9) << b;
    }
    // Back midway: the direction reverses from the current position.
    mp.GetValueParameter().SetNormalized(0);
    mp.GetValueParameter().StoreEffective(0);
    rig.Blocks(1, 480);
    EXPECT_NEAR(rig.plugin.Target(0), 0.38, 1e-9);
    rig.Blocks(30, 480);
    EXPECT_NEAR(rig.plugin.Target(0), 0.0, 1e-9);
    EXPECT_FALSE(mp.TransitionRunning.load());
}

TEST(ZMultiParameter, TriggerRisesAndFallsBack)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    AddLink(mp, 0);
    mp.SetMode(ZMultiParameter::kTrigger);
    mp.GetValueParameter().SetBoth(0);
    mp.Setup();
    mp.Press();
    rig.Blocks(1, 64);
    EXPECT_NEAR(rig.plugin.Target(0), 1.0, 1e-12);
    EXPECT_EQ(mp.GetValueParameter().GetCurrentValue(), 0.0);
    rig.Blocks(1, 64);
    EXPECT_NEAR(rig.plugin.Target(0), 0.0, 1e-12);
    EXPECT_FALSE(mp.TransitionRunning.load());
}

TEST(ZMultiParameter, RandomTriggerDrawsOncePerRise)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    AddLink(mp, 0);
    AddLink(mp, 1);
    mp.SetMode(ZMultiParameter::kTrigger);
    mp.Randomizer = true;
    ZRandomState::Set(777);
    mp.TransitionPosition = 1.0;
    mp.UpdateTargets(false, false);
    const double a = rig.plugin.Target(0), b = rig.plugin.Target(1);
    EXPECT_NE(a, b);
    mp.UpdateTargets(false, false);  // still above 0.5: nothing drawn
    EXPECT_EQ(rig.plugin.Target(0), a);
    mp.TransitionPosition = 0.0;
    mp.UpdateTargets(false, false);
    rig.host.UndoApplying = 1;
    mp.TransitionPosition = 1.0;
    mp.UpdateTargets(false, false);
    EXPECT_EQ(rig.plugin.Target(0), a);
}

TEST(ZMultiParameter, BanksInterpolateOrJump)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    mp.SetMode(ZMultiParameter::kBanks);
    ZParameterRange& smooth = AddLink(mp, 0);
    ZParameterRange& jump = AddLink(mp, 1);
    jump.bankInterpolate = false;
    const double banks[4] = {0.1, 0.2, 0.6, 0.9};
    for (int32_t i = 0; i < 4; ++i)
        smooth.MakeBankValues()[i] = jump.MakeBankValues()[i] = banks[i];
    mp.GetValueParameter().SetEffectiveNormalized(0.5);
    EXPECT_NEAR(rig.plugin.Target(0), 0.4, 1e-12);
    EXPECT_NEAR(rig.plugin.Target(1), 0.6, 1e-12);
    mp.GetValueParameter().SetEffectiveNormalized(1.0);
    EXPECT_NEAR(rig.plugin.Target(0), 0.9, 1e-12);
    mp.CyclicMode = true;
    mp.GetValueParameter().StoreEffective(0.99);
    mp.GetValueParameter().SetEffectiveNormalized(1.0);
    EXPECT_NEAR(rig.plugin.Target(1), 0.1, 1e-12);
}

TEST(ZMultiParameter, XYPadWeightsTheBanks)
{
    double w[8];
    ZMultiParameter::XYWeights(4, 0.25, 0.5, 3, w);
    EXPECT_NEAR(w[0], 0.375, 1e-12);
    EXPECT_NEAR(w[1], 0.125, 1e-12);
    EXPECT_NEAR(w[2], 0.375, 1e-12);
    EXPECT_NEAR(w[3], 0.125, 1e-12);
    ZMultiParameter::XYWeights(5, 0.3, 0.7, 2, w);
    double sum = 0;
    for (int32_t i = 0; i < 5; ++i)
        sum += w[i];
    EXPECT_NEAR(sum, 1.0, 1e-12);

    Rig rig;
    ZMultiParameter& x = rig.mp(0);
    x.SetMode(ZMultiParameter::kBanks);
    x.XYPad4Banks = true;
    ZParameterRange& link = AddLink(x, 0);
    const double banks[4] = {0, 1, 0, 1};
    std::memcpy(link.MakeBankValues(), banks, sizeof(banks));
    rig.mp(1).GetValueParameter().StoreEffective(0.5);
    x.GetValueParameter().SetEffectiveNormalized(0.25);
    EXPECT_NEAR(rig.plugin.Target(0), 0.25, 1e-12);
    // The second axis drives the pad too.
    rig.mp(1).GetValueParameter().SetEffectiveNormalized(0.0);
    EXPECT_NEAR(rig.plugin.Target(0), 0.25, 1e-12);
}

TEST(ZMultiParameter, MeterFollowsItsFirstTarget)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    mp.SetMode(ZMultiParameter::kMeter);
    ZParameterRange& link = AddLink(mp, 0, 4, 0.2, 1, 0.6);
    link.Value.StoreEffective(0.2);
    link.MaxValue.StoreEffective(0.6);
    rig.plugin.params[0]->SetNormalized(0.5);
    mp.ProcessMeter();
    EXPECT_NEAR(mp.GetValueParameter().GetCurrentValue(), 0.75, 1e-12);
}

TEST(ZMultiParameter, FollowersRerunAndStopAtCycles)
{
    Rig rig(3);
    ZMultiParameter& a = rig.mp(0);
    ZMultiParameter& b = rig.mp(1);
    ZParameterRange& link = AddLink(b, 0, 4);
    link.ParameterExpression = "mp1";
    link.ParameterExpressionEnabled = true;
    link.UpdateExpression(true);
    b.RegisterDependencies(true);
    EXPECT_EQ(a.GetFollowerCount(), 1);
    a.AddDependent(1);
    b.AddDependent(0);  // a cycle
    a.GetValueParameter().SetNormalized(0.7);
    a.GetValueParameter().SetEffectiveNormalized(0.7);
    EXPECT_NEAR(rig.plugin.Target(0), 0.7, 1e-12);
    a.RemoveDependent(1);
    EXPECT_EQ(a.GetFollowerCount(), 0);
}

// A link's expression gives its last result again for the same inputs: every change of one of them (the value,
// another multiparameter's value, a target that a p<n> reads, the text) still reaches every target it moves, also
// after pushes of the same inputs.
TEST(ZMultiParameter, EveryChangedInputOfAnExpressionReachesItsTargets)
{
    Rig rig(2, 4);
    ZMultiParameter& other = rig.mp(0);
    ZMultiParameter& mp = rig.mp(1);
    const char* texts[] = {"x*mp1", "p1*x+0.1", "1-x", "x*x"};
    std::vector<ZParameterRange*> links;
    for (int32_t i = 0; i < 4; ++i)
    {
        links.push_back(&AddLink(mp, i));
        links.back()->ParameterExpression = texts[i];
        links.back()->ParameterExpressionEnabled = true;
        links.back()->UpdateExpression(true);
    }
    links[2]->ParameterExpressionPostProcess = true;
    double squareFactor = 1;  // the last link's text: x*x, then 0.5*x*x
    const auto push = [&](double x, double mp1)
    {
        for (int32_t again = 0; again < 3; ++again)
        {
            SCOPED_TRACE(again);
            // What every target takes, the second link reading the first target as each push finds it.
            const double p1 = rig.plugin.Target(0);
            const double expected[] = {x * mp1, std::clamp(p1 * x + 0.1, 0.0, 1.0), 1 - x, squareFactor * x * x};
            EXPECT_TRUE(mp.UpdateTargets(false, true));
            for (int32_t i = 0; i < 4; ++i)
                EXPECT_DOUBLE_EQ(rig.plugin.Target(i), expected[i]) << i;
        }
    };
    other.GetValueParameter().SetBoth(0.5);
    mp.GetValueParameter().SetBoth(0.4);
    push(0.4, 0.5);
    {
        SCOPED_TRACE("the value");
        mp.GetValueParameter().SetBoth(0.8);
        push(0.8, 0.5);
    }
    {
        SCOPED_TRACE("another multiparameter's value");
        other.GetValueParameter().SetBoth(0.25);
        push(0.8, 0.25);
    }
    {
        SCOPED_TRACE("a target that p1 reads");
        rig.plugin.params[0]->SetNormalized(0.75);
        push(0.8, 0.25);
    }
    {
        SCOPED_TRACE("the text");
        links[3]->ParameterExpression = "0.5*x*x";
        links[3]->UpdateExpression(true);
        squareFactor = 0.5;
        push(0.8, 0.25);
    }
}

TEST(ZMultiParameter, RandomizeStaysInRange)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    AddLink(mp, 0);
    ZRandomState::Set(1);
    mp.GetValueParameter().SetBoth(0.95);
    for (int32_t i = 0; i < 50; ++i)
    {
        mp.Randomize(true);
        ASSERT_LE(mp.GetValueParameter().GetCurrentValue(), 1.0);
        ASSERT_NEAR(rig.plugin.Target(0), mp.GetValueParameter().GetCurrentValue(), 1e-12);
    }
    mp.GUIRandomizable = false;
    const double before = mp.GetEffective();
    mp.Randomize(false);
    EXPECT_EQ(mp.GetEffective(), before);
}

// The host's loop answers a switch at rest inline: in every state it reports the motion IsMoving reports, and
// where it skips IsMoving, IsMoving would have started nothing.
TEST(ZMultiParameter, SwitchAtRestAgreesWithIsMoving)
{
    struct Case
    {
        int32_t mode;
        double effective;
        double position;
        bool running;
    };
    std::vector<Case> cases;
    for (const int32_t mode : {int32_t(ZMultiParameter::kSwitch), int32_t(ZMultiParameter::kTrigger)})
        for (const double effective : {0.0, 0.3, 0.7, 1.0})
            for (const double position : {0.0, 0.5, 1.0})
                for (const bool running : {false, true})
                    cases.push_back({mode, effective, position, running});
    for (const Case& c : cases)
    {
        const auto arrange = [&c](Rig& rig)
        {
            ZMultiParameter& mp = rig.mp();
            AddLink(mp, 0);
            mp.SetMode(c.mode);
            mp.SwitchTime.GetValue().Set(0.5);
            mp.GetValueParameter().StoreEffective(c.effective);
            mp.TransitionPosition.store(c.position);
            mp.TransitionRate.store(0.5);
            mp.TransitionRunning.store(c.running);
            rig.host.UpdateMultiParameterFlag();
        };
        Rig reference(1);
        arrange(reference);
        const bool expected = reference.mp().IsMoving();
        const bool started = reference.mp().TransitionRunning.load();
        Rig rig(1);
        arrange(rig);
        const bool atRest = rig.mp().IsSwitchAtRest();
        rig.host.UpdateActiveFlag();
        const std::string label = std::to_string(c.mode) + " " + std::to_string(c.effective) + " " +
                                  std::to_string(c.position) + " " + std::to_string(c.running);
        EXPECT_EQ(rig.host.Moving.load(), expected) << label;
        EXPECT_EQ(rig.mp().TransitionRunning.load(), started) << label;
        EXPECT_TRUE(!atRest || !expected) << label;
    }
}

TEST(ZMultiParameter, BlockProcessingIsRealtimeSafe)
{
    Rig rig(4);
    for (int32_t i = 0; i < 4; ++i)
    {
        AddLink(rig.mp(i), i);
        rig.mp(i).Speed.GetValue().Set(0.5);
    }
    rig.mp(1).SetMode(ZMultiParameter::kSwitch);
    rig.mp(1).SwitchTime.GetValue().Set(0.1);
    rig.mp(2).SetMode(ZMultiParameter::kBanks);
    rig.Blocks(1, 32);
    for (int32_t i = 0; i < 4; ++i)
    {
        rig.mp(i).GetValueParameter().SetNormalized(0.9);
        rig.mp(i).GetValueParameter().SetEffectiveNormalized(0.9);
    }
    rig.host.UpdateMultiParameterFlag();
    const auto counts = testsupport::CountRealtimeViolations(
        [&]
        {
            for (int32_t b = 0; b < 20; ++b)
            {
                rig.host.UpdateActiveFlag();
                rig.host.ProcessSubBlock(32);
            }
        });
    EXPECT_TRUE(counts.Clean()) << counts;
    EXPECT_GT(rig.plugin.Target(0), 0.5);
}

// A host's automation arrives on the audio thread: the value reaches the targets there at once without waiting
// on the list's lock (another thread may be editing the list: then it is only tried, and pushed in a later block).
TEST(ZMultiParameter, AutomationOnTheAudioThreadTakesNoBlockingLock)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    AddLink(mp, 0);
    std::thread audio(
        [&]
        {
            ZAudioPluginBase::MarkAudioThread();
            for (const double v : {0.9, 0.1, 0.65})
            {
                EXPECT_REALTIME_SAFE(mp.GetValueParameter().SetNormalized(v));
                EXPECT_REALTIME_SAFE(mp.GetValueParameter().SetEffectiveNormalized(v));
                EXPECT_NEAR(rig.plugin.Target(0), v, 1e-12);
            }
        });
    audio.join();
}

namespace
{
// Four links: identity; inverted around 0.2 by 0.2; a pre-expression 1 - x upward from 0.3 by 0.5; up to
// 0.5 with the post-expression x * x. Their exact values at position p follow.
void AddFourLinks(ZMultiParameter& mp)
{
    AddLink(mp, 0);
    AddLink(mp, 1, 0, 0.2, 1).Invert = true;
    ZParameterRange& pre = AddLink(mp, 2, 2, 0.3, 0.5);
    pre.ParameterExpression = "1-x";
    pre.ParameterExpressionEnabled = true;
    pre.UpdateExpression(true);
    ZParameterRange& post = AddLink(mp, 3, 4, 0, 1, 0.5);
    post.ParameterExpression = "x*x";
    post.ParameterExpressionEnabled = true;
    post.ParameterExpressionPostProcess = true;
    post.UpdateExpression(true);
}

void ExpectFourLinksAt(const TargetPlugin& plugin, double p, int32_t sample)
{
    EXPECT_NEAR(plugin.Target(0), p, 1e-9) << "sample " << sample;
    EXPECT_NEAR(plugin.Target(1), 0.4 - 0.4 * p, 1e-9) << "sample " << sample;
    EXPECT_NEAR(plugin.Target(2), 0.3 + 0.5 * (1 - p), 1e-9) << "sample " << sample;
    EXPECT_NEAR(plugin.Target(3), 0.25 * p * p, 1e-9) << "sample " << sample;
}
}

TEST(ZMultiParameter, SwitchTimeMovesSeveralLinksSampleBySample)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    AddFourLinks(mp);
    mp.SetMode(ZMultiParameter::kSwitch);
    mp.SwitchTime.GetValue().Set(0.001);  // 48 samples at 48 kHz
    mp.GetValueParameter().SetBoth(0);
    mp.Setup();
    mp.GetValueParameter().SetNormalized(1);
    mp.GetValueParameter().StoreEffective(1);
    for (int32_t k = 1; k <= 48; ++k)
    {
        rig.Blocks(1, 1);
        ExpectFourLinksAt(rig.plugin, k / 48.0, k);
    }
    EXPECT_FALSE(mp.TransitionRunning.load());
    rig.Blocks(3, 1);
    ExpectFourLinksAt(rig.plugin, 1.0, 51);
}

TEST(ZMultiParameter, TriggerMovesSeveralLinksUpAndBack)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    AddFourLinks(mp);
    mp.SetMode(ZMultiParameter::kTrigger);
    mp.SwitchTime.GetValue().Set(0.001);
    mp.GetValueParameter().SetBoth(0);
    mp.Setup();
    mp.Press();
    for (int32_t k = 1; k <= 96; ++k)
    {
        rig.Blocks(1, 1);
        const double p = k <= 48 ? k / 48.0 : (96 - k) / 48.0;
        ExpectFourLinksAt(rig.plugin, p, k);
    }
    EXPECT_FALSE(mp.TransitionRunning.load());
}

TEST(ZMultiParameter, GlideAndSwitchDoNotDependOnTheBlockSplit)
{
    // Speed (glide) in Normal mode and Switch time: one sample at a time, 7-sample blocks and one block
    // of 35 samples reach the same targets after 35 samples. A glide holds each step of 64 samples at the step's
    // end value (this 48-sample one is a single step); a switch moves sample by sample.
    for (int32_t mode : {ZMultiParameter::kNormal, ZMultiParameter::kSwitch})
    {
        double reached[3];
        const int32_t splits[3] = {1, 7, 35};
        for (int32_t s = 0; s < 3; ++s)
        {
            Rig rig;
            ZMultiParameter& mp = rig.mp();
            AddFourLinks(mp);
            mp.SetMode(mode);
            mp.Speed.GetValue().Set(0.001);
            mp.SwitchTime.GetValue().Set(0.001);
            mp.GetValueParameter().SetBoth(0);
            mp.Setup();
            mp.UpdateTargets(false, true);
            mp.GetValueParameter().SetNormalized(1);
            mp.GetValueParameter().SetEffectiveNormalized(1);
            rig.Blocks(35 / splits[s], splits[s]);
            reached[s] = rig.plugin.Target(0);
            ExpectFourLinksAt(rig.plugin, mode == ZMultiParameter::kNormal ? 1.0 : 35 / 48.0, 35);
        }
        EXPECT_NEAR(reached[0], reached[1], 1e-12) << mode;
        EXPECT_NEAR(reached[0], reached[2], 1e-12) << mode;
    }
}

// Pieces shorter than a step hold the glide at the step's end. When sound comes after silence the held value (and
// the targets) can stand where the glide is, for the ramps to take their origins there, then go back to the
// step's end; on a step's last piece as well. On a turn, at rest or in another mode nothing moves.
TEST(ZMultiParameter, AGlideHeldAheadStandsWhereItIsForTheRampOrigins)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    AddLink(mp, 0);
    mp.GetValueParameter().SetEffectiveNormalized(0.0);
    mp.Speed.GetValue().Set(0.01);  // the whole range in 480 samples
    mp.GetValueParameter().SetEffectiveNormalized(1.0);
    rig.Blocks(3, 16);
    ASSERT_NEAR(rig.plugin.Target(0), 64 / 480.0, 1e-12);
    EXPECT_TRUE(rig.host.HoldGlidesWhereTheyStand());
    EXPECT_NEAR(rig.plugin.Target(0), 48 / 480.0, 1e-12);
    rig.host.ReturnGlidesToTheirSteps();
    EXPECT_NEAR(rig.plugin.Target(0), 64 / 480.0, 1e-12);
    EXPECT_EQ(rig.host.SamplesToNextTurn(), 16);
    rig.Blocks(1, 16);
    EXPECT_NEAR(rig.plugin.Target(0), 64 / 480.0, 1e-12);
    // On the turn the held value is where the glide stands.
    EXPECT_FALSE(rig.host.HoldGlidesWhereTheyStand());
    rig.host.ReturnGlidesToTheirSteps();
    EXPECT_NEAR(rig.plugin.Target(0), 64 / 480.0, 1e-12);
    // The last step (448 to 480) holds the target from its first piece.
    rig.Blocks(25, 16);
    ASSERT_NEAR(rig.plugin.Target(0), 1.0, 1e-12);
    ASSERT_TRUE(mp.IsMoving());
    EXPECT_TRUE(rig.host.HoldGlidesWhereTheyStand());
    EXPECT_NEAR(rig.plugin.Target(0), 464 / 480.0, 1e-12);
    rig.host.ReturnGlidesToTheirSteps();
    EXPECT_NEAR(rig.plugin.Target(0), 1.0, 1e-12);
    EXPECT_EQ(rig.host.SamplesToNextTurn(), 16);
    rig.Blocks(2, 8);
    EXPECT_FALSE(mp.IsMoving());
    EXPECT_FALSE(rig.host.HoldGlidesWhereTheyStand());
    EXPECT_NEAR(rig.plugin.Target(0), 1.0, 1e-12);
    // A switch's transition is not a glide.
    mp.SetMode(ZMultiParameter::kSwitch);
    mp.SwitchTime.GetValue().Set(0.01);
    mp.GetValueParameter().SetNormalized(0);
    mp.GetValueParameter().SetEffectiveNormalized(0);
    rig.Blocks(1, 16);
    const double switching = rig.plugin.Target(0);
    EXPECT_FALSE(rig.host.HoldGlidesWhereTheyStand());
    EXPECT_EQ(rig.plugin.Target(0), switching);
}

// Two glides: the second's start does not end the first's ramps (they run on to its next turn, 24 samples on),
// the second's ramps run there too; both stand where they are 8 samples after, and at the first glide's turn
// every ramp has arrived.
TEST(ZMultiParameter, TheRampsOfTwoGlidesRunToTheNextTurnOfEither)
{
    Rig rig(2);
    for (int32_t i = 0; i < 2; ++i)
    {
        AddLink(rig.mp(i), i);
        rig.mp(i).GetValueParameter().SetEffectiveNormalized(0.0);
        rig.mp(i).Speed.GetValue().Set(0.01);  // the whole range in 480 samples
    }
    rig.mp(0).GetValueParameter().SetEffectiveNormalized(1.0);
    rig.Blocks(5, 8);
    rig.mp(1).GetValueParameter().SetEffectiveNormalized(1.0);
    rig.Blocks(1, 8);
    ASSERT_NEAR(rig.plugin.Target(0), 64 / 480.0, 1e-12);
    ASSERT_NEAR(rig.plugin.Target(1), 64 / 480.0, 1e-12);
    EXPECT_TRUE(rig.host.HoldGlidesWhereTheyStand());
    EXPECT_NEAR(rig.plugin.Target(0), 48 / 480.0, 1e-12);
    EXPECT_NEAR(rig.plugin.Target(1), 64 / 480.0 / 3.0, 1e-12);
    rig.host.ReturnGlidesToTheirSteps();
    EXPECT_NEAR(rig.plugin.Target(0), 64 / 480.0, 1e-12);
    EXPECT_NEAR(rig.plugin.Target(1), 64 / 480.0, 1e-12);
    rig.Blocks(1, 16);
    EXPECT_FALSE(rig.host.HoldGlidesWhereTheyStand());
}

TEST(ZMultiParameter, AutomatingSpeedSwitchesBlockProcessingOn)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    AddLink(mp, 0);
    rig.host.Setup();
    EXPECT_FALSE(rig.host.NeedProcessing.load());
    mp.Speed.SetNormalized(0.1);
    mp.Speed.SetEffectiveNormalized(0.1);  // 1 s: what a host change of the exposed setting does
    EXPECT_TRUE(rig.host.NeedProcessing.load());
    mp.GetValueParameter().SetNormalized(1);
    mp.GetValueParameter().SetEffectiveNormalized(1);
    for (int32_t b = 0; b < 10; ++b)
    {
        rig.host.UpdateActiveFlag();
        rig.host.ProcessSubBlock(480);
    }
    EXPECT_NEAR(rig.plugin.Target(0), 0.6, 1e-9);  // from 0.5 by 0.01 per block
    mp.Speed.SetNormalized(0);
    mp.Speed.SetEffectiveNormalized(0);
    EXPECT_FALSE(rig.host.NeedProcessing.load());
}

namespace
{
// A meter-mode multiparameter with a link reads its target every block: the host says so (a modular host then
// keeps its modules' meters measuring).
TEST(ZMultiParameter, AMeterWithALinkFollowsParameters)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    mp.SetMode(ZMultiParameter::kMeter);
    rig.host.Setup();
    EXPECT_FALSE(rig.host.FollowsParameters.load());
    AddLink(mp, 0);
    rig.host.Setup();
    EXPECT_TRUE(rig.host.FollowsParameters.load());
    mp.SetMode(ZMultiParameter::kNormal);
    rig.host.Setup();
    EXPECT_FALSE(rig.host.FollowsParameters.load());
}
}  // namespace

namespace
{
// A host's blocks as a plug-in runs them: the cut, the flags, the sub-block; the processing flag is left alone
// (it changes only with the settings), so that the host's cached "all at rest" answer can hold.
void RestingBlocks(Rig& rig, int32_t count, int32_t n = 64)
{
    for (int32_t b = 0; b < count; ++b)
    {
        (void)rig.host.SamplesToNextTurn();
        rig.host.UpdateActiveFlag();
        rig.host.ProcessSubBlock(n);
    }
}

// Three multiparameters that need block processing (a glide, a switch with a transition, a trigger), at rest.
void ArrangeResting(Rig& rig)
{
    ZMultiParameter& glide = rig.mp(0);
    AddLink(glide, 0);
    glide.Speed.GetValue().Set(0.1);
    glide.SwitchTime.GetValue().Set(0.5);  // its transition position stays where the set-up put it
    ZMultiParameter& sw = rig.mp(1);
    AddLink(sw, 1);
    sw.SetMode(ZMultiParameter::kSwitch);
    sw.SwitchTime.GetValue().Set(0.5);
    sw.GetValueParameter().SetBoth(0);
    ZMultiParameter& trigger = rig.mp(2);
    AddLink(trigger, 2);
    trigger.SetMode(ZMultiParameter::kTrigger);
    trigger.GetValueParameter().SetBoth(0);
    rig.host.Setup();
    // The glide leaves 0.5 for 0.2 and arrives: its transition position (set up at 0.5) no longer matches.
    glide.GetValueParameter().SetNormalized(0.2);
    glide.GetValueParameter().SetEffectiveNormalized(0.2);
    RestingBlocks(rig, 60);
}
}  // namespace

// While every multiparameter rests the host skips its walks; any change that can start a motion (a host's
// automation point or set, a load, a mode, a press, a trigger's position) must end that at once: the next cut
// and flags are those of a full walk.
TEST(ZMultiParameter, TheRestCacheNeverHidesAChange)
{
    enum Expect
    {
        kGlideCut,  // the next cut falls inside the block and the host moves
        kMoves,  // the host moves
        kMeters,  // the host meters
        kDropped,  // only the cached answer is gone
    };
    struct Case
    {
        const char* name;
        void (*change)(Rig&);
        Expect expect;
    } cases[] = {
        {"automation point",
         [](Rig& r)
         {
             r.mp(0).GetValueParameter().SetNormalized(0.9);
             r.mp(0).GetValueParameter().SetEffectiveNormalized(0.9);
         },
         kGlideCut},
        {"host set of the effective value", [](Rig& r) { r.mp(1).GetValueParameter().StoreEffective(1); }, kMoves},
        {"modulation of the value", [](Rig& r) { r.mp(0).GetValueParameter().SetEffectiveNormalized(0.7); }, kGlideCut},
        {"state load",
         [](Rig& r)
         {
             // The stored value comes in without its effective value: the reset glides back from it.
             r.mp(0).GetValueParameter().GetValue().Set(0.6);
             ZXMLNode node("MultiParameter0");
             ZStoreContext load{0, &node};
             r.mp(0).LoadStoreLinksAndReset(load);
             AddLink(r.mp(0), 0);
         },
         kGlideCut},
        {"mode change", [](Rig& r) { r.mp(0).SetMode(ZMultiParameter::kSwitch); }, kMoves},
        {"press", [](Rig& r) { r.mp(1).Press(); }, kMoves},
        {"trigger position set by the host",
         [](Rig& r)
         {
             r.mp(2).SwitchTime.GetValue().Set(0);
             r.mp(2).GetValueParameter().SetNormalized(1);
         },
         kMoves},
        {"a meter appears", [](Rig& r) { r.mp(2).SetMode(ZMultiParameter::kMeter); }, kMeters},
        {"link change", [](Rig& r) { r.mp(0).AttachLinks(); }, kDropped},
        {"links cleared", [](Rig& r) { r.mp(1).ClearLinks(); }, kDropped},
        {"processing flag", [](Rig& r) { r.host.UpdateMultiParameterFlag(); }, kDropped},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig rig(3);
        ArrangeResting(rig);
        ASSERT_TRUE(rig.host.NeedProcessing.load());
        ASSERT_TRUE(rig.host.IsRestCached());
        ASSERT_FALSE(rig.host.Moving.load());
        ASSERT_FALSE(rig.host.Metering.load());
        ASSERT_EQ(rig.host.SamplesToNextTurn(), INT32_MAX);
        c.change(rig);
        EXPECT_FALSE(rig.host.IsRestCached());
        if (c.expect == kGlideCut)
        {
            EXPECT_LE(rig.host.SamplesToNextTurn(), ZMultiParameter::kGlideStep);
        }
        rig.host.UpdateActiveFlag();
        EXPECT_EQ(rig.host.Moving.load(), c.expect == kGlideCut || c.expect == kMoves);
        EXPECT_EQ(rig.host.Metering.load(), c.expect != kDropped);
        EXPECT_EQ(rig.host.IsRestCached(), c.expect == kDropped || c.expect == kMeters);
    }
}

// The meters write their values every block without ending the rest: the walks stay skipped, the meters follow
// their targets, and a multiparameter that turns into a meter is measured from the next block on.
TEST(ZMultiParameter, MetersFollowWhileTheRestHolds)
{
    Rig rig(4);
    ArrangeResting(rig);
    ZMultiParameter& meter = rig.mp(3);
    meter.SetMode(ZMultiParameter::kMeter);
    AddLink(meter, 3);
    rig.host.Setup();
    RestingBlocks(rig, 2);
    ASSERT_TRUE(rig.host.IsRestCached());
    const auto counts = testsupport::CountRealtimeViolations(
        [&]
        {
            for (int32_t b = 0; b < 10; ++b)
            {
                rig.plugin.params[3]->SetNormalized(0.05 * b);
                RestingBlocks(rig, 1);
                ASSERT_NEAR(meter.GetValueParameter().GetCurrentValue(), 0.05 * b, 1e-12) << b;
                ASSERT_TRUE(rig.host.IsRestCached()) << b;
            }
            // A second meter: the list is built again on the audio thread, within its reserved room.
            rig.mp(2).SetMode(ZMultiParameter::kMeter);
            rig.plugin.params[2]->SetNormalized(0.3);
            RestingBlocks(rig, 1);
        });
    EXPECT_TRUE(counts.Clean()) << counts;
    EXPECT_NEAR(rig.mp(2).GetValueParameter().GetCurrentValue(), 0.3, 1e-12);
    EXPECT_TRUE(rig.host.Metering.load());
}
