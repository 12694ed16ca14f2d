// The modulation settings in the "MOD" element of their parameter: flags, Depth, Analog drift, up to four slot
// elements "R0" .. "R3" with their sources, and the output transformation.

#include "library/core/strings/ZFormatter.h"
#include "library/io/xml/ZStoreFields.h"
#include "library/params/host/ZAudioPluginBase.h"
#include "library/params/parameters/ZModulationSettings.h"
#include "library/params/parameters/ZModulationSourceBank.h"

#include <algorithm>

namespace
{
// Saves and loads the modulation settings through the same calls, with the context deciding the
// direction. Store handles the common fields and the output curve, and hands each slot in use to
// StoreSlot, which works on that slot's child element. On loading, counts and values are held to
// their ranges, and slots and sources beyond the counts are reset so that nothing of the previous
// settings remains. Curves are changed under the locks that rendering only tries, and are compiled
// here before the lock is released.
constexpr const char* kModStoreDefaultSource = "Env 1";

ZXMLKey ModStoreKey(const char* base, int32_t j) { return ZXMLKey(ZString(base) + ZString::FromInteger(j)); }

// A text from a list by its index (written only when not 0); loading matches without regard to ASCII case,
// and a text not in the list gives 0.
void ModStoreWord(const ZStoreContext& context, const ZXMLKey& key, int32_t& field, const char* const* words,
                  int32_t count)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        // Index 0 is expressed by leaving the attribute out: operation 3 writes "Max", while 0
        // writes nothing and loads as "Mul". An index outside the list is also left out and so
        // loads as 0.
        if (field > 0 && field < count)
            node.SetAttribute(key, ZVariant(ZString(words[field])));
        return;
    }
    field = 0;
    if (!node.HasAttribute(key))
        return;
    const ZString text = node.GetCachedAttribute().ToString();
    for (int32_t i = 0; i < count; ++i)
        if (text.EqualsNoCase(ZString(words[i])))
            field = i;
}

// A value parameter under its own key: written when it differs from its default, loaded inside its range.
void ModStoreValue(const ZStoreContext& context, ZValueParameter& p, const char* key)
{
    ZBoundDouble& v = p.GetValue();
    double value = v.Get();
    // The local value starts as the current one and is passed by reference, so on loading it holds
    // the result, which is clamped before it reaches the parameter.
    zstore::Double(context, ZXMLKey(key), value, v.GetDefault());
    if (context.IsSaving())
        return;
    v.Set(std::clamp(value, v.GetMinimum(), v.GetMaximum()));
    // Rendering reads the effective value, so a loaded value has to be copied there as well. The
    // previous effective value is set equal to it, so that the two do not differ after a load.
    p.StoreEffective(v.Get());
    p.SetPreviousEffective(v.Get());
}

void ModStoreSetLine(ZEnvelope& envelope)
{
    envelope.ClearPoints();
    envelope.AddPoint(new ZEnvelopePoint(0.0, 0.0, 0.0));
    envelope.AddPoint(new ZEnvelopePoint(1.0, 1.0, 0.0));
    // Refresh compares this counter to decide whether to rebuild; without the step, rendering
    // would keep using the compiled form of the old points.
    envelope.AdvanceChangeCounter();
}

void ModStoreCurve(ZEnvelope& envelope, const ZStoreContext& context)
{
    // With no function installed the points are not written, but the caller has already made the
    // curve's child element, so a later load still knows that the source has a curve.
    if (ZModulationSettings::envelopeStore != nullptr)
        ZModulationSettings::envelopeStore(envelope, context);
}
}  // namespace

const char* const ZModulationSettings::kDomainNames[2] = {"Off", "Linear frequency"};
const char* const ZModulationSettings::kOperationNames[ZModulationSource::kOperations] = {"Mul", "Add", "Sub", "Max",
                                                                                          "Min"};
ZModulationSettings::EnvelopeStore ZModulationSettings::envelopeStore = nullptr;

// ---- Source entries ----

void ZModulationSource::EnsureTransformation()
{
    if (transformation != nullptr)
        return;
    const ZLockGuard guard = ZLockGuard::Wait(lock);
    auto curve = std::make_unique<ZEnvelope>();
    // Negative outputs are allowed, so a curve can turn a 0 .. 1 source into one that swings both
    // ways.
    curve->MinY = -1.0;
    curve->MaxY = 1.0;
    ModStoreSetLine(*curve);
    // The compiled form is made here, off the audio thread, which only refreshes it after an edit.
    auto form = std::make_unique<ZModulationCurve>();
    form->Refresh(*curve);
    // The curve and its compiled form are put in place together under the lock, so rendering finds
    // both or neither.
    transformation = std::move(curve);
    compiled = std::move(form);
}

void ZModulationSource::Reset()
{
    sourceIndex = -1;
    invert = false;
    operation = 0;
    ZBoundDouble& v = amount.GetValue();
    // The neutral amount is 1, but an amount whose range ends at 0.5 gets 0.5. Effective and
    // previous values follow, as after a load.
    v.Set(std::max(std::min(v.GetMaximum(), 1.0), v.GetMinimum()));
    amount.StoreEffective(v.Get());
    amount.SetPreviousEffective(v.Get());
    // Rendering may be evaluating this curve under the same lock; waiting for it ensures that the
    // curve is not deleted while in use.
    const ZLockGuard guard = ZLockGuard::Wait(lock);
    transformationEnabled = false;
    transformation.reset();
    compiled.reset();
}

// ---- Store ----

void ZModulationSettings::StoreSlot(const ZStoreContext& context, int32_t slot)
{
    ZXMLNode& node = context.Node();
    const bool saving = context.IsSaving();
    ZModulationSlot& entries = parameters_->slots[slot];
    zstore::Int(context, ZXMLKey("Count"), slotCounts[slot], 0);
    // The count bounds the loops over the sources below, so a stored 9 has to become 4 before any
    // entry is touched.
    if (!saving)
        slotCounts[slot] = std::clamp(slotCounts[slot], 0, kSources);
    zstore::Bool(context, ZXMLKey("UpAndDown"), parameters_->upAndDown[slot], false);

    // The slot's transformation switch "Enabled" is on when any source with a curve has its switch on; a
    // source whose own switch differs from it says so in "Enabled" + j, so that each keeps its own.
    bool slotSwitch = false;
    if (saving)
        for (int32_t j = 0; j < slotCounts[slot]; ++j)
            slotSwitch = slotSwitch ||
                         (entries.sources[j].transformation != nullptr && entries.sources[j].transformationEnabled);
    if (saving && slotSwitch)
        node.SetAttribute(ZXMLKey("Enabled"), ZVariant(true));
    // An absent attribute means off, which matches saving, where the switch is written only when
    // on.
    if (!saving)
        slotSwitch = node.HasAttribute(ZXMLKey("Enabled")) && node.GetCachedAttribute().ToBool();

    for (int32_t j = 0; j < slotCounts[slot]; ++j)
    {
        ZModulationSource& source = entries.sources[j];
        const ZXMLKey srcKey = ModStoreKey("src", j);
        if (saving)
        {
            // No source is written as an empty name (an absent one would load as "Env 1").
            const bool named = bank_ != nullptr && bank_->Get(source.sourceIndex) != nullptr;
            node.SetAttribute(srcKey, ZVariant(named ? bank_->GetName(source.sourceIndex) : ZString()));
        }
        else
        {
            const bool stored = node.HasAttribute(srcKey);
            const ZString name = stored ? node.GetCachedAttribute().ToString() : ZString(kModStoreDefaultSource);
            // Sources are stored by name and looked up again here, so the index may differ from
            // the one in use when saving. Without a bank every name gives no source.
            source.sourceIndex = bank_ != nullptr ? bank_->FindSourceIndex(name) : -1;
            // A name no modulator has is no source, never another modulator; the load's report names it.
            if (source.sourceIndex < 0 && stored && !name.IsEmpty())
                if (auto* plugin = dynamic_cast<ZAudioPluginBase*>(target_.GetOwner()))
                    plugin->GetReplacementLog() +=
                        ZFormatter(ZString("The modulation source '{0}' of parameter '{1}' does not exist.\n"))
                            .AppendString(name)
                            .AppendString(target_.GetRawName().ToString())
                            .GetText();
        }
        {
            // The lock covers only this source's curve and is released before its amount and
            // operation are handled. While it is held, rendering uses this source's values without
            // the curve.
            const ZLockGuard guard = ZLockGuard::Wait(source.lock);
            const ZString curveName = ZString("Transformation") + ZString::FromInteger(j);
            const ZXMLKey ownKey = ModStoreKey("Enabled", j);
            if (saving)
            {
                if (source.transformation != nullptr)
                {
                    // With source 0 on and source 1 off, the slot writes "Enabled" as true and
                    // source 1 adds "Enabled1" as false. On loading, source 0 finds no entry of
                    // its own and takes the slot's true.
                    if (source.transformationEnabled != slotSwitch)
                        node.SetAttribute(ownKey, ZVariant(source.transformationEnabled));
                    ModStoreCurve(*source.transformation, context.For(node.SubItem(curveName)));
                }
            }
            else if (node.HasSubItem(curveName))
            {
                ZXMLNode& curve = node.GetCachedSubItem();
                source.transformationEnabled =
                    node.HasAttribute(ownKey) ? node.GetCachedAttribute().ToBool() : slotSwitch;
                source.EnsureTransformation();
                ModStoreCurve(*source.transformation, context.For(curve));
                // A curve that comes back without points is replaced by the straight line, so
                // there is always a shape to compile.
                if (source.transformation->GetPointCount() == 0)
                    ModStoreSetLine(*source.transformation);
                // Compiling allocates, so it is done here under the lock; the next Refresh while
                // rendering finds the counter unchanged and returns at once.
                source.compiled->Refresh(*source.transformation);
            }
            else
            {
                source.transformationEnabled = false;
                source.transformation.reset();
                source.compiled.reset();
            }
        }
        ZBoundDouble& a = source.amount.GetValue();
        double amount = a.Get();
        // The neutral value is a fixed 1, not the parameter's own default as in ModStoreValue, so
        // an absent entry means 1 whatever default the amount has.
        zstore::Double(context, ModStoreKey("x", j), amount, 1.0);
        if (!saving)
        {
            a.Set(std::clamp(amount, a.GetMinimum(), a.GetMaximum()));
            source.amount.StoreEffective(a.Get());
            source.amount.SetPreviousEffective(a.Get());
        }
        ModStoreWord(context, ModStoreKey("op", j), source.operation, kOperationNames, ZModulationSource::kOperations);
        zstore::Bool(context, ModStoreKey("invert", j), source.invert, false);
    }
    // Entries past the loaded count go back to the empty state; otherwise sources of the previous
    // settings would reappear when the count is raised.
    if (!saving)
        for (int32_t j = slotCounts[slot]; j < kSources; ++j)
            entries.sources[j].Reset();
}

void ZModulationSettings::Store(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    const bool saving = context.IsSaving();
    zstore::Bool(context, ZXMLKey("Enabled"), enabled, true);
    zstore::Bool(context, ZXMLKey("Circular"), circular, false);
    ModStoreWord(context, ZXMLKey("Domain"), domain, kDomainNames, 2);
    ModStoreValue(context, parameters_->depth, "Depth");
    ModStoreValue(context, parameters_->analogDrift, "Analog");
    zstore::Int(context, ZXMLKey("Count"), count, 0);
    // Clamped before the loop, since the count selects both the child elements and the slots: a
    // stored 7 reads "R0" to "R3" only.
    if (!saving)
        count = std::clamp(count, 0, kSlots);
    for (int32_t i = 0; i < count; ++i)
        StoreSlot(context.For(node.SubItem(ZString("R") + ZString::FromInteger(i))), i);
    zstore::Bool(context, ZXMLKey("TransformationEnabled"), transformationEnabled, false);
    // Taken after the slots are done, so it is not held while StoreSlot waits for the sources'
    // locks. It stays held to the end of the method, including the compiling below.
    const ZLockGuard guard = ZLockGuard::Wait(GetLock());
    // The output curve's points travel only while its switch is on. Loading with the switch off
    // puts the curve back to the straight line.
    if (transformationEnabled)
    {
        ModStoreCurve(transformation_, context.For(node.SubItem(ZString("Transformation"))));
        if (transformation_.GetPointCount() == 0)
            ModStoreSetLine(transformation_);
    }
    else if (!saving)
        ModStoreSetLine(transformation_);
    if (saving)
        return;
    transformationCurve_.Refresh(transformation_);
    // With a loaded count of 1, slots 1 to 3 are emptied here; slot 0 was already completed by
    // StoreSlot, including its unused sources.
    for (int32_t i = count; i < kSlots; ++i)
    {
        slotCounts[i] = 0;
        parameters_->upAndDown[i] = false;
        for (ZModulationSource& source : parameters_->slots[i].sources)
            source.Reset();
    }
}
