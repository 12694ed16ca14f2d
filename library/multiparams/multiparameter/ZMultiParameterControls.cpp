// The multiparameter's side of the editor controls that follow it: enabled and shown state, the selector's
// index in both directions, order items from Info and the enabling groups. GUI thread throughout.

#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "library/plugin/ZAudioPlugin.h"

#include <algorithm>
#include <cmath>

namespace
{
// Under the default rounding mode, halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundToInt(double x) { return int32_t(std::nearbyint(x)); }

// The number after a '*' (an optional leading '-', then decimal digits); 0 without digits.
int64_t NumberAt(const ZString& text, int32_t i)
{
    bool negative = false;
    if (i < text.Length() && text[i] == u'-')
    {
        negative = true;
        ++i;
    }
    // The loop stops once n reaches 1000000000, so n keeps below 10000000000 and cannot overflow
    // 64 bits however many digits the text holds.
    int64_t n = 0;
    for (; i < text.Length() && text[i] >= u'0' && text[i] <= u'9' && n < 1000000000; ++i)
        n = n * 10 + (text[i] - u'0');
    return negative ? -n : n;
}

// A category name's colour, or the hexadecimal digits of the text.
ZColor ColorOf(const ZString& text)
{
    // The colour returned for an empty name serves as the "no such category" marker. A text whose
    // lookup yields that same colour is read as hexadecimal instead.
    static const ZColor unknown = GetCategoryColor(ZString());
    const ZColor category = GetCategoryColor(text);
    return category == unknown ? ZColor::FromHexString(text) : category;
}
}

// Stores a plain pointer, not ownership. The returned attachment carries the callback that erases
// the control from LinkedControls, which must happen before the control dies, because
// UpdateLinkedControls dereferences each entry.
ZControlAttachment ZMultiParameter::AddLinkedControl(ZParameterView& control)
{
    LinkedControls.push_back(&control);
    // The events belong to the multiparameter, not to a control, so the first control connects
    // them and later ones must not connect again. ClearLinkedControls resets the flag.
    if (!controlEventsConnected_)
    {
        Enabled.GetRefreshEvent().Connect(this, &ZMultiParameter::OnControlStateChanged);
        Visible.GetRefreshEvent().Connect(this, &ZMultiParameter::OnControlStateChanged);
        value_.GetRefreshEvent().Connect(this, &ZMultiParameter::OnControlStateChanged);
        controlEventsConnected_ = true;
    }
    // Brings the new control to the current state at once instead of waiting for the next refresh
    // event.
    UpdateLinkedControls();
    return ZControlAttachment(this, control,
                              [](void* model, ZParameterView& attached) noexcept
                              { std::erase(static_cast<ZMultiParameter*>(model)->LinkedControls, &attached); });
}

void ZMultiParameter::UpdateLinkedControls()
{
    // Without a host the advanced view counts as off, so a GUIAdvanced multiparameter is then both
    // disabled and hidden.
    const bool showAdvanced = host_ != nullptr && host_->ShowAdvanced.load(std::memory_order_relaxed);
    bool enabled = false;
    if (Enabled.GetState() && (!GUIAdvanced || showAdvanced))
        enabled =
            EnablingMultiParameter == nullptr || EnablingMultiParameter->GetValueParameter().GetNormalized() >= 0.5;
    const bool hidden = !Visible.GetState() || (GUIAdvanced && !showAdvanced);
    // This return also skips the selector: LinkedSelector is synchronised only while at least one
    // control is linked.
    if (LinkedControls.empty())
        return;

    auto* plugin = dynamic_cast<ZAudioPlugin*>(GetOwner());
    const bool bypassed = plugin != nullptr && plugin->IsBypassed();
    // The layout is requested once after the loop, however many controls report a visibility
    // change. The loop iterates over LinkedControls directly, so the calls in it must not attach
    // or detach controls.
    bool relayout = false;
    for (ZParameterView* control : LinkedControls)
    {
        control->SetEnabled(enabled);
        if (control->SetVisible(!hidden && !(HideOnBypass && bypassed)) != 0)
            relayout = true;
    }
    if (LinkedSelector != nullptr)
    {
        int32_t index;
        // In cyclic mode the full range spans all banks and the top wraps to the first: with 4
        // banks, 0.75 gives 3, while 1.0 gives 4 % 4 = 0. Otherwise the span is 3 and 1.0 selects
        // bank 3. Outside bank mode the index is spread over OwnedItems, and an empty list ends at
        // 0 through the max.
        if (GetMode() == kBanks)
        {
            const int32_t banks = std::clamp(BankCount.load(std::memory_order_relaxed), 1, kMaxBanks);
            const int32_t span = CyclicMode ? banks : banks - 1;
            index = RoundToInt(value_.GetCurrentValue() * span) % banks;
        }
        else
            index = std::max(RoundToInt(value_.GetNormalized() * (int32_t(OwnedItems.size()) - 1)), 0);
        if (index != LinkedSelector->GetSelectedIndex())
            LinkedSelector->SetSelectedIndex(index);
        LinkedSelector->UpdateSelector();
    }
    if (relayout && plugin != nullptr)
        plugin->RelayoutEditor();
}

// Inverse of the index calculation in UpdateLinkedControls; both must use the same divisor or the
// selection would jump after a click. Index 3 of 4 cyclic banks becomes 0.75, which maps back to
// 3; index 2 of 5 items becomes 0.5.
void ZMultiParameter::OnSelectorChanged()
{
    if (LinkedSelector != nullptr)
    {
        const int32_t i = LinkedSelector->GetSelectedIndex();
        int32_t d;
        if (GetMode() == kBanks)
        {
            const int32_t banks = std::clamp(BankCount.load(std::memory_order_relaxed), 1, kMaxBanks);
            d = CyclicMode ? banks : banks - 1;
        }
        else
            d = int32_t(OwnedItems.size()) - 1;
        // A single item or an empty list leaves d at 0 or below, so the value becomes 0 instead of
        // a division by zero.
        value_.SetBoth(d > 0 ? double(i) / d : 0.0);
        UpdateTargets(false, false);
    }
    value_.SetValueNotify(true, false, true);
}

// Undoes AddLinkedControl and also drops the selector, its items and the enabling title. Until
// LinkEnablingGroups runs again, the enabled state no longer depends on a title.
void ZMultiParameter::ClearLinkedControls()
{
    LinkedControls.clear();
    LinkedControls.shrink_to_fit();
    LinkedSelector = nullptr;
    EnablingMultiParameter = nullptr;
    OwnedItems.clear();
    if (controlEventsConnected_)
    {
        Enabled.GetRefreshEvent().Disconnect(this);
        Visible.GetRefreshEvent().Disconnect(this);
        value_.GetRefreshEvent().Disconnect(this);
        controlEventsConnected_ = false;
    }
}

// Reads Info as items separated by ';', each "name#colour*number" with colour and number optional,
// followed by help from the first '<'. "Drive#FF0000*3;Delay*5<b>Order</b>" gives Drive, tied to
// multiparameter index 2, and Delay, tied to index 4 with a generated colour.
bool ZMultiParameter::BuildOrderItems(ZOrderControl& control)
{
    const ZString text = Info;
    const int32_t helpStart = text.Find(u'<');
    const ZString list = helpStart < 0 ? text : text.Left(helpStart);
    const ZString help = helpStart < 0 ? ZString() : text.Mid(helpStart, text.Length() - helpStart);

    std::vector<ZString> parts;
    // Pushes at least one part even for an empty list, and "A;" yields "A" and an empty part.
    for (int32_t start = 0;;)
    {
        const int32_t end = list.Find(u';', start);
        parts.push_back(list.Mid(start, (end < 0 ? list.Length() : end) - start));
        if (end < 0)
            break;
        start = end + 1;
    }
    control.SetItemCount(int32_t(parts.size()));
    const int32_t count = host_ != nullptr ? host_->GetCount() : 0;
    bool withParameters = false;
    for (size_t k = 0; k < parts.size(); ++k)
    {
        ZString part = parts[k];
        part.Trim();
        const int32_t hash = part.Find(u'#');
        const int32_t star = part.Find(u'*');
        // The first item decides for the whole list. If it has a '*', each later item adds a
        // parameter entry, null when it has none, so that entries and items stay in step. If not,
        // later numbers are cut from the name but otherwise ignored.
        if (k == 0)
            withParameters = star >= 0;

        // An explicit colour runs from '#' to a following '*' or to the end. Without one the hue
        // comes from the position, cut to 8 bits: 255, 208, 161 for the first three items.
        ZColor color(0, 0, 0, 255);
        if (hash >= 0)
        {
            const int32_t end = star > hash ? star : part.Length();
            color = ColorOf(part.Mid(hash + 1, end - hash - 1));
        }
        else
            color.FromHSV(uint8_t((47 * k) ^ 255), 128, 128);

        if (withParameters)
        {
            ZParameter* parameter = nullptr;
            const int64_t n = star >= 0 ? NumberAt(part, star + 1) : 0;
            // Numbers in the text count from 1. Zero, negative and too large ones leave the
            // parameter null.
            if (n >= 1 && n <= count)
            {
                parameter = &host_->Get(int32_t(n - 1)).GetValueParameter();
                control.RepaintOnChange(*parameter);
            }
            control.AddItemParameter(parameter);
        }

        int32_t cut = part.Length();
        if (hash >= 0)
            cut = std::min(cut, hash);
        if (star >= 0)
            cut = std::min(cut, star);
        control.AddItem(part.Left(cut), color);
    }
    control.SetHelp(help);
    control.TakeOrderFromParameter();
    return !Info.IsEmpty();
}

// Lets groups with different captions belong together: "Filter#A" and "Envelope#A" both have the
// key "A". Without '#' the whole group text is the key.
ZString ZMultiParameter::GroupKey() const
{
    const int32_t hash = Group.Find(u'#');
    return hash < 0 ? Group : Group.Mid(hash + 1, Group.Length() - hash - 1);
}

// Each title (editor mode 17) claims its neighbours in both directions until a named one with
// another key. Unnamed neighbours never stop the walk and are linked too. Where two titles reach
// the same neighbour, the later one in the list wins. Only pointers change here; the controls
// follow at their next UpdateLinkedControls.
void ZMultiParameterHost::LinkEnablingGroups()
{
    for (auto& mp : list_)
        mp->EnablingMultiParameter = nullptr;
    const int32_t count = GetCount();
    for (int32_t p = 0; p < count; ++p)
    {
        ZMultiParameter& title = *list_[size_t(p)];
        if (title.GUIEditorMode != 17)
            continue;
        const ZString key = title.GroupKey();
        for (int32_t direction : {-1, 1})
            for (int32_t i = p + direction; i >= 0 && i < count; i += direction)
            {
                ZMultiParameter& neighbour = *list_[size_t(i)];
                if (!neighbour.Name.IsEmpty() && neighbour.GroupKey() != key)
                    break;
                neighbour.EnablingMultiParameter = &title;
            }
    }
}

void ZMultiParameterHost::UpdateAllLinkedControls()
{
    for (auto& mp : list_)
        mp->UpdateLinkedControls();
}
