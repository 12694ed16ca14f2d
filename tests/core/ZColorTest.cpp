/*
 * Checks a 32-bit colour type with tables of inputs and expected channels, covering hex text, HSV
 * in bytes and floats, tinting, and colours looked up by category name. A row becomes a ZColor,
 * the call under test runs, and ExpectColor compares the four channels. The expected numbers pin
 * down truncation and rejected input, so some differ from ideal colour maths by a few steps.
 */
#include "library/core/ZColor.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
struct Rgba
{
    int r, g, b, a;
};

void ExpectColor(ZColor c, Rgba e, const std::string& what)
{
    EXPECT_EQ(c.GetRed(), e.r) << what;
    EXPECT_EQ(c.GetGreen(), e.g) << what;
    EXPECT_EQ(c.GetBlue(), e.b) << what;
    EXPECT_EQ(c.GetAlpha(), e.a) << what;
}

TEST(ZColorTest, Layout)
{
    const ZColor c(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(c.GetARGB(), 0x44112233u);
    EXPECT_EQ(sizeof(ZColor), 4u);
}

TEST(ZColorTest, HexText)
{
    EXPECT_EQ(ZColor(255, 0, 0).ToHexString().ToUTF8String(), "FF0000FF");
    EXPECT_EQ(ZColor(0x0A, 0xB0, 0x01, 0x80).ToHexString().ToUTF8String(), "0AB00180");

    // Text is read as one hex number up to the first character that is no hex digit; with eight
    // characters the lowest byte is alpha, otherwise alpha is 255. "FF00zz00" reads as 0xFF00,
    // giving blue 0xFF and alpha 0, while "#FF0000" stops at once and has seven characters.
    const struct
    {
        const char* text;
        Rgba expected;
    } cases[] = {
        {"80FF0000", {0x80, 0xFF, 0x00, 0x00}},
        {"80FF00", {0x80, 0xFF, 0x00, 255}},
        {"#FF0000", {0, 0, 0, 255}},
        {"FF8000", {255, 128, 0, 255}},
        {"FF800080", {255, 128, 0, 128}},
        {"ff8000", {255, 128, 0, 255}},
        {"12", {0, 0, 0x12, 255}},
        {"FF00zz00", {0, 0, 0xFF, 0x00}},
        {"", {0, 0, 0, 255}},
        {"0x123456", {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        ExpectColor(ZColor::FromHexString(ZString::FromCString(c.text)), c.expected, c.text);
}

TEST(ZColorTest, ToHsv)
{
    // Hue is a circle of 256 steps, about 42 to a sixth. With red largest and blue above green it
    // wraps below 0: {255, 0, 128} lies about 21 steps back, at 235. Saturation truncates: 50 *
    // 255 / 100 = 127.5 gives 127.
    const struct
    {
        Rgba color;
        int h, s, v;
    } cases[] = {
        {{255, 255, 255, 255}, 0, 0, 255}, {{255, 0, 0, 255}, 0, 255, 255},   {{255, 0, 1, 255}, 0, 255, 255},
        {{0, 255, 0, 255}, 85, 255, 255},  {{0, 0, 255, 255}, 170, 255, 255}, {{255, 0, 128, 255}, 235, 255, 255},
        {{0, 0, 0, 255}, 0, 0, 0},         {{100, 50, 50, 255}, 0, 127, 100}, {{255, 255, 0, 255}, 42, 255, 255},
    };
    for (const auto& c : cases)
    {
        std::uint8_t h, s, v;
        ZColor(c.color.r, c.color.g, c.color.b).ToHSV(h, s, v);
        EXPECT_EQ(h, c.h) << c.color.r << "," << c.color.g << "," << c.color.b;
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(v, c.v);
    }
}

TEST(ZColorTest, FromHsvKeepsAlpha)
{
    // Hue times 6 gives a sector and a remainder out of 256: 43 * 6 = 258 is sector 1 with 2 left,
    // so red falls from 255 to 253.
    const struct
    {
        int h, s, v;
        Rgba expected;
    } cases[] = {
        {0, 0, 200, {200, 200, 200, 7}}, {0, 255, 255, {255, 0, 0, 7}},    {85, 255, 255, {1, 255, 0, 7}},
        {170, 255, 255, {0, 3, 255, 7}}, {43, 255, 255, {253, 255, 0, 7}}, {128, 128, 128, {63, 128, 128, 7}},
        {255, 255, 255, {255, 0, 5, 7}},
    };
    for (const auto& c : cases)
    {
        ZColor color(1, 2, 3, 7);
        color.FromHSV(static_cast<std::uint8_t>(c.h), static_cast<std::uint8_t>(c.s), static_cast<std::uint8_t>(c.v));
        ExpectColor(color, c.expected, std::to_string(c.h) + "/" + std::to_string(c.s) + "/" + std::to_string(c.v));
    }
}

TEST(ZColorTest, FromHsvFloat)
{
    // A hue outside the six sectors leaves the starting 10, 20, 30: -0.2 * 6 = -1.2 truncates to
    // -1, but -0.1 * 6 truncates to 0 and counts as red. Coloured results round (127.5 gives 128),
    // greys truncate (254.7 gives 254), and a NaN saturation ends up grey.
    const struct
    {
        float h, s, v;
        Rgba expected;
    } cases[] = {
        {0.0f, 1.0f, 1.0f, {255, 0, 0, 9}},
        {1.0f / 3.0f, 1.0f, 1.0f, {0, 255, 0, 9}},
        {0.5f, 0.5f, 1.0f, {128, 255, 255, 9}},
        {0.0f, 0.0f, 0.999f, {254, 254, 254, 9}},
        {1.0f, 1.0f, 1.0f, {10, 20, 30, 9}},
        {-0.2f, 1.0f, 1.0f, {10, 20, 30, 9}},
        {-0.1f, 1.0f, 1.0f, {255, 0, 0, 9}},
        {0.9f, 1.0f, 0.5f, {128, 0, 77, 9}},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f, {10, 20, 30, 9}},
        {0.3f, std::numeric_limits<float>::quiet_NaN(), 0.5f, {127, 127, 127, 9}},
    };
    for (const auto& c : cases)
    {
        ZColor color(10, 20, 30, 9);
        color.FromHSVFloat(c.h, c.s, c.v);
        ExpectColor(color, c.expected, std::to_string(c.h) + "/" + std::to_string(c.s) + "/" + std::to_string(c.v));
    }
}

// Tint changes both colours: the argument takes a new brightness first, then this colour is mixed
// with it by the argument's alpha. Hence the checks on t as well as k.
TEST(ZColorTest, Tint)
{
    // Transparent tint: this colour stays, the tint's colour bytes are still re-computed.
    {
        ZColor k(100, 150, 200, 255);
        ZColor t(255, 0, 0, 0);
        k.Tint(t, true, false, 0);
        ExpectColor(k, {100, 150, 200, 255}, "alpha 0 keeps");
        ExpectColor(t, {200, 0, 0, 0}, "tint recoloured to this brightness");
    }
    {
        ZColor k(100, 150, 200, 10);
        ZColor t(255, 0, 0, 255);
        k.Tint(t, true, false, 0);
        ExpectColor(t, {200, 0, 0, 255}, "tint takes this value");
        ExpectColor(k, {200, 0, 0, 10}, "opaque tint replaces, alpha kept");
    }
    {
        ZColor k(0, 0, 200, 255);  // saturation 255, value 200
        ZColor t(0, 255, 0, 128);  // hue 85, saturation 255, value 255
        k.Tint(t, false, true, 0);  // lighten: 255 - ((56 * 1) >> 8) = 255
        ExpectColor(t, {1, 255, 0, 128}, "blend tint");
        // (K * 127 + T * 128) >> 8
        ExpectColor(k, {0, 127, 99, 255}, "blend");
    }
}

TEST(ZColorTest, TintBrightnessModes)
{
    // The colour being tinted has value 200. Mode 0 darkens to (201 * 201) >> 8 = 157, where 201
    // is 2 * 100 + 1. Mode 2 leaves the byte range both ways, 452 and -54, and is limited to 255
    // and 0.
    const struct
    {
        int mode;
        Rgba tint;
        int value;
    } cases[] = {
        {0, {0, 0, 100, 255}, (201 * 201) >> 8},  // darken
        {0, {0, 0, 200, 255}, 255 - ((56 * 111) >> 8)},  // lighten
        {1, {0, 0, 100, 255}, 200 + 100 - 128},
        {1, {0, 0, 20, 255}, 92},
        {2, {0, 0, 255, 255}, 200 + (127 * 255 * 255) / 32768},  // clamped below
        {2, {0, 0, 0, 255}, 200 + (-128 * 255 * 255) / 32768},
        {7, {0, 0, 10, 255}, 200},
    };
    for (const auto& c : cases)
    {
        // Blue is the brightest channel of the tint, so it shows the computed value directly, and
        // an opaque tint copies it into k.
        ZColor k(200, 0, 0, 255);
        ZColor t(c.tint.r, c.tint.g, c.tint.b, c.tint.a);
        k.Tint(t, true, true, c.mode);
        const int expected = std::min(255, std::max(0, c.value));
        EXPECT_EQ(t.GetBlue(), expected) << "mode " << c.mode << " tint " << c.tint.b;
        EXPECT_EQ(k.GetBlue(), expected) << "mode " << c.mode << " tint " << c.tint.b;
    }
}

TEST(ZColorTest, CategoryColor)
{
    // "Dynamics 2" gets the fallback colour, so that word must be the whole name, while "my
    // reverbs" matches by a part. The \xe9 literal is split because the c after it would be read
    // as another hex digit of the escape.
    const struct
    {
        const char* name;
        Rgba expected;
    } cases[] = {
        {"dynamics", {127, 93, 0, 255}},
        {"DYNAMICS", {127, 93, 0, 255}},
        {"Distortion", {127, 0, 0, 255}},
        {"Stereo", {0, 127, 125, 255}},
        {"Delay FX", {114, 127, 0, 255}},
        {"Reverb", {114, 127, 0, 255}},
        {"my reverbs", {114, 127, 0, 255}},
        {"Parametric EQ", {0, 127, 27, 255}},
        {"Limiter", {127, 0, 0, 255}},
        {"Unknown", {79, 108, 127, 255}},
        {"", {79, 108, 127, 255}},
        {"Dynamics 2", {79, 108, 127, 255}},
        {"Sp\xe9"
         "cial",
         {127, 0, 0, 255}},
        {"fx", {127, 0, 0, 255}},
        {"Timer", {127, 42, 110, 255}},
    };
    for (const auto& c : cases)
        ExpectColor(GetCategoryColor(ZString::FromCString(c.name)), c.expected, c.name);
}
}
