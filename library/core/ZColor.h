#pragma once
#include "library/core/strings/ZString.h"

#include <cstdint>

// A colour as one 32-bit value 0xAARRGGBB (in memory: blue, green, red, alpha). Alpha 255 is opaque.
// Hue, saturation and value bytes: hue 0..255 around the circle (red 0, green 85, blue 170),
// saturation 0 (grey) to 255, value = the largest colour byte.
class ZColor
{
public:
    constexpr ZColor() = default;
    constexpr explicit ZColor(std::uint32_t argb) : argb_(argb) {}
    constexpr ZColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha = 255)
        : argb_(static_cast<std::uint32_t>(alpha) << 24 | static_cast<std::uint32_t>(red) << 16 |
                static_cast<std::uint32_t>(green) << 8 | blue)
    {
    }

    constexpr std::uint32_t GetARGB() const { return argb_; }
    constexpr std::uint8_t GetRed() const { return static_cast<std::uint8_t>(argb_ >> 16); }
    constexpr std::uint8_t GetGreen() const { return static_cast<std::uint8_t>(argb_ >> 8); }
    constexpr std::uint8_t GetBlue() const { return static_cast<std::uint8_t>(argb_); }
    constexpr std::uint8_t GetAlpha() const { return static_cast<std::uint8_t>(argb_ >> 24); }
    // Sets red, green and blue; alpha is kept.
    constexpr void SetRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
    {
        argb_ = (argb_ & 0xFF000000u) | static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(green) << 8 |
                blue;
    }

    // The same colour at another alpha; alphas above 255 are opaque.
    constexpr ZColor WithAlpha(std::uint32_t alpha) const
    {
        return ZColor((argb_ & 0x00FFFFFFu) | (alpha < 255 ? alpha : 255u) << 24);
    }

    friend constexpr bool operator==(ZColor a, ZColor b) { return a.argb_ == b.argb_; }

    // Eight upper-case hexadecimal digits RRGGBBAA.
    ZString ToHexString() const;
    // RRGGBBAA when the text is exactly 8 characters long, else RRGGBB with alpha 255; hexadecimal
    // digits are read from the start up to the first other character (no prefix accepted).
    static ZColor FromHexString(const ZString& text);

    void ToHSV(std::uint8_t& hue, std::uint8_t& saturation, std::uint8_t& value) const;
    // Set red, green and blue from hue, saturation and value; alpha is kept.
    void FromHSV(std::uint8_t hue, std::uint8_t saturation, std::uint8_t value);
    // Components from 0 to 1; a hue outside [0, 1) leaves the colour unchanged.
    void FromHSVFloat(float hue, float saturation, float value);

    // Re-colours this colour towards the tint's hue; the tint ends holding the re-coloured value
    // and its alpha blends the result into this colour. Modes of brightness adjustment: 0 darken or
    // lighten by the tint's value, 1 add the tint's value around 128, 2 scale by this saturation.
    void Tint(ZColor& tint, bool keepTintSaturation, bool adjustBrightness, std::int32_t brightnessMode);

private:
    std::uint32_t argb_ = 0;
};

// The colour of a module category name.
ZColor GetCategoryColor(const ZString& name);
