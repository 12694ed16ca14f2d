/*
 * Keeps a small check state, in the box's own byte or a linked one, and changes it by click, Enter
 * key, menu, XML attributes or stored window state. Toggle and ResetToDefault repaint, settle the
 * radio group and then run the change event. SetState and WriteState do the same without the
 * event, while the tree reset and the window-state load write the byte alone. A group and its
 * boxes point at each other without ownership, so each destructor detaches from the other side.
 */
#include "library/gui/controls/buttons/ZCheckBox.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"
#include "library/gui/controls/base/ZValueControl.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/controls/menus/ZStringPairArray.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLEntityTable.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>

namespace
{
const ZVariant* CheckAttribute(const ZXMLNode& node, const char* name) { return node.FindAttribute(ZXMLKey(name)); }

// A description's small integer: a text reads as its decimal value taken as a signed byte.
int32_t CheckSmallInteger(const ZVariant& value) { return int8_t(value.ToInt32()); }
}  // namespace

ZCheckBoxGroup::~ZCheckBoxGroup()
{
    // A box added to another group since then points there, and the check leaves that newer link
    // alone.
    for (ZCheckBox* member : members_)
        if (member->group_ == this)
            member->group_ = nullptr;
}

void ZCheckBoxGroup::Add(ZCheckBox& box)
{
    members_.push_back(&box);
    box.group_ = this;
    // The first checked box wins: adding A and then B, both at 1, leaves A checked and sets B to
    // 0. The byte is written directly, with no repaint or change event.
    if (checked_ != nullptr)
        box.state_.Set(0);
    else if (box.state_.Get() != 0)
        checked_ = &box;
}

uint8_t ZCheckBox::Normalised(int32_t state)
{
    // The cast to a signed byte comes first, so large values wrap before the range test: 3 gives
    // 2, but 200 becomes -56 and gives 1, and 256 becomes 0.
    const auto s = int8_t(state);
    return s < 0 ? 1 : s >= 2 ? 2 : uint8_t(s);
}

ZCheckBox::ZCheckBox(ZControl* parent, const ZString& name, const ZCaption& caption, ZCheckBoxBinding binding)
    : ZCaptionControl(parent, name, caption)
{
    if (binding.outside != nullptr)
    {
        // An outside byte takes precedence over a given value, and its current content, brought
        // into 0 to 2, is the starting state.
        state_.Link(binding.outside);
        *binding.outside = Normalised(*binding.outside);
    }
    else
        state_.Set(binding.value.has_value() ? Normalised(*binding.value) : 0);
    state_.Set(Normalised(state_.Get()));
    // The starting state doubles as the default until SetDefaultState or the "default" attribute
    // replaces it.
    defaultState_ = state_.Get();
    SetControlType(ZControlType::CheckBox);
    GetCell().stretchY = 0;
    SetCaptionAlpha(180);
    SetFocusable(true);
}

ZCheckBox* ZCheckBox::ZCheckBoxWithDescription(ZControl* parent, const ZString& name, const ZString& title,
                                               const ZString& description, ZCheckBoxBinding binding)
{
    auto* box =
        new ZCheckBox(parent, name, ZCaption(ZString(), ZTextFlags::VerticalCentre | ZTextFlags::SingleLine), binding);
    ZCaption caption;
    // Title and description are escaped because they are inserted into markup; a "<" in either
    // would otherwise be read as a tag.
    if (GetCaptionRichTextFactory() != nullptr)
        caption.Edit().SetRichTextFromMarkup(ZFormatter(ZString("<b>{0}</b><p>{1}"))
                                                 .AppendString(EscapeXMLText(title))
                                                 .AppendString(EscapeXMLText(description))
                                                 .GetText());
    else
        caption.SetText(title);  // without the rich-text engine the title alone
    caption.Edit().contentAlignment = 1;
    box->SetCaption(caption);
    box->GetLook().upperCaseAllowed = false;
    return box;
}

ZCheckBox::~ZCheckBox()
{
    if (group_ != nullptr)
    {
        // Leaving the group keeps its later walks over the members from touching a destroyed box.
        std::erase(group_->members_, this);
        if (group_->checked_ == this)
            group_->checked_ = nullptr;
    }
}

const ZCaption* ZCheckBox::GetStateImageFor(int32_t state) const
{
    // The pictures are kept for the states 1, 0 and 2, in that order.
    static constexpr int32_t slot[] = {1, 0, 2};
    if (state < 0 || state > 2)
        throw ZException(ZString("Invalid checkbox state to get image to."));
    return stateImageSet_[slot[state]] ? &stateImages_[slot[state]] : nullptr;
}

void ZCheckBox::UpdateGroup()
{
    if (group_ == nullptr)
        return;
    // The calling box is forced to 1 whatever it was just set to, and the others to 0. Members
    // that change are repainted, but their change events do not run.
    for (ZCheckBox* member : group_->members_)
    {
        const uint8_t wanted = member == this ? 1 : 0;
        if (member->state_.Get() != wanted)
        {
            member->state_.Set(wanted);
            member->Invalidate();
        }
    }
    group_->checked_ = this;
}

void ZCheckBox::WriteState(int32_t state)
{
    // Marked as changed even when the value turns out to be the same.
    state_.SetChanged(true);
    if (state_.Get() == state)
        return;
    state_.Set(uint8_t(state));
    Invalidate();
    UpdateGroup();
}

void ZCheckBox::Toggle()
{
    // Three states run 0, 1, 2, 0; with two, any nonzero state goes to 0. In a group, clicking the
    // checked box computes 0, then UpdateGroup puts it back to 1, and the change event still runs.
    const int32_t next = threeState_ ? (state_.Get() + 1) % 3 : state_.Get() == 0 ? 1 : 0;
    state_.SetChanged(true);
    if (next != state_.Get())
    {
        state_.Set(uint8_t(next));
        Invalidate();
        // A radio member set to any state ends up as the group's checked member.
        UpdateGroup();
    }
    ExecuteOnChange();
}

void ZCheckBox::ResetToDefault()
{
    if (state_.Get() == defaultState_)
        return;
    state_.Set(uint8_t(defaultState_));
    Invalidate();
    UpdateGroup();
    ExecuteOnChange();
}

void ZCheckBox::ResetToDefaultTree() { state_.Set(uint8_t(defaultState_)); }

void ZCheckBox::SetState(ZCheckBoxBinding binding)
{
    // Three cases: an outside byte is linked, a value is written, and an empty binding unlinks, or
    // does nothing when no link exists.
    if (binding.outside != nullptr)
    {
        state_.SetChanged(true);
        if (state_.IsLinkedTo(binding.outside))
            return;
        state_.Link(binding.outside);
        *binding.outside = Normalised(*binding.outside);
    }
    else if (binding.value.has_value())
    {
        const uint8_t value = Normalised(*binding.value);
        state_.SetChanged(true);
        if (value == state_.Get())
            return;
        state_.Set(value);
    }
    else
    {
        if (!state_.IsLinked())
            return;
        state_.Link(nullptr);
    }
    Invalidate();
    UpdateGroup();
}

bool ZCheckBox::OnInputEvent(const ZInputEvent& event)
{
    switch (event.kind)
    {
    case ZInputKind::MouseDown:
        if (event.button != ZMouseButton::Left)
            break;
        // A press outside the bounds is still consumed, but does not toggle.
        if (event.x >= 0 && event.y >= 0 && event.x < GetEffectiveWidth() && event.y < GetEffectiveHeight())
            Toggle();
        return true;
    case ZInputKind::MouseUp:
        if (event.button != ZMouseButton::Right)
            break;
        // Ctrl must be the sole modifier of the three: Ctrl+Shift with the right button opens the
        // menu.
        if ((event.modifiers & (kModifierCtrl | kModifierAlt | kModifierShift)) == kModifierCtrl)
            ResetToDefault();
        else
            ShowMenu();
        return true;
    case ZInputKind::KeyDown:
        if (event.virtualKey != kVirtualKeyReturn)
            break;
        Toggle();
        return true;
    case ZInputKind::KeyUp:
        if (event.virtualKey != kVirtualKeyReturn)
            break;
        // Enter has acted on the key press, so its release is swallowed here and does not reach
        // the base class.
        return true;
    default:
        break;
    }
    return ZCaptionControl::OnInputEvent(event);
}

void ZCheckBox::ShowMenu()
{
    auto menu = std::make_unique<ZPopupMenu>(this, GetName() + ZString("Menu"));
    const ZControlHelpHandler help = GetControlHelpHandler();
    ZStringPairArray::ParameterMenu(!GetHelp().IsEmpty()).AppendTo(*menu);
    const int32_t row = menu->ExecuteNear(*this, true);
    // A negative row means no choice; the item stays null and the result is 0.
    const ZMenuItem* item = row >= 0 ? menu->GetItems().ItemAt(row) : nullptr;
    const uint64_t result = item != nullptr ? item->GetValue() : 0;
    if (result == ZStringPairArray::kCommandDefault)
        ResetToDefault();
    else if (result == ZStringPairArray::kCommandHelp && help != nullptr)
        help(*this);
}

void ZCheckBox::LoadFromXML(const ZXMLNode& node)
{
    ZCaptionControl::LoadFromXML(node);
    // Just the lowest bit counts here, so 1 and 3 turn it on while 2 leaves it off.
    if (const ZVariant* v = CheckAttribute(node, "threestate"))
        threeState_ = (CheckSmallInteger(*v) & 1) != 0;
    if (const ZVariant* v = CheckAttribute(node, "default"))
        defaultState_ = Normalised(CheckSmallInteger(*v));
    // Going through WriteState keeps a radio group consistent; no change event runs while loading.
    // A missing attribute leaves the current state alone.
    if (const ZVariant* v = CheckAttribute(node, "check"))
        WriteState(Normalised(CheckSmallInteger(*v)));
    if (const ZVariant* v = CheckAttribute(node, "radiobutton"))
        radioLook_ = (CheckSmallInteger(*v) & 1) != 0;
}

bool ZCheckBox::StoreWindowState(ZXMLNode& node)
{
    ZCaptionControl::StoreWindowState(node);
    node.SetAttribute(ZXMLKey("check"), ZVariant(int32_t(state_.Get())));
    return true;
}

void ZCheckBox::LoadWindowState(ZXMLNode& node)
{
    ZCaptionControl::LoadWindowState(node);
    const ZVariant* v = CheckAttribute(node, "check");
    // Without a stored value the box falls back to its default instead of keeping its current
    // state.
    state_.Set(v != nullptr ? Normalised(v->ToInt32()) : uint8_t(defaultState_));
}
