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
        LoadStoreFlag(context, ZString("Randomizer"), Randomizer, false);
        LoadStoreFlag(context, ZString("ActLikeRandomizer"), ActLikeRandomizer, false);
        XYPad4Banks = false;
        XYRatioPower = 3.0;
        BankValuePower = 1.0;
    }
    else if (mode == kBanks)
    {
        Randomizer = ActLikeRandomizer = false;
        LoadStoreFlag(context, ZString("XYPad4Banks"), XYPad4Banks, false);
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
    LoadStoreFlag(context, ZString("MinIsOff"), MinIsOff, false);
    LoadStoreFlag(context, ZString("MaxIsOff"), MaxIsOff, false);
    LoadStoreFlag(context, ZString("OriginIsOff"), OriginIsOff, false);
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
        LoadStoreFlag(context, ZString("GUICheckBoxes"), checkBoxes, false);
        LoadStoreFlag(context, ZString("GUISize"), size, size);
        GUIEditorMode = checkBoxes ? 9 : (size ? 1 : 0);
    }

    const bool sameRowDefault = host_ != nullptr && host_->SameRowByDefault;
    if (saving)
        node.SetAttribute("GUISameRow", ZVariant(GUISameRow));
    else
        GUISameRow = node.HasAttribute("GUISameRow") ? node.GetCachedAttribute().ToBool() : sameRowDefault;
    LoadStoreFlag(context, ZString("GUISeparateCollapse"), GUISeparateCollapse, false);
    ZValueStore::LoadStoreXML(context, Visible, ZString("GUIVisible"), true);
    LoadStoreFlag(context, ZString("GUICollapsed"), GUICollapsed, false);
    LoadStoreFlag(context, ZString("GUIResizable"), GUIResizable, true);
    LoadStoreFlag(context, ZString("GUIResizableY"), GUIResizableY, false);
    LoadStoreFlag(context, ZString("GUIShowName"), GUIShowName, true);
    LoadStoreFlag(context, ZString("GUIAllowSteppedContinous"), GUIAllowSteppedContinous, false);
    LoadStoreFlag(context, ZString("GUIFineControl"), GUIFineControl, false);
    LoadStoreFlag(context, ZString("GUIAdvanced"), GUIAdvanced, false);
    UpdateValueSteps();
    LoadStoreFlag(context, ZString("GUIRandomizable"), GUIRandomizable, true);
    LoadStoreFlag(context, ZString("GUIFuncDisabled"), GUIFuncDisabled, false);
    LoadStoreFlag(context, ZString("MachineLearningEnable"), MachineLearningEnable, true);
    LoadStoreFlag(context, ZString("Storable"), Storable, true);
    LoadStoreFlag(context, ZString("StorableInPresets"), StorableInPresets, true);
    LoadStoreFlag(context, ZString("ControlsMPs"), ControlsMPs, false);
    LoadStoreFlag(context, ZString("GenerateDoc"), GenerateDoc, true);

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
        LoadStoreFlag(context, ZString("CyclicMode"), CyclicMode, false);
        for (size_t i = 0; i < BankName.size(); ++i)
        {
            const ZString number = ZString::FromInteger(int64_t(i));
            LoadStoreText(context, ZString("BankName") + number, BankName[i]);
            LoadStoreText(context, ZString("BankNameCheck") + number, BankNameCheck[i]);
        }
    }
    else if (!saving)
        ClearBanks();

    LoadStoreFlag(context, ZString("ParameterRangesEnabled"), ParameterRangesEnabled, true);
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
        std::fill(std::begin(link.bankValues), std::end(link.bankValues), 0.5);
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
            std::memcpy(&bits, &link.bankValues[i], 8);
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
        link.bankValues[i] = v >= 0 ? (v > 1 ? 1.0 : v) : 0.0;  // NaN reads as 0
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

void ZMultiParameterHost::StoreStep(ZStoreContext& context, int32_t step)
{
    ZXMLNode& element = context.Node().SubItem(ZString("MultiParameters"));
    auto childName = [](int32_t i) { return ZString("MultiParameter") + ZString::FromInteger(i); };
    const bool saving = context.IsSaving();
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
            else if (ZXMLNode* found = element.FindSubItem(childName(i)))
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
