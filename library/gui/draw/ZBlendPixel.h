#pragma once
// The per-pixel rules of the 26 blend modes on 32-bit pixels (bytes B, G, R, A), and the dispatch that picks
// one instantiation of an operation's loop per mode. Every loop of the software drawer applies these rules, so
// a mode is defined once: ZBlendPixel<mode>(pixel, source, m) combines the source's B, G, R with the pixel under
// the mix weight m (0..255), which the operation forms: ((colour alpha + 1) * coverage) >> 8 for shapes, lines
// and masks, ((sample alpha + 1) * global alpha) >> 8 for blits. Integer arithmetic only, shifts by 8 in place
// of divisions by 255; the destination alpha stays unless the mode says otherwise.
// Pure functions: any thread.

#include "library/core/ZColor.h"
#include "library/gui/draw/ZDrawTypes.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace zblend
{
// The mix of a channel towards t: t at 255, d at 0, else ((255 - m) * d + m * t) >> 8.
inline uint32_t Mix(uint32_t d, uint32_t t, uint32_t m)
{
    if (m == 255)
        return t;
    if (m == 0)
        return d;
    return ((255 - m) * d + m * t) >> 8;
}

inline uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 255; }

// ((s + 1) * m) >> 8 style weighting: the mix weight of a pixel.
inline uint32_t Weight(uint32_t alpha, uint32_t strength) { return ((alpha + 1) * strength) >> 8; }

// The three colour channels through a per-channel target rule, mixed by m; alpha kept.
template <class Rule>
inline void MixChannels(uint32_t& pixel, uint32_t source, uint32_t m, Rule rule)
{
    const uint32_t d = pixel;
    uint32_t result = d & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const uint32_t dc = Channel(d, shift);
        result |= Mix(dc, rule(dc, Channel(source, shift)), m) << shift;
    }
    pixel = result;
}

// The three colour channels replaced by a rule that folds m in itself; alpha kept.
template <class Rule>
inline void MapChannels(uint32_t& pixel, uint32_t source, Rule rule)
{
    const uint32_t d = pixel;
    uint32_t result = d & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        result |= rule(Channel(d, shift), Channel(source, shift)) << shift;
    pixel = result;
}

inline uint32_t MaxChannel(uint32_t pixel)
{
    return std::max({Channel(pixel, 0), Channel(pixel, 8), Channel(pixel, 16)});
}

inline uint32_t Modulate(uint32_t d, uint32_t s) { return ((d + 1) * s) >> 8; }
inline uint32_t Screen(uint32_t d, uint32_t s) { return 255 - (((256 - d) * (255 - s)) >> 8); }

// The hue modes: a colour X from the source's B, G, R is rebuilt from the hue, saturation and value the mode
// names (Color 7 .. CopyV 11), then mixed into the pixel by m.
template <ZBlendMode Mode>
inline void BlendHsv(uint32_t& pixel, uint32_t source, uint32_t m)
{
    uint8_t hueS, satS, valS, hueD, satD, valD;
    ZColor(source).ToHSV(hueS, satS, valS);
    ZColor(pixel).ToHSV(hueD, satD, valD);
    ZColor x(source);
    if constexpr (Mode == ZBlendMode::Color)
        x.FromHSV(hueS, satD, valD);
    else if constexpr (Mode == ZBlendMode::ColorWithSaturation)
        x.FromHSV(hueS, satS, valD);
    else if constexpr (Mode == ZBlendMode::ColorMulSaturation)
        x.FromHSV(hueS, static_cast<uint8_t>(((uint32_t(satS) + 1) * satD) >> 8), valD);
    else if constexpr (Mode == ZBlendMode::CopyS)
        x.FromHSV(hueD, satS, valD);
    else
        x.FromHSV(hueD, satD, valS);
    MixChannels(pixel, x.GetARGB(), m, [](uint32_t, uint32_t t) { return t; });
}

// Applies the rule of the mode to one pixel. Only the source's B, G, R are read.
template <ZBlendMode Mode>
inline void BlendPixel(uint32_t& pixel, uint32_t source, uint32_t m)
{
    constexpr ZBlendMode M = Mode;
    if constexpr (M == ZBlendMode::Copy)
    {
        pixel = (source & 0xFFFFFFu) | m << 24;
        return;
    }
    else if constexpr (M == ZBlendMode::Overlay || M == ZBlendMode::Average)
    {
        const uint32_t dA = pixel >> 24;
        if (dA == 0)
        {
            pixel = (source & 0xFFFFFFu) | m << 24;
            return;
        }
        if (m == 0)
            return;
        if constexpr (M == ZBlendMode::Overlay)
        {
            MixChannels(pixel, source, m, [](uint32_t, uint32_t s) { return s; });
            pixel = (pixel & 0xFFFFFFu) | std::min<uint32_t>(dA + m, 255) << 24;
        }
        else
        {
            MixChannels(pixel, source, m, [](uint32_t d, uint32_t s) { return (s + d) >> 1; });
        }
        return;
    }
    else
    {
        if (m == 0)
            return;  // every other mode leaves the pixel at weight 0
        if constexpr (M == ZBlendMode::AlphaBlend)
        {
            // Two channels per word at a time: each 16-bit lane holds at most 255 * 255.
            const uint32_t d = pixel;
            if (m == 255)
            {
                pixel = (d & 0xFF000000u) | (source & 0xFFFFFFu);
                return;
            }
            const uint32_t keep = 255 - m;
            const uint32_t rb = (((d & 0x00FF00FFu) * keep + (source & 0x00FF00FFu) * m) >> 8) & 0x00FF00FFu;
            const uint32_t g = (((d & 0xFF00u) * keep + (source & 0xFF00u) * m) >> 8) & 0xFF00u;
            pixel = (d & 0xFF000000u) | rb | g;
        }
        else if constexpr (M == ZBlendMode::Combine)
            MixChannels(pixel, source, m,
                        [](uint32_t d, uint32_t s)
                        { return d < 128 ? 2 * Modulate(d, s) : 255 - (((255 - s) * (512 - 2 * d)) >> 8); });
        else if constexpr (M == ZBlendMode::Modulate)
            MixChannels(pixel, source, m, Modulate);
        else if constexpr (M == ZBlendMode::Screen)
            MixChannels(pixel, source, m, Screen);
        else if constexpr (M == ZBlendMode::ModulateScreen)
            MixChannels(pixel, source, m,
                        [](uint32_t d, uint32_t s)
                        {
                            if (d == 0)
                                return Modulate(d, s);
                            if (d == 255)
                                return Screen(d, s);
                            return (Modulate(d, s) * (255 - d) + Screen(d, s) * d) >> 8;
                        });
        else if constexpr (M == ZBlendMode::ScreenModulate)
            MixChannels(pixel, source, m,
                        [](uint32_t d, uint32_t s)
                        {
                            if (d == 0)
                                return Screen(d, s);
                            if (d == 255)
                                return Modulate(d, s);
                            return (Screen(d, s) * (255 - d) + Modulate(d, s) * d) >> 8;
                        });
        else if constexpr (M >= ZBlendMode::Color && M <= ZBlendMode::CopyV)
            BlendHsv<M>(pixel, source, m);
        else if constexpr (M == ZBlendMode::Invert)
            MixChannels(pixel, source, m, [](uint32_t d, uint32_t) { return 255 - d; });
        else if constexpr (M == ZBlendMode::Add)
            MapChannels(pixel, source,
                        [m](uint32_t d, uint32_t s) { return std::min(d + ((m * (s + 1)) >> 8), 255u); });
        else if constexpr (M == ZBlendMode::Subtract)
            MapChannels(pixel, source,
                        [m](uint32_t d, uint32_t s)
                        {
                            const uint32_t amount = (m * (s + 1)) >> 8;
                            return d > amount ? d - amount : 0u;
                        });
        else if constexpr (M == ZBlendMode::Min)
            MixChannels(pixel, source, m, [](uint32_t d, uint32_t s) { return std::min(d, s); });
        else if constexpr (M == ZBlendMode::Max)
            MixChannels(pixel, source, m, [](uint32_t d, uint32_t s) { return std::max(d, s); });
        else if constexpr (M == ZBlendMode::Lighten || M == ZBlendMode::Darken)
        {
            const uint32_t v = MaxChannel(pixel);
            const uint32_t cmax = MaxChannel(source);
            uint32_t level;
            if constexpr (M == ZBlendMode::Lighten)
                level = std::min(v + (((cmax + 1) * m) >> 8), 255u);
            else
            {
                const uint32_t k = (m * (256 - cmax)) >> 8;
                level = v > k ? v - k : 0u;
            }
            if (v == 0)
                MapChannels(pixel, source, [level](uint32_t, uint32_t) { return level; });
            else
                MapChannels(pixel, source, [level, v](uint32_t d, uint32_t) { return d * level / v; });
        }
        else if constexpr (M == ZBlendMode::Difference)
            MixChannels(pixel, source, m, [](uint32_t d, uint32_t s) { return s > d ? s - d : 0u; });
        else if constexpr (M == ZBlendMode::IncContrast)
            MixChannels(pixel, source, m,
                        [](uint32_t d, uint32_t s)
                        {
                            const int32_t q = ((4335 - 16 * int32_t(s)) * (int32_t(d) - 127)) / 255;
                            return static_cast<uint32_t>(std::clamp(q, -127, 128) + 127);
                        });
        else if constexpr (M == ZBlendMode::DecContrast)
            MixChannels(pixel, source, m,
                        [](uint32_t d, uint32_t s)
                        { return static_cast<uint32_t>((int32_t(s) * (int32_t(d) - 127)) / 255 + 127); });
        else if constexpr (M == ZBlendMode::LightenByContrast)
            MapChannels(pixel, source,
                        [m](uint32_t d, uint32_t s)
                        {
                            const uint32_t k = (m * (s + 1)) >> 8;
                            return k == 255 ? 255u : std::min(d * 255 / (255 - k), 255u);
                        });
        else if constexpr (M == ZBlendMode::DarkenByContrast)
            MapChannels(pixel, source,
                        [m](uint32_t d, uint32_t s)
                        {
                            const int32_t k = static_cast<int32_t>((m * (256 - s)) >> 8);
                            if (k == 255)
                                return 0u;
                            return static_cast<uint32_t>(std::clamp((int32_t(d) - k) * 255 / (255 - k), 0, 255));
                        });
        else
            static_assert(M == ZBlendMode::AlphaBlend, "every drawing mode has a rule");
    }
}

template <ZBlendMode Mode>
using ModeTag = std::integral_constant<ZBlendMode, Mode>;

template <class Fn, int... I>
inline void DispatchModes(int32_t value, Fn& fn, std::integer_sequence<int, I...>)
{
    (void)((value == I + 1 ? (fn(ModeTag<static_cast<ZBlendMode>(I + 1)>{}), true) : false) || ...);
}

// Calls fn(ModeTag<mode>{}) once for a mode from 1 to 26; any other value calls nothing. The mode is tested once
// per operation, never per pixel.
template <class Fn>
inline void DispatchBlendMode(ZBlendMode mode, Fn&& fn)
{
    if (!IsDrawingBlendMode(mode))
        return;
    DispatchModes(static_cast<int32_t>(mode), fn, std::make_integer_sequence<int, kLastDrawingBlendMode>{});
}
}
