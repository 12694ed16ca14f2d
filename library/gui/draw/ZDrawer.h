#pragma once
// ZDrawer: the one drawing interface of the GUI. Every control, style and caption paints through it; the software
// drawer (ZDrawerToZBitmap) rasterises into a ZBitmap, a GPU drawer and offset proxies implement it too.
// GUI thread only: a drawer is used by one thread at a time and holds no lock. Operations never report errors:
// each runs in its own exception guard.
//
// Rules every implementation keeps: coordinates are pixels (x right, y down), rectangles include both edges;
// every operation draws only inside the clip rectangle; blits sample their source only inside its extent; the
// alpha of a blit multiplies the source alpha; point-list operations add the origin to every point.

#include "library/core/containers/ZArray.h"
#include "library/core/strings/ZString.h"
#include "library/gui/draw/ZDrawTypes.h"

#include <cstdint>

class ZAlphaMask;
class ZBitmap;
class ZControl;
class ZStyleQueries;
struct ZFrameStyle;

// What the drawer needs of a font (the text layer's fonts implement it): whether a face is selected, and the
// laid-out glyphs of a text in a rectangle, each handed to the sink as its coverage mask and the pixel position
// of the mask's top-left corner. Characters without an image yield nothing but still advance.
class ZGlyphSink
{
public:
    virtual void OnGlyph(const ZAlphaMask& mask, int32_t x, int32_t y) = 0;

protected:
    ~ZGlyphSink() = default;
};

class ZGlyphLayout
{
public:
    virtual ~ZGlyphLayout() = default;
    virtual bool HasSelectedFace() const = 0;
    // Lines that would start below the rectangle's bottom end the text.
    virtual void LayOutGlyphs(const ZRect& rect, const ZString& text, ZTextFlags flags, ZGlyphSink& sink) const = 0;
};

// The colour source of PaintHorizontalGraph.
class ZGraphColors
{
public:
    virtual ~ZGraphColors() = default;
    // The colour at a given x is the same from the curve down to the base line.
    virtual bool IsColumnUniform() const = 0;
    // The colour at horizontal position t: 0 at the first point, growing by 1/count per point.
    virtual ZColor GetColorAt(float t) const = 0;
    virtual ZColor GetBaseColor() const = 0;
    // Multiplies the alpha of every colour held by the factor, clamped to 0..255.
    virtual void ScaleAlpha(float factor) = 0;
};

// A pair of colours: the first at every position, the second as the base.
class ZSolidColorSource : public ZGraphColors
{
public:
    ZSolidColorSource(ZColor color, ZColor baseColor) : color_(color), baseColor_(baseColor) {}
    bool IsColumnUniform() const override { return color_ == baseColor_; }
    ZColor GetColorAt(float) const override { return color_; }
    ZColor GetBaseColor() const override { return baseColor_; }
    void ScaleAlpha(float factor) override;

private:
    ZColor color_;
    ZColor baseColor_;
};

// Nine stops along the curve and a base colour held apart.
class ZPaletteColorSource : public ZGraphColors
{
public:
    ZPaletteColorSource(const ZColor (&stops)[9], ZColor baseColor);
    bool IsColumnUniform() const override { return true; }
    ZColor GetColorAt(float t) const override;
    ZColor GetBaseColor() const override { return baseColor_; }
    void ScaleAlpha(float factor) override;

private:
    ZColor stops_[9];
    ZColor baseColor_;
};

class ZDrawer
{
public:
    ZDrawer() = default;
    ZDrawer(const ZDrawer&) = delete;
    ZDrawer& operator=(const ZDrawer&) = delete;
    virtual ~ZDrawer() = default;

    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;

    // Style queries for the current control and control state. A drawer given a style (SetStyle) asks it, with
    // its control and state; one without forwards them, and the control state, to its inner drawer (surface
    // drawers, offset drawers); with neither they answer null, 0 or the value unchanged.
    virtual const ZAlphaMask* GetStdIcon(int32_t index);
    virtual const ZBitmap* GetStdBitmap(int32_t index);
    virtual const ZGlyphLayout* GetFont(ZFontSlot slot);
    virtual ZColor GetColor(int32_t index);
    virtual ZColor GetContrastColor(ZColor color);
    virtual int32_t GetMetric(int32_t index);
    virtual double ScaleX(double value);
    virtual double ScaleY(double value);
    virtual ZControlState GetControlState();
    virtual void SetControlState(ZControlState state);

    // Whether stretched blits filter their source (a GPU's linear sampling: at exactly half size each pixel is the
    // average of the 2 x 2 it covers) rather than take the nearest pixel: a picture shown at half size may then be
    // handed in already halved, with the same result. Wrapping drawers answer for their inner one.
    virtual bool FiltersStretchedBlits() const { return false; }

    virtual ZRect GetClipRect() const = 0;
    // Never draws; the software drawer clamps the rectangle to its bitmap.
    virtual void SetClipRect(const ZRect& rect) = 0;

    // Tiles the pattern rectangle of the bitmap over the destination, anchored at the destination's top-left.
    virtual void PatBlt(const ZRect& dst, const ZBitmap& pattern, const ZRect& src, uint8_t alpha, ZBlendMode mode) = 0;
    // Copies the bitmap part from the source origin to the destination one to one. A GPU drawer may shorten the
    // destination to the source's extent.
    virtual void BitBlt(ZRect& dst, const ZBitmap& source, ZPoint sourceOrigin, uint8_t alpha, ZBlendMode mode) = 0;
    // Paints the colour through the mask part from the mask origin.
    virtual void AlphaMask(ZRect& dst, const ZAlphaMask& mask, ZPoint maskOrigin, const ZColor& color,
                           ZBlendMode mode) = 0;
    // Scales the source rectangle into the destination.
    virtual void StretchBlt(const ZRect& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha,
                            ZBlendMode mode) = 0;
    // StretchBlt into a fractional rectangle: each coordinate rounded to the nearest integer.
    virtual void StretchBltF(const ZRectF& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha,
                             ZBlendMode mode);
    // The by-value forms leave the caller's rectangle unchanged.
    virtual void AlphaMaskByValue(ZRect dst, const ZAlphaMask& mask, ZPoint maskOrigin, ZColor color, ZBlendMode mode);
    virtual void BitBltByValue(ZRect dst, const ZBitmap& source, ZPoint sourceOrigin, uint8_t alpha, ZBlendMode mode);
    // Stretches horizontally to the destination's width and repeats the source rows vertically.
    virtual void StretchBltH(const ZRect& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha,
                             ZBlendMode mode) = 0;
    // Stretches vertically to the destination's height and repeats the source columns horizontally.
    virtual void StretchBltV(const ZRect& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha,
                             ZBlendMode mode) = 0;
    // Maps the source onto the destination turned by the angle (radians) about the centre.
    virtual void RotatedBlt(const ZRect& dst, const ZBitmap& source, const ZRect& src, float angle, uint8_t alpha,
                            ZBlendMode mode) = 0;
    // The pie slice between the two angles (radians from straight down, clockwise on screen) of the stretch.
    virtual void StretchBltArc(const ZRect& dst, const ZBitmap& source, const ZRect& src, double angle1, double angle2,
                               uint8_t alpha, ZBlendMode mode) = 0;
    // Lays the text out in the rectangle with the flags and paints its glyphs.
    virtual void AlignedTextOut(const ZGlyphLayout& font, const ZRect& rect, const ZString& text, ZTextFlags flags,
                                const ZColor& color, ZBlendMode mode) = 0;

    // A connected line: the first LineTo after EndLineTo only sets the start point.
    virtual void LineTo(const ZPoint& point, const ZPen& pen) = 0;
    virtual void Line(ZPoint from, ZPoint to, const ZPen& pen) = 0;
    virtual void LineToF(const ZPointF& point, const ZPen& pen) = 0;
    virtual void LineF(const ZPointF& from, const ZPointF& to, const ZPen& pen) = 0;
    virtual void EndLineTo() = 0;

    virtual void Rectangle(const ZRect& dst, ZColor color, ZBlendMode mode) = 0;
    virtual void FillRectangle(const ZRect& dst, ZColor color, ZBlendMode mode) = 0;
    // From the left edge (first) to the right edge (second), or from the top edge to the bottom one.
    virtual void FillRectangleGradient(const ZRect& dst, ZColor first, ZColor second, ZGradientDirection direction,
                                       ZBlendMode mode) = 0;
    virtual void RoundRectangle(const ZRect& dst, int32_t radius, ZColor color, ZBlendMode mode) = 0;
    virtual void FillRoundRectangle(const ZRect& dst, int32_t radius, ZColor color, ZBlendMode mode) = 0;
    virtual void Circle(ZPoint centre, int32_t radius, ZColor color, ZBlendMode mode) = 0;
    virtual void FillCircle(ZPoint centre, int32_t radius, ZColor color, ZBlendMode mode) = 0;
    virtual void FillTriangle(ZPoint a, ZPoint b, ZPoint c, ZColor color, ZBlendMode mode) = 0;
    virtual void PolyLine(const ZArray<ZPoint>& points, const ZPen& pen, ZPoint origin) = 0;
    virtual void PolyLineF(const ZArray<ZPointF>& points, const ZPen& pen, ZPoint origin) = 0;
    virtual void FillPolygon(const ZArray<ZPoint>& points, ZColor color, ZBlendMode mode, ZPoint origin) = 0;
    virtual void FillPolygonF(const ZArray<ZPointF>& points, ZColor color, ZBlendMode mode, ZPoint origin) = 0;
    // The curve of a graph (x growing); the default draws it as a poly-line.
    virtual void PaintHorizontalPolyLine(const ZArray<ZPointF>& points, const ZPen& pen, ZPoint origin);
    // Fills between the curve and the horizontal line at base y. The list may grow temporarily.
    virtual void PaintHorizontalGraph(ZArray<ZPointF>& points, int32_t baseY, ZGraphColors& colors, ZBlendMode mode,
                                      ZPoint origin) = 0;
    // Fills the band between two curves at the same x positions.
    virtual void PaintHorizontalIntervalGraph(ZArray<ZPointF>& upper, const ZArray<ZPointF>& lower, ZColor color,
                                              ZBlendMode mode, ZPoint origin) = 0;
    // Sets one pixel, unblended, when it lies inside the clip rectangle.
    virtual void SetPixel(const ZPoint& point, const ZColor& color) = 0;

    // A linear two-colour fill cut into one-pixel strips, each drawn by FillRectangle with the mode. The clip
    // rectangle is read once; strips outside it are not drawn; the weight of a strip is its place in the whole
    // rectangle.
    void FillGradient(ZRect rect, ZColor first, ZColor second, ZGradientDirection direction, ZBlendMode mode);

    // ---- Composite drawings (ZDrawerComposite.cpp): non-virtual, drawn only through the operations above, so they
    // work on every drawer. alpha is the global alpha of blits, mode the blend mode of every part. ----

    // The whole bitmap stretched to size, centred on the point (an odd pixel goes right and down).
    void StretchBltCentered(ZPoint centre, const ZBitmap& bitmap, ZPoint size, uint8_t alpha, ZBlendMode mode);
    // The bitmap scaled to the destination's width, keeping its aspect; below it, the last cropRows source rows
    // stretched over the rest, or (without cropping) the fill colour, its alpha scaled by alpha.
    void StretchBltProportional(const ZRect& dst, const ZBitmap& bitmap, int32_t cropRows, const ZColor& fill,
                                uint8_t alpha, ZBlendMode mode);
    // The source part drawn by the layout: Stretch by StretchBlt, HPattern by StretchBltV, VPattern by StretchBltH,
    // Pattern by PatBlt. Throws "Invalid bitmap layout flags specified for processing." for values above Pattern
    // without bit 2; an empty bitmap draws nothing.
    void PaintBitmapByLayout(const ZRect& dst, const ZBitmap& bitmap, const ZRect& src, ZBitmapLayout layout,
                             uint8_t alpha, ZBlendMode mode);
    // Nine slices: corners of border (horizontal, vertical) source pixels kept whole at the scale (smaller when the
    // destination is too small for them), edges and centre by their layout flags. Returns the scale used. Layout
    // errors are thrown as PaintBitmapByLayout throws them.
    double PaintNineSlice(const ZRect& dst, const ZBitmap& bitmap, const ZRect& src, ZPoint border,
                          ZBitmapLayout centreLayout, ZBitmapLayout topBottomLayout, ZBitmapLayout leftRightLayout,
                          uint8_t alpha, ZBlendMode mode, double scale);
    // Two-colour gradients through FillRectangleGradient; halves split after the middle row (column)
    // (first + last) / 2.
    void FillGradientByType(const ZRect& dst, ZColor a, ZColor b, ZGradientType type, ZBlendMode mode);
    // A to B, then B to A: TopToBottom in an upper and a lower half, each top to bottom; any other in a left and a
    // right half, each with that direction.
    void FillTwoHalfGradient(const ZRect& dst, ZColor a, ZColor b, ZGradientDirection direction, ZBlendMode mode);
    // The style's shape: fill, then border, by its frame type.
    void PaintStyleFrame(const ZFrameStyle& style);
    // Border bars of the style's width inside its rectangle, inset from the other two sides.
    void PaintFrameLeftRight(const ZFrameStyle& style, int32_t inset, bool left, bool right);
    void PaintFrameTopBottom(const ZFrameStyle& style, int32_t inset, bool top, bool bottom);
    // The source part (extents from src, or size - 1 when size.x >= 0) fitted into the target by the fit flags:
    // shrunk keeping its aspect when it does not fit, never enlarged unless stretched. One to one when the extents
    // are the source's, else stretched. Returns where it went; {0, 0, -1, -1} and nothing drawn when an extent is
    // not positive.
    ZRect PaintFittedBitmap(const ZRect& target, const ZBitmap& bitmap, const ZRect& src, ZFitFlags fit, uint8_t alpha,
                            ZBlendMode mode, ZPoint size);
    // The same for the colour painted through a mask (stretched through the mask's coloured bitmap).
    ZRect PaintFittedAlphaMask(const ZRect& target, ZAlphaMask& mask, const ZRect& src, ZFitFlags fit,
                               const ZColor& color, ZBlendMode mode, ZPoint size);

    // Drawer state read by the non-virtual text operations.
    ZPoint GetOriginOffset() const { return originOffset_; }
    void SetOriginOffset(ZPoint offset) { originOffset_ = offset; }
    uint8_t GetTextShadowStrength() const { return textShadowStrength_; }
    void SetTextShadowStrength(uint8_t strength) { textShadowStrength_ = strength; }

    // The drawer that answers the style queries of a surface drawer (not owned; null when none).
    void SetInnerDrawer(ZDrawer* inner) { innerDrawer_ = inner; }
    ZDrawer* GetInnerDrawer() const { return innerDrawer_; }

    // The style that answers the queries (not owned; null: the inner drawer does) and the control they are asked
    // for (null: none). A drawer with either keeps its own control state.
    void SetStyle(ZStyleQueries* style, const ZControl* control);
    ZStyleQueries* GetStyle() const { return style_; }
    const ZControl* GetStyleControl() const { return styleControl_; }

private:
    bool ForwardsState() const { return style_ == nullptr && styleControl_ == nullptr && innerDrawer_ != nullptr; }

    ZPoint originOffset_;
    uint8_t textShadowStrength_ = 0;
    ZControlState controlState_ = ZControlState::None;
    ZDrawer* innerDrawer_ = nullptr;
    ZStyleQueries* style_ = nullptr;
    const ZControl* styleControl_ = nullptr;
};
