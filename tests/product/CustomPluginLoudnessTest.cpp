// The loudness meter on the product's own output: bursts of noise through the default reverb, read beside
// libebur128.
#include "tests/dsp/loudness/ZLoudnessPeer.h"
#include "tests/product/ZProductTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
TEST(CustomPluginLoudnessTest, MeterReadsTheRenderedReverbAsLibebur128)
{
    for (const double rate : {44100.0, 48000.0})
    {
        producttest::Product product(rate);
        // Half-second bursts of decaying noise every two seconds: the tails between them exercise the gates.
        const int32_t total = int32_t(8.0 * rate);
        producttest::Channels in(2, std::vector<float>(size_t(total), 0.0f));
        std::mt19937 rng(5u);
        std::normal_distribution<float> noise(0.0f, 0.2f);
        for (int32_t i = 0; i < total; ++i)
        {
            const double t = std::fmod(double(i) / rate, 2.0);
            const float envelope = t < 0.5 ? float(std::exp(-8.0 * t)) : 0.0f;
            in[0][size_t(i)] = envelope * noise(rng);
            in[1][size_t(i)] = envelope * noise(rng);
        }
        const producttest::Channels out = product.Render(in);
        const loudnesstest::PeerDifference worst = loudnesstest::CompareWithPeer(out, rate, 11u);
        EXPECT_GT(worst.readings, 100);
        // The reverb's tails are there to be measured.
        EXPECT_GT(worst.integratedAtEnd, -50.0) << rate;
        EXPECT_LE(worst.momentary, 0.1) << rate;
        EXPECT_LE(worst.shortTerm, 0.1) << rate;
        EXPECT_LE(worst.integrated, 0.1) << rate;
    }
}
}  // namespace
