#include "library/multiparams/multiparameter/ZMultiParameter.h"

#include "library/core/ZColor.h"
#include "library/core/ZException.h"
#include "library/multiparams/ZMultiParameterKeywords.h"
#include "library/multiparams/links/ZValueStore.h"
#include "library/params/host/ZAudioPluginBase.h"

#include <algorithm>
#include <cstring>

namespace
{
// Flag keys, hashed at compile time.
constexpr ZXMLKey kRandomizerKey("Randomizer");
constexpr ZXMLKey kActLikeRandomizerKey("ActLikeRandomizer");
constexpr ZXMLKey kXYPad4BanksKey("XYPad4Banks");
constexpr ZXMLKey kMinIsOffKey("MinIsOff");
constexpr ZXMLKey kMaxIsOffKey("MaxIsOff");
constexpr ZXMLKey kOriginIsOffKey("OriginIsOff");
constexpr ZXMLKey kGUICheckBoxesKey("GUICheckBoxes");
constexpr ZXMLKey kGUISizeKey("GUISize");
constexpr ZXMLKey kGUISeparateCollapseKey("GUISeparateCollapse");
constexpr ZXMLKey kGUICollapsedKey("GUICollapsed");
constexpr ZXMLKey kGUIResizableKey("GUIResizable");
constexpr ZXMLKey kGUIResizableYKey("GUIResizableY");
constexpr ZXMLKey kGUIShowNameKey("GUIShowName");
constexpr ZXMLKey kGUIAllowSteppedContinousKey("GUIAllowSteppedContinous");
constexpr ZXMLKey kGUIFineControlKey("GUIFineControl");
constexpr ZXMLKey kGUIAdvancedKey("GUIAdvanced");
constexpr ZXMLKey kGUIRandomizableKey("GUIRandomizable");
constexpr ZXMLKey kGUIFuncDisabledKey("GUIFuncDisabled");
constexpr ZXMLKey kMachineLearningEnableKey("MachineLearningEnable");
constexpr ZXMLKey kStorableKey("Storable");
constexpr ZXMLKey kStorableInPresetsKey("StorableInPresets");
constexpr ZXMLKey kControlsMPsKey("ControlsMPs");
constexpr ZXMLKey kGenerateDocKey("GenerateDoc");
constexpr ZXMLKey kCyclicModeKey("CyclicMode");
constexpr ZXMLKey kParameterRangesEnabledKey("ParameterRangesEnabled");

ZString Trim(const ZString& text)
{
    int32_t begin = 0, end = text.Length();
    while (begin < end && text[begin] <= 32)
        ++begin;
    while (end > begin && text[end - 1] <= 32)
        --end;
    return text.Mid(begin, end - begin);
}

template <int32_t N>
void LoadStoreName(ZStoreContext& context, const char* key, int32_t& field, ZKeywordTable<N>& table, bool always)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        if (always || field != 0)
            node.SetAttribute(ZXMLKey(ZString(key)), ZVariant(table.GetKeywordString(std::clamp(field, 0, N - 1))));
        return;
    }
    field = 0;
    if (const ZVariant* attribute = node.FindAttribute(ZXMLKey(ZString(key))))
    {
        const ZString text = attribute->ToString();
        const int32_t found = text.IsEmpty() ? 0 : table.Find(text);
        field = found > 0 ? found : 0;
    }
}

void LoadStoreColor(ZStoreContext& context, const char* key, uint32_t& color)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        if (color != ZMultiParameter::kNoColor)
            node.SetAttribute(ZXMLKey(ZString(key)), ZVariant(ZColor(color).ToHexString()));
        return;
    }
    const ZVariant* attribute = node.FindAttribute(ZXMLKey(ZString(key)));
    color = attribute != nullptr ? ZColor::FromHexString(attribute->ToString()).GetARGB() : ZMultiParameter::kNoColor;
}
}

void ZMultiParameter::StoreSettings(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    const bool saving = context.IsSaving();
    using ZValueStore::LoadStoreFlag;
    using ZValueStore::LoadStoreText;

    LoadStoreText(context, ZString("Name"), Name);
    Name = Trim(Name);
    ZValueStore::LoadStoreXML(context, Enabled, ZString("GUIEnabled"), true);
    LoadStoreText(context, ZString("Group"), Group);
    Group = Trim(Group);
    LoadStoreText(context, ZString("Info"), Info);
    Info = Trim(Info);

    int32_t mode = GetMode();
    LoadStoreName(context, "Mode", mode, ZMultiParameterKeywords::Mode(), true);
    SetMode(mode);
    if (mode == kTrigger)
    {
        LoadStoreFlag(context, kRandomizerKey, Randomizer, false);
        LoadStoreFlag(context, kActLikeRandomizerKey, ActLikeRandomizer, false);
        XYPad4Banks = false;
        XYRatioPower = 3.0;
        BankValuePower = 1.0;
    }
    else if (mode == kBanks)
    {
        Randomizer = ActLikeRandomizer = false;
        LoadStoreFlag(context, kXYPad4BanksKey, XYPad4Banks, false);
        ZValueStore::LoadStoreDouble(context, ZString("BankValuePower"), BankValuePower, 1.0);
        ZValueStore::LoadStoreDouble(context, ZString("XYRatioPower"), XYRatioPower, 3.0);
    }
    else
    {
        Randomizer = ActLikeRandomizer = XYPad4Banks = false;
        XYRatioPower = 3.0;
        BankValuePower = 1.0;
    }

    int32_t valueMode = ValueMode.load(std::memory_order_relaxed);
    LoadStoreName(context, "ValueMode", valueMode, ZMultiParameterKeywords::ValueMode(), true);
    ValueMode.store(valueMode, std::memory_order_relaxed);
    LoadStoreFlag(context, kMinIsOffKey, MinIsOff, false);
    LoadStoreFlag(context, kMaxIsOffKey, MaxIsOff, false);
    LoadStoreFlag(context, kOriginIsOffKey, OriginIsOff, false);
    if (valueMode == 9)
    {
        LoadStoreText(context, ZString("VMExpression"), VMExpression);
        LoadStoreText(context, ZString("VMExpressionToValue"), VMExpressionToValue);
    }
    else
        VMExpression = VMExpressionToValue = ZString();

    ZValueStore::LoadStoreXML(context, SwitchTime, ZString("SwitchTime"), 0.0);
    ZValueStore::LoadStoreXML(context, StepCount, ZString("StepCount"), 1);
    ZValueStore::LoadStoreXML(context, Speed, ZString("Speed"), 0.2);
    ZValueStore::LoadStoreDouble(context, ZString("DefaultValue"), DefaultValue, 0.5);
    ZValueStore::LoadStoreDouble(context, ZString("Origin"), Origin, 0.0);
    value_.GetValue().SetDefault(std::clamp(DefaultValue, 0.0, 1.0));
    ZValueStore::LoadStoreXML(context, value_, ZString("Value"), DefaultValue);

    // Editor mode, with the attributes of older versions on load.
    if (saving)
        LoadStoreName(context, "GUIEditorMode2", GUIEditorMode, ZMultiParameterKeywords::EditorMode(), true);
    else if (node.FindAttribute("GUIEditorMode2") != nullptr)
        LoadStoreName(context, "GUIEditorMode2", GUIEditorMode, ZMultiParameterKeywords::EditorMode(), true);
    else if (const ZVariant* attribute = node.FindAttribute("GUIEditorMode"))
    {
        const ZString text = attribute->ToString();
        if (text.IsEmpty())
            GUIEditorMode = 0;
        else if (text.Length() >= 2 && text[0] == 'X' && text[1] == 'Y')
        {
            const int32_t m = std::min(text.Length(), 10);
            GUIEditorMode = text.Left(m).EqualsNoCase(ZString("XY-pad big").Left(m)) ? 20 : 18;
        }
        else
        {
            const int32_t found = ZMultiParameterKeywords::EditorMode().Find(text);
            GUIEditorMode = found > 0 ? found : 0;
        }
    }
    else
    {
        bool checkBoxes = false, size = !(host_ != nullptr && host_->SameRowByDefault);
        LoadStoreFlag(context, kGUICheckBoxesKey, checkBoxes, false);
        LoadStoreFlag(context, kGUISizeKey, size, size);
        GUIEditorMode = checkBoxes ? 9 : (size ? 1 : 0);
    }

    const bool sameRowDefault = host_ != nullptr && host_->SameRowByDefault;
    if (saving)
        node.SetAttribute("GUISameRow", ZVariant(GUISameRow));
    else
        GUISameRow = node.HasAttribute("GUISameRow") ? node.GetCachedAttribute().ToBool() : sameRowDefault;
    LoadStoreFlag(context, kGUISeparateCollapseKey, GUISeparateCollapse, false);
    ZValueStore::LoadStoreXML(context, Visible, ZString("GUIVisible"), true);
    LoadStoreFlag(context, kGUICollapsedKey, GUICollapsed, false);
    LoadStoreFlag(context, kGUIResizableKey, GUIResizable, true);
    LoadStoreFlag(context, kGUIResizableYKey, GUIResizableY, false);
    LoadStoreFlag(context, kGUIShowNameKey, GUIShowName, true);
    LoadStoreFlag(context, kGUIAllowSteppedContinousKey, GUIAllowSteppedContinous, false);
    LoadStoreFlag(context, kGUIFineControlKey, GUIFineControl, false);
    LoadStoreFlag(context, kGUIAdvancedKey, GUIAdvanced, false);
    UpdateValueSteps();
    LoadStoreFlag(context, kGUIRandomizableKey, GUIRandomizable, true);
    LoadStoreFlag(context, kGUIFuncDisabledKey, GUIFuncDisabled, false);
    LoadStoreFlag(context, kMachineLearningEnableKey, MachineLearningEnable, true);
    LoadStoreFlag(context, kStorableKey, Storable, true);
    LoadStoreFlag(context, kStorableInPresetsKey, StorableInPresets, true);
    LoadStoreFlag(context, kControlsMPsKey, ControlsMPs, false);
    LoadStoreFlag(context, kGenerateDocKey, GenerateDoc, true);

    if (saving)
    {
        if ((GUIColor >> 24) == 0)
            GUIColor = kNoColor;
        if ((GUIGroupColor >> 24) == 0)
            GUIGroupColor = kNoColor;
    }
    LoadStoreColor(context, "GUIColor", GUIColor);
    LoadStoreColor(context, "GUIGroupColor", GUIGroupColor);

    const int32_t hash = Group.FindNoCase(ZString("#"), 0);
    if (hash > 0)
        ZValueStore::LoadStoreInteger(context, ZString("GUISelectedTab"), GUISelectedTab, 0);
    LoadStoreName(context, "GUIPanelType", GUIPanelType, ZMultiParameterKeywords::PanelType(), false);

    if (mode == kBanks || mode == kMeter)
    {
        int32_t banks = BankCount.load(std::memory_order_relaxed);
        ZValueStore::LoadStoreInteger(context, ZString("BankCount"), banks, 4);
        // A stored count outside 1 .. 128 is kept within it: the bank tables have 129 entries.
        BankCount.store(std::clamp(banks, 1, kMaxBanks), std::memory_order_relaxed);
        ResizeBankNames();
        LoadStoreFlag(context, kCyclicModeKey, CyclicMode, false);
        for (size_t i = 0; i < BankName.size(); ++i)
        {
            const ZString number = ZString::FromInteger(int64_t(i));
            LoadStoreText(context, ZString("BankName") + number, BankName[i]);
            LoadStoreText(context, ZString("BankNameCheck") + number, BankNameCheck[i]);
        }
    }
    else if (!saving)
        ClearBanks();

    LoadStoreFlag(context, kParameterRangesEnabledKey, ParameterRangesEnabled, true);
    if (!saving && ParameterRangesEnabled && !node.HasSubItem(ZString("Parameter")))
        ParameterRangesEnabled = false;
}

void ZMultiParameter::LoadStoreLink(ZParameterRange& link, ZStoreContext& context)
{
    ZMultiParameterLink::LoadStore(link, context, *this);
}

void ZMultiParameterLink::LoadStore(ZParameterRange& link, ZStoreContext& context, const ZMultiParameter& owner)
{
    link.LoadStore(context);
    const int32_t mode = owner.GetMode();
    if (mode != ZMultiParameter::kBanks && mode != ZMultiParameter::kMeter)
    {
        link.ResetBankValues();
        link.bankInterpolate = true;
        return;
    }
    ZXMLNode& node = context.Node();
    constexpr int32_t kMaxBanks = ZMultiParameter::kMaxBanks;
    const int32_t banks = std::clamp(owner.BankCount.load(std::memory_order_relaxed), 1, kMaxBanks);
    if (context.IsSaving())
    {
        if (!link.bankInterpolate)
            node.SetAttribute("Interpolate", ZVariant(false));
        node.SetAttribute("ExtRes", ZVariant(true));
        uint8_t bytes[kMaxBanks * 8];
        for (int32_t i = 0; i < banks; ++i)
        {
            uint64_t bits;
            std::memcpy(&bits, &link.GetBankValues()[i], 8);
            for (int32_t k = 0; k < 8; ++k)
                bytes[i * 8 + k] = uint8_t(bits >> (8 * k));
        }
        node.SetValueBytes(bytes, banks * 8, false);
        return;
    }
    const ZVariant* interpolate = node.FindAttribute("Interpolate");
    link.bankInterpolate = interpolate == nullptr || interpolate->ToBool();
    const ZVariant* extendedResolution = node.FindAttribute("ExtRes");
    const bool extended = extendedResolution != nullptr && extendedResolution->ToBool();
    const int32_t width = extended ? 8 : 4;
    // Bytes missing from a short block read as 0; nothing past the block is read.
    uint8_t bytes[kMaxBanks * 8] = {};
    node.GetValueBytes(bytes, banks * width, false, 2);
    double* const values = link.MakeBankValues();
    for (int32_t i = 0; i < banks; ++i)
    {
        double v;
        if (extended)
        {
            uint64_t bits = 0;
            for (int32_t k = 0; k < 8; ++k)
                bits |= uint64_t(bytes[i * 8 + k]) << (8 * k);
            std::memcpy(&v, &bits, 8);
        }
        else
        {
            uint32_t bits = 0;
            for (int32_t k = 0; k < 4; ++k)
                bits |= uint32_t(bytes[i * 4 + k]) << (8 * k);
            float f;
            std::memcpy(&f, &bits, 4);
            v = f;
        }
        values[i] = v >= 0 ? (v > 1 ? 1.0 : v) : 0.0;  // NaN reads as 0
    }
}

void ZMultiParameter::LoadStoreLinksAndReset(ZStoreContext& context)
{
    LoadStoreLinks(context);
    if (context.IsSaving())
        return;
    Suspended.store(false, std::memory_order_relaxed);
    SmoothedValue.store(value_.GetCurrentValue(), std::memory_order_relaxed);
    TransitionRunning.store(false, std::memory_order_relaxed);
    TransitionPosition.store(value_.GetCurrentValue() >= 0.5 ? 1.0 : 0.0, std::memory_order_relaxed);
    UpdateValueSteps();
    NoteMotionChange();
}

void ZMultiParameterHost::Store(ZStoreContext& context)
{
    StoreSettings(context);
    StoreLinks(context);
}

void ZMultiParameterHost::StoreSettings(ZStoreContext& context)
{
    if (!list_.empty())
        StoreStep(context, 0);
}

void ZMultiParameterHost::StoreLinks(ZStoreContext& context)
{
    if (list_.empty())
        return;
    StoreStep(context, 1);
    if (!context.IsSaving())
    {
        for (auto& mp : list_)
            mp->ClearFollowers();
        for (auto& mp : list_)
            mp->RegisterDependencies(true);
        for (auto& mp : list_)
            mp->ResolveTargets();
    }
    ZXMLNode& element = context.Node().SubItem(ZString("MultiParameters"));
    if (element.GetAttributeCount() == 0 && element.GetChildCount() == 0)
        element.Delete();
}

namespace
{
// The element's first child named name, as FindSubItem finds it; next and inOrder carry a walk over children
// asked for in their order (FindSubItem's scan from the start once one is not the next child).
ZXMLNode* FindInOrder(const ZXMLNode& element, const ZString& name, ZXMLNode*& next, bool& inOrder)
{
    if (inOrder && next != nullptr && next->IsNamed(name))
    {
        ZXMLNode* const found = next;
        next = next->GetNext();
        return found;
    }
    inOrder = false;
    return element.FindSubItem(name);
}
}  // namespace

void ZMultiParameterHost::StoreStep(ZStoreContext& context, int32_t step)
{
    ZXMLNode& element = context.Node().SubItem(ZString("MultiParameters"));
    auto childName = [](int32_t i) { return ZString("MultiParameter") + ZString::FromInteger(i); };
    const bool saving = context.IsSaving();
    // A load meets the children in their order: while each next child is the one asked for, none before it
    // can carry the name (no element matches two numbers), so it is the first match FindSubItem would give.
    ZXMLNode* next = saving ? nullptr : element.GetFirstChild();
    bool inOrder = !saving;
    try
    {
        for (int32_t i = 0; i < GetCount(); ++i)
        {
            ZMultiParameter& mp = *list_[size_t(i)];
            if (saving)
            {
                if (step == 0 && !mp.HasContent())
                    continue;
                if (step == 1 && !element.HasSubItem(childName(i)))
                    continue;
                ZStoreContext child = context.For(element.SubItem(childName(i)));
                if (step == 0)
                    mp.StoreSettings(child);
                else
                    mp.LoadStoreLinksAndReset(child);
            }
            else if (ZXMLNode* found = FindInOrder(element, childName(i), next, inOrder))
            {
                ZStoreContext child = context.For(*found);
                if (step == 0)
                    mp.StoreSettings(child);
                else
                    mp.LoadStoreLinksAndReset(child);
            }
            else
                mp.Reset();
        }
    }
    catch (const ZException&)
    {
        // A failing step ends quietly; the others still run.
    }
}
