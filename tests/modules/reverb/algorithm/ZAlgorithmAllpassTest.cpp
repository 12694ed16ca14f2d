#include "library/modules/reverb/algorithm/ZAlgorithmAllpass.h"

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
}  // namespace algorithmallpasstest
