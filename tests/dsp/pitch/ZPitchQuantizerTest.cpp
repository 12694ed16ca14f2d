#include "library/dsp/pitch/ZPitchQuantizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace
{
ZPitchQuantizer Only(std::initializer_list<int> classes)
{
    ZPitchQuantizer q;
    for (bool& a : q.allowed)
        a = false;
    for (int c : classes)
        q.allowed[c] = true;
    return q;
}
}

TEST(ZPitchQuantizer, ConstructionAndCoefficients)
{
    ZPitchQuantizer q;
    EXPECT_EQ(q.speed, 0.5);
    EXPECT_EQ(q.depth, 0.5);
    EXPECT_EQ(q.lastInput, -1.0);
    EXPECT_EQ(q.output, -1.0);
    EXPECT_EQ(q.glide, 0.0);
    for (bool a : q.allowed)
        EXPECT_TRUE(a);
    q.sampleRate = 48000.0;
    q.speed = 0.25;
    q.depth = 1.0;
    q.UpdateCoefficients();
    EXPECT_DOUBLE_EQ(q.glideIncrement, 1.0 / (std::pow(0.75, 4) * 48000.0 + 1.0));
    EXPECT_EQ(q.smoothingSamples, 0.0);
}

TEST(ZPitchQuantizer, Snap)
{
    struct Case
    {
        std::initializer_list<int> classes;
        double x;
        int expected;
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 60.4, 60},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 60.5, 60},  // ties to even
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 61.5, 62},
        {{2, 10}, 60.4, 62},  // r = 60, s = +1: 61, 59, then 62
        {{2, 10}, 60.6, 62},  // r = 61, s = -1: 60, 62
        {{2, 10}, 59.6, 58},  // r = 60, s = -1: 59, 61, 58
        {{7}, 60.2, 55},  // r + 5 = 65 is class 5, r - 5 = 55 is class 7
        {{6}, 60.2, 66},  // only r + 6 reaches class 6
        {{}, 60.0, -1},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, -0.7, -1},  // negative note
        {{11}, -0.2, -1},  // r = 0, s = -1: the candidate -1 is negative
        {{0}, std::nan(""), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Only(c.classes).Snap(c.x), c.expected) << c.x;
}

TEST(ZPitchQuantizer, FullSpeedAndDepthLandOnTheNoteAfterOneBlock)
{
    ZPitchQuantizer q;
    q.sampleRate = 44100.0;
    q.speed = 1.0;
    q.depth = 1.0;
    q.UpdateCoefficients();
    q.Process(60.3, 256);
    EXPECT_EQ(q.noteIndex, 60);
    EXPECT_EQ(q.output, 60.3);  // the glide starts at 0
    EXPECT_EQ(q.glide, 1.0);
    q.Process(60.3, 256);
    EXPECT_DOUBLE_EQ(q.output, 60.0);
    // A new target note restarts the glide: the first block after the change is uncorrected.
    q.Process(62.2, 256);
    EXPECT_EQ(q.noteIndex, 62);
    EXPECT_EQ(q.output, 62.2);
    q.Process(62.2, 256);
    EXPECT_DOUBLE_EQ(q.output, 62.0);
}

TEST(ZPitchQuantizer, DeviationFollowsWithItsTimeConstant)
{
    ZPitchQuantizer q;
    q.sampleRate = 48000.0;
    q.speed = 1.0;
    q.depth = 0.0;  // time constant of one second
    q.UpdateCoefficients();
    const double e = std::exp(-480.0 / 48000.0);
    double expected = 0.0;
    for (int block = 0; block < 50; ++block)
    {
        const double glide = block == 0 ? 0.0 : 1.0;
        q.Process(64.4, 480);
        expected = (expected - 0.4) * e + 0.4;
        ASSERT_NEAR(q.output, 64.4 - expected * glide, 1e-12) << block;
    }
    // With every note allowed the output converges to the rounded note.
    for (int block = 0; block < 3000; ++block)
        q.Process(64.4, 480);
    EXPECT_NEAR(q.output, 64.0, 1e-9);
}

TEST(ZPitchQuantizer, NothingAllowedPassesTheInput)
{
    ZPitchQuantizer q = Only({});
    q.Process(60.7, 128);
    EXPECT_EQ(q.output, 60.7);
    EXPECT_EQ(q.noteIndex, -1);
    EXPECT_EQ(q.lastInput, 60.7);
    ZPitchQuantizer low = Only({11});
    low.Process(-0.2, 128);
    EXPECT_EQ(low.output, -0.2);
    EXPECT_EQ(low.noteIndex, -1);
    // A block of no samples changes nothing.
    low.Process(50.0, 0);
    EXPECT_EQ(low.lastInput, -0.2);
}
