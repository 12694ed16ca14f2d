/*
 * Turns clicks into moves between evenly spaced states of one bound value and paints the result
 * through the knob's frame strip or as rounded cells. State k of n sits at position k / (n - 1),
 * while a switch with one state toggles between 0 and 1 around 0.5. The knob's loader has to run
 * first, because the frame count it leaves is the number of states. A left press goes from
 * OnInputEvent to LeftPress, which applies one click rule and ends in SetValueAndNotify or, off
 * the image, in PassOn.
 */
#include "library/gui/controls/skin/ZSkinItemSwitch.h"

#include "library/gui/draw/ZDrawer.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/values/ZBoundValue.h"
#include "library/params/values/ZGuiSeams.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kClickModifiers = kModifierCtrl | kModifierAlt | kModifierShift;

// True for Ctrl without Alt or Shift; other modifier bits are masked off and do not matter.
bool OnlyCtrl(const ZInputEvent& event) { return (event.modifiers & kClickModifiers) == kModifierCtrl; }

// The state after stepping from the value's state, wrapping through count states, as a position.
double SteppedState(double position, int32_t count, int32_t step)
{
    // Rounds to the nearest state: with 4 states, position 0.34 gives 1.02 and so state 1.
    const int64_t current = std::llrint(double(count - 1) * position);
    // C++ remainders keep the sign, so count is added and the remainder taken again to bring a
    // negative step into range. With 4 states, stepping 1 from state 3 gives 0.
    const int64_t next = ((current + step) % count + count) % count;
    return double(next) / double(std::max(count - 1, 1));
}
}  // namespace

ZSkinItemSwitch::ZSkinItemSwitch(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned)
    : ZSkinKnob(parent, name, value, valueOwned)
{
}

ZSkinItemSwitch::~ZSkinItemSwitch() = default;

void ZSkinItemSwitch::LoadFromXML(const ZXMLNode& node, ZImageRegistry* images)
{
    ZSkinKnob::LoadFromXML(node, images);
    const int32_t count = GetFrameCount();
    // One frame's share of the strip is the default height: 90 pixels with 3 states give 30.
    const int32_t natural = ClampSkinSize(NaturalSkinSize(Images())).y / std::max(count, 1);
    const int32_t height = std::clamp(ReadSkinInteger(node, "height", natural), 0, kMaxSkinExtentPx);
    SetFrameHeight(height);
    SetSize(GetWidth(), height);
    // "size" is applied last and changes the control's extent, not the frame height set above.
    if (node.FindAttribute(ZXMLKey("size")) != nullptr)
    {
        const ZPoint size = ClampSkinSize(ReadSkinPair(node, "size", ZPoint{}));
        SetSize(size.x, size.y);
    }
    cellMode_ = ReadSkinInteger(node, "rectenable", 0) != 0;
    if (cellMode_)
    {
        const ZColor black = ZColor::FromHexString(ZString());
        // Index 0 is the look of an inactive cell and index 1 that of the active one.
        cellColor_[0] = ReadSkinColor(node, "rectcolor0", black);
        cellColor_[1] = ReadSkinColor(node, "rectcolor1", black);
        cellFill_[0] = uint8_t(ReadSkinInteger(node, "rectfilled0", 255));
        cellFill_[1] = uint8_t(ReadSkinInteger(node, "rectfilled1", 255));
        cellRadius_ = ReadSkinInteger(node, "rectround", 0);
    }
    ZFontDescription& font = GetFontDescription();
    font.LoadFromXML(node);
    // The font has to be loaded before this, since its colour is the default for the pressed text.
    pressedTextColor_ = ReadSkinColor(node, "colorpressed", font.color);
    spacing_ = ReadSkinInteger(node, "spacing", 0);
    clickSwitch_ = ReadSkinFlag(node, "clickswitch", true);
    arrows_ = ReadSkinFlag(node, "arrows", false);
    vertical_ = ReadSkinFlag(node, "vertical", false);
    stateAlpha_[0] = uint8_t(ReadSkinInteger(node, "alpha0", 255));
    stateAlpha_[1] = uint8_t(ReadSkinInteger(node, "alpha1", 255));
    minClickAlpha_ = uint8_t(ReadSkinInteger(node, "minclickalpha", 0));

    const ZString itemName("item");
    for (const ZXMLNode* child = node.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        if (!child->IsNamed(itemName))
            continue;
        const double value = const_cast<ZXMLNode*>(child)->GetRequiredAttribute(ZXMLKey("value")).ToDouble();
        const ZPoint pos = RequireSkinPair(*child, "pos");
        const ZPoint size = RequireSkinPair(*child, "size");
        // Gives the inclusive far edge: position 10 with extent 20 ends at 29. The sum is made in
        // 64 bits and then saturated, so extreme skin values cannot overflow.
        const auto edge = [](int32_t at, int32_t extent) { return SaturateSkinPx(int64_t(at) + int64_t(extent) - 1); };
        // An infinite or NaN value is stored as 0, which keeps it out of the division in
        // LeftPress.
        items_.push_back(
            Item{std::isfinite(value) ? value : 0.0, ZRect{pos.x, pos.y, edge(pos.x, size.x), edge(pos.y, size.y)}});
    }
    InvalidateValue();
}

// ---- Painting ----

ZRect ZSkinItemSwitch::GetCellRect(int32_t i) const
{
    const int32_t w = GetWidth(), h = GetHeight(), n = GetStateCount();
    ZRect cell{0, 0, w - 1, h - 1};
    if (n <= 1)
        return cell;
    const int64_t sp = ScaleSkinLength(spacing_, GetScale().x);
    // One spacing is added to the length so that the last cell needs no gap after it. With width
    // 100, 3 states and spacing 2, the length is 102 and the cells are 0 to 31, 34 to 65 and 68 to
    // 99.
    const int64_t length = int64_t(vertical_ ? h : w) + sp;
    const int32_t from = SaturateSkinPx(int64_t(i) * length / n);
    const int32_t to = SaturateSkinPx((int64_t(i) + 1) * length / n - sp - 1);
    (vertical_ ? cell.top : cell.left) = from;
    (vertical_ ? cell.bottom : cell.right) = to;
    return cell;
}

void ZSkinItemSwitch::Paint(ZDrawer& drawer, const ZRect& clip) const
{
    if (!cellMode_)
    {
        ZSkinKnob::Paint(drawer, clip);
        return;
    }
    const int32_t n = GetStateCount();
    if (n <= 0 || GetWidth() < 1 || GetHeight() < 1 || !IsShownInTree())
        return;
    const double c = GetPositions().value;
    const int32_t activeState = std::clamp(RoundSkin(double(n - 1) * c), 0, n - 1);
    const int32_t radius = ScaleSkinLength(cellRadius_, GetScale().x);
    for (int32_t i = 0; i < n; ++i)
    {
        // With one state activeState is 0 whatever the value, so the lone cell compares the
        // position with 0.5 instead; otherwise it would look active even when off.
        const bool active = n == 1 ? c >= 0.5 : i == activeState;
        const ZRect cell = GetCellRect(i);
        // A spacing wider than a cell's share turns the rectangle inside out; such a cell is left
        // out.
        if (cell.right < cell.left || cell.bottom < cell.top)
            continue;
        const ZColor color = cellColor_[active ? 1 : 0];
        const uint32_t m = stateAlpha_[active ? 1 : 0];
        // Multiplies two opacities in the 0 to 255 range; adding 1 lets 255 times 255 stay 255.
        const uint32_t outline = ((uint32_t(color.GetAlpha()) + 1) * m) >> 8;
        const uint32_t fill = cellFill_[active ? 1 : 0];
        if (fill != 0)
        {
            drawer.FillRoundRectangle(cell, radius, SkinColorWithAlpha(color, uint8_t((fill * (outline + 1)) >> 8)),
                                      ZBlendMode::AlphaBlend);
            // A full fill needs no outline. A partial fill gets one on top, and a fill of 0 leaves
            // the outline alone.
            if (fill == 255)
                continue;
        }
        drawer.RoundRectangle(cell, radius, SkinColorWithAlpha(color, uint8_t(outline)), ZBlendMode::AlphaBlend);
    }
}

// ---- Input ----

bool ZSkinItemSwitch::HitTestAlpha(ZPoint point) const
{
    if (minClickAlpha_ == 0 || cellMode_ || Images().GetCount() == 0)
        return true;
    const int32_t w = GetWidth(), h = GetHeight();
    const ZBitmap* variant = SelectSkinVariant(Images(), w, false);
    if (variant == nullptr || w < 1 || h < 1)
        return true;
    const int32_t count = GetStateCount();
    const int32_t fh = variant->GetHeight() / std::max(count, 1);
    const int32_t x = RoundSkin(double(variant->GetWidth() - 1) * point.x / w);
    // The sample is taken in the second frame if there is one. In a 90 pixel strip with 3 states
    // on a control 30 high, y = 10 reads row 30 + 10 = 40.
    const int32_t y = SaturateSkinPx(int64_t(count > 1 ? fh : 0) + RoundSkin(double(fh - 1) * point.y / h));
    const uint32_t pixel =
        variant->PixelAt(std::clamp(x, 0, variant->GetWidth() - 1), std::clamp(y, 0, variant->GetHeight() - 1));
    return (pixel >> 24) >= minClickAlpha_;
}

const ZSkinItemSwitch::Item* ZSkinItemSwitch::ItemAt(ZPoint point) const
{
    const ZSkinScale scale = GetScale();
    // Written as a negated comparison so that NaN is refused along with zero and negative scales
    // before the division.
    if (!(scale.x > 0) || !(scale.y > 0))
        return nullptr;
    const int32_t x = RoundSkin(point.x / scale.x), y = RoundSkin(point.y / scale.y);
    for (const Item& item : items_)
        if (x >= item.rect.left && x <= item.rect.right && y >= item.rect.top && y <= item.rect.bottom)
            return &item;
    return nullptr;
}

void ZSkinItemSwitch::SetValueAndNotify(double position, bool left)
{
    SetNormalizedValue(position, false);
    const ZBoundValue* value = GetValueObject();
    // The position is read back after setting, so what the value object really holds decides. A
    // left click that ends above 0.5 fires even if the value was there before; the middle of 3
    // states, at 0.5, does not.
    if (left && value != nullptr && value->GetPosition() > 0.5)
    {
        ZEvent24::PayloadType payload{nullptr, this, {0}};
        switchOnEvent_.ExecuteImmediately(&payload);
    }
}

bool ZSkinItemSwitch::PassOn(const ZInputEvent& event)
{
    if (ZControl* beneath = FindSiblingAt(ZPoint{event.x, event.y}))
        return SendMouseEventTo(*beneath, event);
    return ZControl::OnInputEvent(event);
}

// Needs a value object: OnInputEvent returns earlier without one. The first rule that fits ends
// the press, in the order toggle, items, arrows, click switching, direct choice.
bool ZSkinItemSwitch::LeftPress(const ZInputEvent& event)
{
    const ZBoundValue* value = GetValueObject();
    const int32_t count = GetStateCount();
    const ZPoint point{event.x, event.y};
    if (count < 2)
    {
        if (!HitTestAlpha(point))
            return PassOn(event);
        SetValueAndNotify(value->GetPosition() >= 0.5 ? 0.0 : 1.0, true);
        return true;
    }
    const double last = double(count - 1);
    if (!items_.empty())
    {
        // An item's value is a state number: 2 of 5 states becomes position 0.5.
        const Item* item = ItemAt(point);
        // Outside every item: the bound value's minimum.
        SetValueAndNotify(item != nullptr ? item->value / double(std::max(count, 2) - 1) : -1.0, true);
        return true;
    }
    if (arrows_)
    {
        // Stepping by count - 1 is one step back after wrapping. At width 40, x = 19 steps back
        // and x = 20 forward.
        const int32_t step = int64_t(event.x) * 2 < GetWidth() ? count - 1 : 1;
        SetValueAndNotify(SteppedState(value->GetPosition(), count, step), true);
        return true;
    }
    if (clickSwitch_)
    {
        if (!HitTestAlpha(point))
            return PassOn(event);
        SetValueAndNotify(SteppedState(value->GetPosition(), count, 1), true);
        return true;
    }
    // Direct choice: the cell under the mouse.
    const double along =
        vertical_ ? double(event.y) / std::max(GetHeight(), 1) : double(event.x) / std::max(GetWidth(), 1);
    const double f = std::clamp(along, 0.0, 1.0);
    // The far edge gives f = 1 and would name a state past the end, hence the limit. With 4
    // states, f = 0.6 picks state 2.
    const int32_t state = std::min(int32_t(double(count) * f), count - 1);
    SetValueAndNotify(double(state) / last, true);
    return true;
}

bool ZSkinItemSwitch::OnInputEvent(const ZInputEvent& event)
{
    const bool press = event.kind == ZInputKind::MouseDown;
    const bool left = event.button == ZMouseButton::Left, right = event.button == ZMouseButton::Right;
    // Comes before the branches below can return, so a switch without a value object still reports
    // its clicks.
    if (event.kind == ZInputKind::MouseUp && left && event.x >= 0 && event.y >= 0 && event.x < GetWidth() &&
        event.y < GetHeight())
    {
        ZEvent40::PayloadType payload{};
        payload.sender = this;
        payload.words[0] = uint64_t(int64_t(event.x));
        payload.words[1] = uint64_t(int64_t(event.y));
        payload.words[2] = event.modifiers;
        clickEvent_.QueuePayload(payload);
    }
    if (GetValueObject() == nullptr)
        return press && (left || right) ? true : ZControl::OnInputEvent(event);
    const int32_t count = GetStateCount();
    // A quick second click is a click of its own: each one switches.
    if ((press || event.kind == ZInputKind::DoubleClick) && left)
        return LeftPress(event);
    if (count < 2)
    {
        if (event.kind == ZInputKind::MouseUp && left)
            return true;
        if (press && right)
        {
            if (OnlyCtrl(event))
                ResetValuesToDefault();
            return true;
        }
        return ZControl::OnInputEvent(event);
    }
    if (event.kind == ZInputKind::MouseUp && right)
    {
        if (clickSwitch_ && !arrows_ && items_.empty())
        {
            SetValueAndNotify(SteppedState(GetValueObject()->GetPosition(), count, count - 1), false);
            return true;
        }
        // Unswapped, Ctrl alone resets; with swapped clicks the reset needs any other combination,
        // including no modifier. The rest goes to the base.
        if (OnlyCtrl(event) != GetSwapModifiedClicks())
        {
            ResetValuesToDefault();
            return true;
        }
    }
    // Calls ZControl directly, past the knob's own base, which keeps value dragging, wheel and key
    // handling out of the switch.
    return ZControl::OnInputEvent(event);
}

ZCursorKind ZSkinItemSwitch::GetCursorAt(ZPoint point) const
{
    if (!HitTestAlpha(point))
        return ZCursorKind::None;
    if (items_.empty() || ItemAt(point) != nullptr)
        return ZCursorKind::Hand;
    return ZControl::GetCursorAt(point);
}
