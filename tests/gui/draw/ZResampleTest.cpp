// The samplers against their formulas, resized copies, halving, rescaling, colour bleeding and the Overlay line.

#include "library/gui/draw/ZBitmap.h"
#include "tests/gui/draw/ZDrawTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace drawtest;

namespace
{
int Byte(uint32_t p, int shift) { return int((p >> shift) & 255); }

// Bilinear: cell by truncation (limited to size - 2), 8-bit weights round(255 * fraction), rows then columns.
uint32_t ReferenceBilinear(const ZBitmap& b, float x, float y)
{
    const int ix = std::clamp(int(x), 0, b.GetWidth() - 2), iy = std::clamp(int(y), 0, b.GetHeight() - 2);
    const int wx = int(std::lrint(255.0f * (x - float(ix)))), wy = int(std::lrint(255.0f * (y - float(iy))));
    const auto mix = [](uint32_t p, uint32_t q, int w)
    {
        if (w == 255)
            return q;
        if (w == 0)
            return p;
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= uint32_t((Byte(q, shift) * w + Byte(p, shift) * (255 - w)) >> 8) << shift;
        return out;
    };
    return mix(mix(b.PixelAt(ix, iy), b.PixelAt(ix + 1, iy), wx),
               mix(b.PixelAt(ix, iy + 1), b.PixelAt(ix + 1, iy + 1), wx), wy);
}

float CatmullRom(float p0, float p1, float p2, float p3, float t)
{
    return (((2 * p2 + p0 + 0.5f * (-5 * p1 - p3 + (p3 - p0 + 3 * (p1 - p2)) * t)) * t + 0.5f * (p2 - p0)) * t) + p1;
}

int LimitByte(float r) { return r <= 0 ? 0 : (r >= 255 ? 255 : int(r)); }

uint32_t ReferenceBicubic(const ZBitmap& b, float x, float y)
{
    const int ix = int(x), iy = int(y);
    const float t = std::clamp(x - float(ix), 0.0f, 1.0f), u = std::clamp(y - float(iy), 0.0f, 1.0f);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        float rows[4];
        for (int r = 0; r < 4; ++r)
        {
            const int yy = std::clamp(iy - 1 + r, 0, b.GetHeight() - 1);
            float p[4];
            for (int c = 0; c < 4; ++c)
                p[c] = float(Byte(b.PixelAt(std::clamp(ix - 1 + c, 0, b.GetWidth() - 1), yy), shift));
            rows[r] = float(LimitByte(CatmullRom(p[0], p[1], p[2], p[3], t)));
        }
        out |= uint32_t(LimitByte(CatmullRom(rows[0], rows[1], rows[2], rows[3], u))) << shift;
    }
    return out;
}

TEST(ResampleTest, TheSamplersFollowTheirFormulas)
{
    ZBitmap bitmap(9, 7);
    FillRandom(bitmap, 4);
    std::mt19937 random(17);
    for (int i = 0; i < 4000; ++i)
    {
        const float x = float(random() % 8001) / 1000.0f, y = float(random() % 6001) / 1000.0f;
        ASSERT_EQ(bitmap.SampleBilinear(x, y).GetARGB(), ReferenceBilinear(bitmap, x, y)) << x << "," << y;
        ASSERT_EQ(bitmap.SampleBicubic(x, y).GetARGB(), ReferenceBicubic(bitmap, x, y)) << x << "," << y;
    }
    // Halfway from black to white: weight round(127.5) = 128, (255 * 128) >> 8 = 127.
    ZBitmap pair = MakeBitmap(2, 2, 0xFF000000u);
    pair.PixelAt(1, 0) = pair.PixelAt(1, 1) = 0xFFFFFFFFu;
    EXPECT_EQ(pair.SampleBilinear(0.5f, 0.0f).GetRed(), 127);
    EXPECT_EQ(pair.SampleBilinear(1.0f, 0.0f).GetARGB(), 0xFFFFFFFFu);  // the last column, weight 255
    // Bicubic overshoot near a sharp edge is limited to 255.
    ZBitmap edge = MakeBitmap(4, 1, 0xFF000000u);
    edge.PixelAt(2, 0) = edge.PixelAt(3, 0) = 0xFFFFFFFFu;
    EXPECT_LE(edge.SampleBicubic(2.2f, 0.0f).GetRed(), 255);
}

TEST(ResampleTest, ResizedCopiesHalvingAndRescaling)
{
    ZBitmap source(8, 6);
    FillRandom(source, 21);
    ZBitmap copy;
    copy.ResampleFrom(source, 8, 6, ZInterpolation::Bicubic);
    EXPECT_EQ(Pixels(copy), Pixels(source));
    ZBitmap half;
    half.ResampleFrom(source, 4, 3, ZInterpolation::Bilinear);
    ZBitmap halved;
    halved.HalveFrom(source);
    EXPECT_EQ(Pixels(half), Pixels(halved));
    // The block rules: four transparent pixels keep the first's colour; alphas 255, 255, 255, 0 give 191.
    ZBitmap blocks(4, 2);
    blocks.PixelAt(0, 0) = 0x00102030u, blocks.PixelAt(1, 0) = 0x00405060u;
    blocks.PixelAt(0, 1) = 0x00708090u, blocks.PixelAt(1, 1) = 0x00A0B0C0u;
    blocks.PixelAt(2, 0) = 0xFF000030u, blocks.PixelAt(3, 0) = 0xFF000060u;
    blocks.PixelAt(2, 1) = 0xFF000090u, blocks.PixelAt(3, 1) = 0x000000FFu;
    ZBitmap small;
    small.HalveFrom(blocks);
    EXPECT_EQ(small.PixelAt(0, 0), 0x00102030u);
    EXPECT_EQ(small.PixelAt(1, 0), 0xBF000000u | (0x30 + 0x60 + 0x90) / 3);
    // Enlarging with nearest sampling still samples bilinearly; other sizes follow the stretch's positions.
    ZBitmap nearest, bilinear;
    nearest.ResampleFrom(source, 13, 9, ZInterpolation::Nearest);
    bilinear.ResampleFrom(source, 13, 9, ZInterpolation::Bilinear);
    EXPECT_EQ(Pixels(nearest), Pixels(bilinear));
    // The bilinear copy, four pixels at a time and the rest one by one, is the sampler at each position.
    for (const int32_t width : {5, 13, 17})
    {
        ZBitmap wide;
        wide.ResampleFrom(source, width, 9, ZInterpolation::Bilinear);
        const float stepX = 7.0f / float(width - 1), stepY = 5.0f / 8.0f;
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < width; ++x)
                ASSERT_EQ(wide.PixelAt(x, y), ReferenceBilinear(source, float(x) * stepX, float(y) * stepY))
                    << width << " at " << x << "," << y;
    }
    ZBitmap cubic;
    cubic.ResampleFrom(source, 11, 4, ZInterpolation::Bicubic);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 11; ++x)
            ASSERT_EQ(cubic.PixelAt(x, y),
                      ReferenceBicubic(source, float(x) * (7.0f / 10.0f), float(y) * (5.0f / 3.0f)))
                << x << "," << y;
    ZBitmap narrow;
    narrow.ResampleFrom(source, 3, 9, ZInterpolation::Nearest);  // shrinking the width keeps nearest sampling
    EXPECT_EQ(narrow.PixelAt(1, 0) & 0xFFFFFFu, source.PixelAt(4, 0) & 0xFFFFFFu);
    // Rescale in place: nothing at the same size, else the resampled copy with a whole clip.
    ZBitmap image(source);
    image.ClearChanged();
    image.Rescale(8, 6, ZInterpolation::Bilinear);
    EXPECT_FALSE(image.IsChanged());
    image.SetClipRect(ZRect{1, 1, 2, 2});
    image.Rescale(4, 3, ZInterpolation::Bilinear);
    EXPECT_TRUE(image.IsChanged());
    EXPECT_EQ(Pixels(image), Pixels(halved));
    EXPECT_EQ(image.GetClipRect(), (ZRect{0, 0, 3, 2}));
}

TEST(ResampleTest, BleedingAndTheOverlayLine)
{
    ZBitmap none = MakeBitmap(3, 3, 0x00123456u);
    none.BleedTransparentColors();
    EXPECT_EQ(Pixels(none), std::vector<uint32_t>(9, 0x00FF0000u));
    // One visible red pixel: its neighbours take red 254 (never the marker itself), the rest spread diagonally.
    ZBitmap one = MakeBitmap(5, 5, 0x00000000u);
    one.PixelAt(2, 2) = 0x80FF0000u;
    one.BleedTransparentColors();
    EXPECT_EQ(one.PixelAt(2, 2), 0x80FF0000u);
    EXPECT_EQ(one.PixelAt(1, 2), 0x00FE0000u);
    EXPECT_EQ(one.PixelAt(0, 0), 0x00FE0000u);  // reached through (1, 1)
    EXPECT_EQ(one.PixelAt(0, 1), 0x00FE0000u);
    // The neighbour with the highest alpha wins, the first among equals.
    ZBitmap two = MakeBitmap(3, 1, 0x00000000u);
    two.PixelAt(0, 0) = 0x40102030u;
    two.PixelAt(2, 0) = 0x90405060u;
    two.BleedTransparentColors();
    EXPECT_EQ(two.PixelAt(1, 0), 0x00405060u);

    ZBitmap target = MakeBitmap(3, 6, 0xC8000000u);
    target.PixelAt(1, 0) = 0x00000000u;
    target.SetClipRect(ZRect{0, 0, 2, 4});
    target.OverlayVerticalLine(1, 5, 0, ZColor(0x80FFFFFFu));
    EXPECT_EQ(target.PixelAt(1, 0), 0x80FFFFFFu);
    EXPECT_EQ(target.PixelAt(1, 1), 0xFF7F7F7Fu);  // alpha 128 over 200 gives 255
    EXPECT_EQ(target.PixelAt(1, 5), 0xC8000000u);  // below the clip
    target.OverlayVerticalLine(3, 0, 5, ZColor(0xFFFFFFFFu));
    EXPECT_EQ(target.PixelAt(2, 1), 0xC8000000u);
}
}
