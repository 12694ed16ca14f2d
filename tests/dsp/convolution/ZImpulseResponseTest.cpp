#include "library/dsp/convolution/ZImpulseResponse.h"

#include "tests/dsp/ZDspTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// A decaying noise tail of about half a second.
std::vector<float> Tail(size_t n, uint32_t seed)
{
    std::vector<float> v = dsptest::Noise(n, seed);
    for (size_t i = 0; i < n; ++i)
        v[i] *= float(std::exp(-double(i) / 4000.0));
    return v;
}
}

TEST(ZImpulseResponse, GainOfSimpleResponses)
{
    const float unit = 1.0f;
    EXPECT_NEAR(ZImpulseResponse::ComputeLoudnessGain(48000.0, &unit, 1, 0), 1.0, 1e-5);
    const float half = 0.5f;
    EXPECT_NEAR(ZImpulseResponse::ComputeLoudnessGain(48000.0, &half, 1, 0), 2.0, 1e-5);
    // A pure delay keeps the loudness too (the measured stretch holds slightly different noise).
    std::vector<float> delayed(300, 0.0f);
    delayed[299] = 1.0f;
    EXPECT_NEAR(ZImpulseResponse::ComputeLoudnessGain(44100.0, delayed.data(), 300, 0), 1.0, 1e-3);
    // Silence: no scaling.
    const std::vector<float> zeros(1000, 0.0f);
    EXPECT_EQ(ZImpulseResponse::ComputeLoudnessGain(48000.0, zeros.data(), 1000, 0), 1.0);
    // Unusable arguments: no scaling.
    EXPECT_EQ(ZImpulseResponse::ComputeLoudnessGain(0.0, &unit, 1, 0), 1.0);
    EXPECT_EQ(ZImpulseResponse::ComputeLoudnessGain(48000.0, &unit, 0, 0), 1.0);
    EXPECT_EQ(ZImpulseResponse::ComputeLoudnessGain(std::nan(""), &unit, 1, 0), 1.0);
}

TEST(ZImpulseResponse, GainIsRepeatableAndScalesInversely)
{
    const std::vector<float> tail = Tail(24000, 3);
    const double gain = ZImpulseResponse::ComputeLoudnessGain(48000.0, tail.data(), 24000, 0);
    EXPECT_EQ(ZImpulseResponse::ComputeLoudnessGain(48000.0, tail.data(), 24000, 0), gain);
    std::vector<float> doubled = tail;
    for (float& v : doubled)
        v *= 2.0f;
    EXPECT_NEAR(ZImpulseResponse::ComputeLoudnessGain(48000.0, doubled.data(), 24000, 0), gain / 2.0, gain * 1e-5);

    // The scaled response brings the K-weighted level of a long noise back to that of the noise itself.
    std::vector<float> scaled = tail;
    for (float& v : scaled)
        v *= float(gain);
    const std::vector<float> x = dsptest::Noise(96000, 4);
    double dry = 0.0, wet = 0.0;
    for (size_t t = 48000; t < x.size(); t += 11)
    {
        double y = 0.0;
        for (size_t j = 0; j < scaled.size(); ++j)
            y += double(scaled[j]) * double(x[t - j]);
        wet += y * y;
        dry += double(x[t]) * double(x[t]);
    }
    // White noise through a noise tail stays white: the plain levels agree within a decibel.
    EXPECT_NEAR(10.0 * std::log10(wet / dry), 0.0, 1.0);
}
