// The layout elements attached to a public multiparameter: knobs, switches, menus, sliders, XY pads, order
// controls, images, needles, unit buttons, texts and value setters. Each is made through its family's type, reads
// its skin, and is bound to the multiparameter (the binding makes it one of the multiparameter's linked controls).
// GUI thread only.

#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"
#include "library/gui/binding/ZParameterBinding.h"
#include "library/gui/controls/skin/ZSkinAttributes.h"
#include "library/gui/controls/skin/ZSkinKnob.h"
#include "library/gui/controls/skin/ZSkinOrderControl.h"
#include "library/gui/controls/xypad/ZXYPad.h"
#include "library/gui/shell/ZCustomEditorWindow.h"
#include "library/gui/shell/ZEditorBuilder.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/multiparams/multiparameter/ZLinkedControls.h"
#include "library/multiparams/multiparameter/ZMultiParameter.h"

#include <vector>

namespace
{
// The element types that attach to a multiparameter, and the registered type each is made with.
struct ElementType
{
    const char* type;
    const char* registered;
    bool binds;  // bound to the multiparameter's value (a trigger switch is not)
    bool help;
    bool scaled;  // its skin scale follows the window
};
constexpr ElementType kElementTypes[] = {
    {"", "knob", true, true, true},         {"switch", "switch", true, true, true},
    {"menu", "menu", true, true, true},     {"slider", "slider", true, true, true},
    {"image", "image", true, false, false}, {"needle", "needle", true, true, true},
    {"units", "units", true, true, true},   {"text", "text", true, false, true},
    {"set", "set", true, false, false},
};

// The order control as its multiparameter fills it from its Info text.
class OrderItems final : public ZOrderControl
{
public:
    explicit OrderItems(ZOrderControlValue& control) : control_(control) {}
    void SetItemCount(int32_t count) override
    {
        control_.ClearItems();
        control_.SetItemCount(count);
    }
    void AddItem(const ZString& caption, ZColor color) override { control_.AddItem(caption, color); }
    void AddItemParameter(ZParameter* parameter) override { control_.AddSwitch(parameter); }
    // The control repaints at the tick after one of its switches changed.
    void RepaintOnChange(ZParameter&) override {}
    void SetHelp(const ZString& help) override { help_ = help; }
    void TakeOrderFromParameter() override { control_.UpdateFromParameter(); }
    const ZString& GetHelp() const { return help_; }

private:
    ZOrderControlValue& control_;
    ZString help_;
};
}  // namespace

ZEditorBuilder::Built ZEditorBuilder::Create(const ZString& typeName, const ZString& name, const ZXMLNode& element,
                                             const std::function<void(ZControl&)>& prepare)
{
    Built built;
    const ZLayoutControlType* type = ZGUIFactory::Get().FindLayoutControlType(typeName);
    if (type == nullptr)
        return built;
    built.control = type->create(window_, name, nullptr, nullptr);
    built.setScale = type->setScale;
    if (prepare)
        prepare(*built.control);
    if (type->load != nullptr)
        type->load(*built.control, element, nullptr);
    built.extent = ZPoint{built.control->GetWidth(), built.control->GetHeight()};
    return built;
}

void ZEditorBuilder::Bind(Built& built, ZMultiParameter& multiParameter)
{
    if (auto* control = dynamic_cast<ZValueControl*>(built.control))
    {
        ZParameterBinding::Bind(*control, multiParameter, window_.GetBindings());
        built.linked = true;
    }
}

ZEditorBuilder::Built ZEditorBuilder::BuildMultiParameterElement(ZXMLNode& element, const ZString& type,
                                                                 const ZString& target, ZPoint position)
{
    const int32_t count = multiParameters_ != nullptr ? multiParameters_->GetCount() : 0;
    const int32_t n = ParseTarget(target);
    const bool text = IsName(type, "text");
    if (!text && (n < 1 || n > count))
    {
        ZFormatter message(ZString("Control attached to multiparameter {0} by specifying '{2}' (mp count is {1})."));
        message.AppendInteger(int64_t(n) - 1).AppendInteger(count).AppendString(target);
        throw ZException(message.GetText());
    }
    ZMultiParameter* mp = n >= 1 && n <= count ? &multiParameters_->Get(n - 1) : nullptr;

    if (IsName(type, "xypad"))
    {
        previousKnob_ = nullptr;
        return BuildXYPad(element, target, *mp);
    }
    if (IsName(type, "order"))
    {
        previousKnob_ = nullptr;
        return BuildOrder(element, target, *mp);
    }
    const ElementType* kind = nullptr;
    for (const ElementType& candidate : kElementTypes)
        if (IsName(type, candidate.type))
            kind = &candidate;
    if (kind == nullptr)
    {
        // Types still to come ("meter") and unknown ones build nothing.
        previousKnob_ = nullptr;
        return Built{};
    }

    // A needle's points are relative to where it stands when its skin loads.
    const bool needle = IsName(type, "needle");
    Built built = Create(ZString(kind->registered), target, element,
                         [&](ZControl& control)
                         {
                             if (needle)
                                 control.SetBounds(position.x, position.y, 0, 0);
                         });
    if (built.control == nullptr)
    {
        previousKnob_ = nullptr;
        return built;
    }
    if (!kind->scaled)
        built.setScale = nullptr;
    built.multiParameter = mp;
    built.help = kind->help && ReadSkinInteger(element, ZXMLKey("ShowHelp"), 1) != 0;
    if (mp == nullptr)
        return built;

    const int32_t mode = mp->GetMode();
    const bool trigger = IsName(type, "switch") && mode == ZMultiParameter::kTrigger;
    if (kind->binds && !trigger)
        Bind(built, *mp);

    auto* knob = IsName(type, "") ? dynamic_cast<ZSkinKnob*>(built.control) : nullptr;
    if (auto* valueControl = dynamic_cast<ZValueControl*>(built.control);
        valueControl != nullptr && (IsName(type, "") || IsName(type, "slider")) && !mp->IsContinuous())
        valueControl->SetOptions(uint8_t(valueControl->GetOptions() & ~ZValueControl::kTextEntryAllowed));
    if ((IsName(type, "") || IsName(type, "slider")) && mode == ZMultiParameter::kMeter)
        built.control->SetMouseTransparent(true);
    if (knob != nullptr)
    {
        if (ReadSkinInteger(element, ZXMLKey("followprevctrl"), 0) != 0 && previousKnob_ != nullptr)
        {
            previousKnob_->SetFollower(knob);
            knob->SetFollowedControl(previousKnob_);
            built.help = false;
        }
    }
    // A trigger's switch shows its pressed state; the press restarting the trigger comes with the item switch.
    if (auto* switchControl = trigger ? dynamic_cast<ZSkinKnob*>(built.control) : nullptr)
        switchControl->SetTriggerDisplay(true);
    previousKnob_ = knob;
    return built;
}

ZEditorBuilder::Built ZEditorBuilder::BuildXYPad(ZXMLNode& element, const ZString& target, ZMultiParameter& x)
{
    const int32_t count = multiParameters_->GetCount();
    const ZString target2 = element.GetAttributeText(ZXMLKey("target2"), ZString());
    const int32_t m = ParseTarget(target2);
    if (m < 1 || m > count)
    {
        ZFormatter message(ZString("XY pad attached to multiparameter {0} by specifying '{2}' (mp count is {1})."));
        message.AppendInteger(int64_t(m) - 1).AppendInteger(count).AppendString(target2);
        throw ZException(message.GetText());
    }
    ZMultiParameter& y = multiParameters_->Get(m - 1);
    // Banks on the pad: every bank a source named after it (or A, B, ...), mixed by the "XYRatioPower" weights.
    const int32_t banks = x.BankCount.load(std::memory_order_relaxed);
    const bool bankMode =
        x.GetMode() == ZMultiParameter::kBanks && banks >= 3 && x.XYPad4Banks && x.GetIndex() + 1 < count;
    Built built = Create(ZString("xypad"), target, element,
                         [&](ZControl& control)
                         {
                             auto* pad = dynamic_cast<ZXYPad*>(&control);
                             if (pad == nullptr || !bankMode)
                                 return;
                             pad->SetSourceMode(banks);
                             pad->BindExponent(&x.XYRatioPower);
                             for (int32_t i = 0; i < banks; ++i)
                             {
                                 ZString name = size_t(i) < x.BankName.size() ? x.BankName[size_t(i)] : ZString();
                                 if (name.IsEmpty())
                                     name = ZString(std::string(1, char('A' + i)).c_str());
                                 pad->GetSourceCaption(i).SetText(name);
                             }
                         });
    if (built.control == nullptr)
        return built;
    built.multiParameter = &x;
    built.help = ReadSkinInteger(element, ZXMLKey("ShowHelp"), 1) != 0;
    if (auto* pad = dynamic_cast<ZValueControl*>(built.control))
    {
        ZParameterBinding::Bind(*pad, x, window_.GetBindings());
        ZParameterBinding::BindMaximum(*pad, y, window_.GetBindings());
        built.linked = true;
    }
    return built;
}

ZEditorBuilder::Built ZEditorBuilder::BuildOrder(ZXMLNode& element, const ZString& target, ZMultiParameter& mp)
{
    // The multiparameter's Info text gives the items first (the skin's own items then stay unread).
    ZString help;
    Built built = Create(ZString("order"), target, element,
                         [&](ZControl& control)
                         {
                             auto* order = dynamic_cast<ZOrderControlValue*>(&control);
                             if (order == nullptr)
                                 return;
                             OrderItems items(*order);
                             // Fewer than two items from the Info text leave the skin's.
                             if (!mp.BuildOrderItems(items) || order->GetItemCount() < 2)
                                 order->ClearItems();
                             help = items.GetHelp();
                         });
    if (built.control == nullptr)
        return built;
    built.multiParameter = &mp;
    built.help = help.IsEmpty() && ReadSkinInteger(element, ZXMLKey("ShowHelp"), 1) != 0;
    if (!help.IsEmpty())
        built.control->SetHelp(help);
    auto* order = dynamic_cast<ZOrderControlValue*>(built.control);
    if (order == nullptr)
        return built;
    ZMultiParameterHost* host = multiParameters_;
    order->SetSwitchChangedHandler([host] { host->UpdateAllLinkedControls(); });
    ZString enables = element.GetAttributeText(ZXMLKey("enableparams"), ZString());
    if (!enables.IsEmpty())
    {
        enables.ReplaceChar(u',', u';');
        const std::vector<ZString> parts = SplitSkinText(enables, u';');
        if (int32_t(parts.size()) != order->GetItemCount())
            throw ZException("Order has incorrect number of enableparams.");
        const int32_t count = host->GetCount();
        for (const ZString& part : parts)
        {
            const int32_t k = ParseTarget(part);
            if (k < 1 || k > count)
            {
                ZFormatter message(ZString("Control attached to multiparameter {0} (mp count is {1})."));
                message.AppendInteger(int64_t(k) - 1).AppendInteger(count);
                throw ZException(message.GetText());
            }
            order->AddSwitch(&host->Get(k - 1).GetValueParameter());
        }
    }
    Bind(built, mp);
    order->UpdateFromParameter();
    return built;
}
