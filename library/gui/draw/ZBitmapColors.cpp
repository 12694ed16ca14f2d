// The bitmap's colour adjustments: colorize, brightness and contrast, hue and saturation, inversions.

#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZColorAdjustments.h"

#include <algorithm>
#include <cmath>

namespace
{
// fn(colour word&) for every pixel, or for the 256 palette colours of an indexed bitmap.
template <class Fn>
bool ForEachColor(const ZBitmap& bitmap, Fn&& fn)
{
    uint32_t* colors = bitmap.IsIndexed() ? bitmap.GetPalette() : bitmap.GetPixels();
    // An empty bitmap has no colours; the false result keeps callers that test it from setting the
    // changed flag.
    if (colors == nullptr)
        return false;
    const size_t count =
        bitmap.IsIndexed() ? 256 : static_cast<size_t>(bitmap.GetWidth()) * static_cast<size_t>(bitmap.GetHeight());
    for (size_t i = 0; i < count; ++i)
        fn(colors[i]);
    return true;
}

// Takes 64 bits so that callers can pass sums and products that have not been range-checked.
int32_t ClampByte(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255)); }

uint32_t FromHsvKeepingAlpha(uint32_t word, int32_t h, int32_t s, int32_t v)
{
    ZColor c(word);
    c.FromHSV(static_cast<uint8_t>(h), static_cast<uint8_t>(s), static_cast<uint8_t>(v));
    return c.GetARGB();
}

// The colorized value of a pixel of value vp and saturation sp under a tint of value vt.
int32_t ColorizedValue(int32_t algorithm, int32_t vp, int32_t sp, int32_t vt)
{
    switch (algorithm)
    {
    case ZColorAdjustments::kLinearBrightness:
        // A tint value of 128 is neutral: vp 100 under vt 200 gives 172.
        return ClampByte(vp + vt - 128);
    case ZColorAdjustments::kBrightnessOnlySaturated:
        // The shift grows with the square of the pixel's saturation, so greys (sp 0) keep their
        // value. With vt 192 and sp 128 it is 64 * 128 * 128 / 32768 = 32.
        return ClampByte(vp + (vt - 128) * sp * sp / 32768);
    default:
        // Below 128 the tint darkens towards 0, from 128 up it lightens towards 255, and the two
        // halves meet without a step: vt 127 and vt 128 both return vp. For vp 200, vt 64 gives
        // (201 * 129) >> 8 = 101.
        return vt < 128 ? ((vp + 1) * (2 * vt + 1)) >> 8 : 255 - (((255 - (2 * vt - 256)) * (256 - vp)) >> 8);
    }
}
}

void ZBitmap::ChangeColors(const ZColorAdjustments& adjustments)
{
    const ZColor tint = adjustments.color;
    const uint32_t alpha = tint.GetAlpha();
    if (!adjustments.enable || (alpha == 0 && !adjustments.HasAdjustments()))
        return;
    uint8_t ht, st, vt;
    tint.ToHSV(ht, st, vt);
    // A tint of alpha 0 skips only the colorizing; the adjustments further down still run.
    if (alpha != 0)
    {
        ForEachColor(*this,
                     [&](uint32_t& word)
                     {
                         uint8_t hp, sp, vp;
                         ZColor(word).ToHSV(hp, sp, vp);
                         // The hue comes from the tint in every case, while saturation and value
                         // start as the pixel's own. keepTintSaturation wins over
                         // combineBrightness for the saturation, but does not stop the latter from
                         // changing the value.
                         int32_t s = sp, v = vp;
                         if (adjustments.keepTintSaturation)
                             s = st;
                         else if (adjustments.combineBrightness)
                             s = ((sp + 1) * st) >> 8;
                         if (adjustments.combineBrightness)
                             v = ColorizedValue(adjustments.algorithm, vp, sp, vt);
                         const uint32_t n = FromHsvKeepingAlpha(word, ht, s, v);
                         uint32_t out = word & 0xFF000000u;
                         for (int shift = 0; shift < 24; shift += 8)
                         {
                             const uint32_t p = (word >> shift) & 255, c = (n >> shift) & 255;
                             // The shift divides by 256 although the weights add up to 255, so a
                             // full tint needs its own case: 200 * 255 >> 8 would give 199 instead
                             // of 200.
                             const uint32_t mixed = alpha == 255 ? c : (p * (255 - alpha) + c * alpha) >> 8;
                             out |= mixed << shift;
                         }
                         word = out;
                     });
    }
    // These work on the colours as already tinted, so the order affects the result. Each returns
    // at once when its own settings are neutral.
    AdjustBrightnessContrast(adjustments.contrast, adjustments.brightness);
    AdjustHSV(adjustments.hue, adjustments.saturation, 0.0);
    MarkChanged();
}

void ZBitmap::AdjustBrightnessContrast(double contrast, double brightness)
{
    const int64_t k = std::lround(contrast * 255.0);
    const int64_t added = std::lround(brightness * 255.0);
    // The test uses the rounded values, so a contrast of 1.001 (k still 255) also counts as no
    // change.
    if (k == 255 && added == 0)
        return;
    const int64_t b = added + 127;
    const bool changed = ForEachColor(*this,
                                      [&](uint32_t& word)
                                      {
                                          uint32_t out = word & 0xFF000000u;
                                          for (int shift = 0; shift < 24; shift += 8)
                                          {
                                              const int64_t c = (word >> shift) & 255;
                                              // The pivot is 127, which contrast alone never
                                              // moves. With contrast 2 and brightness 0, k is 510:
                                              // channel 100 becomes -54 + 127 = 73, and channel
                                              // 200 becomes 146 + 127 = 273, clamped to 255.
                                              out |= uint32_t(ClampByte(k * (c - 127) / 255 + b)) << shift;
                                          }
                                          word = out;
                                      });
    if (changed)
        MarkChanged();
}

void ZBitmap::AdjustHSV(double hue, double saturation, double value)
{
    const int64_t dh = std::lround(hue * 255.0), ds = std::lround(saturation * 255.0), dv = std::lround(value * 255.0);
    // Returning here also spares the colours a pass through 8-bit HSV, which can round them.
    if (dh == 0 && ds == 0 && dv == 0)
        return;
    const bool changed =
        ForEachColor(*this,
                     [&](uint32_t& word)
                     {
                         uint8_t h, s, v;
                         ZColor(word).ToHSV(h, s, v);
                         // The remainder of a negative number is negative in C++, hence the second
                         // step: h 10 turned by -64 gives -54, then 202.
                         const auto hue2 = static_cast<int32_t>(((h + dh) % 256 + 256) % 256);
                         // Saturation is scaled in 256ths so that ds 0 returns s exactly; ds 128
                         // turns 100 into 384 * 100 / 256 = 150. The value is shifted, not scaled.
                         word = FromHsvKeepingAlpha(word, hue2, ClampByte((ds + 256) * s / 256), ClampByte(v + dv));
                     });
    if (changed)
        MarkChanged();
}

void ZBitmap::ChangeSaturation(int32_t offset, float factor)
{
    const bool changed =
        ForEachColor(*this,
                     [&](uint32_t& word)
                     {
                         uint8_t h, s, v;
                         ZColor(word).ToHSV(h, s, v);
                         const float scaled = static_cast<float>(s) * factor;
                         // The self-comparison fails only for NaN, which counts as 0. The clamp
                         // keeps huge or infinite products within what the integer conversion can
                         // represent.
                         const int64_t t = scaled == scaled ? static_cast<int64_t>(std::clamp(scaled, -1e9f, 1e9f)) : 0;
                         word = FromHsvKeepingAlpha(word, h, ClampByte(offset + t), v);
                     });
    if (changed)
        MarkChanged();
}

void ZBitmap::InvertBrightness()
{
    const bool changed = ForEachColor(*this,
                                      [](uint32_t& word)
                                      {
                                          const uint32_t r = (word >> 16) & 255, g = (word >> 8) & 255, b = word & 255;
                                          const uint32_t v = std::max({r, g, b});
                                          // Black has no channel ratio to keep and would divide by
                                          // zero below, so it goes straight to white.
                                          if (v == 0)
                                          {
                                              word |= 0xFFFFFFu;
                                              return;
                                          }
                                          // Scaling all three channels by (255 - v) / v keeps
                                          // their ratios, and with them hue and saturation up to
                                          // rounding. 0xFF804020 has v 128 and becomes 0xFF7F3F1F.
                                          // No result exceeds 255 - v, so none spills into the
                                          // next channel.
                                          const auto scale = [&](uint32_t c) { return c * (255 - v) / v; };
                                          word = (word & 0xFF000000u) | scale(r) << 16 | scale(g) << 8 | scale(b);
                                      });
    if (changed)
        MarkChanged();
}

void ZBitmap::InvertColors()
{
    // The XOR turns each channel c into 255 - c, so a second call restores the colours.
    if (ForEachColor(*this, [](uint32_t& word) { word ^= 0xFFFFFFu; }))
        MarkChanged();
}
