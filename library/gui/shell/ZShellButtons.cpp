// The layout's shell buttons (undo, redo, A/B, random, bypass, oversampling, links, the layout switch, ...) and
// parameter locks. A button is an item switch, with a value only where the table below gives one; what it does
// runs on the GUI thread from its click or change event. GUI thread only.

#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"
#include "library/gui/binding/ZParameterBinding.h"
#include "library/gui/controls/skin/ZSkinItemSwitch.h"
#include "library/gui/shell/ZCustomEditorWindow.h"
#include "library/gui/shell/ZEditorBuilder.h"
#include "library/gui/shell/ZMainMenu.h"
#include "library/gui/shell/ZSkinPresetSelector.h"
#include "library/io/files/ZFile.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "library/params/presets/ZPresetManager.h"
#include "library/plugin/ZAudioPlugin.h"
#include "library/plugin/definition/ZPluginDefinition.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Handler = void (ZCustomEditorWindow::*)(ZEvent40::PayloadType*);

// The named targets in the order they are matched; a name not here makes a button without action.
enum class Action
{
    A,
    B,
    CopyAB,
    Undo,
    Redo,
    Website,
    Help,
    Email,
    Random,
    Presets,
    PresetPrevious,
    PresetNext,
    Panic,
    Menu,
    Bypass,
    Oversampling,
    SwitchGUI,
    None,
};
struct NamedAction
{
    const char* name;
    Action action;
    Handler onClick;  // null: the action hangs on the value's change, or comes with a later layer
};
constexpr NamedAction kActions[] = {
    {"a", Action::A, &ZCustomEditorWindow::OnCompareAB},
    {"b", Action::B, &ZCustomEditorWindow::OnCompareAB},
    {"copyab", Action::CopyAB, &ZCustomEditorWindow::OnCopyAB},
    {"undo", Action::Undo, &ZCustomEditorWindow::OnUndo},
    {"redo", Action::Redo, &ZCustomEditorWindow::OnRedo},
    {"www", Action::Website, &ZCustomEditorWindow::OnWebsite},
    {"help", Action::Help, &ZCustomEditorWindow::OnHelp},
    {"email", Action::Email, &ZCustomEditorWindow::OnEmail},
    {"random", Action::Random, &ZCustomEditorWindow::OnRandom},
    // The preset selector is a control of its own (below).
    {"presets", Action::Presets, nullptr},
    {"presetprev", Action::PresetPrevious, &ZCustomEditorWindow::OnPresetPrevious},
    {"presetnext", Action::PresetNext, &ZCustomEditorWindow::OnPresetNext},
    {"panic", Action::Panic, &ZCustomEditorWindow::OnPanic},
    {"menu", Action::Menu, &ZCustomEditorWindow::OnMainMenu},
    {"bypass", Action::Bypass, nullptr},
    {"oversampling", Action::Oversampling, nullptr},
    {"gui", Action::SwitchGUI, &ZCustomEditorWindow::OnSwitchGUI},
};

// The texts between a lock target's commas; none for an empty target.
std::vector<std::string> SplitAtCommas(const ZString& target)
{
    std::vector<std::string> parts;
    const std::string text = target.ToUTF8String();
    if (text.empty())
        return parts;
    size_t start = 0;
    for (;;)
    {
        const size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}
}  // namespace

ZEditorBuilder::Built ZEditorBuilder::BuildShellButton(ZXMLNode& element, const ZString& target)
{
    previousKnob_ = nullptr;
    const NamedAction* named = nullptr;
    for (const NamedAction& candidate : kActions)
        if (IsName(target, candidate.name))
        {
            named = &candidate;
            break;
        }
    const Action action = named != nullptr ? named->action : Action::None;
    if (action == Action::Presets)
        return BuildPresetSelector(element, target);
    // A preset step names its preset set, which must exist.
    int32_t presetSet = 0;
    if (action == Action::PresetPrevious || action == Action::PresetNext)
        presetSet = plugin_.GetDefinition()->GetPresetByID(element.GetAttributeText(ZXMLKey("presetid"), ZString()));

    Built built = Create(ZString("switch"), target, element);
    auto* button = dynamic_cast<ZSkinItemSwitch*>(built.control);
    if (button == nullptr)
        return built;
    ZPluginDefinition& definition = *plugin_.GetDefinition();
    switch (action)
    {
    case Action::A:
        button->SetValueObject(&definition.GetSwitchA(), false);
        break;
    case Action::B:
        button->SetValueObject(&definition.GetSwitchB(), false);
        break;
    case Action::Bypass:
        // The binding shows the bypass flag and sets it; the window then tells the host.
        ZParameterBinding::Bind(*button, plugin_.GetBypassParameter(), window_.GetBindings());
        button->GetChangeEvent().Connect(&window_, &ZCustomEditorWindow::OnBypassButton);
        break;
    case Action::Oversampling:
        button->GetChangeEvent().Connect(&window_, &ZCustomEditorWindow::OnOversamplingChanged);
        button->SetValueObject(&definition.GetOversampling(), false);
        break;
    default:
        break;
    }
    if (presetSet != 0)
        window_.SetPresetSetOf(static_cast<const void*>(button), presetSet);
    if (named != nullptr && named->onClick != nullptr)
        button->GetClickEvent().Connect(&window_, named->onClick);
    return built;
}

ZEditorBuilder::Built ZEditorBuilder::BuildPresetSelector(ZXMLNode& element, const ZString& target)
{
    // The preset set an element names must exist, as the arrows' must; the selector keeps the definition's spelling.
    ZPluginDefinition& definition = *plugin_.GetDefinition();
    const int32_t presetSet = definition.GetPresetByID(element.GetAttributeText(ZXMLKey("presetid"), ZString()));
    Built built;
    auto* selector = new ZSkinPresetSelector(&window_, target, plugin_, definition.GetPresetIDName(presetSet));
    built.control = selector;
    selector->LoadFromXML(element, nullptr);
    built.setScale = [](ZControl& control, double x, double y) {
        static_cast<ZSkinPresetSelector&>(control).SetScale(ZSkinScale{x, y});
    };
    built.extent = ZPoint{selector->GetWidth(), selector->GetHeight()};
    return built;
}

ZEditorBuilder::Built ZEditorBuilder::BuildLock(ZXMLNode& element, const ZString& target)
{
    previousKnob_ = nullptr;
    // A lock has two positions whatever the element says.
    element.SetAttribute(ZXMLKey("count"), ZVariant(ZString("2")));
    const std::vector<std::string> parts = SplitAtCommas(target);
    if (parts.empty())
        throw ZException(ZString("Lock doesn't have any targets."));
    const int32_t count = multiParameters_ != nullptr ? multiParameters_->GetCount() : 0;
    std::vector<int32_t> numbers;
    for (const std::string& part : parts)
    {
        // An optional '-' and decimal digits: anything else ends the number, and its range refuses it.
        const int32_t k = ParseTarget(ZString(part.c_str()));
        if (k < 1 || k > count)
        {
            ZFormatter message(ZString("Invalid lock multiparameter number {0}."));
            message.AppendInteger(k);
            throw ZException(message.GetText());
        }
        numbers.push_back(k);
    }
    // Every listed multiparameter, the first included, follows the first one's lock flag.
    ZMultiParameter& governing = multiParameters_->Get(numbers.front() - 1);
    for (const int32_t k : numbers)
        multiParameters_->Get(k - 1).PresetLockSource = &governing.PresetLockState;

    Built built = Create(ZString("switch"), target, element);
    auto* lock = dynamic_cast<ZSkinItemSwitch*>(built.control);
    if (lock == nullptr)
        return built;
    // The flag is a bool's one byte, which the setting writes as 0 or 1.
    auto flag = std::make_unique<ZBoundBool>();
    flag->Bind(reinterpret_cast<uint8_t*>(&governing.PresetLockState));
    lock->SetValueObject(flag.release(), true);
    return built;
}

// ---- The buttons' actions ----

namespace
{
bool Held(const ZEvent40::PayloadType* payload, uint32_t modifier)
{
    return payload != nullptr && (uint32_t(payload->words[2]) & modifier) != 0;
}
}  // namespace

void ZCustomEditorWindow::OnCompareAB(ZEvent40::PayloadType*)
{
    GetPlugin().ToggleCompareAB();
    RefreshContents();
}

void ZCustomEditorWindow::OnCopyAB(ZEvent40::PayloadType* payload)
{
    // Ctrl saves a settings file, Alt loads one, a plain click copies the slot into the other one.
    try
    {
        if (Held(payload, kModifierCtrl))
            ZMainMenu::SaveSettingsFile(*this);
        else if (Held(payload, kModifierAlt))
            ZMainMenu::LoadSettingsFile(*this);
        else
            GetPlugin().CopyCompareSlot();
    }
    catch (const ZException& e)
    {
        ZMainMenu::ShowError(*this, e.GetMessage());
    }
    RefreshContents();
}

void ZCustomEditorWindow::OnUndo(ZEvent40::PayloadType*) { GetPlugin().Undo(); }

void ZCustomEditorWindow::OnRedo(ZEvent40::PayloadType*) { GetPlugin().Redo(); }

void ZCustomEditorWindow::OnWebsite(ZEvent40::PayloadType*)
{
    ZFile::ExecuteWWW(GetPlugin().GetDefinition()->GetAttributeText(ZXMLKey("www"), ZString()));
}

void ZCustomEditorWindow::OnHelp(ZEvent40::PayloadType*) { OpenHelpLink(); }

void ZCustomEditorWindow::OnEmail(ZEvent40::PayloadType*) { OpenEmailLink(); }

void ZCustomEditorWindow::OpenHelpLink()
{
    const ZXMLNode& definition = *GetPlugin().GetDefinition();
    const ZXMLKey help("wwwhelp");
    ZFile::ExecuteWWW(definition.FindAttribute(help) != nullptr
                          ? definition.GetAttributeText(help, ZString())
                          : definition.GetAttributeText(ZXMLKey("www"), ZString()));
}

void ZCustomEditorWindow::OpenEmailLink()
{
    const ZXMLNode& definition = *GetPlugin().GetDefinition();
    ZFile::ExecuteMail(definition.GetAttributeText(ZXMLKey("email"), ZString(kDefaultEmail)), GetPlugin().GetName());
}

void ZCustomEditorWindow::OnRandom(ZEvent40::PayloadType* payload)
{
    GetPlugin().RandomizeMultiParameters(ZString(), Held(payload, kModifierCtrl));
}

void ZCustomEditorWindow::OnPresetPrevious(ZEvent40::PayloadType* payload)
{
    StepPresetFromButton(-1, payload != nullptr ? payload->sender : nullptr);
}

void ZCustomEditorWindow::OnPresetNext(ZEvent40::PayloadType* payload)
{
    StepPresetFromButton(+1, payload != nullptr ? payload->sender : nullptr);
}

int32_t ZCustomEditorWindow::GetPresetSetOf(const void* button) const
{
    for (const PresetSetButton& entry : presetSets_)
        if (entry.button == button)
            return entry.presetSet;
    return 0;
}

void ZCustomEditorWindow::StepPresetFromButton(int32_t step, const void* button)
{
    const int32_t presetSet = GetPresetSetOf(button);
    try
    {
        if (presetSet == 0)
        {
            if (ZPresetManager* presets = GetPlugin().GetHostPresets())
                presets->LoadAdjacentPreset(nullptr, step);
        }
        else
            GetPlugin().StepPreset(step, GetPlugin().GetDefinition()->GetPresetIDName(presetSet));
    }
    catch (const ZException& e)
    {
        ZMainMenu::ShowError(*this, e.GetMessage());
    }
    RefreshContents();
}

void ZCustomEditorWindow::OnPanic(ZEvent40::PayloadType*) { GetPlugin().UpdateLatency(); }

void ZCustomEditorWindow::OnSwitchGUI(ZEvent40::PayloadType*) { QueueSwitchToNextGUI(); }

void ZCustomEditorWindow::OnMainMenu(ZEvent40::PayloadType*) { ZMainMenu::Show(*this); }

void ZCustomEditorWindow::OnBypassButton(ZEvent24::PayloadType*) { GetPlugin().OnBypassButton(); }

void ZCustomEditorWindow::OnOversamplingChanged(ZEvent24::PayloadType*)
{
    // The switch's value is the definition's exponent: factor 2^(e mod 32) (beyond the table's end: none), set up
    // again and the latency reported.
    const int32_t exponent = GetPlugin().GetDefinition()->GetOversampling().Get() & 31;
    GetPlugin().SetOversamplingFactorRequest(int32_t(std::min<int64_t>(int64_t(1) << exponent, INT32_MAX)));
}
