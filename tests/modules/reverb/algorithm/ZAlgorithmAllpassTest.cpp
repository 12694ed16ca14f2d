#include "library/modules/reverb/algorithm/ZAlgorithmAllpass.h"
#include "library/modules/reverb/algorithm/ZAlgorithmSerial.h"

#include "tests/modules/reverb/algorithm/ZAlgorithmTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace algorithmallpasstest
{
// w[t] = x[t] - c w[t - d] (flushed), y[t] = c w[t] + w[t - d], one sample after the other.
std::vector<float> Reference(const std::vector<float>& x, int32_t d, float c)
{
    std::vector<float> w, y;
    for (float v : x)
    {
        const float z = w.size() >= size_t(d) ? w[w.size() - size_t(d)] : 0.0f;
        const float u = ZAlgorithmBlock::Flush(v - c * z);
        w.push_back(u);
        y.push_back(c * u + z);
    }
    return y;
}

struct AllpassCase
{
    const char* name;
    const char* text;
    int32_t block;  // host block; longer than the ring in some cases, one sample in another
    bool separate;  // output to another buffer instead of in place
};

// The all-pass gives the recurrence's bits for any block, longer or shorter than its ring, in place or not, and
// allocates nothing while it runs.
TEST(ZAlgorithmAllpass, BlocksOfAnyLengthGiveTheRecurrencesBits)
{
    const AllpassCase cases[] = {
        {"short ring, long blocks", "a(0.7;0.4)", 512, false},
        {"short ring, one sample", "a(0.7;0.4)", 1, false},
        {"ring of 2.3 ms, odd blocks", "a(0.6;2.3)", 37, true},
        {"ring of 4.7 ms, blocks of 1000", "a(0.7;4.7)", 1000, false},
        {"negative gain", "a(-0.5;1.1)", 64, true},
    };
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> x(6000);
    for (float& v : x)
        v = d(rng);
    for (const AllpassCase& k : cases)
    {
        algotest::Tree tree = algotest::Build(k.text, algotest::Settings());
        auto& ap = dynamic_cast<ZAlgorithmAllpass&>(*tree.root);
        const std::vector<float> expected = Reference(x, ap.GetRingLength(0), ap.GetCoefficient(0));
        std::vector<float> io = x, out(x.size());
        for (size_t at = 0; at < x.size(); at += size_t(k.block))
        {
            const int32_t n = int32_t(std::min(size_t(k.block), x.size() - at));
            float* y = k.separate ? out.data() + at : io.data() + at;
            EXPECT_REALTIME_SAFE(ap.ProcessChannel(0, io.data() + at, y, n));
        }
        const std::vector<float>& got = k.separate ? out : io;
        for (size_t t = 0; t < x.size(); ++t)
            ASSERT_EQ(std::bit_cast<uint32_t>(got[t]), std::bit_cast<uint32_t>(expected[t]))
                << k.name << " t = " << t << ": " << got[t] << " against " << expected[t];
    }
}
struct ChainCase
{
    const char* name;
    const char* text;
    int32_t block;
    bool separate;
};

// All-passes in series, which the series runs in one call where it can, give the bits of their children run one
// after the other, for any block, in place or not, across nine stages in a row, with a short ring or a
// nested all-pass between them and a pitch node at no shift before them; nothing allocates.
TEST(ZAlgorithmAllpass, ChainsInSeriesGiveTheBitsOfTheirStagesOneByOne)
{
    const char* const six = "pitch(2048;0;0;0);a(0.7;4.7);a(0.7;3.6);a(0.6;2.3);a(0.7;6.1);a(0.6;1.7);a(0.6;1.1)";
    const char* const nine = "a(0.7;4.7);a(0.7;3.6);a(0.6;2.3);a(0.7;6.1);a(0.6;1.7);a(0.6;1.1);a(0.5;2.9);"
                             "a(-0.6;1.3);a(0.7;0.9)";
    const char* const broken = "a(0.7;4.7);a(0.7;0.3);a(0.6;2.3);a(0.7;6.1);an(0.5;1.9)[a(0.6;0.7)];a(0.6;1.7);"
                               "a(0.6;1.1)";
    const ChainCase cases[] = {
        {"six after a pitch at no shift, blocks of 64", six, 64, false},
        {"six, one sample", six, 1, true},
        {"six, odd blocks", six, 37, true},
        {"nine, blocks of 1000", nine, 1000, false},
        {"nine, blocks of 64", nine, 64, true},
        {"short ring and nested all-pass between, blocks of 64", broken, 64, false},
        {"short ring and nested all-pass between, odd blocks", broken, 129, true},
        // Rings of 13 and 15 samples, under two vectors: what a vector across the end writes before the end would
        // lie among the first eight samples, which the vector's store at the start then writes over.
        {"rings of 13 and 15 samples, blocks of 8", "a(0.7;4.7);a(0.7;0.27);a(0.6;2.3);a(0.5;0.31)", 8, false},
        {"rings of 13 and 15 samples, blocks of 16", "a(0.7;4.7);a(0.7;0.27);a(0.6;2.3);a(0.5;0.31)", 16, true},
    };
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> x(6000);
    for (float& v : x)
        v = d(rng);
    constexpr int32_t kChannels = 2;
    for (const ChainCase& k : cases)
    {
        // The reference: a tree built alike whose children each take the whole signal in turn.
        algotest::Tree one = algotest::Build(k.text, algotest::Settings(48000.0, 2.0, kChannels), kChannels);
        algotest::Tree chain = algotest::Build(k.text, algotest::Settings(48000.0, 2.0, kChannels), kChannels);
        auto& reference = dynamic_cast<ZAlgorithmSerial&>(*one.root);
        for (int32_t c = 0; c < kChannels; ++c)
        {
            std::vector<float> expected = x;
            for (int32_t i = 0; i < reference.GetChildCount(); ++i)
                for (size_t at = 0; at < x.size(); at += 500)
                    reference.GetChild(i).ProcessChannel(c, expected.data() + at, expected.data() + at, 500);
            std::vector<float> io = x, out(x.size(), 0.0f);
            for (size_t at = 0; at < x.size(); at += size_t(k.block))
            {
                const int32_t n = int32_t(std::min(size_t(k.block), x.size() - at));
                float* y = k.separate ? out.data() + at : io.data() + at;
                EXPECT_REALTIME_SAFE(chain.root->ProcessChannel(c, io.data() + at, y, n));
            }
            const std::vector<float>& got = k.separate ? out : io;
            for (size_t t = 0; t < x.size(); ++t)
                ASSERT_EQ(std::bit_cast<uint32_t>(got[t]), std::bit_cast<uint32_t>(expected[t]))
                    << k.name << " channel " << c << " t = " << t << ": " << got[t] << " against " << expected[t];
        }
    }
}
// A chain follows its rings through set-up: configured again at other rates (each ring stretched over a new
// length, without a reset in between) it gives the bits of its stages run one by one on a tree taken through
// the same steps; released (Reset), it passes the block on untouched, and configured after that it starts from
// silence as they do. Nothing allocates.
TEST(ZAlgorithmAllpass, ChainsFollowTheirRingsThroughResetAndConfiguration)
{
    const char* const text = "a(0.7;4.7);a(0.7;3.6);a(0.6;2.3);a(0.7;6.1);a(0.6;1.1)";
    constexpr int32_t kChannels = 2;
    constexpr size_t kBlock = 64;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> x(4000);
    for (float& v : x)
        v = d(rng);
    algotest::Tree chain = algotest::Build(text, algotest::Settings(48000.0, 2.0, kChannels), kChannels);
    algotest::Tree one = algotest::Build(text, algotest::Settings(48000.0, 2.0, kChannels), kChannels);
    auto& reference = dynamic_cast<ZAlgorithmSerial&>(*one.root);
    const auto compare = [&](const char* step, bool released)
    {
        for (int32_t c = 0; c < kChannels; ++c)
        {
            std::vector<float> expected = x;
            if (!released)
                for (int32_t i = 0; i < reference.GetChildCount(); ++i)
                    for (size_t at = 0; at < x.size(); at += 500)
                        reference.GetChild(i).ProcessChannel(c, expected.data() + at, expected.data() + at, 500);
            std::vector<float> io = x;
            for (size_t at = 0; at < io.size(); at += kBlock)
            {
                const int32_t n = int32_t(std::min(kBlock, io.size() - at));
                EXPECT_REALTIME_SAFE(chain.root->ProcessChannel(c, io.data() + at, io.data() + at, n));
            }
            for (size_t t = 0; t < x.size(); ++t)
                ASSERT_EQ(std::bit_cast<uint32_t>(io[t]), std::bit_cast<uint32_t>(expected[t]))
                    << step << ", channel " << c << " t = " << t << ": " << io[t] << " against " << expected[t];
        }
    };
    compare("configured", false);
    for (double rate : {96000.0, 32000.0})
    {
        chain.Configure(algotest::Settings(rate, 2.0, kChannels), kChannels);
        one.Configure(algotest::Settings(rate, 2.0, kChannels), kChannels);
        compare("configured again", false);
    }
    chain.root->Reset();
    one.root->Reset();
    compare("released", true);
    chain.Configure(algotest::Settings(44100.0, 2.0, kChannels), kChannels);
    one.Configure(algotest::Settings(44100.0, 2.0, kChannels), kChannels);
    compare("configured after the release", false);
}
// The chains keep a stage's position with its samples, and set-up gives it back to the ring before it works on it:
// configured again (at its own rate, where every ring keeps its length, history and position, and at others,
// where each ring's history is stretched from its position on) a chain of all-passes gives the bits of nested
// all-passes without children, whose lattices run the same operations on rings that keep their own positions.
// Blocks of whole vectors and odd ones, rings shorter and longer than the block.
TEST(ZAlgorithmAllpass, ChainsKeepTheirPositionsThroughConfigurationAsRingsDo)
{
    const struct
    {
        const char* chain;
        const char* rings;
        const char* shape;  // of the rings' tree
        size_t block;
    } cases[] = {
        {"a(0.7;4.7);a(0.7;3.6);a(0.6;0.3);a(0.6;1.1)", "an(0.7;4.7);an(0.7;3.6);an(0.6;0.3);an(0.6;1.1)",
         "serial[allpassn,allpassn,allpassn,allpassn]", 64},
        {"a(0.7;4.7);a(0.7;3.6);a(0.6;0.3);a(0.6;1.1)", "an(0.7;4.7);an(0.7;3.6);an(0.6;0.3);an(0.6;1.1)",
         "serial[allpassn,allpassn,allpassn,allpassn]", 37},
        {"a(0.7;0.5);a(-0.6;1.3)", "an(0.7;0.5);an(-0.6;1.3)", "serial[allpassn,allpassn]", 512},
    };
    constexpr int32_t kChannels = 2;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> x(3000);
    for (float& v : x)
        v = d(rng);
    for (const auto& k : cases)
    {
        algotest::Tree chain = algotest::Build(k.chain, algotest::Settings(48000.0, 2.0, kChannels), kChannels);
        algotest::Tree rings = algotest::Build(k.rings, algotest::Settings(48000.0, 2.0, kChannels), kChannels);
        ASSERT_EQ(algotest::Shape(rings.root.get()), k.shape);
        for (double rate : {48000.0, 48000.0, 96000.0, 44100.0, 44100.0})
        {
            chain.Configure(algotest::Settings(rate, 2.0, kChannels), kChannels);
            rings.Configure(algotest::Settings(rate, 2.0, kChannels), kChannels);
            for (int32_t c = 0; c < kChannels; ++c)
            {
                std::vector<float> got = x, expected = x;
                for (size_t at = 0; at < x.size(); at += k.block)
                {
                    const int32_t n = int32_t(std::min(k.block, x.size() - at));
                    EXPECT_REALTIME_SAFE(chain.root->ProcessChannel(c, got.data() + at, got.data() + at, n));
                    rings.root->ProcessChannel(c, expected.data() + at, expected.data() + at, n);
                }
                for (size_t t = 0; t < x.size(); ++t)
                    ASSERT_EQ(std::bit_cast<uint32_t>(got[t]), std::bit_cast<uint32_t>(expected[t]))
                        << k.chain << " at " << rate << " Hz, blocks of " << k.block << ", channel " << c
                        << " t = " << t;
            }
        }
    }
}
}  // namespace algorithmallpasstest
