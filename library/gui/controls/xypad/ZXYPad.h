#pragma once
// ZXYPad: edits two values at once, the point's horizontal position the X value (the value control's value) and
// its vertical position the Y value (its second value). It also shows N sources and how strongly the point is
// attached to each: four at the corners (bilinear weights), or N on a circle (inverse-distance weights), the point
// then confined to the disc: a mixer of the sources. The weights the pad shows are ComputeSourceWeights', which a
// multiparameter in Banks mode mixes its banks with.
//
// Input: a left drag moves the point relative to where it was (the pointer held in place; Ctrl or the middle
// button a fifth as fast; Alt holds one value, the one of the half the press was in); Esc or Backspace during a
// drag restore both values; Ctrl + right click the defaults (with Alt only the half's); the wheel and the arrows
// step, Home and End go to the ends; Shift + click or a double click opens the text entry of the half's value.
// The upper-left half is the one above the 45-degree line from the top-right corner.
//
// GUI thread only.

#include "library/gui/controls/base/ZValueControl.h"
#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/text/ZCaption.h"

#include <cstdint>
#include <vector>

class ZXYPad : public ZValueControl
{
public:
    // Display flags.
    static constexpr uint8_t kDragging = 0x01;
    static constexpr uint8_t kHoldX = 0x02;  // only Y changes in this drag
    static constexpr uint8_t kHoldY = 0x04;  // only X changes in this drag
    static constexpr uint8_t kShowValueText = 0x08;
    static constexpr uint8_t kNamedValueText = 0x10;  // "{0} = {1}\n{2} = {3}" instead of "{0}\n{1}"
    static constexpr uint8_t kShowAxisNames = 0x20;
    static constexpr uint8_t kAxisNamesOutside = 0x40;
    static constexpr uint8_t kCornerCaptions = 0x80;
    // Shape flags.
    static constexpr uint8_t kAxes = 0x01;
    static constexpr uint8_t kYUpwards = 0x02;
    static constexpr uint8_t kCircle = 0x04;

    // A child of parent (which owns it). Owned value objects go with the pad; borrowed ones must outlive it.
    ZXYPad(ZControl* parent, const ZString& name, const ZString& xName, ZBoundValue* x, const ZString& yName,
           ZBoundValue* y, bool ownsX, bool ownsY, int32_t sourceCount);
    ~ZXYPad() override;

    // ---- Sources ----
    // n sources with fresh captions and the colours of hue i / n (saturation and value 0.5); the circle shape
    // exactly when n is not 4. Nothing when n is the count already.
    void SetSourceCount(int32_t n);
    int32_t GetSourceCount() const { return int32_t(captions_.size()); }
    // The source count, then the source captions at the corners without value text, axis names or axes.
    void SetSourceMode(int32_t n);
    ZCaption& GetSourceCaption(int32_t i) { return captions_[size_t(i)]; }
    ZColor GetSourceColor(int32_t i) const { return colors_[size_t(i)]; }
    void SetSourceColor(int32_t i, ZColor color) { colors_[size_t(i)] = color; }
    // The exponent of the inverse-distance weights: the pad's own, or a value kept elsewhere (which must outlive
    // the pad; null: the own again).
    void SetExponent(double exponent) { ownExponent_ = exponent; }
    void BindExponent(const double* exponent) { exponent_ = exponent != nullptr ? exponent : &ownExponent_; }
    double GetExponent() const { return *exponent_; }

    uint8_t GetDisplayFlags() const { return displayFlags_; }
    void SetDisplayFlags(uint8_t flags) { displayFlags_ = flags; }
    uint8_t GetShapeFlags() const { return shapeFlags_; }
    void SetShapeFlags(uint8_t flags) { shapeFlags_ = flags; }
    // which 0: the X name, otherwise the Y name.
    virtual ZString GetAxisName(int32_t which) const { return which == 0 ? xName_ : yName_; }

    // ---- Geometry ----
    // The client rectangle, less the strips of the axis names when they are drawn outside.
    virtual ZRect GetPadRect() const;
    // n pixels at the window style's scale.
    virtual int32_t ScaleSize(int32_t n) const;
    // The normalised point (y downwards on the screen; confined to the disc for the circle shape).
    void GetNormalizedPoint(double& x, double& y) const;
    // The point's pixel position inside the pad rectangle.
    void GetPointPosition(double& x, double& y) const;

    // ---- Source weights (also the banks' mixing weights) ----
    // N positions (x, y), x to the right and y downwards: the corners for 4, else a circle.
    static void ComputeSourcePositions(int32_t n, double* positions);
    // N weights summing to 1 for the point; positions (2N doubles) may be null.
    static void ComputeSourceWeights(int32_t n, double x, double y, double* weights, double* positions,
                                     double exponent);

    // ---- Painting (ZXYPadPaint.cpp) ----
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    // The pad in the base colour: grid, axes and names (square area), the circle, the sources and their lines,
    // the corner captions, the marker and the value text. Returns the point's pixel position; (0, 0) and nothing
    // painted without both values or with fewer than 3 sources.
    ZPoint PaintPad(ZDrawer& drawer, ZColor base, bool useSourceColors, bool drawMarker) const;
    // The 4 x 4 grid over the rectangle.
    virtual void PaintGrid(ZDrawer& drawer, ZColor color, const ZRect& rect) const;

    // ---- Input ----
    bool OnInputEvent(const ZInputEvent& event) override;
    ZCursorKind GetCursorAt(ZPoint point) const override;
    bool IsDragging() const { return (displayFlags_ & kDragging) != 0; }
    // The help element: "info", "control" and one "controlitem" per usage line.
    void StoreHelp(ZXMLNode& node) const;
    // The rotated Y name is rendered again with the next paint.
    void ReinitStyle() { yNameMask_.Free(); }

private:
    // Whether the point (own coordinates) is in the upper-left half of the pad rectangle.
    bool InUpperLeftHalf(const ZRect& pad, int32_t x, int32_t y) const;
    void EndDrag();
    void MoveDrag(const ZInputEvent& event, const ZRect& pad);
    bool OnKeyDown(const ZInputEvent& event, bool upperLeft);
    // The pointer back to the anchor (own coordinates); false when it cannot be moved (tablet mode, no window).
    bool MoveMouseCursor(ZPoint point);
    double Normalized(bool y) const;

    ZPoint dragAnchor_;
    double savedX_ = 0.5, savedY_ = 0.5;
    ZString xName_, yName_;
    mutable ZAlphaMask yNameMask_;
    std::vector<ZCaption> captions_;
    std::vector<ZColor> colors_;
    uint8_t displayFlags_ = kShowValueText | kNamedValueText | kShowAxisNames;
    uint8_t shapeFlags_ = kAxes | kYUpwards;
    double ownExponent_ = 3.0;  // as a multiparameter's "XYRatioPower"
    const double* exponent_ = &ownExponent_;
    bool leftPressed_ = false;
    // The modifiers of the last mouse or key event (the cursor's text-entry test).
    uint32_t lastModifiers_ = 0;
    // The line height of the control's font at the last paint (the outside axis names' strips).
    mutable int32_t lineHeight_ = 0;
};
