// Colour adjustments of bitmaps against their formulas, the record's key and its stored form.

#include "library/gui/draw/ZColorAdjustments.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/io/xml/ZStoreContext.h"
#include "tests/gui/draw/ZDrawTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace drawtest;

namespace
{
// The colour starts as the original word, so whatever FromHSV leaves alone stays the pixel's. The
// arguments are narrowed to bytes, so callers must wrap or clamp to 0..255 first: 256 would turn
// into 0.
uint32_t FromHsv(uint32_t word, int h, int s, int v)
{
    ZColor c(word);
    c.FromHSV(uint8_t(h), uint8_t(s), uint8_t(v));
    return c.GetARGB();
}

void Hsv(uint32_t word, int& h, int& s, int& v)
{
    uint8_t a, b, c;
    ZColor(word).ToHSV(a, b, c);
    h = a, s = b, v = c;
}

ZBitmap RandomBitmap(uint32_t seed)
{
    ZBitmap bitmap(16, 16);
    FillRandom(bitmap, seed);
    // Black, white, half-transparent grey and pure red cover value 0 and the extremes of
    // saturation. The inversion test relies on black at (0, 0) and red at (3, 0).
    bitmap.PixelAt(0, 0) = 0xFF000000u;
    bitmap.PixelAt(1, 0) = 0xFFFFFFFFu;
    bitmap.PixelAt(2, 0) = 0x80808080u;
    bitmap.PixelAt(3, 0) = 0xFFFF0000u;
    return bitmap;
}

TEST(ColorAdjustmentsTest, BrightnessAndContrastFollowTheirFormula)
{
    for (const auto& [contrast, brightness] : std::vector<std::pair<double, double>>{
             {1.0, 0.0}, {0.0, 0.0}, {1.5, 0.1}, {0.4, -0.3}, {2.0, 0.0}, {1.0, 0.5}})
    {
        ZBitmap bitmap = RandomBitmap(7);
        const ZBitmap before(bitmap);
        bitmap.ClearChanged();
        bitmap.AdjustBrightnessContrast(contrast, brightness);
        // Contrast 1.5 and brightness 0.1 give k = 383 and b = 26 + 127 = 153. Channel 100 then
        // becomes 383 * -27 / 255 + 153 = 113, as the division truncates towards zero, and channel
        // 200 reaches 262 and is clamped to 255.
        const long k = std::lround(contrast * 255), b = std::lround(brightness * 255) + 127;
        const bool none = k == 255 && b == 127;
        // With k = 255 and b = 127 the formula returns each channel as it was, and the bitmap must
        // then not be marked as changed.
        EXPECT_EQ(bitmap.IsChanged(), !none);
        for (int32_t i = 0; i < 256; ++i)
        {
            const uint32_t p = before.GetPixels()[i];
            const auto channel = [&](int c) { return int(std::clamp<long>(k * (c - 127) / 255 + b, 0, 255)); };
            const uint32_t expected = none ? p : Pack(channel(B(p)), channel(G(p)), channel(R(p)), A(p));
            ASSERT_EQ(bitmap.GetPixels()[i], expected) << contrast << " " << brightness << " at " << i;
        }
    }
    ZBitmap flat = RandomBitmap(3);
    // Contrast 0 removes the channel's part, leaving b = 127, which is 0x7F. Alpha is masked off
    // because it keeps its random value.
    flat.AdjustBrightnessContrast(0.0, 0.0);
    EXPECT_EQ(flat.PixelAt(5, 5) & 0xFFFFFFu, 0x7F7F7Fu);
}

TEST(ColorAdjustmentsTest, HueSaturationAndValueFollowTheirFormula)
{
    for (const auto& [hue, saturation, value] :
         std::vector<std::array<double, 3>>{{0.25, 0.0, 0.0}, {-0.1, 0.5, 0.1}, {0.0, -1.0, 0.0}, {1.5, 0.2, -0.4}})
    {
        ZBitmap bitmap = RandomBitmap(11);
        const ZBitmap before(bitmap);
        bitmap.AdjustHSV(hue, saturation, value);
        // The last case turns the hue by 383, more than a full circle, so the wrap below has to
        // cope with amounts beyond 256.
        const long dh = std::lround(hue * 255), ds = std::lround(saturation * 255), dv = std::lround(value * 255);
        for (int32_t i = 0; i < 256; ++i)
        {
            int h, s, v;
            Hsv(before.GetPixels()[i], h, s, v);
            // Hue wraps while saturation and value clamp. The remainder of a negative number is
            // negative in C++, hence the second + 256: hue 10 with a step of -26 gives -16, then
            // 240. Saturation 100 at +0.5 gives 384 * 100 / 256 = 150.
            const uint32_t expected =
                FromHsv(before.GetPixels()[i], int(((h + dh) % 256 + 256) % 256),
                        int(std::clamp<long>((ds + 256) * s / 256, 0, 255)), int(std::clamp<long>(v + dv, 0, 255)));
            ASSERT_EQ(bitmap.GetPixels()[i], expected) << hue << " " << saturation << " at " << i;
        }
        // At -1.0 the factor is -255 + 256 = 1, and s / 256 is 0 for any byte.
        if (saturation == -1.0)
            for (int32_t i = 0; i < 256; ++i)
            {
                int h, s, v;
                Hsv(bitmap.GetPixels()[i], h, s, v);
                ASSERT_EQ(s, 0);  // every pixel grey
            }
    }
    ZBitmap same = RandomBitmap(2);
    same.ClearChanged();
    // 0.001 * 255 rounds to 0, so all three steps are zero and the bitmap must stay unmarked.
    same.AdjustHSV(0.0, 0.0, 0.001);
    EXPECT_FALSE(same.IsChanged());
}

TEST(ColorAdjustmentsTest, SaturationChangeAndInversions)
{
    ZBitmap bitmap = RandomBitmap(5);
    const ZBitmap before(bitmap);
    bitmap.ChangeSaturation(-20, 1.5f);
    for (int32_t i = 0; i < 256; ++i)
    {
        int h, s, v;
        Hsv(before.GetPixels()[i], h, s, v);
        // The factor applies before the offset: saturation 100 gives 130, 10 gives -5 and is
        // clamped to 0, 200 gives 280 and is clamped to 255.
        ASSERT_EQ(bitmap.GetPixels()[i], FromHsv(before.GetPixels()[i], h, std::clamp(-20 + int(s * 1.5f), 0, 255), v));
    }
    ZBitmap inverted(before);
    inverted.InvertColors();
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_EQ(inverted.GetPixels()[i], before.GetPixels()[i] ^ 0xFFFFFFu);
    ZBitmap dark(before);
    dark.InvertBrightness();
    EXPECT_EQ(dark.PixelAt(0, 0), 0xFFFFFFFFu);  // black becomes white
    EXPECT_EQ(dark.PixelAt(3, 0), 0xFF000000u);  // pure red becomes black
    for (int32_t i = 4; i < 256; ++i)
    {
        const uint32_t p = before.GetPixels()[i];
        const int v = std::max({R(p), G(p), B(p)});
        // The largest channel v moves to 255 - v and the others keep their ratio to it: 100 in a
        // pixel with v = 200 becomes 100 * 55 / 200 = 27. Black has no ratio to keep and would
        // divide by zero, so it goes straight to white.
        const auto c = [&](int x) { return v == 0 ? 255 : x * (255 - v) / v; };
        ASSERT_EQ(dark.GetPixels()[i], Pack(c(B(p)), c(G(p)), c(R(p)), A(p)));
    }
    // An indexed bitmap changes its palette.
    ZBitmap indexed;
    indexed.SetSizeIndexed(2, 2);
    for (int i = 0; i < 256; ++i)
        indexed.GetPalette()[i] = 0xFF000000u | uint32_t(i) * 0x010101u;
    indexed.InvertColors();
    EXPECT_EQ(indexed.GetPalette()[10], 0xFFF5F5F5u);
}

TEST(ColorAdjustmentsTest, ColorizeByEachFlagAndAlgorithm)
{
    const ZColor tint(0xFF2080E0u);  // its hue, saturation and value
    int ht, st, vt;
    Hsv(tint.GetARGB(), ht, st, vt);
    for (const bool keep : {false, true})
        for (const bool combine : {false, true})
            for (int algorithm = 0; algorithm < 3; ++algorithm)
                for (const uint32_t alpha : {255u, 128u})
                {
                    ZColorAdjustments record;
                    record.enable = true;
                    record.color = ZColor((tint.GetARGB() & 0xFFFFFFu) | alpha << 24);
                    record.keepTintSaturation = keep;
                    record.combineBrightness = combine;
                    record.algorithm = algorithm;
                    ZBitmap bitmap = RandomBitmap(13);
                    const ZBitmap before(bitmap);
                    bitmap.ChangeColors(record);
                    for (int32_t i = 0; i < 256; ++i)
                    {
                        const uint32_t p = before.GetPixels()[i];
                        int hp, sp, vp;
                        Hsv(p, hp, sp, vp);
                        // Keeping takes the tint's saturation outright and wins over combining.
                        // Combining multiplies the two, and the + 1 lets a pixel saturation of 255
                        // give exactly st.
                        const int s = keep ? st : (combine ? ((sp + 1) * st) >> 8 : sp);
                        int v = vp;
                        // The tint's value is 224. Algorithm 0 lifts a pixel value of 100 to 255 -
                        // (63 * 156 >> 8) = 217, algorithm 1 adds 96, and algorithm 2 weights
                        // those 96 by the squared saturation, so a grey pixel keeps its value and
                        // saturation 128 gains 48.
                        if (combine && algorithm == 0)
                            v = vt < 128 ? ((vp + 1) * (2 * vt + 1)) >> 8
                                         : 255 - (((255 - (2 * vt - 256)) * (256 - vp)) >> 8);
                        else if (combine && algorithm == 1)
                            v = std::clamp(vp + vt - 128, 0, 255);
                        else if (combine)
                            v = std::clamp(vp + (vt - 128) * sp * sp / 32768, 0, 255);
                        const uint32_t n = FromHsv(p, ht, s, v);
                        // The weights add up to 255 but the shift divides by 256, so two channels
                        // of 255 mix to 254. An opaque tint bypasses the mix to avoid that loss.
                        const auto mix = [&](int pc, int nc)
                        { return alpha == 255 ? nc : (pc * (255 - int(alpha)) + nc * int(alpha)) >> 8; };
                        ASSERT_EQ(bitmap.GetPixels()[i], Pack(mix(B(p), B(n)), mix(G(p), G(n)), mix(R(p), R(n)), A(p)))
                            << keep << combine << algorithm << " at " << i;
                    }
                }
    // Off, or transparent with nothing else to do: no change at all. Grey stays grey with both flags off.
    ZColorAdjustments off;
    off.contrast = 2.0;
    ZBitmap bitmap = RandomBitmap(1);
    const ZBitmap before(bitmap);
    bitmap.ClearChanged();
    bitmap.ChangeColors(off);
    ZColorAdjustments clear;
    clear.enable = true;
    clear.color = ZColor(0x00FF0000u);
    bitmap.ChangeColors(clear);
    EXPECT_FALSE(bitmap.IsChanged());
    EXPECT_EQ(Pixels(bitmap), Pixels(before));
    ZColorAdjustments grey;
    // The default tint is a dark red, but a grey pixel keeps its saturation of 0, so the new hue
    // doesn't show.
    grey.enable = true;
    ZBitmap mid = MakeBitmap(2, 2, 0xFF808080u);
    mid.ChangeColors(grey);
    EXPECT_EQ(mid.PixelAt(1, 1), 0xFF808080u);
    // Linear brightness with a tint of value 128 keeps every value.
    ZColorAdjustments linear;
    // The default colour's value is 128, so the linear shift vt - 128 is 0. Just the value is
    // compared, since hue and saturation may change.
    linear.enable = true;
    linear.combineBrightness = true;
    linear.algorithm = ZColorAdjustments::kLinearBrightness;
    ZBitmap values = RandomBitmap(9);
    const ZBitmap valuesBefore(values);
    values.ChangeColors(linear);
    for (int32_t i = 0; i < 256; ++i)
    {
        int h0, s0, v0, h1, s1, v1;
        Hsv(valuesBefore.GetPixels()[i], h0, s0, v0);
        Hsv(values.GetPixels()[i], h1, s1, v1);
        ASSERT_EQ(v1, v0);
    }
}

TEST(ColorAdjustmentsTest, KeyAndStoredForm)
{
    ZColorAdjustments record;
    // The key spells the colour as red, green, blue, alpha: 0x80, 0, 0, 0xFF.
    EXPECT_EQ(record.GetKey(), ZString("800000FF"));
    record.contrast = 2.0;
    EXPECT_EQ(record.GetKey(), ZString("800000FF"));  // off: the colour alone
    record.enable = true;
    // Enabling appends four numbers with four decimals and no separator; the contrast is the
    // second.
    EXPECT_EQ(record.GetKey(), ZString("800000FF0.00002.00000.00000.0000"));
    record.combineBrightness = true;
    record.algorithm = 2;
    EXPECT_EQ(record.GetKey(), ZString("800000FF0.00002.00000.00000.0000012"));

    ZXMLNode defaults(ZString("Image"));
    ZColorAdjustments plain;
    plain.Store(ZStoreContext{ZStoreContext::kSaving, &defaults});
    EXPECT_EQ(defaults.GetAttributeCount(), 0);

    ZXMLNode node(ZString("Image"));
    record.color = ZColor(0x80112233u);
    record.hue = 0.25;
    record.Store(ZStoreContext{ZStoreContext::kSaving, &node});
    // Alpha moves from the front of the word to the end of the text, 0x80112233 to 11223380.
    EXPECT_EQ(node.GetAttributeText("Colorize", ZString()), ZString("11223380"));
    EXPECT_EQ(node.GetAttributeText("ColorizeAlgorithm", ZString()), ZString("Brightness only saturated"));
    ZColorAdjustments loaded;
    loaded.Store(ZStoreContext{0, &node});
    EXPECT_EQ(loaded.GetKey(), record.GetKey());
    EXPECT_EQ(loaded.color, record.color);

    node.SetAttribute("ColorizeAlgorithm", ZVariant(ZString("linear brightness")));
    loaded.Store(ZStoreContext{0, &node});
    EXPECT_EQ(loaded.algorithm, 1);
    // An unknown name falls back to 0 instead of keeping the 1 loaded just before.
    node.SetAttribute("ColorizeAlgorithm", ZVariant(ZString("sideways")));
    loaded.Store(ZStoreContext{0, &node});
    EXPECT_EQ(loaded.algorithm, 0);
    ZXMLNode empty(ZString("Image"));
    // Loading overwrites rather than merges: missing attributes put the fields back to their
    // defaults, including enable.
    loaded.Store(ZStoreContext{0, &empty});
    EXPECT_EQ(loaded.GetKey(), ZColorAdjustments().GetKey());
    EXPECT_FALSE(loaded.enable);
}
}
