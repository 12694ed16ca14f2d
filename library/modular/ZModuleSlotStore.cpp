// The module slot's "Plugin" element: one routine saves and loads (the context's mode bit chooses). Saving
// writes a key only when it differs from what its absence means; loading sets every field that has a key.
// Loaded counts and indices are bounded before anything uses them.

#include "library/io/xml/ZStoreFields.h"
#include "library/modular/ZAudioPluginModular.h"
#include "library/modular/ZModuleSlot.h"

#include <algorithm>
#include <cmath>

namespace
{
// Joins a key and a number, so "InputIndex" and 3 give "InputIndex3". Saving and loading both
// build their numbered keys here, which keeps the two directions in step.
ZString Numbered(const char* key, int32_t index)
{
    ZString text(key);
    text += ZString::FromInteger(index);
    return text;
}

// Carries a 64-bit mask through a signed attribute. The casts keep the bit pattern: a mask with
// all bits set is written as -1 and reads back as all bits set. A missing key loads as absent, so
// the value passed there must be the one that saving leaves out.
void Int64Field(const ZStoreContext& context, const ZXMLKey& key, uint64_t& field, uint64_t absent)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        if (field != absent)
            node.SetAttribute(key, ZVariant(int64_t(field)));
        return;
    }
    const ZVariant* attribute = node.FindAttribute(key);
    field = attribute != nullptr ? uint64_t(attribute->ToInt64()) : absent;
}

// An empty text is not written, and a missing key loads as empty, so loading clears an earlier
// text instead of leaving it in place.
void TextField(const ZStoreContext& context, const ZXMLKey& key, ZString& field)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        if (!field.IsEmpty())
            node.SetAttribute(key, ZVariant(field));
        return;
    }
    const ZVariant* attribute = node.FindAttribute(key);
    field = attribute != nullptr ? attribute->ToString() : ZString();
}

// Finds a stored source name, ignoring case. An unknown name gives 0, the same source that a
// missing key stands for. The loop bound must match the length of kSourceNames.
int32_t SourceIndex(const ZString& name)
{
    for (int32_t i = 0; i < 3; ++i)
        if (name.EqualsNoCase(ZString(ZModuleSlotTriggerSettings::kSourceNames[i])))
            return i;
    return 0;
}
}  // namespace

void ZModuleSlot::Store(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    const bool saving = context.IsSaving();
    // One bit for each bus: busCount_ 4 gives 15. Shifting a 64-bit value by 64 is undefined,
    // hence the separate case for full masks.
    const uint64_t busMask = busCount_ >= 64 ? ~uint64_t(0) : (uint64_t(1) << busCount_) - 1;

    if (saving)
    {
        // Both names are written whatever they hold. On loading, a missing one leaves the member
        // as it was.
        node.SetAttribute("Name", ZVariant(typeId_));
        node.SetAttribute("FullName", ZVariant(instanceName_));
    }
    else
    {
        if (const ZVariant* name = node.FindAttribute("Name"))
            typeId_ = name->ToString();
        if (const ZVariant* fullName = node.FindAttribute("FullName"))
            instanceName_ = fullName->ToString();
    }
    shortName_ = typeId_;

    // These flags live behind a parameter, a setter and an atomic, so each goes through a local
    // that zstore can fill. The locals are put back on loading alone; a save leaves the slot's
    // state untouched.
    bool enabled = enabled_.GetState();
    zstore::Bool(context, "Enabled", enabled, true);
    bool muted = IsMuted();
    zstore::Bool(context, "Mute", muted, false);
    bool dwb = skipWhenBypassed.load();
    zstore::Bool(context, "DWB", dwb, false);
    if (!saving)
    {
        enabled_.SetNormalized(enabled ? 1.0 : 0.0);
        SetMute(muted);
        skipWhenBypassed.store(dwb);
    }

    zstore::Int(context, "BankCount", bankCount, 1);
    if (!saving)
    {
        // Zero, negative and oversized counts are brought into 1 to kMaxBanks here, before the
        // resize and the loop over banks_ rely on the number.
        bankCount = std::min(bankCount, kMaxBanks);
        if (bankCount < 2)
            bankCount = 1;
    }
    zstore::Int(context, "CurrentBank", currentBank, 0);
    TextField(context, "BankUpdateMP", bankUpdateList);
    zstore::Int(context, "BankUpdateLevel", bankUpdateLevel, 0);
    // This key is read but not written here. When present it overrides the BankUpdateLevel loaded
    // just above: true selects kRootLevel, false selects 0.
    if (const ZVariant* root = saving ? nullptr : node.FindAttribute("BankUpdateRoot"))
        bankUpdateLevel = root->ToBool() ? kRootLevel : 0;
    // Has to follow the bounding of bankCount and precede the loop below, which indexes banks_ up
    // to that count.
    ResizeBanks(true);

    int32_t bank = bank_.GetBank();
    zstore::Int(context, "Bank", bank, 0);
    // The loaded bank is held to the parameter's own range, so a number that is too large selects
    // the highest bank.
    if (!saving)
        bank_.GetValue().Set(std::clamp(bank, bank_.GetValue().GetMinimum(), bank_.GetValue().GetMaximum()));
    for (int32_t i = 0; i < bankCount; ++i)
    {
        const ZString name = Numbered("Bank", i);
        if (saving)
        {
            // The bank's whole node is copied first and named afterwards, so the element is called
            // "Bank" plus its number whatever name the copied node bears.
            ZXMLNode& child = node.AppendChild(name);
            child.Assign(*banks_[size_t(i)]);
            child.SetName(name);
        }
        else
            banks_[size_t(i)]->Assign(node.SubItem(name));
    }

    // A type with fixed pins has no count in the file; its inputCount stays as it is.
    if (type_.HasVariableInputs())
    {
        zstore::Int(context, "InputCount", inputCount, 2);
        inputCount = std::clamp(inputCount, 0, busCount_);
    }
    Int64Field(context, "MaskIn", maskIn, 1);
    Int64Field(context, "MaskInSteal", maskSteal, 0);
    if (!saving)
    {
        // Bits beyond the grid are dropped: with four buses a loaded 0x13 becomes 0x3.
        maskIn &= busMask;
        maskSteal &= busMask;
    }
    // Fixed-pin types skip the clamp above, so the loop gets its own bound, and inputCount itself
    // stays unchanged.
    const int32_t pins = std::clamp(inputCount, 0, busCount_);
    for (int32_t i = 0; i < pins; ++i)
    {
        int32_t index = inputIndex[size_t(i)];
        zstore::Int(context, ZXMLKey(Numbered("InputIndex", i)), index, -1);
        bool steal = inputSteal[size_t(i)] != 0;
        zstore::Bool(context, ZXMLKey(Numbered("InputSteal", i)), steal, false);
        if (!saving)
        {
            // -1 is the slot's own bus; anything outside the grid falls back to it.
            inputIndex[size_t(i)] = index >= -1 && index < busCount_ ? index : -1;
            inputSteal[size_t(i)] = steal ? 1 : 0;
        }
    }

    if (type_.HasVariableOutputs())
    {
        zstore::Int(context, "OutputCount", outputCount, 2);
        outputCount = std::clamp(outputCount, 0, busCount_);
    }
    Int64Field(context, "MaskOut", maskOut, 1);
    if (!saving)
        maskOut &= busMask;
    // Outputs have no -1 for an own bus. An index outside the grid moves to the nearest bus, so 9
    // with four buses becomes 3, where an input would fall back to -1. The body runs only with at
    // least one bus, which keeps the clamp's limits in order.
    for (int32_t j = 0; j < std::clamp(outputCount, 0, busCount_); ++j)
    {
        int32_t index = outputIndex[size_t(j)];
        zstore::Int(context, ZXMLKey(Numbered("OutputIndex", j)), index, 0);
        if (!saving)
            outputIndex[size_t(j)] = std::clamp(index, 0, busCount_ - 1);
    }

    zstore::Int(context, "FeedbackChannel", analyserChannel, -1);
    if (!saving && (analyserChannel < -1 || analyserChannel >= kAnalyserChannels))
        analyserChannel = -1;
    zstore::Double(context, "FeedbackGain", analyserGain, 1.0);
    zstore::Bool(context, "EnableMIDIInput", midiInput, false);
    zstore::Int(context, "MIDIChannel", midiChannel, 0);
    zstore::Int(context, "NoteMin", noteMin, 0);
    zstore::Int(context, "NoteMax", noteMax, 127);
    if (!saving)
    {
        midiChannel = std::clamp(midiChannel, 0, 16);
        noteMin = std::clamp(noteMin, 0, 127);
        noteMax = std::clamp(noteMax, 0, 127);
    }

    ZModuleSlotTriggerSettings& t = triggerSettings;
    zstore::Bool(context, "TNoteOn", t.noteOnPass, true);
    zstore::Bool(context, "TNoteOff", t.noteOffTrigger, false);
    zstore::Bool(context, "TSustainOn", t.sustainDownTrigger, false);
    zstore::Bool(context, "TSustainOff", t.sustainUpTrigger, false);
    zstore::Bool(context, "TCCOn", t.controllerUpTrigger, false);
    zstore::Bool(context, "TCCOff", t.controllerDownTrigger, false);
    zstore::Int(context, "TCC", t.controller, 66);
    zstore::Double(context, "TProbability", t.probability, 1.0);
    zstore::Double(context, "TVOIncPerSec", t.velocityRatePerSecond, -0.1);
    zstore::Bool(context, "TVOOverride", t.velocityOverride, false);
    if (saving)
    {
        // Source 0 is what a missing key means, so just 1 and 2 are written, and by name instead
        // of number. The test also keeps the index inside kSourceNames.
        if (t.velocitySource > 0 && t.velocitySource < 3)
            node.SetAttribute("TVOBy", ZVariant(ZString(ZModuleSlotTriggerSettings::kSourceNames[t.velocitySource])));
    }
    else
    {
        const ZVariant* by = node.FindAttribute("TVOBy");
        t.velocitySource = by != nullptr ? SourceIndex(by->ToString()) : 0;
    }
    if (!saving)
    {
        t.controller = std::clamp(t.controller, 0, 127);
        // The finite test has to come before the clamp: NaN compares false with both limits and
        // std::clamp would return it unchanged.
        if (!std::isfinite(t.probability))
            t.probability = 1.0;
        t.probability = std::clamp(t.probability, 0.0, 1.0);
        // The rate has no range of its own, because FilterNote clamps the velocity computed from
        // it to 0..1. A NaN would survive that clamp, so it is replaced here.
        if (!std::isfinite(t.velocityRatePerSecond))
            t.velocityRatePerSecond = -0.1;
    }

    StoreModuleSettings(context);

    // Applied after the module's settings, so the slot's own key has the last word on bypass.
    // Without the key the module's state is left alone.
    if (const ZVariant* bypass = saving ? nullptr : node.FindAttribute("Bypass"))
        module_->SetBypass(bypass->ToBool());
}

// Gives the module its own child element and a context bound to it, so its keys cannot collide
// with the slot's. module_ is dereferenced and must exist by now.
void ZModuleSlot::StoreModuleSettings(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    zstore::Bool(context, "Renamed", renamed_, false);
    ZXMLNode& settings = node.SubItem(ZString("PluginSettings"));
    ZStoreContext child = context.For(settings);
    owner_.StoreChild(*module_, child);
    // An element with neither attributes nor children carries no settings, so it is removed, on
    // loading as well as on saving. The reference must not be used after this.
    if (settings.GetAttributeCount() == 0 && settings.GetChildCount() == 0)
        settings.Delete();
}
