/*
 * Fills an order control from a layout element and paints its items. Whether "image" loaded
 * decides the mode for everything that follows: with it, items are numbered frames of a strip and
 * the font stays unused; without it, they are coloured boxes with captions. Items already present
 * win over those of the skin. Loading ends by bringing the control in line with its parameter, and
 * painting then looks up each item's state by place but its appearance by item.
 */
#include "library/gui/controls/skin/ZSkinOrderControl.h"

#include "library/core/ZException.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <vector>

namespace
{
// A third of the alpha, for switched-off items.
constexpr uint8_t Faded(uint32_t alpha) { return uint8_t((alpha * 80 + 80) >> 8); }

// Takes 64 bits so that a parsed "count" or a vector size is checked before anything narrows it.
void RequireItemCount(int64_t count)
{
    if (count < 2 || count > ZOrderState::kMaxItems)
        throw ZException("Unusable number of items for order control.");
}
}  // namespace

ZSkinOrderControl::ZSkinOrderControl(ZControl* parent, const ZString& name, ZBoundValue* value, bool)
    : ZOrderControlValue(parent, name, value)
{
}

ZSkinOrderControl::~ZSkinOrderControl() = default;

void ZSkinOrderControl::LoadFromXML(const ZXMLNode& node, ZImageRegistry* images)
{
    const ZString vertical = node.GetAttributeText(ZXMLKey("vertical"), ZString());
    // Only the first character counts: a missing text or a leading 0 clears the flag, any other
    // text sets it.
    SetFlags(uint8_t(vertical.IsEmpty() || vertical[0] == u'0' ? GetFlags() & ~kVertical : GetFlags() | kVertical));
    const ZPoint size = ClampSkinSize(RequireSkinPair(node, "size"));
    SetSize(size.x, size.y);
    disabledAlpha_ = ReadSkinDisabledAlpha(node);
    SetFillAlphas(uint8_t(ReadSkinInteger(node, "bgalpha", 160)),
                  uint8_t(ReadSkinInteger(node, "bgalphaselected", 160)));
    // Loaded before the first HasImages() test, which chooses between strip and captions here, in
    // SetScale() and in PaintItem().
    LoadSkinImage(image_, node, "image", images, ZColorAdjustments());
    LoadSkinImage(imageDisabled_, node, "imagedisabled", images, ZColorAdjustments());
    if (HasImages())
        SetGap(0);  // the frames touch
    else
    {
        font_.LoadFromXML(node);
        round_ = ReadSkinInteger(node, "round", 0);
    }
    // Items the multiparameter gave stay.
    if (GetItemCount() > 0)
    {
        // This early return also keeps a second load from adding the items twice. The skin's own
        // item list or count is then neither read nor checked.
        SetItemCount(GetItemCount());
        UpdateFromParameter();
        return;
    }
    if (!HasImages())
    {
        ZString text = node.GetAttributeText(ZXMLKey("items"), ZString());
        if (ReadSkinInteger(node, "spaceisnewline", 0) != 0)
            text.ReplaceChar(u' ', u'\n');
        // Both replacements give line breaks inside a caption, while the semicolon separates
        // items: "Low Cut^EQ;Comp" with "spaceisnewline" set becomes a caption of three lines and
        // one of a single line.
        text.ReplaceChar(u'^', u'\n');
        const std::vector<ZString> parts = SplitSkinText(text, u';');
        RequireItemCount(int64_t(parts.size()));
        const ZString colorText = node.GetAttributeText(ZXMLKey("itemcolors"), ZString());
        const std::vector<ZString> colors =
            colorText.IsEmpty() ? std::vector<ZString>() : SplitSkinText(colorText, u';');
        // Checked, like the count, before the first AddItem(), so that either error leaves the
        // control without items and a later load does not take it for filled.
        if (!colors.empty() && colors.size() != parts.size())
            throw ZException("Incorrect number of item colors for order control.");
        for (size_t i = 0; i < parts.size(); ++i)
        {
            ZColor color;
            if (!colors.empty())
                color = ZColor::FromHexString(colors[i]);
            else
            {
                // Neighbours get clearly different hues.
                color.FromHSV(uint8_t(255 - (47 * i) % 256), 128, 128);
                color = SkinColorWithAlpha(color, 255);
            }
            AddItem(parts[i], color);
        }
    }
    else
    {
        const int64_t count = ParseSkinInteger(RequireSkinText(node, "count"));
        RequireItemCount(count);
        // Number and colour are placeholders, as the image branch of PaintItem() reads neither.
        for (int64_t i = 0; i < count; ++i)
            AddItem(ZString::FromInteger(i), ZColor(0u));
    }
    SetItemCount(GetItemCount());
    UpdateFromParameter();
}

void ZSkinOrderControl::SetScale(ZSkinScale scale)
{
    scale_ = scale;
    // The font is read only when there is no strip, so call this after LoadFromXML(), when the
    // mode is settled.
    if (!HasImages())
        SelectSkinFont(font_, scale);
    Invalidate();
}

int32_t ZSkinOrderControl::ScaleSize(int32_t n) const { return ScaleSkinLength(n, scale_.x); }

void ZSkinOrderControl::PaintItem(ZDrawer& drawer, int32_t position, int32_t item, const ZRect& rect,
                                  bool current) const
{
    // The switch belongs to the place, whereas frame, colour and caption belong to the item: item
    // 2 dragged to place 0 is drawn with frame 2 and the on state of place 0.
    const bool on = IsItemEnabled(position);
    if (HasImages())
    {
        const bool enabled = on && HasAnyFlag(GetStateBits(), ZControlState::Enabled);
        const ZSkinImageLayer layer = ChooseSkinImage(image_, &imageDisabled_, enabled, disabledAlpha_);
        if (layer.list == nullptr)
            return;
        // The width comes from the normal image even when the disabled list was chosen, so both
        // are picked for the same size.
        const ZBitmap* variant =
            SelectSkinVariant(*layer.list, ScaleSkinLength(NaturalSkinSize(image_).x, scale_.x), true);
        if (variant == nullptr)
            return;
        // One frame per item, stacked; the frame follows the item, not its place.
        const int32_t frame = variant->GetHeight() / std::max(GetItemCount(), 1);
        if (frame < 1)
            return;
        // Source edges are inclusive: a strip 100 high with 4 items has frames of 25, and item 2
        // takes rows 50 to 74. Rows left over by the division stay unused at the bottom.
        drawer.StretchBlt(rect, *variant, ZRect{0, item * frame, variant->GetWidth() - 1, (item + 1) * frame - 1},
                          layer.alpha, ZBlendMode::AlphaBlend);
        return;
    }
    const ZColor color = GetItemColor(item);
    // An opaque colour with fill alpha 160 is painted at 160 when on. Switched off, 255 fades to
    // 80, and 81 x 160 >> 8 gives 50.
    const uint8_t alpha = on ? color.GetAlpha() : Faded(color.GetAlpha());
    // (alpha + 1) x fill >> 8.
    const uint8_t fill = CombineSkinAlpha(GetFillAlpha(current), alpha);
    drawer.FillRoundRectangle(rect, round_, SkinColorWithAlpha(color, fill), ZBlendMode::AlphaBlend);
    if (!font_.GetFont().HasSelectedFace())
        return;
    // Both edges move by the same shift, so the caption is offset without changing the room it is
    // aligned in.
    const ZRect text{
        rect.left + ScaleSkinLength(font_.shift.x, scale_.x), rect.top + ScaleSkinLength(font_.shift.y, scale_.y),
        rect.right + ScaleSkinLength(font_.shift.x, scale_.x), rect.bottom + ScaleSkinLength(font_.shift.y, scale_.y)};
    const ZColor ink = on ? font_.color : SkinColorWithAlpha(font_.color, Faded(font_.color.GetAlpha()));
    drawer.AlignedTextOut(font_.GetFont(), text, font_.TransformText(GetItemCaption(item).GetText()), font_.layout, ink,
                          ZBlendMode::AlphaBlend);
}
