#pragma once
// ZStyleElement: the record every look of the textured style is painted from. Seven state records (normal,
// focused, highlighted, focused highlighted, clicked, clicked highlighted, disabled) with one alpha each, the
// element's borders, content offsets and default layout borders. A state (ZStyleState) holds its colourisation,
// placement and shape values and its images (ZStyleImage), each image its bitmap, recoloured with the main colours
// at load time and cached per colorize colour at paint time. The textured style reads the records from its
// definition (ZTexturedStyle::LoadElementStates) and paints controls with them.
//
// GUI thread only. Painting changes nothing but the images' recolour caches.

#include "library/core/ZColor.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class ZControl;
class ZDrawer;
class ZStyle;

// How main colours and the control's colorize colour tint a state's colours and its images.
struct ZStyleColorization
{
    enum Algorithm : int32_t
    {
        kFullBrightness = 0,
        kLinearBrightness = 1,
        kBrightnessOnlySaturated = 2,
    };

    // Strength 0 to 255 of main colour 0 to 4 on the fill colour and the images, and on the rectangle colour.
    std::array<uint8_t, 5> colorAmounts{};
    std::array<uint8_t, 5> rectAmounts{};
    // Strength of the control's colorize colour (low 8 bits; 0 or less: off).
    int32_t colorizeAmount = 0;
    int32_t rectColorizeAmount = 0;
    // Tints take the tint's saturation (else the product of both): main-colour tints, and colorize tints.
    bool withSaturation = true;
    bool colorizeWithSaturation = true;
    // Tints change the value too, by the algorithm.
    bool withBrightness = true;
    int32_t algorithm = kFullBrightness;

    // The colour tinted with the style's main colours by the colour amounts (rectangle: the rectangle amounts).
    ZColor ApplyMainColors(ZColor color, const ZStyle& style, bool rectangle) const;
};

// Where a state's images go: the smallest destination they serve, nine-slice corners, oversampling, fills.
struct ZStylePlacement
{
    int32_t minw = 0;
    int32_t minh = 0;
    int32_t hcorner = 0;
    int32_t vcorner = 0;
    int32_t oversampling = 1;
    ZBitmapLayout hfill = ZBitmapLayout::Stretch;
    ZBitmapLayout vfill = ZBitmapLayout::Stretch;
    ZBitmapLayout fill = ZBitmapLayout::Stretch;
};

// How the inverted (light-on-dark) flag of a control is set while a state is painted.
enum class ZStyleInversion : int32_t
{
    NotInverted = 0,
    Inverted = 1,
    ByParent = 2,
    Automatic = 3,
};

// The vector shape of a state, drawn over or instead of its images.
struct ZStyleShape
{
    int32_t width = 0;
    int32_t height = 0;
    bool minimalSizeByCorners = false;
    int32_t cornerSize = 0;
    int32_t lineWidth = 1;
    ZBlendMode op = ZBlendMode::AlphaBlend;
    uint8_t alpha = 255;
    ZColor color = ZColor(0u);
    ZColor rectColor = ZColor(0u);
    int32_t rectBorderX = 0;
    int32_t rectBorderY = 0;
    int32_t rectOfsX = 0;
    int32_t rectOfsY = 0;
    int32_t gradient = 16;
    ZGradientType gradientType = ZGradientType::VerticalDouble;
    int32_t cornerType = 1;  // the frame types of ZFrameStyle, Round by default
    ZStyleInversion inversion = ZStyleInversion::Automatic;
};

// The values a state, and an image within it, read over: what an element node sets for its seven states.
struct ZStyleStateValues
{
    ZStyleColorization colorization;
    ZStylePlacement placement;
    ZStyleShape shape;
};

class ZStyleImage
{
public:
    ZStyleImage() = default;
    ZStyleImage(const ZStyleImage&) = delete;
    ZStyleImage& operator=(const ZStyleImage&) = delete;
    // A copy with its own bitmap (the recolour cache is not copied).
    std::unique_ptr<ZStyleImage> Duplicate() const;

    ZStyleColorization colorization;
    ZStylePlacement placement;
    ZBitmap bitmap;

    // The bitmap recoloured by the colorize colour at the strength (most recently used first, at most 33 kept).
    const ZBitmap& GetRecolored(ZColor colorize, int32_t strength, const ZStyleColorization& state) const;
    void ClearCache() const { cache_.clear(); }
    int32_t GetCacheCount() const { return int32_t(cache_.size()); }

private:
    struct CacheEntry
    {
        uint32_t key = 0;
        std::unique_ptr<ZBitmap> bitmap;
    };
    mutable std::vector<CacheEntry> cache_;
};

// A state's value binding (knob elements): the frame of a filmstrip, the rotation or the arc follows the value.
struct ZStyleBinding
{
    const double* value = nullptr;  // 0..1; null: unbound
    const double* start = nullptr;
    bool arc = false;
    bool rotate = false;
    double baseAngle = 0;  // radians
};

class ZStyleState
{
public:
    ZStyleState() = default;
    ZStyleState(const ZStyleState&) = delete;
    ZStyleState& operator=(const ZStyleState&) = delete;

    ZStyleColorization colorization;
    ZStylePlacement placement;
    ZStyleShape shape;
    bool present = false;
    std::vector<std::unique_ptr<ZStyleImage>> images;
    // The first image's bitmap size after loading.
    int32_t naturalWidth = 1;
    int32_t naturalHeight = 1;
    ZStyleBinding binding;

    void SetValues(const ZStyleStateValues& values);
    ZStyleStateValues GetValues() const { return ZStyleStateValues{colorization, placement, shape}; }
    // Releases the images and clears the present flag.
    void Release();
    // All values and a copy of every image.
    void CopyFrom(const ZStyleState& source);
    bool IsBound() const { return binding.value != nullptr; }
    // The natural height, the width again for a filmstrip (bound) state.
    int32_t GetFrameHeight() const { return IsBound() ? naturalWidth : naturalHeight; }
    // The shape height, the width for a bound state.
    int32_t GetShapeFrameHeight() const { return IsBound() ? shape.width : shape.height; }

    // Completes a state after its images were read: natural size, minimum size, main-colour tints, the nearest
    // filtering hint of a single stretched image at large or small scales.
    void FinishLoading(const ZStyle& style);
    // The fill and rectangle colours tinted with the control's colorize colour (unchanged without one).
    void ColorizeByControl(const ZControl* control, ZColor& color, ZColor& rectColor) const;
    // Sets or clears the control's inverted flag by the inversion mode.
    void ApplyInversion(ZControl& control, ZStyle& style) const;
    // Paints the record into the inclusive rectangle at the state alpha: an image (nine slices, a filmstrip
    // frame, an arc or a rotation; fitted unstretched when stretch is false), then the shape.
    void Paint(const ZControl* control, ZDrawer& drawer, const ZRect& rect, uint8_t stateAlpha, bool stretch) const;

private:
    void PaintImage(const ZControl* control, ZDrawer& drawer, const ZRect& rect, uint8_t stateAlpha,
                    bool stretch) const;
    void PaintShape(const ZControl* control, ZDrawer& drawer, const ZRect& rect, uint8_t stateAlpha) const;
};

class ZStyleElement
{
public:
    // The order of the states and of their alphas.
    enum StateIndex : int32_t
    {
        kNormal = 0,
        kFocused = 1,
        kHighlighted = 2,
        kFocusedHighlighted = 3,
        kClicked = 4,
        kClickedHighlighted = 5,
        kDisabled = 6,
    };
    static constexpr int32_t kStateCount = 7;

    ZStyleElement() = default;
    ZStyleElement(const ZStyleElement&) = delete;
    ZStyleElement& operator=(const ZStyleElement&) = delete;

    std::array<ZStyleState, kStateCount> states;
    std::array<uint8_t, kStateCount> alphas{255, 255, 255, 255, 255, 255, 255};
    int32_t borderx = 2;
    int32_t bordery = 2;
    int32_t contentoffsetx = 0;
    int32_t contentoffsety = 0;
    int32_t deflayoutborderx = 0;
    int32_t deflayoutbordery = 0;
    bool invertClicked = false;

    ZStyleState& Normal() { return states[kNormal]; }
    const ZStyleState& Normal() const { return states[kNormal]; }
    bool HasImages() const { return !states[kNormal].images.empty(); }

    // Releases every state's images and present flag and zeroes the borders, offsets, layout borders and
    // invert-when-clicked (before a reload).
    void Reset();
    // A copy of another element with images of its own.
    void CopyFrom(const ZStyleElement& source);
    // A vertical element from a horizontal one: images turned a quarter clockwise, the axis pairs exchanged.
    void Transpose();
    // Resamples the normal state's images down by their oversampling (knob images at small scales).
    void ReduceOversampledImages();

    // The state record and its alpha for the state bits (a missing state falls back to normal, or for the
    // focused ones to highlighted).
    int32_t ChooseState(ZControlState state) const;
    uint8_t ChooseAlpha(ZControlState state) const;
    const ZStyleState& GetStateFor(ZControlState state) const { return states[size_t(ChooseState(state))]; }
    // Paints the state chosen for the state bits with its alpha.
    void Paint(const ZControl* control, ZDrawer& drawer, const ZRect& rect, ZControlState state, bool stretch) const;
};

// Resamples a bitmap to the size: halved while it is at least twice as large, then bicubic, so that oversampled
// artwork reduces without aliasing.
void ResampleStyleBitmap(ZBitmap& bitmap, int32_t width, int32_t height);
