#include "library/modules/reverb/ZGlideDelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
std::vector<float> Ramp(int32_t n, float start)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        v[size_t(i)] = start + float(i);
    return v;
}
}  // namespace

TEST(ZGlideDelayLine, FirstUseDelaysExactly)
{
    ZGlideDelayLine line;
    EXPECT_TRUE(line.SetDelay(5));
    EXPECT_EQ(line.GetRingSize(), 8);
    auto x = Ramp(300, 1.0f);
    // Pieces of 1, 16 and 128 samples all give the same delay.
    line.Process(x.data(), 1);
    line.Process(x.data() + 1, 20);
    line.Process(x.data() + 21, 279);
    for (int32_t i = 0; i < 300; ++i)
        ASSERT_EQ(x[size_t(i)], i < 5 ? 0.0f : float(i - 4)) << i;
    EXPECT_FALSE(line.SetDelay(5));
}

TEST(ZGlideDelayLine, LongFixedDelayThroughPieces)
{
    ZGlideDelayLine line;
    line.SetDelay(960);
    auto x = Ramp(4000, 1.0f);
    for (int32_t done = 0; done < 4000; done += 500)
        line.Process(x.data() + done, 500);
    for (int32_t i = 960; i < 4000; ++i)
        ASSERT_EQ(x[size_t(i)], float(i - 959));
}

TEST(ZGlideDelayLine, ChangeGlidesOverTheNewDelay)
{
    // 10 ms to 20 ms at 48 kHz: a glide over 960 samples at speed 0.5, then fixed at 960 samples.
    ZGlideDelayLine line;
    line.SetDelay(480);
    auto warm = Ramp(2000, 1.0f);
    line.Process(warm.data(), 2000);
    EXPECT_TRUE(line.SetDelay(960));
    EXPECT_TRUE(line.IsGliding());
    EXPECT_EQ(line.GetGlideLeft(), 960);
    EXPECT_DOUBLE_EQ(line.GetGlideSpeed(), 0.5);
    auto x = Ramp(3000, 2001.0f);
    line.Process(x.data(), 3000);
    EXPECT_FALSE(line.IsGliding());
    // During the glide the output slows to half speed without a jump.
    for (int32_t i = 1; i < 960; ++i)
        ASSERT_NEAR(x[size_t(i)] - x[size_t(i - 1)], 0.5f, 1e-3f) << i;
    for (int32_t i = 960; i < 3000; ++i)
        ASSERT_EQ(x[size_t(i)], float(2001 + i - 960)) << i;
}

TEST(ZGlideDelayLine, GrowKeepsHistoryInOrder)
{
    ZGlideDelayLine line;
    line.SetDelay(3);  // ring of 4
    auto x = Ramp(10, 1.0f);
    line.Process(x.data(), 10);
    line.SetDelay(100);  // grows to 128 and glides from 3 to 100
    auto y = Ramp(400, 11.0f);
    line.Process(y.data(), 400);
    EXPECT_EQ(line.GetRingSize(), 128);
    EXPECT_NEAR(y[0], 8.0f, 1e-6f);  // the sample written 3 ago
    for (int32_t i = 100; i < 400; ++i)
        ASSERT_EQ(y[size_t(i)], float(11 + i - 100));
}

TEST(ZGlideDelayLine, ResetRequestMakesTheNextCallAFirstUse)
{
    ZGlideDelayLine line;
    line.SetDelay(200);
    auto x = Ramp(300, 1.0f);
    line.Process(x.data(), 300);
    line.SetDelay(100);
    line.RequestReset();
    EXPECT_TRUE(line.SetDelay(50));
    EXPECT_FALSE(line.IsGliding());
    EXPECT_EQ(line.GetRingSize(), 64);
    auto y = Ramp(100, 1.0f);
    line.Process(y.data(), 100);
    for (int32_t i = 0; i < 100; ++i)
        ASSERT_EQ(y[size_t(i)], i < 50 ? 0.0f : float(i - 49));
}

TEST(ZGlideDelayLine, ZeroDelayPassesThrough)
{
    ZGlideDelayLine line;
    EXPECT_TRUE(line.SetDelay(0));
    auto x = Ramp(10, 1.0f);
    line.Process(x.data(), 10);
    EXPECT_EQ(x[3], 4.0f);
}
