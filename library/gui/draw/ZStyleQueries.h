#pragma once
// The questions a control's look asks of its style, with the control and its state bits: what the styles layer
// implements and every drawer hands on (ZDrawer::SetStyle). The drawing layer knows the control only as the
// pointer it passes through. GUI thread only.

#include "library/gui/draw/ZDrawTypes.h"

#include <cstdint>

class ZAlphaMask;
class ZBitmap;
class ZControl;
class ZCursorImage;
class ZDrawer;
class ZGlyphLayout;

class ZStyleQueries
{
public:
    virtual const ZAlphaMask* GetStdIcon(int32_t index, const ZControl* control, ZControlState state) = 0;
    virtual const ZBitmap* GetStdBitmap(int32_t index, const ZControl* control, ZControlState state) = 0;
    // ZFontSlot::Control is the control's own font, Normal without a control.
    virtual const ZGlyphLayout* GetFont(ZFontSlot slot, const ZControl* control, ZControlState state) = 0;
    virtual ZColor GetColor(int32_t index, const ZControl* control, ZControlState state) = 0;
    virtual ZColor GetContrastColor(ZColor color, const ZControl* control, ZControlState state) = 0;
    virtual int32_t GetMetric(int32_t index) = 0;
    virtual double ScaleX(double value) = 0;
    virtual double ScaleY(double value) = 0;
    // The alpha of the text shadow of a control that asks for one.
    virtual uint8_t GetTextShadowAlpha(const ZControl* control) = 0;
    // The style's picture of a cursor kind, which the window system shows where it has no shape of its own (null:
    // none, the window system's built-in picture).
    virtual ZCursorImage* GetCursorImage(int32_t /*kind*/) { return nullptr; }

    // What a window's paint pass asks before and around each control's own paint (nothing here): the control's
    // inverted flag from the element it stands on, then its background by its type, painted through the drawer in
    // the drawer's state. PaintBackground answers whether the control's own paint still runs.
    virtual void UpdateInversion(ZControl&) {}
    // The outer size of a control whose content needs the inner size (selector 0 outer borders, 1 inner); the
    // layout pass asks it for the preferred sizes of controls. The inner size here.
    virtual ZPoint GetOuterSize(const ZControl&, ZPoint innerSize, int32_t) { return innerSize; }
    virtual bool PaintBackground(const ZControl&, ZDrawer&) { return true; }

protected:
    ~ZStyleQueries() = default;
};
