/*
 * Measures and paints one caption under a lock, so that a caption replaced by another thread
 * cannot change halfway through a layout. Painting and both size queries first turn a pending mask
 * text into the caption, because its size is unknown until it is rendered. Painting uses the
 * caller's drawer, while the size queries build a short-lived one with the control's style and
 * state. SetMaskText and ReinitStyle just drop the rendered mask, which the next measuring or
 * painting rebuilds.
 */
#include "library/gui/controls/base/ZCaptionControl.h"

#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/text/ZFont.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>

namespace
{
// Measures for a control outside a paint pass: a drawer without pixels that the control's style answers for it.
class MeasuringDrawer
{
public:
    explicit MeasuringDrawer(const ZCaptionControl& control) : drawer_(target_)
    {
        target_.SetSize(1, 1);
        drawer_.SetStyle(control.FindStyle(), &control);
        drawer_.SetControlState(control.GetStateBits());
    }
    ZDrawer& Get() { return drawer_; }

private:
    // Declared before drawer_, which is built on it: members are constructed in this order and
    // destroyed in reverse.
    ZBitmap target_;
    ZDrawerToZBitmap drawer_;
};
}  // namespace

ZCaptionControl::ZCaptionControl(ZControl* parent, const ZString& name, const ZCaption& caption)
    : ZControl(parent, name), caption_(caption)
{
}

ZCaptionControl::~ZCaptionControl() = default;

void ZCaptionControl::LoadFromXML(const ZXMLNode& node)
{
    ZControl::LoadFromXML(node);
    const ZLockGuard guard = ZLockGuard::Wait(captionLock_);
    // Reading only: the caption's loader takes the node by its non-const lookups' type.
    caption_.LoadFromXML(const_cast<ZXMLNode&>(node));
}

void ZCaptionControl::SetCaption(const ZCaption& caption)
{
    {
        const ZLockGuard guard = ZLockGuard::Wait(captionLock_);
        caption_ = caption;
        OnCaptionChanged(caption_);
    }
    Invalidate();
}

ZCaption ZCaptionControl::GetCaption() const
{
    const ZLockGuard guard = ZLockGuard::Wait(captionLock_);
    return caption_;
}

void ZCaptionControl::SetMaskText(const ZString& text, uint8_t option)
{
    const ZLockGuard guard = ZLockGuard::Wait(captionLock_);
    maskText_ = text;
    // An empty mask marks the text as pending; PrepareMaskCaption leaves a mask that already has a
    // size alone.
    textMask_.Free();
    maskRenderOption_ = option;
}

void ZCaptionControl::ResetCaptionStyle()
{
    GetCell().stretchX = 100;
    GetCell().placement = 0;
    const ZLockGuard guard = ZLockGuard::Wait(captionLock_);
    ZCaptionData& data = caption_.Edit();
    // Replaces the whole flag set, so an alignment loaded earlier is lost.
    data.textFlags = ZTextFlags::Centre | ZTextFlags::VerticalCentre | ZTextFlags::SingleLine;
}

void ZCaptionControl::PrepareMaskCaption(ZDrawer& drawer) const
{
    if (maskText_.IsEmpty() || (textMask_.GetWidth() > 0 && textMask_.GetHeight() > 0))
        return;
    const auto* font = dynamic_cast<const ZFont*>(drawer.GetFont(ZFontSlot::Control));
    // Without a usable font the mask stays empty, so the next measuring or painting tries again.
    if (font == nullptr || !font->HasSelectedFace())
        return;
    font->RenderTextToMask(maskText_, textMask_, maskRenderOption_ == 1);
    // Starting from a fresh caption drops the text, icon and flags that SetCaption or the XML gave
    // before.
    caption_ = ZCaption();
    caption_.Edit().SetIconMask(&textMask_, 0);
}

void ZCaptionControl::GetPreferredSize(int32_t& widthPx, int32_t& heightPx)
{
    if ((measureFlags_ & (kMeasureWidth | kMeasureHeight)) == 0)
        return;
    MeasuringDrawer measuring(*this);
    const ZLockGuard guard = ZLockGuard::Wait(captionLock_);
    PrepareMaskCaption(measuring.Get());
    int32_t w = 0, h = 0;
    const ZCaption& shown = GetShownCaption(nullptr, ZPoint{0, 0});
    if (measureWithBorders_)
    {
        w = shown.GetMinimumWidth(measuring.Get());
        h = shown.GetHeight(measuring.Get());
    }
    else
        shown.MeasureText(measuring.Get(), w, h);
    // With kMeasureWidth alone and a caption of 80 by 20, widthPx becomes 80 and heightPx keeps
    // the caller's number.
    if ((measureFlags_ & kMeasureWidth) != 0)
        widthPx = w;
    if ((measureFlags_ & kMeasureHeight) != 0)
        heightPx = h;
}

int32_t ZCaptionControl::GetPlasticSize(bool horizontal, int32_t sizePx)
{
    MeasuringDrawer measuring(*this);
    const ZLockGuard guard = ZLockGuard::Wait(captionLock_);
    PrepareMaskCaption(measuring.Get());
    // Both answers come from caption_ itself, not from GetShownCaption as in GetPreferredSize.
    if (horizontal)
        return caption_.GetMinimumWidth(measuring.Get());
    int32_t widest = 0;
    return caption_.GetHeightForWidth(measuring.Get(), sizePx, widest);
}

void ZCaptionControl::ReinitStyle()
{
    const ZLockGuard guard = ZLockGuard::Wait(captionLock_);
    textMask_.Free();
}

ZStyle* ZCaptionControl::FindStyle() const { return dynamic_cast<ZStyle*>(GetPaintHook().GetStyle()); }

ZRect ZCaptionControl::GetInnerRect() const
{
    ZRect outer = GetClientRect();
    ZRect inner = outer;
    if (ZStyle* style = FindStyle())
        style->GetClientRect(*this, outer, inner);
    return inner;
}

bool ZCaptionControl::PaintBackground(ZDrawer& drawer) const
{
    if (GetControlType() > ZControlType::NoBackground)
    {
        if (ZStyle* style = FindStyle())
            return style->PaintBackground(*this, drawer);
        return true;
    }
    if (!opaqueBackground_)
        return true;
    ZColor color = drawer.GetColor(1);
    // The largest channel decides between light and black. (100, 50, 0) has m = 100, so f = 255
    // and the fill is (255, 127, 0); (200, 100, 50) has m = 200, so f = 0 and the fill is black.
    // Pure black would divide by zero and gets f, white, instead.
    const int32_t m = std::max({color.GetRed(), color.GetGreen(), color.GetBlue()});
    const int32_t f = m < 128 ? 255 : 0;
    const auto channel = [&](int32_t c) { return uint8_t(m != 0 ? c * f / m : f); };
    color.SetRGB(channel(color.GetRed()), channel(color.GetGreen()), channel(color.GetBlue()));
    // The right and bottom edges belong to the rectangle: a width of 100 fills columns 0 to 99.
    drawer.FillRectangle(ZRect{0, 0, GetEffectiveWidth() - 1, GetEffectiveHeight() - 1}, color, ZBlendMode::AlphaBlend);
    return true;
}

void ZCaptionControl::PaintCaption(ZDrawer& drawer, const ZRect& clip) const
{
    const ZRect inner = GetInnerRect();
    // A caption bar's button is as high as the bar: a text taller than its element's inner room is centred over
    // the borders above and below as well, where the room would cut it.
    ZRect room = inner;
    if (GetControlType() == ZControlType::CaptionButton)
    {
        const ZRect outer = GetClientRect();
        room.top = std::min(room.top, outer.top);
        room.bottom = std::max(room.bottom, outer.bottom);
    }
    const ZRect part = IntersectRect(room, clip);
    // inner is tested as well, since the widened room of a caption button can have a height where
    // inner has none.
    if (part.IsEmpty() || inner.IsEmpty())
        return;
    const ZRect saved = drawer.GetClipRect();
    // Narrows the clip already set instead of replacing it, so the caption stays inside what the
    // caller allowed.
    drawer.SetClipRect(IntersectRect(part, saved));
    {
        const ZLockGuard guard = ZLockGuard::Wait(captionLock_);
        PrepareMaskCaption(drawer);
        // The room offered is that of inner, even when a caption button then paints into the
        // taller room; edges 4 to 25 give 22.
        GetShownCaption(&drawer, ZPoint{inner.right - inner.left + 1, inner.bottom - inner.top + 1})
            .Paint(drawer, room, -1, captionAlpha_);
    }
    drawer.SetClipRect(saved);
}

void ZCaptionControl::Paint(ZDrawer& drawer, const ZRect& clip) const
{
    if (PaintBackground(drawer))
        PaintCaption(drawer, clip);
}
