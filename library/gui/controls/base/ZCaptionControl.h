#pragma once
// ZCaptionControl: a control that shows one caption (text, rich text, icon or bitmap with its font, alignment and
// colours): the base of static texts, buttons, check boxes and every value control. It measures its preferred size
// from the caption, paints its background through the style (or a plain fill) and then the caption, and can show
// a text rendered once into an alpha mask with the style's font.
//
// GUI thread only, except SetCaption, SetMaskText and GetCaption: the caption lock guards the caption, the mask
// text and the text mask, so other threads may replace the caption (status texts) while the GUI paints.

#include "library/core/threads/ZLock.h"
#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/text/ZCaption.h"

#include <cstdint>

class ZStyle;

class ZCaptionControl : public ZControl
{
public:
    // Measure flag bits.
    static constexpr uint8_t kMeasureWidth = 1;
    static constexpr uint8_t kMeasureHeight = 2;

    // A child of parent (which owns it) showing a new reference to the caption.
    ZCaptionControl(ZControl* parent, const ZString& name, const ZCaption& caption = ZCaption());
    ~ZCaptionControl() override;

    // The control's attributes, then the caption's ("text", "stml", "icon", "font", "alignment", ...).
    void LoadFromXML(const ZXMLNode& node) override;
    // The background (PaintBackground), then the caption when the background leaves the content to the control.
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;

    // Any thread: shows the caption (also the one already shown) and invalidates the control.
    void SetCaption(const ZCaption& caption);
    // Any thread: a new reference to the caption, taken under the caption lock.
    ZCaption GetCaption() const;
    // Any thread: a text shown as a mask caption, rendered at the next measuring or painting with the style's font
    // for the control (option: turned a quarter turn, 1 to the left); empty: none.
    void SetMaskText(const ZString& text, uint8_t option);
    // Layout ratio 100, centred cell, caption text flags 25 (a left, top caption made when there is none).
    void ResetCaptionStyle();

    // The caption's size in device pixels, as the measure flags allow (the other stays as given): its natural size
    // with borders when the control measures with borders, else its text part.
    void GetPreferredSize(int32_t& widthPx, int32_t& heightPx) override;
    // The caption's natural width with borders (horizontal), or its height laid out in the width.
    int32_t GetPlasticSize(bool horizontal, int32_t sizePx) override;
    // After a style change: the mask caption is rendered again with the new style's font.
    void ReinitStyle();

    // The style paints the element of a control type above NoBackground (its answer is returned); an opaque
    // control fills with its shape colour at full intensity of its hue (dark colours light, light ones black).
    // True when the control paints its content.
    virtual bool PaintBackground(ZDrawer& drawer) const;
    // The caption into the control's inner rectangle with the caption alpha.
    void PaintCaption(ZDrawer& drawer, const ZRect& clip) const;

    uint8_t GetMeasureFlags() const { return measureFlags_; }
    void SetMeasureFlags(uint8_t flags) { measureFlags_ = flags; }
    bool MeasuresWithBorders() const { return measureWithBorders_; }
    void SetMeasuresWithBorders(bool borders) { measureWithBorders_ = borders; }
    uint8_t GetCaptionAlpha() const { return captionAlpha_; }
    void SetCaptionAlpha(uint8_t alpha) { captionAlpha_ = alpha; }
    bool IsOpaqueBackground() const { return opaqueBackground_; }
    void SetOpaqueBackground(bool opaque) { opaqueBackground_ = opaque; }

    // The style of the control's window (its instance for the window), null without one.
    ZStyle* FindStyle() const;
    // The control's rectangle inside its element's borders (own coordinates).
    ZRect GetInnerRect() const;

protected:
    // Called by SetCaption under the caption lock; nothing here (buttons follow their caption).
    virtual void OnCaptionChanged(const ZCaption&) {}
    // Under the caption lock: the caption painted and measured (a drawer and the room it has when painting, none
    // when measuring); the caption itself here, a button's for its state.
    virtual const ZCaption& GetShownCaption(ZDrawer* /*drawer*/, ZPoint /*available*/) const { return caption_; }
    // The caption field itself, for subclasses that edit it under the caption lock.
    ZCaption& GetCaptionRef() { return caption_; }
    ZLock& GetCaptionLock() const { return captionLock_; }

private:
    // Under the caption lock: renders a pending mask text and shows it as the caption.
    void PrepareMaskCaption(ZDrawer& drawer) const;

    // The mask caption is rendered lazily on paint, so these change under the lock from a const paint.
    mutable ZCaption caption_;
    mutable ZLock captionLock_;
    ZString maskText_;
    mutable ZAlphaMask textMask_;
    uint8_t maskRenderOption_ = 1;
    uint8_t measureFlags_ = kMeasureWidth | kMeasureHeight;
    uint8_t captionAlpha_ = 255;
    bool measureWithBorders_ = false;
    bool opaqueBackground_ = false;
};
