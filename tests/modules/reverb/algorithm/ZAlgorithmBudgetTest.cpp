#include "library/modules/reverb/algorithm/ZAlgorithmBudget.h"

#include "library/core/ZException.h"
#include "tests/modules/reverb/algorithm/ZAlgorithmTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"
#include "tests/support/ZThrown.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
std::unique_ptr<ZAlgorithmNode> ParseBudgetText(const char* text)
{
    return ParseAlgorithmText(ZString::FromCString(text), 4);
}

// The tree run over blocks of a steady signal; true when every output sample is finite.
bool OutputStaysFinite(algotest::Tree& tree, int32_t channels, float level)
{
    std::vector<std::vector<float>> data(size_t(channels), std::vector<float>(512));
    std::vector<float*> pointers;
    for (auto& c : data)
        pointers.push_back(c.data());
    for (int32_t block = 0; block < 8; ++block)
    {
        for (auto& c : data)
            std::fill(c.begin(), c.end(), block == 0 ? level : 0.0f);
        if (tree.root->IsMultiChannel())
            tree.root->Process(pointers.data(), pointers.data(), 512, channels);
        else
            for (int32_t c = 0; c < channels; ++c)
                tree.root->ProcessChannel(c, pointers[size_t(c)], pointers[size_t(c)], 512);
        for (const auto& c : data)
            for (float v : c)
                if (!std::isfinite(v))
                    return false;
    }
    return true;
}
}  // namespace

// Ten groups of 99 groups of 100 combs lie inside the parser's bounds, but their delay lines would take
// gigabytes: the estimate refuses them before a line is reserved, naming the memory; a plain tree passes.
TEST(ZAlgorithmBudget, TextsBeyondTheDelayMemoryBudgetAreRefusedBeforeTheyAreBuilt)
{
    const ZAlgorithmSettings settings = algotest::Settings(48000.0, 2.0, 2);
    const struct
    {
        const char* text;
        bool refused;
    } cases[] = {{"10[99[100comb]]", true},
                 {"10[99[100allpass]]", true},
                 {"100[c(0.5;60000)]", true},  // explicit one-minute delays
                 {"30[convonoise(0;60)]", true},
                 {"r", false},
                 {"fdn(256)", false},
                 {"100[c(0.5;1000)]", false},
                 {"20[100comb]", false}};
    // The default reverberator at its largest complexity, 16 channels at 192 kHz, stays within the budget.
    ZAlgorithmSettings surround = algotest::Settings(192000.0, 2.0, 16);
    surround.mode = 64;
    std::unique_ptr<ZAlgorithmNode> ring = ParseBudgetText("r");
    EXPECT_NO_THROW(CheckAlgorithmCost(*ring, surround));
    EXPECT_GT(EstimateAlgorithmCost(*ring, surround).delayBytes, int64_t(400) << 20);
    for (const auto& row : cases)
    {
        std::unique_ptr<ZAlgorithmNode> root = ParseBudgetText(row.text);
        ASSERT_TRUE(root) << row.text;
        const ZAlgorithmCost cost = EstimateAlgorithmCost(*root, settings);
        EXPECT_EQ(cost.delayBytes > kAlgorithmMaxDelayBytes, row.refused) << row.text << " " << cost.delayBytes;
        if (!row.refused)
        {
            EXPECT_NO_THROW(CheckAlgorithmCost(*root, settings)) << row.text;
            continue;
        }
        try
        {
            CheckAlgorithmCost(*root, settings);
            ADD_FAILURE() << row.text << " accepted";
        }
        catch (const ZException& e)
        {
            const std::string message = e.GetMessage().ToUTF8String();
            EXPECT_NE(message.find("MB of delay memory; more than 1024 MB cannot be accepted."), std::string::npos)
                << message;
        }
    }
}

// The check refuses exactly the trees the estimate puts beyond the budget, also where delays drawn at the top of
// the range and pushed up the table by every earlier one come near its largest primes, and across the count where
// a bound from the counts alone stops being enough to accept a tree.
TEST(ZAlgorithmBudget, CheckRefusesExactlyWhatTheEstimatePutsBeyondTheBudget)
{
    const struct
    {
        double rate;
        int32_t channels;
        double rangeStart;
    } settingsRows[] = {// A rate at which the largest size scales by 1: the delays are the table's primes, each one
                        // already drawn pushing the next up the table.
                        {48000.0 / 2.05, 1, 1.0},
                        {48000.0 / 2.05, 2, 0.0},
                        {48000.0, 1, 1.0},
                        {192000.0, 4, 0.5},
                        {96000.0, 2, 1.0}};
    const char* texts[] = {"comb",        "1[100comb]",       "10[100comb]",   "12[100comb]", "13[100comb]",
                           "20[100comb]", "30[100comb]",      "50[100comb]",   "70[100comb]", "90[100comb]",
                           "r",           "c(0.5;2000);comb", "3[c(0.5;9000)]"};
    int32_t refused = 0;
    int32_t accepted = 0;
    for (const auto& row : settingsRows)
        for (const char* text : texts)
        {
            ZAlgorithmSettings settings = algotest::Settings(row.rate, 2.0, row.channels);
            settings.delayRangeStart = row.rangeStart;
            settings.delayRangeEnd = 1.0;
            std::unique_ptr<ZAlgorithmNode> root = ParseBudgetText(text);
            ASSERT_TRUE(root) << text;
            const bool beyond = EstimateAlgorithmCost(*root, settings).delayBytes > kAlgorithmMaxDelayBytes;
            bool threw = false;
            try
            {
                CheckAlgorithmCost(*root, settings);
            }
            catch (const ZException&)
            {
                threw = true;
            }
            EXPECT_EQ(threw, beyond) << text << " at " << row.rate << " on " << row.channels;
            (beyond ? refused : accepted) += 1;
        }
    EXPECT_GT(refused, 4);
    EXPECT_GT(accepted, 4);
}

// The estimate follows what configuring takes: the drawn lines at their longest over every channel.
TEST(ZAlgorithmBudget, EstimateCoversTheLinesAConfiguredTreeReserves)
{
    const ZAlgorithmSettings settings = algotest::Settings(48000.0, 2.0, 2);
    for (const char* text : {"8[comb]", "4[allpass];fdn(16)", "r", "c(0.5;100);a(0.5;20)"})
    {
        algotest::Tree tree = algotest::Build(text, settings, 2);
        int64_t reserved = 0;
        // The comb and all-pass lines of the first kind of tree are easy to add up: each holds its longest delay.
        for (const auto& context : tree.contexts)
            for (int32_t k = 0; k < context->longestDelays.GetCount(); ++k)
                reserved += int64_t(context->longestDelays[k]) * int64_t(sizeof(float));
        const ZAlgorithmCost cost = EstimateAlgorithmCost(*tree.root, settings);
        EXPECT_GE(cost.delayBytes, reserved / 2) << text;
        EXPECT_LE(cost.delayBytes, reserved * 3 + (int64_t(1) << 20)) << text;
    }
}

// The estimate counts every node's memory, not the drawn delays alone: what configuring a tree allocates (its
// temporaries included) stays within it for lines, frames, windows, matrices, kernels and the nodes' records, on
// one channel and on several. Lines were rounded up to powers of two (20[100comb] took 222 MB against 148 MB
// counted) and a transient's or a shifter's buffers were not counted at all.
TEST(ZAlgorithmBudget, TheEstimateCoversWhatConfiguringAllocates)
{
    const char* texts[] = {
        "20[100comb]",          "100[a]",         "30[fdn(16)]",    "3[fdn(256)]",   "50[cn[a;a]]",
        "20[cc[a;a]]",          "99[d]",          "20[fdn4]",       "99[stfb[l;l]]", "99[transient]",
        "10[transient(1;0;3)]", "20[pitch]",      "5[pitch(8192)]", "20[spectral]",  "5[spectral(8192)]",
        "99[freqshift]",        "99[cross[l;l]]", "99[f]",          "99[v]"};
    for (const int32_t channels : {1, 3})
        for (const char* text : texts)
        {
            SCOPED_TRACE(std::string(text) + " on " + std::to_string(channels));
            ZAlgorithmSettings settings = algotest::Settings(48000.0, 2.0, channels);
            settings.size = 1.0;
            std::unique_ptr<ZAlgorithmNode> root = ParseBudgetText(text);
            const int64_t estimate = EstimateAlgorithmCost(*root, settings).delayBytes;
            algotest::Tree tree;
            const testsupport::RealtimeCounts counts = testsupport::CountRealtimeViolations(
                [&]
                {
                    tree.root = std::move(root);
                    tree.Configure(settings, channels);
                });
            EXPECT_GT(counts.allocatedBytes, 0);
            EXPECT_LE(counts.allocatedBytes, estimate);
            // And not far above it: a budget that counts ten times what is taken refuses trees that would fit.
            EXPECT_LE(estimate, 4 * counts.allocatedBytes + (int64_t(4) << 20));
        }
}

// Trees whose memory lies beyond the lines are judged by it; texts of tens of millions of lines (99[99[9fdn(256)]]
// drew 22 million delays for 2.8 s before it was refused) are refused from the counts, drawing nothing, and a
// module's trees share one budget: what the others take, a new one cannot.
TEST(ZAlgorithmBudget, NodesMemoryCountsAndAModulesTreesShareTheBudget)
{
    const ZAlgorithmSettings settings = algotest::Settings(48000.0, 2.0, 2);
    for (const char* text : {"10[99[99transient(1;0;10)]]", "99[99[pitch(16384)]]", "99[50[crosslp(24;8192)[l;l]]]",
                             "99[99[fdn(64)]]", "10[99[13comb]]"})
    {
        std::unique_ptr<ZAlgorithmNode> root = ParseBudgetText(text);
        const std::string message = testsupport::MessageOf([&] { CheckAlgorithmCost(*root, settings); });
        EXPECT_NE(message.find("MB of delay memory; more than 1024 MB cannot be accepted."), std::string::npos)
            << text << ": " << message;
    }
    ZAlgorithmSettings wide = algotest::Settings(192000.0, 2.0, 8);
    wide.mode = 4;
    std::unique_ptr<ZAlgorithmNode> lines = ParseBudgetText("99[99[9fdn(256)]]");
    // Drawing is what the counts spare: with no delays drawn, the context's tables stay empty.
    const testsupport::RealtimeCounts drawn =
        testsupport::CountRealtimeViolations([&] { EXPECT_THROW(CheckAlgorithmCost(*lines, wide), ZException); });
    EXPECT_LT(drawn.allocatedBytes, int64_t(1) << 20);

    // Shared: a tree that fits alone does not fit beside others that took most of the budget, and the refusal
    // says what they leave.
    std::unique_ptr<ZAlgorithmNode> big = ParseBudgetText("5[100comb]");
    const int64_t bytes = CheckAlgorithmCost(*big, settings);
    EXPECT_GT(bytes, int64_t(10) << 20);
    EXPECT_NO_THROW(CheckAlgorithmCost(*big, settings, bytes + (int64_t(1) << 20)));
    EXPECT_EQ(testsupport::MessageOf([&] { CheckAlgorithmCost(*big, settings, int64_t(8) << 20); }),
              "Algorithm needs " +
                  std::to_string((EstimateAlgorithmCost(*big, settings).delayBytes + (1 << 20) - 1) >> 20) +
                  " MB of delay memory; the reverb's other algorithms leave 8 of its 1024 MB.");
}

// A count shared by the reverbs of a plug-in: a reservation replaces what its tree counted before, a growth beyond
// the limit leaves the count as it was (another module's build took the room between its judgement and its
// count), a shrink always counts; and the refusals name what limits the tree.
TEST(ZAlgorithmBudget, ASharedCountTakesWhatFitsAndNamesWhatLimits)
{
    constexpr int64_t kMB = int64_t(1) << 20;
    const struct
    {
        int64_t total, oldBytes, newBytes;
        bool taken;
        int64_t after;
    } cases[] = {{0, 0, 100 * kMB, true, 100 * kMB},
                 {900 * kMB, 0, 124 * kMB, true, 1024 * kMB},
                 {900 * kMB, 0, 125 * kMB, false, 900 * kMB},
                 {900 * kMB, 100 * kMB, 224 * kMB, true, 1024 * kMB},
                 {900 * kMB, 100 * kMB, 225 * kMB, false, 900 * kMB},
                 // Over the limit already (a module moved in with its trees): a shrink still counts.
                 {1500 * kMB, 400 * kMB, 300 * kMB, true, 1400 * kMB},
                 {1500 * kMB, 400 * kMB, 0, true, 1100 * kMB}};
    for (const auto& row : cases)
    {
        std::atomic<int64_t> count{row.total};
        EXPECT_EQ(ReserveAlgorithmBytes(count, row.oldBytes, row.newBytes, 1024 * kMB), row.taken)
            << (row.total >> 20) << " " << (row.newBytes >> 20);
        EXPECT_EQ(count.load(), row.after) << (row.total >> 20) << " " << (row.newBytes >> 20);
    }
    using Scope = ZAlgorithmBudgetShare::Scope;
    const struct
    {
        Scope scope;
        int64_t available;
        const char* message;
    } refusals[] = {
        {Scope::Tree, 1024 * kMB, "Algorithm needs 1200 MB of delay memory; more than 1024 MB cannot be accepted."},
        {Scope::Module, 300 * kMB,
         "Algorithm needs 1200 MB of delay memory; the reverb's other algorithms leave 300 of its 1024 MB."},
        {Scope::Graph, 20 * kMB,
         "Algorithm needs 1200 MB of delay memory; the other reverbs' algorithms leave 20 of the 1024 MB they share."},
        {Scope::Graph, -5 * kMB,
         "Algorithm needs 1200 MB of delay memory; the other reverbs' algorithms leave 0 of the 1024 MB they share."}};
    for (const auto& row : refusals)
    {
        ZAlgorithmBudgetShare share;
        share.scope = row.scope;
        share.availableBytes = row.available;
        EXPECT_EQ(testsupport::MessageOf([&] { RefuseAlgorithmCost(1200 * kMB - 5, share); }), row.message);
    }
}

// Eight +100 dB items in series would reach 10^40, beyond a float: the raised signal stops at the level limit,
// so that the tree's output stays finite, through a filter and a comb after them as well.
TEST(ZAlgorithmBudget, LevelsInSeriesKeepTheOutputFinite)
{
    const ZAlgorithmSettings settings = algotest::Settings(48000.0, 2.0, 2);
    for (const char* text :
         {"8l(100)", "8l(100);f(1000)", "8l(100);c;a", "s[8l(100)];8l(100);fl(500)", "p[8l(100);8l(100)];filter(300)"})
    {
        algotest::Tree tree = algotest::Build(text, settings, 2);
        EXPECT_TRUE(OutputStaysFinite(tree, 2, 0.5f)) << text;
    }
    // An attenuating level is left exactly as it was.
    algotest::Tree quiet = algotest::Build("l(-6)", settings, 1);
    float v = 0.5f;
    quiet.root->ProcessChannel(0, &v, &v, 1);
    EXPECT_FLOAT_EQ(v, 0.5f * float(std::exp(-6.0 * 0.11512925464970228)));
}

// Raised transients in series, products inside feedback groups (each round squares the loop's values, which past
// about 1.2 reached infinity within three blocks) and nonlinear items in every kind of loop: the tree's own output
// stays finite block after block, and through the tree runner within the level limit.
TEST(ZAlgorithmBudget, NonlinearItemsInSeriesAndInLoopsKeepTheOutputFinite)
{
    const ZAlgorithmSettings settings = algotest::Settings(48000.0, 2.0, 2);
    for (const char* text :
         {"20transient(2)", "20transient(2);c;a", "p[10transient(5);10transient(5)];f(500)", "cni[mul]", "combni[mul]",
          "xni[mul]", "xn[mul]", "cn[mul]", "cnb[mul]", "stfb[mul;d(3)]", "an[mul]", "cn[transient(5);transient(5)]",
          "cc[mul;mul]", "fdn(4)[mul;mul;mul;mul]", "20mul", "xn[p[mul;l(20)];f(300)]"})
    {
        SCOPED_TRACE(text);
        algotest::Tree tree = algotest::Build(text, settings, 2);
        ASSERT_TRUE(tree.root);
        std::vector<std::vector<float>> data(2, std::vector<float>(512));
        float* io[2] = {data[0].data(), data[1].data()};
        bool finite = true;
        for (int32_t block = 0; block < 48 && finite; ++block)
        {
            for (auto& channel : data)
                for (size_t i = 0; i < channel.size(); ++i)
                    channel[i] = block < 24 ? 2.0f * float(std::sin(0.05 * double(i + 512 * size_t(block)))) : 0.0f;
            if (tree.root->IsMultiChannel())
                tree.root->Process(io, io, 512, 2);
            else
                for (int32_t c = 0; c < 2; ++c)
                    tree.root->ProcessChannel(c, io[c], io[c], 512);
            for (const auto& channel : data)
                for (const float v : channel)
                    finite = finite && std::isfinite(v);
            EXPECT_TRUE(finite) << "block " << block;
        }
        // The runner guards the output once more: within the limit, whatever the tree gave.
        for (auto& channel : data)
            std::fill(channel.begin(), channel.end(), 3.0f);
        RunAlgorithmTree(*tree.root, io, io, 512, 2);
        for (const auto& channel : data)
            for (const float v : channel)
                ASSERT_LE(std::fabs(v), kAlgorithmLevelLimit);
    }
}

// The runner's guard: a NaN the tree passes on becomes 0, magnitudes stop at the limit, and what lies within it
// (signed zeros included) comes out bit for bit as the tree gave it.
TEST(ZAlgorithmBudget, TheTreeRunnerGuardsTheOutputAndLeavesTheRestAsItIs)
{
    const ZAlgorithmSettings settings = algotest::Settings(48000.0, 2.0, 1);
    algotest::Tree wire = algotest::Build("l(0)", settings, 1);
    const float in[] = {std::nanf(""), std::numeric_limits<float>::infinity(), -3e20f, -0.0f, 0.25f, -1e12f, 3e-30f};
    const float out[] = {0.0f, kAlgorithmLevelLimit, -kAlgorithmLevelLimit, -0.0f, 0.25f, -1e12f, 3e-30f};
    float data[std::size(in)];
    std::copy(std::begin(in), std::end(in), data);
    float* io[1] = {data};
    RunAlgorithmTree(*wire.root, io, io, int32_t(std::size(in)), 1);
    for (size_t i = 0; i < std::size(in); ++i)
        EXPECT_EQ(std::bit_cast<uint32_t>(data[i]), std::bit_cast<uint32_t>(out[i])) << i;
}

// The measured load is a finite share of real time that grows with the tree's work (hundreds of lines in one
// network against a plain gain); the status text appears above 1. How far above or below 1 a tree measures depends
// on the machine and the build, so only the text's rule is pinned to numbers.
TEST(ZAlgorithmBudget, MeasuredLoadNamesTreesThatCannotRunInRealTime)
{
    const ZAlgorithmSettings settings = algotest::Settings(48000.0, 2.0, 2);
    algotest::Tree heavy = algotest::Build("fdn(256)", settings, 2);
    const double load = MeasureAlgorithmLoad(*heavy.root, settings, 512);
    EXPECT_TRUE(std::isfinite(load));
    EXPECT_GT(load, 0.0);
    algotest::Tree light = algotest::Build("l(-3)", settings, 2);
    EXPECT_LT(MeasureAlgorithmLoad(*light.root, settings, 512), load);

    EXPECT_TRUE(AlgorithmLoadWarning(0.5).IsEmpty());
    EXPECT_TRUE(AlgorithmLoadWarning(std::nan("")).IsEmpty());
    EXPECT_EQ(AlgorithmLoadWarning(4.0).ToUTF8String(),
              "Algorithm takes 400 % of real time to run: the audio will break up.");
}
