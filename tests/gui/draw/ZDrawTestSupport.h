/*
 * Works out, in plain integer arithmetic, the pixel a blend mode should produce, and builds
 * repeatable pictures to try it on. ReferenceBlend splits both pixels into channels; most modes
 * compute a full-strength target for each channel and let RefMix move the destination towards it
 * by the weight m, while the rest put m into their own formula or return early. MixWeight supplies
 * such an m from an alpha and a strength. The hue and saturation modes take their conversions from
 * ZColor, so they check which components are combined, not the conversion. No state is kept: equal
 * sizes and seeds give equal pictures.
 */
#pragma once
// Helpers of the drawing tests: a scalar reference of every blend mode's rule, written straight from the rule
// table (one channel at a time, no shared code with the drawer), seeded bitmaps, and picture access.

#include "library/core/ZColor.h"
#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawTypes.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace drawtest
{
inline int B(uint32_t p) { return int(p & 255); }
inline int G(uint32_t p) { return int((p >> 8) & 255); }
inline int R(uint32_t p) { return int((p >> 16) & 255); }
inline int A(uint32_t p) { return int(p >> 24); }
// Nothing is masked here, so each channel must already be 0 to 255; a larger or negative one would
// spill into the channels above it.
inline uint32_t Pack(int b, int g, int r, int a)
{
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// The standard mix of one channel towards t under the weight m.
inline int RefMix(int d, int t, int m)
{
    // The shift divides by 256 while the weights add up to 255, so both ends are returned exactly:
    // with d = 0, t = 255 and m = 255 the formula would give 65025 >> 8 = 254, and with m = 0 a d
    // of 200 would drop to 199.
    if (m == 255)
        return t;
    if (m == 0)
        return d;
    return ((255 - m) * d + m * t) >> 8;
}

// The result of blending source colour s (its B, G, R) into destination d with the mix weight m, by the rule of
// the mode; modes outside 1..26 change nothing.
inline uint32_t ReferenceBlend(int mode, uint32_t d, uint32_t s, int m)
{
    const int dc[3] = {B(d), G(d), R(d)};
    const int sc[3] = {B(s), G(s), R(s)};
    int out[3] = {dc[0], dc[1], dc[2]};
    int alpha = A(d);
    const auto perChannel = [&](auto target)
    {
        for (int i = 0; i < 3; ++i)
            out[i] = RefMix(dc[i], target(dc[i], sc[i]), m);
    };
    // A selector of 0 takes the component from the source and 1 from the destination; satRule 2
    // multiplies both saturations, so 127 and 200 give (128 * 200) >> 8 = 100.
    const auto hsv = [&](int hueFrom, int satRule, int valFrom)
    {
        uint8_t hs, ss, vs, hd, sd, vd;
        ZColor(s).ToHSV(hs, ss, vs);
        ZColor(d).ToHSV(hd, sd, vd);
        const uint8_t hue = hueFrom == 0 ? hs : hd;
        const uint8_t sat = satRule == 0 ? ss : (satRule == 1 ? sd : uint8_t(((ss + 1) * sd) >> 8));
        const uint8_t val = valFrom == 0 ? vs : vd;
        ZColor x(s);
        x.FromHSV(hue, sat, val);
        const int xc[3] = {x.GetBlue(), x.GetGreen(), x.GetRed()};
        for (int i = 0; i < 3; ++i)
            out[i] = RefMix(dc[i], xc[i], m);
    };
    const int dmax = std::max({dc[0], dc[1], dc[2]});
    const int cmax = std::max({sc[0], sc[1], sc[2]});
    switch (mode)
    {
    case 1:
        perChannel([](int, int sv) { return sv; });
        break;
    case 2:
        perChannel([](int dv, int sv)
                   { return dv < 128 ? 2 * (((dv + 1) * sv) >> 8) : 255 - (((255 - sv) * (512 - 2 * dv)) >> 8); });
        break;
    case 3:
        perChannel([](int dv, int sv) { return ((dv + 1) * sv) >> 8; });
        break;
    case 4:
        perChannel([](int dv, int sv) { return 255 - (((256 - dv) * (255 - sv)) >> 8); });
        break;
    case 5:
    case 6:
        // The destination itself weighs the multiplied against the screened value, and mode 6
        // swaps the two. For dv = 64 and sv = 128, mod is 32 and scr is 160, so mode 5 gives 63
        // and mode 6 gives 127. The ends are picked directly for the same reason as in RefMix.
        perChannel(
            [mode](int dv, int sv)
            {
                const int mod = ((dv + 1) * sv) >> 8;
                const int scr = 255 - (((256 - dv) * (255 - sv)) >> 8);
                if (mode == 5)
                    return dv == 0 ? mod : (dv == 255 ? scr : (mod * (255 - dv) + scr * dv) >> 8);
                return dv == 0 ? scr : (dv == 255 ? mod : (scr * (255 - dv) + mod * dv) >> 8);
            });
        break;
    case 7:
        hsv(0, 1, 1);
        break;
    case 8:
        hsv(0, 0, 1);
        break;
    case 9:
        hsv(0, 2, 1);
        break;
    case 10:
        hsv(1, 0, 1);
        break;
    case 11:
        hsv(1, 1, 0);
        break;
    case 12:
        return Pack(sc[0], sc[1], sc[2], m);
    case 13:
    case 17:
        // Under alpha 0 the stored colour is invisible, so the source is taken whole with m as the
        // new alpha; a mix would let the hidden colour show.
        if (alpha == 0)
            return Pack(sc[0], sc[1], sc[2], m);
        if (mode == 13)
        {
            perChannel([](int, int sv) { return sv; });
            alpha = std::min(alpha + m, 255);
        }
        else
        {
            perChannel([](int dv, int sv) { return (sv + dv) >> 1; });
        }
        break;
    case 14:
        perChannel([](int dv, int) { return 255 - dv; });
        break;
    case 15:
        for (int i = 0; i < 3; ++i)
            out[i] = std::min(dc[i] + ((m * (sc[i] + 1)) >> 8), 255);
        break;
    case 16:
        for (int i = 0; i < 3; ++i)
            out[i] = std::max(dc[i] - ((m * (sc[i] + 1)) >> 8), 0);
        break;
    case 18:
        perChannel([](int dv, int sv) { return std::min(dv, sv); });
        break;
    case 19:
        perChannel([](int dv, int sv) { return std::max(dv, sv); });
        break;
    case 20:
    case 21:
    {
        const int level =
            mode == 20 ? std::min(dmax + (((cmax + 1) * m) >> 8), 255) : std::max(dmax - ((m * (256 - cmax)) >> 8), 0);
        // All channels are scaled by level / dmax, which keeps their ratios. A black destination
        // has no ratio and would divide by zero, so it becomes a grey of the level.
        for (int i = 0; i < 3; ++i)
            out[i] = dmax > 0 ? dc[i] * level / dmax : level;
        break;
    }
    case 22:
        perChannel([](int dv, int sv) { return std::max(sv - dv, 0); });
        break;
    case 23:
        // The slope around 127 runs from 17 at sv = 0 down to 1 at sv = 255, which leaves dv
        // unchanged. With sv = 0, dv = 130 becomes 3 * 17 + 127 = 178, and dv = 150 is clamped to
        // 255.
        perChannel([](int dv, int sv) { return std::clamp(((4335 - 16 * sv) * (dv - 127)) / 255, -127, 128) + 127; });
        break;
    case 24:
        perChannel([](int dv, int sv) { return ((dv - 127) * sv) / 255 + 127; });
        break;
    case 25:
        for (int i = 0; i < 3; ++i)
        {
            // k reaches 255 when both m and the source channel are 255, and the division below
            // would then be by zero.
            const int k = (m * (sc[i] + 1)) >> 8;
            out[i] = k == 255 ? 255 : std::min((dc[i] * 255) / (255 - k), 255);
        }
        break;
    case 26:
        for (int i = 0; i < 3; ++i)
        {
            const int k = (m * (256 - sc[i])) >> 8;
            out[i] = k == 255 ? 0 : std::clamp(((dc[i] - k) * 255) / (255 - k), 0, 255);
        }
        break;
    default:
        return d;
    }
    return Pack(out[0], out[1], out[2], alpha);
}

// The + 1 lets alpha 255 return the strength unchanged; alpha 127 with strength 200 gives (128 *
// 200) >> 8 = 100.
inline int MixWeight(int alpha, int strength) { return ((alpha + 1) * strength) >> 8; }

// Seeded pixels; every fourth pixel gets alpha 0 and every fourth 255 so that the alpha cases of the modes show.
inline void FillRandom(ZBitmap& bitmap, uint32_t seed)
{
    std::mt19937 random(seed);
    uint32_t* p = bitmap.GetPixels();
    for (int32_t i = 0; i < bitmap.GetWidth() * bitmap.GetHeight(); ++i)
    {
        uint32_t v = random();
        if (i % 4 == 1)
            v &= 0x00FFFFFFu;
        else if (i % 4 == 2)
            v |= 0xFF000000u;
        p[i] = v;
    }
}

inline void FillRandom(ZAlphaMask& mask, uint32_t seed)
{
    std::mt19937 random(seed);
    for (int32_t i = 0; i < mask.GetWidth() * mask.GetHeight(); ++i)
    {
        const uint32_t v = random();
        mask.GetCoverage()[i] = static_cast<uint8_t>(i % 5 == 0 ? 0 : (i % 5 == 1 ? 255 : v));
    }
}

inline std::vector<uint32_t> Pixels(const ZBitmap& bitmap)
{
    return std::vector<uint32_t>(bitmap.GetPixels(), bitmap.GetPixels() + bitmap.GetWidth() * bitmap.GetHeight());
}

inline ZBitmap MakeBitmap(int32_t width, int32_t height, uint32_t color)
{
    ZBitmap bitmap(width, height);
    bitmap.Fill(ZColor(color));
    return bitmap;
}

inline ZColor Argb(uint32_t v) { return ZColor(v); }
}
