/*
 * Converts a packed colour to and from hexadecimal text and HSV, tints one colour with another and
 * picks colours for category names. The byte HSV pair works in integers, so a round trip can be
 * off by a step; the float variant rounds each channel instead. Tint builds on the byte pair: it
 * takes both colours apart, writes the mix into the tint, then blends that into this colour.
 */
#include "library/core/ZColor.h"

#include "library/core/strings/ZFormatter.h"

#include <algorithm>
#include <cmath>

namespace
{
std::uint8_t RoundToByte(float x)
{
    // Under the default rounding mode ties go to the even number, so 2.5 gives 2 and 3.5 gives 4.
    const float rounded = std::nearbyint(x);
    return static_cast<std::uint8_t>(std::clamp(rounded, 0.0f, 255.0f));
}

// Hue, saturation and value of three colour bytes; red wins ties, then green.
void RgbToHsv(int r, int g, int b, std::uint8_t& hue, std::uint8_t& saturation, std::uint8_t& value)
{
    const int max = std::max({r, g, b});
    const int min = std::min({r, g, b});
    const int d = max - min;
    value = static_cast<std::uint8_t>(max);
    // Greys leave here, which keeps both divisors below nonzero: max can only be 0 when d is 0
    // too.
    if (d == 0)
    {
        hue = 0;
        saturation = 0;
        return;
    }
    saturation = static_cast<std::uint8_t>(d * 255 / max);
    int h;
    if (r == max)
        h = (g - b) * 255 / (6 * d);
    else if (g == max)
        h = 85 + (b - r) * 255 / (6 * d);
    else
        h = 170 + (r - g) * 255 / (6 * d);
    // The red branch goes negative when blue exceeds green, and the mask wraps it round the
    // circle: (255, 0, 128) gives -21, stored as 235.
    hue = static_cast<std::uint8_t>(h & 255);
}
}

ZString ZColor::ToHexString() const
{
    ZFormatter f("{0x;02}{1x;02}{2x;02}{3x;02}");
    // Alpha goes last although it is the top byte of the packed value: 0x80FF0000 becomes
    // FF000080.
    f.AppendUnsigned(GetRed()).AppendUnsigned(GetGreen()).AppendUnsigned(GetBlue()).AppendUnsigned(GetAlpha());
    return f.GetText();
}

ZColor ZColor::FromHexString(const ZString& text)
{
    std::uint64_t v = 0;
    for (std::int32_t i = 0; i < text.Length(); ++i)
    {
        const char16_t c = text[i];
        unsigned digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else
            break;
        v = v * 16 + digit;
    }
    // The length counts characters, not digits read. Shorter forms are not expanded: "F00" is the
    // number 0xF00, an opaque colour with green 15.
    if (text.Length() == 8)
    {
        return ZColor(static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                      static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v));
    }
    return ZColor(static_cast<std::uint32_t>(0xFF000000u | (v & 0xFFFFFFu)));
}

void ZColor::ToHSV(std::uint8_t& hue, std::uint8_t& saturation, std::uint8_t& value) const
{
    RgbToHsv(GetRed(), GetGreen(), GetBlue(), hue, saturation, value);
}

void ZColor::FromHSV(std::uint8_t hue, std::uint8_t saturation, std::uint8_t value)
{
    const int v = value;
    const int s = saturation;
    if (s == 0)
    {
        SetRGB(value, value, value);
        return;
    }
    // hue * 6 is at most 1530, so the sector is 0 to 5 and f the position within it. Hue 85 gives
    // sector 1 and f 254; at full saturation and value that yields (1, 255, 0).
    const int sector = (hue * 6) >> 8;
    const int f = (hue * 6) & 255;
    // p is the lowest channel, q falls and t rises across the sector. Adding 1 before the shift by
    // 8 keeps full scale exact: 256 * 255 >> 8 is 255.
    const auto p = static_cast<std::uint8_t>(((v + 1) * (255 - s)) >> 8);
    const auto q = static_cast<std::uint8_t>(((v + 1) * (255 - (((s + 1) * f) >> 8))) >> 8);
    const auto t = static_cast<std::uint8_t>(((v + 1) * (255 - (((s + 1) * (255 - f)) >> 8))) >> 8);
    switch (sector)
    {
    case 0:
        SetRGB(value, t, p);
        break;
    case 1:
        SetRGB(q, value, p);
        break;
    case 2:
        SetRGB(p, value, t);
        break;
    case 3:
        SetRGB(p, q, value);
        break;
    case 4:
        SetRGB(t, p, value);
        break;
    default:
        SetRGB(value, p, q);
        break;
    }
}

void ZColor::FromHSVFloat(float hue, float saturation, float value)
{
    if (saturation == 0.0f || std::isnan(saturation))
    {
        // Truncated, but kept within a byte for values outside 0..1.
        const float grey = std::clamp(value * 255.0f, 0.0f, 255.0f);
        // NaN passes through clamp because its comparisons are false, and converting it to an
        // integer is undefined, hence the test.
        const auto level = static_cast<std::uint8_t>(std::isnan(grey) ? 0.0f : grey);
        SetRGB(level, level, level);
        return;
    }
    const float h6 = hue * 6.0f;
    // Written as a negation so that NaN fails too. An h6 between -1 and 0 passes and truncates to
    // sector 0.
    if (!(h6 > -1.0f && h6 < 6.0f))
        return;  // outside the six sectors (or not a number)
    const int i = static_cast<int>(h6);
    const float f = h6 - static_cast<float>(i);
    const float scale = value * 255.0f;
    const std::uint8_t v = RoundToByte(scale);
    const std::uint8_t p = RoundToByte((1.0f - saturation) * scale);
    const std::uint8_t q = RoundToByte((1.0f - f * saturation) * scale);
    const std::uint8_t t = RoundToByte((1.0f - (1.0f - f) * saturation) * scale);
    switch (i)
    {
    case 0:
        SetRGB(v, t, p);
        break;
    case 1:
        SetRGB(q, v, p);
        break;
    case 2:
        SetRGB(p, v, t);
        break;
    case 3:
        SetRGB(p, q, v);
        break;
    case 4:
        SetRGB(t, p, v);
        break;
    default:
        SetRGB(v, p, q);
        break;
    }
}

// Both alphas survive, since FromHSV and SetRGB keep them. The tint is rewritten even when its
// alpha is 0 and this colour stays as it was.
void ZColor::Tint(ZColor& tint, bool keepTintSaturation, bool adjustBrightness, std::int32_t brightnessMode)
{
    std::uint8_t hueK, satK, valK;
    ToHSV(hueK, satK, valK);
    std::uint8_t hueT, satT, valT;
    tint.ToHSV(hueT, satT, valT);

    int v = valK;
    if (adjustBrightness)
    {
        const int vk = valK;
        const int vt = valT;
        switch (brightnessMode)
        {
        case 0:
            // Tint values 127 and 128 leave the brightness alone. With vk 100, vt 64 darkens to 50
            // and vt 192 lightens to 178.
            v = vt < 128 ? ((vk + 1) * (2 * vt + 1)) >> 8 : 255 - (((256 - vk) * (511 - 2 * vt)) >> 8);
            break;
        case 1:
            // Equals vk + vt - 128 limited to 0..255.
            v = std::min(std::max(vk + vt, 128), 383) - 128;
            break;
        case 2:
            // The shift grows with the square of this colour's own saturation, so greys keep their
            // brightness; at satK 128, vt 192 adds 32.
            v = std::clamp(vk + ((vt - 128) * satK * satK) / 32768, 0, 255);
            break;
        default:
            break;
        }
    }
    // The product keeps greys grey (satK 0 gives 0), whereas the tint's own saturation colours
    // them as well.
    const int s = keepTintSaturation ? satT : ((satK + 1) * satT) >> 8;
    tint.FromHSV(hueT, static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(v));

    const int a = tint.GetAlpha();
    if (a == 0)
        return;
    // Copied rather than blended, because the shift divides by 256 and would turn 255 into 254.
    if (a == 255)
    {
        SetRGB(tint.GetRed(), tint.GetGreen(), tint.GetBlue());
        return;
    }
    auto blend = [a](int k, int t) { return static_cast<std::uint8_t>((k * (255 - a) + t * a) >> 8); };
    SetRGB(blend(GetRed(), tint.GetRed()), blend(GetGreen(), tint.GetGreen()), blend(GetBlue(), tint.GetBlue()));
}

// The first matching row wins, so row order matters. "Stereo" must be the whole name, so "Stereo
// Delay" falls through to the Delay row; "Sequencer" contains "EQ" and takes that colour.
ZColor GetCategoryColor(const ZString& name)
{
    struct Row
    {
        bool contains;
        ZString word;
        ZColor color;
    };
    static const Row kRows[] = {
        {false, "Dynamics", ZColor(127, 93, 0)},
        {false, "Distortion", ZColor(127, 0, 0)},
        {false, "Modulation", ZColor(0, 73, 127)},
        {false, "Stereo", ZColor(0, 127, 125)},
        {false, "Spectral", ZColor(127, 0, 50)},
        {false, "Special", ZColor(127, 0, 0)},
        {false, "Synthesis", ZColor(127, 42, 110)},
        {false, "Instrument", ZColor(127, 42, 110)},
        {false, "ZBeatforge", ZColor(0, 73, 127)},
        {false, "Studio", ZColor(0, 73, 127)},
        {false, "Guitar", ZColor(127, 0, 0)},
        {true, "Reverb", ZColor(114, 127, 0)},
        {true, "Delay", ZColor(114, 127, 0)},
        {true, "EQ", ZColor(0, 127, 27)},
        {true, "Generator", ZColor(127, 42, 110)},
        {true, "Filter", ZColor(0, 127, 27)},
        {true, "Saturation", ZColor(127, 0, 0)},
        {true, "Limit", ZColor(127, 0, 0)},
        {true, "Time", ZColor(127, 42, 110)},
        {true, "Pitch", ZColor(127, 0, 50)},
        {true, "FX", ZColor(127, 0, 0)},
    };
    for (const Row& row : kRows)
    {
        const bool hit = row.contains ? name.FindNoCase(row.word, 0) >= 0 : name.EqualsNoCase(row.word);
        if (hit)
            return row.color;
    }
    return ZColor(79, 108, 127);
}
