// Silence skipped (the module slept through it) leaves a tree where running that silence through it would have:
// the sound after it comes out the same. A tree that neither ran nor skipped it sounds different, so each case
// shows that the node keeps time.

#include "library/modules/reverb/algorithm/ZAlgorithmNode.h"
#include "tests/modules/reverb/algorithm/ZAlgorithmTestSupport.h"
#include "tests/modules/reverb/algorithm/ZRingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace nodeskiptest
{
using Channels = std::vector<std::vector<float>>;

double DifferenceDb(const Channels& a, const Channels& b)
{
    double difference = 0.0;
    double energy = 0.0;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
        {
            const double d = double(a[c][i]) - double(b[c][i]);
            difference += d * d;
            energy += double(a[c][i]) * double(a[c][i]);
        }
    return difference > 0.0 ? 10.0 * std::log10(difference / energy) : -400.0;
}

TEST(ZAlgorithmNodeSkip, SkippedSilenceLeavesTheTreeAsRunSilenceWould)
{
    // The oscillators and framed nodes, alone, inside containers, and as the product's first engine builds them.
    const char* const texts[] = {
        "tremolo(1;2)",
        "autopan(1;1)",
        "freqshift(1000;50)",
        "filteramod(1;1;20;0;100)",
        "vibrato(2;3)",
        "pitch(1024;7;0;0)",
        "s[tremolo(1;2);freqshift(1000;50)]",
        "p[vibrato(2;3);pitch(1024;-5;0;0)]",
        "pitch(2048;c;0;0);a(0.7;4.7);a(0.6;1.1);reverb",
    };
    const ZAlgorithmSettings settings = ringtest::RingSettings(4, 2.0, 2);
    const Channels sound = {ringtest::Noise(6000, 3), ringtest::Noise(6000, 4)};
    for (const char* text : texts)
        for (const int32_t silence : {300, 5000})
        {
            SCOPED_TRACE(testing::Message() << text << ", " << silence << " samples");
            algotest::Tree ran = algotest::Build(text, settings, 2);
            algotest::Tree skipped = algotest::Build(text, settings, 2);
            algotest::Tree held = algotest::Build(text, settings, 2);
            ringtest::RunChannels(*ran.root, Channels(2, std::vector<float>(size_t(silence), 0.0f)), 256);
            skipped.root->SkipSilence(silence);
            const Channels expected = ringtest::RunChannels(*ran.root, sound, 256);
            EXPECT_LT(DifferenceDb(expected, ringtest::RunChannels(*skipped.root, sound, 256)), -120.0);
            EXPECT_GT(DifferenceDb(expected, ringtest::RunChannels(*held.root, sound, 256)), -60.0);
        }
}

// The spectral decay draws its phases from a process-wide generator, so its sound differs from run to run; where
// that sound starts does not: the first frame that holds a click after the silence.
TEST(ZAlgorithmNodeSkip, TheSpectralDecayHearsAClickOnTheFramesOfAnUnbrokenRun)
{
    const ZAlgorithmSettings settings = ringtest::RingSettings(4, 2.0, 1);
    Channels click(1, std::vector<float>(4096, 0.0f));
    click[0][0] = 1.0f;
    const auto firstSound = [&](algotest::Tree& tree)
    {
        const Channels out = ringtest::RunChannels(*tree.root, click, 256);
        const auto at = std::find_if(out[0].begin(), out[0].end(), [](float v) { return v != 0.0f; });
        return int32_t(at - out[0].begin());
    };
    for (const int32_t silence : {100, 5000})
    {
        SCOPED_TRACE(silence);
        algotest::Tree ran = algotest::Build("spectral(1024;0)", settings, 1);
        algotest::Tree skipped = algotest::Build("spectral(1024;0)", settings, 1);
        algotest::Tree held = algotest::Build("spectral(1024;0)", settings, 1);
        ringtest::RunChannels(*ran.root, Channels(1, std::vector<float>(size_t(silence), 0.0f)), 256);
        skipped.root->SkipSilence(silence);
        const int32_t expected = firstSound(ran);
        EXPECT_LT(expected, 4096);
        EXPECT_EQ(firstSound(skipped), expected);
        EXPECT_NE(firstSound(held), expected);
    }
}
}
