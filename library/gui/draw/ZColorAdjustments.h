#pragma once
// ZColorAdjustments: how a skinned image is recoloured at load time: a colorize tint (its alpha the strength),
// then brightness and contrast, then hue and saturation. Stored in a control's description, turned into the key
// of the adjusted variant of an image, and applied by ZBitmap::ChangeColors. Plain value; any thread.

#include "library/core/ZColor.h"
#include "library/core/strings/ZString.h"

#include <cstdint>

struct ZStoreContext;

struct ZColorAdjustments
{
    // Brightness of the colorized pixel when both the pixel's and the tint's count.
    enum Algorithm : int32_t
    {
        kFullBrightness = 0,
        kLinearBrightness = 1,
        kBrightnessOnlySaturated = 2
    };

    bool enable = false;
    ZColor color = ZColor(0xFF800000u);
    double brightness = 0.0;  // 1.0 adds 255
    double contrast = 1.0;
    double saturation = 0.0;  // -1 removes colour, +1 doubles it
    double hue = 0.0;  // 1.0 is a full turn
    bool keepTintSaturation = false;
    bool combineBrightness = false;
    int32_t algorithm = kFullBrightness;

    // Saves only what differs from the defaults; loading sets every absent key to its default.
    void Store(const ZStoreContext& context);
    // The colour's hexadecimal digits, then (when enabled) the adjustments, flags and algorithm that differ.
    ZString GetKey() const;
    // Whether any of brightness, contrast, saturation and hue differs from its default.
    bool HasAdjustments() const;

    static const char* AlgorithmName(int32_t algorithm);
};
