#include "library/dsp/blocks/ZCrossfadeGains.h"

#include <gtest/gtest.h>

TEST(ZCrossfadeGains, Curves)
{
    struct Case
    {
        int32_t type;
        double x;
        float in, out;
    };
    const Case cases[] = {
        {0, 0.25, 0.0625f, 0.5625f},   {1, 0.25, 0.25f, 0.75f}, {2, 0.5, 0.70710677f, 0.70710677f},
        {3, 0.25, 0.5f, 1.0f},         {3, 0.75, 1.0f, 0.5f},   {4, 0.5, 1.0f, 1.0f},
        {5, 0.25, 0.5f, 1.0f},         {5, 0.0, 0.0f, 1.0f},    {6, 0.5, 1.0f, 1.0f},
        {6, 0.125, 0.70710677f, 1.0f}, {7, 0.125, 0.5f, 1.0f},  {7, 1.0, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        float in = -1.0f, out = -1.0f;
        ComputeCrossfadeGains(c.type, c.x, in, out);
        EXPECT_NEAR(in, c.in, 1e-6f) << c.type << " at " << c.x;
        EXPECT_NEAR(out, c.out, 1e-6f) << c.type << " at " << c.x;
    }
}

TEST(ZCrossfadeGains, UnknownTypesLeaveTheOutputs)
{
    float in = 3.0f, out = 4.0f;
    ComputeCrossfadeGains(8, 0.5, in, out);
    ComputeCrossfadeGains(-1, 0.5, in, out);
    EXPECT_EQ(in, 3.0f);
    EXPECT_EQ(out, 4.0f);
}
