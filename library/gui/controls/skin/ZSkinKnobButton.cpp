/*
 * Turns the skinned knob into a push button: pointer input ends in a queued click event instead of
 * the knob's value editing, and painting picks one of two looks. Loading runs the knob's loading
 * first and then replaces the height. The look is read from IsOn() while painting, so a click by
 * itself changes nothing on screen until the value or the pressed state changes. With an empty off
 * text, painting goes back to the knob, whatever the on text and images hold.
 */
#include "library/gui/controls/skin/ZSkinKnobButton.h"

#include "library/gui/draw/ZDrawer.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/values/ZBoundValue.h"

#include <algorithm>

ZSkinKnobButton::ZSkinKnobButton(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned)
    : ZSkinKnob(parent, name, value, valueOwned)
{
}

ZSkinKnobButton::~ZSkinKnobButton() = default;

void ZSkinKnobButton::LoadFromXML(const ZXMLNode& node, ZImageRegistry* images)
{
    // Must come first: it fills Images(), which decides below whether there is a frame height to
    // set.
    ZSkinKnob::LoadFromXML(node, images);
    if (Images().GetCount() == 0)
        return;
    const ZVariant* height = node.FindAttribute(ZXMLKey("height"));
    // An image 60 pixels high without a "height" gives 60 / 2 = 30. The clamp below also stops a
    // negative "height" from reaching SetSize().
    const int32_t frameHeight = height != nullptr ? height->ToInt32() : ClampSkinSize(NaturalSkinSize(Images())).y / 2;
    SetFrameHeight(std::clamp(frameHeight, 0, kMaxSkinExtentPx));
    SetSize(GetWidth(), GetFrameHeight());
}

void ZSkinKnobButton::SetScale(ZSkinScale scale)
{
    ZSkinKnob::SetScale(scale);
    SelectSkinFont(GetFontDescription(), scale);
}

void ZSkinKnobButton::SetTexts(const ZString& offText, const ZString& onText)
{
    offText_ = offText;
    onText_ = onText;
    Invalidate();
}

bool ZSkinKnobButton::IsOn() const
{
    const ZBoundValue* value = GetValueObject();
    if (value != nullptr && !GetTriggerDisplay())
        return value->GetSteppedPosition() >= 0.5;
    return HasAnyFlag(GetStateBits(), ZControlState::Pressed);
}

bool ZSkinKnobButton::OnInputEvent(const ZInputEvent& event)
{
    if (event.kind == ZInputKind::MouseMove)
        return true;
    if (event.kind == ZInputKind::MouseUp && event.button == ZMouseButton::Left)
    {
        QueueClick(ZPoint{event.x, event.y});
        return true;
    }
    // Calls ZControl directly, passing over the knob and the parameter control, so that no press
    // or wheel event edits the value.
    return ZControl::OnInputEvent(event);
}

bool ZSkinKnobButton::QueueClick(ZPoint position)
{
    ZEvent32::PayloadType payload{};
    payload.sender = this;
    // Widened through int64_t, so a negative coordinate keeps its sign: -1 is stored as all ones,
    // and a listener gets it back by casting to a signed type.
    payload.words[0] = uint64_t(int64_t(position.x));
    payload.words[1] = uint64_t(int64_t(position.y));
    return clickEvent_.QueuePayload(payload);
}

void ZSkinKnobButton::Paint(ZDrawer& drawer, const ZRect& clip) const
{
    if (offText_.IsEmpty())
    {
        ZSkinKnob::Paint(drawer, clip);
        return;
    }
    const int32_t w = GetWidth(), h = GetHeight();
    if (w < 1 || h < 1 || !IsShownInTree())
        return;
    const bool on = IsOn();
    const bool enabled = HasAnyFlag(GetStateBits(), ZControlState::Enabled);
    ZImageList& look = on ? onImage_ : offImage_;
    if (look.GetCount() > 0)
    {
        const ZFontDescription& font = GetFontDescription();
        const ZSkinImageLayer layer = ChooseSkinImage(look, &DisabledImages(), enabled, font.disabledAlpha);
        const ZPoint natural = NaturalSkinSize(look);
        const double k = resize_ * GetScale().x;
        // Without a corner the variant is chosen for the control's width and stretched. With one
        // it is chosen for the natural width times k, and the last PaintNineSlice argument makes
        // up the difference: natural width 30 and k 1.5 ask for 45, so a variant 60 wide is drawn
        // at 45 / 60 = 0.75.
        const ZBitmap* variant = cornerSize_ == 0 ? SelectSkinVariant(*layer.list, w, true)
                                                  : SelectSkinVariant(*layer.list, RoundSkin(natural.x * k), false);
        if (variant != nullptr && natural.x > 0)
            drawer.PaintNineSlice(ZRect{0, 0, w - 1, h - 1}, *variant, WholeSkinRect(*variant),
                                  ConvertSkinCorner(ZPoint{cornerSize_, cornerSize_}, *variant, natural),
                                  ZBitmapLayout::Stretch, ZBitmapLayout::Stretch, ZBitmapLayout::Stretch, layer.alpha,
                                  ZBlendMode::AlphaBlend, k * natural.x / variant->GetWidth());
    }
    const ZFontDescription& font = GetFontDescription();
    if (!font.GetFont().HasSelectedFace())
        return;
    const ZColor base = on ? onColor_ : font.color;
    const ZColor color = enabled ? base : DisabledSkinColor(base, font.disabledAlpha);
    drawer.AlignedTextOut(font.GetFont(), font.GetTextRect(ZPoint{w, h}, GetScale()),
                          on && !onText_.IsEmpty() ? onText_ : offText_, font.layout, color, ZBlendMode::AlphaBlend);
}
