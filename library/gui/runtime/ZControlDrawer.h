#pragma once
// The paint context of one control: a drawer whose origin is the control's top-left pixel in its window and
// whose style queries are answered for that control and its state. Built on the stack by the window's paint
// hook for every control it paints (ZWindowPaintHook::PaintControl), or alone to measure captions outside a
// paint pass. GUI thread only.

#include "library/gui/draw/ZDrawerWithOffset.h"

#include <cstdint>

class ZControl;

// The questions a control's look asks of its style, with the control and its state bits: what the styles layer
// implements. Without a style the paint context hands them to the window's drawer, as surface drawers do.
class ZStyleQueries
{
public:
    virtual const ZAlphaMask* GetStdIcon(int32_t index, const ZControl* control, ZControlState state) = 0;
    virtual const ZBitmap* GetStdBitmap(int32_t index, const ZControl* control, ZControlState state) = 0;
    // ZFontSlot::Control is the control's own font.
    virtual const ZGlyphLayout* GetFont(ZFontSlot slot, const ZControl* control, ZControlState state) = 0;
    virtual ZColor GetColor(int32_t index, const ZControl* control, ZControlState state) = 0;
    virtual ZColor GetContrastColor(ZColor color, const ZControl* control, ZControlState state) = 0;
    virtual int32_t GetMetric(int32_t index) = 0;
    virtual double ScaleX(double value) = 0;
    virtual double ScaleY(double value) = 0;
    // The alpha of the text shadow of a control that asks for one.
    virtual uint8_t GetTextShadowAlpha(const ZControl* control) = 0;

protected:
    ~ZStyleQueries() = default;
};

class ZControlDrawer : public ZDrawerWithOffset
{
public:
    // Paints into the window's drawer at the control's origin, sized to its paint size; the style may be null.
    ZControlDrawer(ZDrawer& windowDrawer, const ZControl& control, ZStyleQueries* style);

    const ZControl& GetControl() const { return control_; }
    ZStyleQueries* GetStyle() const { return style_; }

    const ZAlphaMask* GetStdIcon(int32_t index) override;
    const ZBitmap* GetStdBitmap(int32_t index) override;
    const ZGlyphLayout* GetFont(ZFontSlot slot) override;
    ZColor GetColor(int32_t index) override;
    ZColor GetContrastColor(ZColor color) override;
    int32_t GetMetric(int32_t index) override;
    double ScaleX(double value) override;
    double ScaleY(double value) override;
    // The control's paint state bits, read at construction.
    ZControlState GetControlState() override { return state_; }
    void SetControlState(ZControlState state) override { state_ = state; }

private:
    const ZControl& control_;
    ZStyleQueries* style_;
    ZControlState state_;
};
