#include "library/modules/reverb/algorithm/ZAlgorithmBudget.h"

#include "library/core/ZException.h"
#include "tests/modules/reverb/algorithm/ZAlgorithmTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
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
