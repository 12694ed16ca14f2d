#include "library/modules/reverb/ZDeepverbPlugin.h"

#include "library/core/ZRandomState.h"
#include "library/modules/reverb/algorithm/ZAlgorithmBudget.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/modules/reverb/ZDeepverbTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace reverbtest;

namespace
{
void SetAlgorithm(ZDeepverbPlugin& p, int32_t k, const char* text)
{
    p.LateGenerators()[size_t(k)].algorithm.SetText(ZString(text), true);
}

void Update(ZDeepverbPlugin& p)
{
    p.TakeProcessingUpdatePending();
    p.UpdateProcessing();
}
}  // namespace

TEST(ZDeepverbUpdate, UserParametersAndBraceExpressionsReachTheParser)
{
    const double params[3] = {0.5, 0.3, 1.0};
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {{"comb($1)", "comb(0.5000)"},
                 {"$1$1", "0.50000.5000"},
                 {"comb({1+1})", "comb(2.0000)"},
                 {"reverb({$2*100})", "reverb(30.0000)"},
                 {"a($3;$2)", "a(1.0000;0.3000)"}};
    for (const auto& row : cases)
        EXPECT_EQ(Text(ZDeepverbPlugin::SubstituteAlgorithmText(ZString(row.text), params)), row.expected) << row.text;
    for (const char* bad : {"comb({})", "comb({1+)", "comb({1+2"})
        EXPECT_THROW(ZDeepverbPlugin::SubstituteAlgorithmText(ZString(bad), params), ZException) << bad;
}

// Substituted again (a kept text), every text gives what working it out anew gives: texts that differ only in
// case or in one parameter's bits are kept apart, and a malformed one throws every time.
TEST(ZDeepverbUpdate, KeptSubstitutionsEqualTextsWorkedOutAnew)
{
    const double params[][3] = {{0.5, 0.3, 1.0}, {0.5, 0.3, 2.0}, {0.0, -0.0, 1.0}, {-0.0, 0.0, 1.0}};
    const char* texts[] = {"comb($1;$2;$3)", "COMB($1;$2;$3)", "a({$3*2};{$1})", "x({$2*1e9})"};
    for (int32_t round = 0; round < 3; ++round)
        for (const auto& p : params)
            for (const char* text : texts)
                EXPECT_EQ(Text(ZDeepverbPlugin::SubstituteAlgorithmText(ZString(text), p)),
                          Text(ZDeepverbPlugin::SubstituteAlgorithmTextAnew(ZString(text), p)))
                    << text << " " << p[0] << " " << p[1] << " " << p[2] << " round " << round;
    for (int32_t round = 0; round < 2; ++round)
        EXPECT_THROW(ZDeepverbPlugin::SubstituteAlgorithmText(ZString("comb({$1+)"), params[0]), ZException);
}

// A malformed brace expression reads like a parse error: this generator silent with a status text, the others and
// the dynamics still update, and the block is processed.
TEST(ZDeepverbUpdate, MalformedExpressionSilencesOnlyItsGenerator)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    p.LateGenerators()[1].late.SetNormalized(1.0);
    SetAlgorithm(p, 1, "level(0)");
    SetAlgorithm(p, 0, "comb({1+})");
    p.DynamicsSection().dynamics.SetNormalized(1.0);
    Update(p);
    EXPECT_FALSE(p.LateGenerators()[0].base.active);
    EXPECT_FALSE(p.LateGenerators()[0].holder.root);
    EXPECT_FALSE(p.LateGenerators()[0].GetErrorText().IsEmpty());
    EXPECT_TRUE(p.IsStatusDirty());
    EXPECT_TRUE(p.LateGenerators()[1].base.active);
    EXPECT_TRUE(p.DynamicsSection().enabled.load());
    std::vector<std::vector<float>> in = testsupport::Noise(2, 256, 1);
    std::vector<std::vector<float>> out(2, std::vector<float>(256));
    rig.Direct(in, out, 256);
    float energy = 0.0f;
    for (float v : out[0])
        energy += v * v;
    EXPECT_GT(energy, 0.0f);
    // The same text is not retried; a changed one builds again.
    SetAlgorithm(p, 0, "level(0)");
    Update(p);
    EXPECT_TRUE(p.LateGenerators()[0].base.active);
    EXPECT_TRUE(p.LateGenerators()[0].GetErrorText().IsEmpty());
}

TEST(ZDeepverbUpdate, ParseErrorBecomesTheStatusText)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    SetAlgorithm(p, 0, "bogus");
    Update(p);
    EXPECT_FALSE(p.LateGenerators()[0].base.active);
    EXPECT_EQ(Text(p.LateGenerators()[0].GetErrorText()), "Unknown processor 'bogus'.");
    EXPECT_EQ(Text(ZDeepverbPlugin::StatusMarkup(p.LateGenerators()[0].GetErrorText())),
              "Status: <cred>Unknown processor 'bogus'.");
    EXPECT_EQ(Text(ZDeepverbPlugin::StatusMarkup(ZString())), "Status: <cgreen>Ok");
}

// A text beyond the delay memory budget is refused before anything is built: the running tree stays and the
// status names the memory.
TEST(ZDeepverbUpdate, TextBeyondTheBudgetLeavesTheRunningTree)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    SetAlgorithm(p, 0, "level(0)");
    Update(p);
    ZAlgorithmNode* running = p.LateGenerators()[0].holder.root.get();
    ASSERT_NE(running, nullptr);
    SetAlgorithm(p, 0, "10[99[100comb]]");
    Update(p);
    EXPECT_EQ(p.LateGenerators()[0].holder.root.get(), running);
    EXPECT_TRUE(p.LateGenerators()[0].base.active);
    EXPECT_NE(
        Text(p.LateGenerators()[0].GetErrorText()).find("MB of delay memory; more than 1024 MB cannot be accepted."),
        std::string::npos)
        << Text(p.LateGenerators()[0].GetErrorText());
    EXPECT_TRUE(p.IsStatusDirty());
    SetAlgorithm(p, 0, "comb");
    Update(p);
    EXPECT_NE(p.LateGenerators()[0].holder.root.get(), nullptr);
    EXPECT_TRUE(p.LateGenerators()[0].GetErrorText().IsEmpty());
}

// The module's trees share one budget: each accepted tree keeps what it was judged to take, a text that fails
// leaves nothing counted, and a tree that would fit alone is refused beside trees that took most of the budget.
TEST(ZDeepverbUpdate, TheModulesTreesShareOneBudget)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    SetAlgorithm(p, 0, "comb");
    Update(p);
    const int64_t comb = p.LateGenerators()[0].treeBytes.load();
    EXPECT_GT(comb, 0);
    SetAlgorithm(p, 0, "bogus");
    Update(p);
    EXPECT_EQ(p.LateGenerators()[0].treeBytes.load(), 0);
    SetAlgorithm(p, 0, "level(0)");
    Update(p);
    ZAlgorithmNode* running = p.LateGenerators()[0].holder.root.get();
    ASSERT_NE(running, nullptr);
    // Another generator's trees hold all but 20 MB.
    p.LateGenerators()[1].treeBytes.store(kAlgorithmMaxDelayBytes - (int64_t(20) << 20));
    SetAlgorithm(p, 0, "20[100comb]");
    Update(p);
    EXPECT_EQ(p.LateGenerators()[0].holder.root.get(), running);
    EXPECT_NE(Text(p.LateGenerators()[0].GetErrorText()).find("the reverb's other algorithms leave 20 of its 1024 MB."),
              std::string::npos)
        << Text(p.LateGenerators()[0].GetErrorText());
    p.LateGenerators()[1].treeBytes.store(0);
    SetAlgorithm(p, 0, "19[100comb]");
    Update(p);
    EXPECT_NE(p.LateGenerators()[0].holder.root.get(), running);
    EXPECT_TRUE(p.LateGenerators()[0].GetErrorText().IsEmpty());
    // A large tree keeps what its drawn delays take, not the bound of its counts (every line at the longest).
    const int64_t large = p.LateGenerators()[0].treeBytes.load();
    EXPECT_GT(large, kAlgorithmBoundTrusted);
    EXPECT_LT(large, int64_t(60 * p.GetChannelCount()) << 20) << p.GetChannelCount();
}

// The reverb modules of one plug-in share one budget through its count: a tree that fits the module is refused
// where the other modules' trees took the room, naming what they leave; every accepted, replaced or failed tree
// moves the count by its own change, and a module that goes gives its trees' bytes back.
TEST(ZDeepverbUpdate, TheReverbModulesOfAPlugInShareOneBudget)
{
    auto rig = std::make_unique<Rig>();
    ZDeepverbPlugin& p = *rig->plugin;
    std::atomic<int64_t>& count = p.GetSharedReservedBytes();
    const auto own = [&]
    {
        int64_t bytes = 0;
        for (const ZLateReflections& l : p.LateGenerators())
            bytes += l.treeBytes.load();
        return bytes;
    };
    SetAlgorithm(p, 0, "level(0)");
    Update(p);
    EXPECT_EQ(count.load(), own());
    ZAlgorithmNode* running = p.LateGenerators()[0].holder.root.get();
    ASSERT_NE(running, nullptr);
    // Other modules of the plug-in hold all but 20 MB.
    const int64_t others = kAlgorithmGraphBytes - (int64_t(20) << 20) - own();
    count.fetch_add(others);
    SetAlgorithm(p, 0, "20[100comb]");
    Update(p);
    EXPECT_EQ(p.LateGenerators()[0].holder.root.get(), running);
    EXPECT_EQ(Text(p.LateGenerators()[0].GetErrorText()).substr(0, 16), "Algorithm needs ");
    EXPECT_NE(Text(p.LateGenerators()[0].GetErrorText())
                  .find("MB of delay memory; the other reverbs' algorithms leave 20 of the 1024 MB they share."),
              std::string::npos)
        << Text(p.LateGenerators()[0].GetErrorText());
    EXPECT_EQ(count.load(), others + own());
    // Room again: accepted, and counted.
    count.fetch_sub(others);
    SetAlgorithm(p, 0, "19[100comb]");
    Update(p);
    EXPECT_NE(p.LateGenerators()[0].holder.root.get(), running);
    EXPECT_TRUE(p.LateGenerators()[0].GetErrorText().IsEmpty());
    EXPECT_GT(own(), kAlgorithmBoundTrusted);
    EXPECT_EQ(count.load(), own());
    SetAlgorithm(p, 0, "bogus");
    Update(p);
    EXPECT_EQ(count.load(), own());
    EXPECT_LT(own(), kAlgorithmBoundTrusted);

    // Attached to a host, a module counts in the host's count (what it counted before moves along), and when it
    // goes, what its trees took goes back.
    Rig host;
    std::atomic<int64_t>& shared = host.plugin->GetSharedReservedBytes();
    const int64_t hostOwn = shared.load();
    SetAlgorithm(p, 0, "10[100comb]");
    Update(p);
    const int64_t moduleOwn = own();
    p.ShareContextOf(*host.plugin);
    SetAlgorithm(p, 0, "12[100comb]");
    Update(p);
    EXPECT_EQ(shared.load(), hostOwn + own());
    EXPECT_GT(own(), moduleOwn);
    rig.reset();
    EXPECT_EQ(shared.load(), hostOwn);
}

TEST(ZDeepverbUpdate, WhatRebuildsWhatResetsAndWhatReconfigures)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    Update(p);
    ZAlgorithmNode* root = p.LateGenerators()[0].holder.root.get();
    ASSERT_NE(root, nullptr);
    // Panic alone: the same tree, reset, and the build reports a change (a forced configuration follows).
    Set(p.LateGenerators()[0].panic, 5);
    EXPECT_TRUE(p.BuildAlgorithm(0, p.LateGenerators()[0].holder, true));
    EXPECT_EQ(p.LateGenerators()[0].holder.root.get(), root);
    EXPECT_FALSE(p.BuildAlgorithm(0, p.LateGenerators()[0].holder, true));
    // Length and Size: reconfigured through the contexts, not rebuilt.
    Set(p.LateGenerators()[0].length, 5.0);
    Set(p.LateGenerators()[0].size, 0.8);
    Update(p);
    EXPECT_EQ(p.LateGenerators()[0].holder.root.get(), root);
    EXPECT_DOUBLE_EQ(p.LateGenerators()[0].holder[0].settings.decayTime, 5.0);
    EXPECT_DOUBLE_EQ(p.LateGenerators()[0].holder[1].settings.size, 0.8);
    // Switched off and on with the same text: the tree stays.
    p.LateGenerators()[0].late.SetNormalized(0.0);
    Update(p);
    EXPECT_FALSE(p.LateGenerators()[0].base.active);
    p.LateGenerators()[0].late.SetNormalized(1.0);
    Update(p);
    EXPECT_TRUE(p.LateGenerators()[0].base.active);
    EXPECT_EQ(p.LateGenerators()[0].holder.root.get(), root);
    // A user parameter: a new tree.
    Set(p.LateGenerators()[0].param1, 0.5);
    Update(p);
    EXPECT_NE(p.LateGenerators()[0].holder.root.get(), nullptr);
    EXPECT_TRUE(p.LateGenerators()[0].base.active);
}

// A Size move of a running generator moves its lines a few at a time, a turn every 64 processed samples whatever
// the blocks, and ends with the lines of a generator that started at the new size.
TEST(ZDeepverbUpdate, SizeMoveSettlesAtTheLengthsOfAFreshStart)
{
    for (const int32_t block : {64, 7})
    {
        SCOPED_TRACE(block);
        Rig moved;
        Rig fresh;
        Update(*moved.plugin);
        Set(moved.plugin->LateGenerators()[0].size, 0.8);
        // A reset configures from scratch: the lengths a start at this size has.
        Set(fresh.plugin->LateGenerators()[0].size, 0.8);
        fresh.plugin->Reset();
        Update(*moved.plugin);
        const ZAlgorithmNode* root = moved.plugin->LateGenerators()[0].holder.root.get();
        ASSERT_NE(root, nullptr);
        const auto same = [&]
        {
            for (int32_t c = 0; c < 2; ++c)
                if (root->GetDelay(c) != fresh.plugin->LateGenerators()[0].holder.root->GetDelay(c))
                    return false;
            return true;
        };
        EXPECT_FALSE(same()) << "a move takes more than one turn";
        // Updates for other reasons take no turn.
        for (int32_t k = 0; k < 8; ++k)
            moved.plugin->UpdateProcessing();
        EXPECT_FALSE(same());
        int32_t processed = 0;
        while (!same() && processed < 64 * 5)
        {
            moved.Run(testsupport::Noise(2, size_t(block), uint32_t(processed)), block);
            processed += block;
        }
        EXPECT_TRUE(same());
        EXPECT_GE(processed, 64 * 2);
        EXPECT_LE(processed, 64 * 4);
        EXPECT_EQ(moved.plugin->LateGenerators()[0].holder.root.get(), root);
    }
}

TEST(ZDeepverbUpdate, DampingSettingsReachTheContexts)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    Update(p);
    const ZAlgorithmSettings& on = p.LateGenerators()[0].holder[0].settings;
    EXPECT_TRUE(on.nodeFilterFlags[0]);
    EXPECT_DOUBLE_EQ(on.nodeFilterValues[0], 200.0);
    EXPECT_DOUBLE_EQ(on.nodeFilterValues[1], 8000.0);
    EXPECT_DOUBLE_EQ(on.nodeFilterValues[4], -3.0);
    EXPECT_EQ(on.nodeFilterModes[0], 4);
    EXPECT_EQ(on.nodeFilterModes[1], 2);
    EXPECT_DOUBLE_EQ(on.delaySkew, 1.0);  // minus Delay focus (-1)
    EXPECT_DOUBLE_EQ(on.poolASkew, -4.0);
    EXPECT_EQ(on.seed, 12345678);
    p.LateGenerators()[0].dampLowEnabled.SetNormalized(0.0);
    Update(p);
    const ZAlgorithmSettings& off = p.LateGenerators()[0].holder[0].settings;
    EXPECT_FALSE(off.nodeFilterFlags[0]);
    EXPECT_DOUBLE_EQ(off.nodeFilterValues[0], 0.0);
    EXPECT_DOUBLE_EQ(off.nodeFilterValues[4], 0.0);
    EXPECT_EQ(off.nodeFilterModes[0], 1);
}

TEST(ZDeepverbReset, ModulationPhasesFollowTheFixedSequence)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    uint64_t state = ZDeepverbPlugin::kRandomSeed;
    std::vector<double> draws;
    for (int32_t i = 0; i < 10; ++i)
        draws.push_back(ZReverbGeneratorBase::DrawPhase(state));
    for (int32_t round = 0; round < 2; ++round)
    {
        p.Reset();
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(p.EarlyGenerators()[size_t(i)].base.modulationPhase, draws[size_t(i)]);
        for (int32_t i = 0; i < 6; ++i)
            EXPECT_EQ(p.LateGenerators()[size_t(i)].base.modulationPhase, draws[size_t(4 + i)]);
    }
    state = 0x27659335;
    state = (state * 25214903917ull + 11) % (uint64_t(1) << 48);
    EXPECT_DOUBLE_EQ(draws[0], double(uint32_t(state >> 16)) * 2.3283064370807974e-10);
}

TEST(ZDeepverbReset, ModulationLinesFollowTheRate)
{
    const struct
    {
        double rate;
        int32_t span;
        int32_t size;
    } cases[] = {{22050, 110, 256}, {44100, 220, 512}, {48000, 240, 512}, {96000, 480, 1024}};
    for (const auto& row : cases)
    {
        Rig rig(row.rate);
        ZDeepverbPlugin& p = *rig.plugin;
        EXPECT_EQ(p.GetModulationSpan(), row.span) << row.rate;
        for (const auto& line : p.LateGenerators()[3].base.modulationLines)
        {
            EXPECT_EQ(line.size, row.size) << row.rate;
            EXPECT_EQ(line.base, double(row.size - 3)) << row.rate;
        }
    }
}

TEST(ZDeepverbReset, ChannelCountsSizeEveryStructure)
{
    Rig mono(48000, 1);
    EXPECT_EQ(mono.plugin->EarlyGenerators()[0].base.modulationLines.size(), 1u);
    EXPECT_EQ(mono.plugin->LateGenerators()[0].holder.GetCount(), 1);
    EXPECT_EQ(mono.plugin->EqSections()[0].channelCount, 1);
    EXPECT_EQ(mono.plugin->EqSections()[1].channelCount, 1);
    Rig six(48000, 6);
    EXPECT_EQ(six.plugin->GetChannelCount(), 6);
    EXPECT_EQ(six.plugin->EqSections()[0].channelCount, 6);
    EXPECT_EQ(six.plugin->EqSections()[1].channelCount, 2);
    EXPECT_EQ(six.plugin->DynamicsSection().channels.GetCount(), 6);
}

TEST(ZDeepverbReset, EqualiserShiftFactor)
{
    Rig rig;
    ZReverbEqSection& s = rig.plugin->EqSections()[0];
    const struct
    {
        double shift;
        float factor;
    } cases[] = {{12.0, 2.0f}, {-24.0, 0.25f}, {0.0, 1.0f}};
    for (const auto& row : cases)
    {
        Set(s.shift, row.shift);
        s.UpdateSection();
        EXPECT_FLOAT_EQ(s.GetFrequencyFactor(), row.factor);
    }
    EXPECT_FALSE(s.panel.GetState());
    EXPECT_DOUBLE_EQ(s.dryWet.GetEffectiveValue(), 1.0);
    Set(s.shift, 12.0);
    EXPECT_EQ(Text(s.shift.GetValueText()), "+12.00");
}

// A set-up after audio ran, at the same rate or another, restarts the module sample for sample as a fresh instance
// at that rate (the lines it keeps are cleared of what the audio reached; the predelays keep their storage).
TEST(ZDeepverbReset, ASetUpAfterAudioRunsAsAFreshInstance)
{
    const struct
    {
        double rate;
        size_t before;  // samples run before the set-up
    } cases[] = {{48000, 0}, {48000, 1}, {48000, 100}, {48000, 30000}, {96000, 30000}, {44100, 5000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz after " << c.before);
        // The same random tap defaults in both modules.
        ZRandomState::Set(99);
        Rig used;
        ZRandomState::Set(99);
        Rig fresh(c.rate);
        for (Rig* rig : {&used, &fresh})
        {
            rig->plugin->LateGenerators()[1].late.SetNormalized(1.0);
            rig->plugin->predelay.SetNormalized(0.02);
        }
        if (c.before > 0)
            used.Run(testsupport::Noise(2, c.before, 3), 256);
        used.adapter.SetSampleRate(c.rate);
        used.adapter.ApplyProcessingSetup(false);
        fresh.adapter.ApplyProcessingSetup(false);
        const auto input = testsupport::Noise(2, 12000, 4);
        const auto a = used.Run(input, 64);
        const auto b = fresh.Run(input, 64);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < input[0].size(); ++i)
                if (a[ch][i] != b[ch][i])
                {
                    ADD_FAILURE() << ch << " " << i;
                    break;
                }
    }
}

// A set-up of a running module whose generators keep their trees and settings clears them in place; one whose
// lines a Size move left behind, or whose seed moved, resets and configures them. Either way the module sounds as
// a fresh one set up with those settings.
TEST(ZDeepverbReset, ASetUpOfRunningTreesSoundsAsAFreshInstanceWhateverMovedBefore)
{
    enum class Move
    {
        None,
        SizeUnderway,
        Seed
    };
    const struct
    {
        const char* text;
        Move move;
    } cases[] = {
        {nullptr, Move::None},
        {"pitch(2048;c;0;0);a(0.7;4.7);a(0.6;2.3);reverb", Move::None},
        {"pitch(2048;c;0;0);a(0.7;4.7);a(0.6;2.3);reverb", Move::SizeUnderway},
        {"a(0.7;4.7);a(0.6;1.1);reverb", Move::Seed},
        {"comb(0.6;3);reverb", Move::None},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.text != nullptr ? c.text : "default") << " move " << int(c.move));
        ZRandomState::Set(99);
        Rig used;
        ZRandomState::Set(99);
        Rig fresh;
        for (Rig* rig : {&used, &fresh})
        {
            rig->plugin->LateGenerators()[1].late.SetNormalized(1.0);
            if (c.text != nullptr)
                for (int32_t k = 0; k < 2; ++k)
                    SetAlgorithm(*rig->plugin, k, c.text);
            rig->adapter.ApplyProcessingSetup(false);
        }
        used.Run(testsupport::Noise(2, 30000, 3), 256);
        for (Rig* rig : {&used, &fresh})
        {
            ZLateReflections& l = rig->plugin->LateGenerators()[0];
            if (c.move == Move::SizeUnderway)
                Set(l.size, 0.8);
            else if (c.move == Move::Seed)
                Set(l.seed, l.seed.GetCurrentValue() + 1);
        }
        if (c.move != Move::None)
            Update(*used.plugin);
        used.adapter.ApplyProcessingSetup(false);
        fresh.adapter.ApplyProcessingSetup(false);
        const auto input = testsupport::Noise(2, 12000, 4);
        const auto a = used.Run(input, 64);
        const auto b = fresh.Run(input, 64);
        ASSERT_EQ(a.size(), b.size());
        for (size_t ch = 0; ch < a.size(); ++ch)
            EXPECT_EQ(a[ch], b[ch]) << ch;
    }
}
