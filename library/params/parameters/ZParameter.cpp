/*
 * Moves a parameter's value between its setters, the processing, the listeners and the settings
 * tree. SetNormalized changes just the value and posts a refresh; the effective value follows
 * through SetValueNotify, CommitEffective or a load. Effective changes are announced at once on
 * the calling thread, while display refreshes are queued, at most one at a time, or left as a flag
 * by the audio thread. Storage builds its keys from the parameter's key and passes the modulation
 * object a child element of its own.
 */
#include "library/params/parameters/ZParameter.h"

#include "library/params/host/ZAudioPluginBase.h"
#include "library/params/parameters/ZKeptNameTexts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- ZParameter ----

ZParameter::ZParameter() = default;

ZParameter::~ZParameter() = default;

// The base holds no value, so the argument is dropped and just the notification remains.
void ZParameter::SetEffectiveNormalized(double) { FireValueChanged(); }

bool ZParameter::SetNormalized(double)
{
    PostValueChanged();
    return true;
}

bool ZParameter::ScaleByFactor(double) { return false; }

ZString ZParameter::GetCustomName(bool) const { return ZString(); }

ZString ZParameter::GetUnitText(bool) const { return ZString(); }

ZString ZParameter::NormalizedToText(double) const { return ZString(); }

void ZParameter::LoadStoreState(ZStoreContext&, bool) {}

ZControlAttachment ZParameter::AttachControl(ZParameterView& control)
{
    control_ = &control;
    return ZControlAttachment(this, control,
                              [](void* model, ZParameterView& attached) noexcept
                              {
                                  auto& parameter = *static_cast<ZParameter*>(model);
                                  // Another control may have taken over: attach A, then B, and
                                  // when A's handle goes, control_ points to B and must stay.
                                  if (parameter.control_ == &attached)
                                      parameter.DetachControl();
                              });
}

int32_t ZParameter::UpdateControlState()
{
    if (control_ == nullptr)
        return 0;
    control_->SetEnabled(HasFlag(kFlagEnabled));
    return control_->SetVisible((GetFlags2() & kFlags2Visible) != 0);
}

bool ZParameter::GetInterpolationRamp(int32_t, double& start, double& step, double)
{
    start = 0;
    step = 0;
    return false;
}

void ZParameter::FireValueChanged()
{
    // Stands before the listener check, since the early return would otherwise lose the update for
    // a parameter nobody listens to.
    if (HasFlag(kFlagUpdatesProcessing) && owner_ != nullptr)
        owner_->SetProcessingUpdatePending();
    // Nobody listening costs no lock: the audio path sets effective values all the time.
    if (!effectiveChangedEvent_.HasListeners())
        return;
    ZParameterEventPayload payload = MakePayload();
    effectiveChangedEvent_.ExecuteImmediately(&payload);
}

bool ZParameter::PostValueChanged()
{
    // Counted before any return, so bindings that compare counts see the change even without a
    // refresh listener. The release pairs with the acquire in GetChangeCount: whoever sees the new
    // count also sees the value written before it.
    changeCount_.fetch_add(1, std::memory_order_release);
    if (!refreshEvent_.HasListeners())
        return true;
    if (ZAudioPluginBase::IsAudioThread())
    {
        // A flag is enough: several changes before the GUI's tick collapse into one refresh.
        refreshDeferred_.store(true, std::memory_order_release);
        return true;
    }
    // The pending check and the queueing share one lock, so two threads cannot both find zero and
    // queue twice. The payload names the parameter but carries no value, so a refresh already
    // waiting also covers later changes.
    ZLibraryLockGuard guard;
    if (refreshEvent_.GetPendingCount() == 0)
        refreshEvent_.QueuePayload(MakePayload());
    return true;
}

void ZParameter::SetValueNotify(bool notifyChange, bool forceApply, bool postRefresh)
{
    const uint32_t flags = GetFlags();
    // The default flags have neither bit set, so an unbound parameter is applied directly. Bound
    // without immediate leaves the effective value alone here and fires the apply request instead.
    const bool routedByHostTable = (flags & kFlagBound) != 0 && (flags & kFlagImmediate) == 0;
    if (forceApply || !routedByHostTable)
    {
        SetEffectiveNormalized(GetNormalized());
    }
    else if (applyRequestEvent_.HasListeners())
    {
        ZParameterEventPayload payload = MakePayload();
        applyRequestEvent_.ExecuteImmediately(&payload);
    }
    // Comes after the apply step, so unless the change was routed, listeners already find the new
    // effective value.
    if (notifyChange && valueChangedEvent_.HasListeners())
    {
        ZParameterEventPayload payload = MakePayload();
        valueChangedEvent_.ExecuteImmediately(&payload);
    }
    if (postRefresh)
        PostValueChanged();
}

void ZParameter::SendGesture(ZGestureRecord& gesture)
{
    // The record travels as an address in the integer field, so a listener can write to the
    // caller's record, for instance its kind. The address is good only during this call, which is
    // why the event must not be queued.
    ZParameterGesturePayload payload{nullptr, this, {0, uint64_t(reinterpret_cast<uintptr_t>(&gesture))}};
    gestureEvent_.ExecuteImmediately(&payload);
}

void ZParameter::SetNames(ZAudioPluginRoot* owner, const ZString& name, const ZString& key, const ZString& helpText)
{
    // Built texts are kept once per process (every instance defines the same ones).
    if (key.Length() == 1 && key[0] == u'~')
    {
        // key_ keeps its earlier text; clearing kFlagStored is what makes TakesPartIn refuse the
        // parameter.
        name_ = zkepttexts::Keep(name);
        SetFlagBits(kFlagStored, false);
    }
    else if (!name.IsEmpty())
    {
        // An empty name skips this branch, so both name_ and key_ stay as they were, even when a
        // key was given.
        name_ = zkepttexts::Keep(name);
        // Without a key of its own the key shares the name's text.
        key_ = key.IsEmpty() ? name_ : zkepttexts::Keep(key);
    }
    help_ = zkepttexts::Keep(helpText);
    if (owner != nullptr)
    {
        // The owner is told last, when name, key and help are in place for it to read.
        owner_ = owner;
        owner->AddDefinedParameter(this);
    }
}

void ZParameter::SetNames(ZAudioPluginRoot* owner, const ZTinyString& name, const ZTinyString& key)
{
    name_ = name;
    key_ = key;
    help_ = ZTinyString();
    if (owner != nullptr)
    {
        owner_ = owner;
        owner->AddDefinedParameter(this);
    }
}

void ZParameter::SetShortName(const ZString& shortName) { shortName_ = zkepttexts::Keep(shortName); }

void ZParameter::SetHelpText(const ZString& help) { help_ = zkepttexts::Keep(help); }

void ZParameter::PrefixName(const ZString& prefix)
{
    // Must run before name_ changes. A short name that was already set, by SetShortName or an
    // earlier prefix, is kept.
    if (shortName_.IsEmpty())
        shortName_ = name_;
    name_ = zkepttexts::Keep(ZString::AppendWithDash(prefix, name_.ToString()));
}

ZString ZParameter::GetStoreKey(bool shortForm, bool commonKey) const
{
    ZString result = shortForm ? ZString("#") : ZString("parameter");
    result += key_.ToString();
    if (!commonKey || (GetFlags2() & kFlags2CommonKey) == 0)
        return result;
    const int32_t length = result.Length();
    // The characters to keep are read now because the loop below may remove them. "#Cutoff 12" is
    // cut to "#Cutoff"; with kFlagKeepLastChar it ends as "#Cutoff2", with both flags as
    // "#Cutoff12".
    const bool keepLast = HasFlag(kFlagKeepLastChar) && length >= 1;
    const bool keepBeforeLast = HasFlag(kFlagKeepLastTwoChars) && length >= 2;
    const char16_t last = keepLast ? result[length - 1] : u'\0';
    const char16_t beforeLast = keepBeforeLast ? result[length - 2] : u'\0';
    int32_t end = length;
    // Digits, blanks and control characters go from the end only: "#Osc 2 Gain" stops at once at
    // the "n". The prefix survives even a key made of digits, since neither "#" nor the "r" of
    // "parameter" matches.
    while (end > 0 && ((result[end - 1] >= u'0' && result[end - 1] <= u'9') || result[end - 1] <= u' '))
        --end;
    result.Delete(end, length - end);
    if (keepBeforeLast)
        result += beforeLast;
    if (keepLast)
        result += last;
    return result;
}

ZXMLKey ZParameter::GetStoreXMLKey(bool shortForm, bool commonKey) const
{
    constexpr int32_t kRoom = 96;
    const int32_t keyLength = key_.Length();
    // The longer prefix has 9 characters, so a key of 87 fills the 96 places exactly. Longer keys
    // take the string route, which keeps the copies below within their buffers.
    if ((commonKey && (GetFlags2() & kFlags2CommonKey) != 0) || keyLength > kRoom - 9)
        return ZXMLKey(GetStoreKey(shortForm, commonKey));
    const char* prefix = shortForm ? "#" : "parameter";
    const int32_t prefixLength = shortForm ? 1 : 9;
    ZXMLKey key;
    if (key_.IsLiteral())
    {
        char bytes[kRoom];
        std::memcpy(bytes, prefix, size_t(prefixLength));
        std::memcpy(bytes + prefixLength, key_.LiteralText(), size_t(keyLength));
        key.SetLatin1(bytes, prefixLength + keyLength);
    }
    else
    {
        char16_t units[kRoom];
        for (int32_t i = 0; i < prefixLength; ++i)
            units[i] = char16_t(static_cast<unsigned char>(prefix[i]));
        std::memcpy(units + prefixLength, key_.WideText(), sizeof(char16_t) * size_t(keyLength));
        key.SetUnits(units, prefixLength + keyLength);
    }
    return key;
}

bool ZParameter::TakesPartIn(const ZStoreContext& context) const
{
    if (!HasFlag(kFlagStored))
        return false;
    if (!HasFlag(kFlagInPresets) && IsPresetTree(*context.node))
        return false;
    return true;
}

void ZParameter::LoadStoreModulation(ZStoreContext& context, const ZString& key)
{
    ZParameterModulation* modulation = GetModulation();
    if (modulation == nullptr)
        return;
    // Declared before child, which may refer to it, so that it lives as long as that reference.
    ZXMLNode missing;
    ZXMLNode& child = StoreChildOf(context, *context.node, ZString("MOD") + key, missing);
    ZStoreContext childContext = context.For(child);
    modulation->Store(childContext);
    // Checked after Store, so settings that wrote nothing leave no empty element behind.
    if (child.GetAttributeCount() == 0 && child.GetChildCount() == 0)
        child.Delete();
}

// ---- ZParameterOwned ----

void ZParameterOwned::AttachModulation(std::unique_ptr<ZParameterModulation> modulation)
{
    modulation_ = std::move(modulation);
    // Tests the member, because the argument is null after the move. Attaching null removes the
    // old object and clears the flag.
    SetFlagBits(kFlagModulatable, modulation_ != nullptr);
}

// ---- ZValueParameter ----

ZValueParameter::ZValueParameter(std::unique_ptr<ZBoundDouble> value) : value_(value.release())
{
    // The value object must not be null. Effective value and ramp origin start equal to the value,
    // so the parameter begins at rest.
    const double v = value_->Get();
    ownEffective_.store(v, std::memory_order_relaxed);
    previousEffective_.store(v, std::memory_order_relaxed);
}

ZValueParameter::ZValueParameter(LentValue lent) : value_(&lent.value), ownsValue_(false)
{
    // Read during construction, so the lent object must already be fully built.
    const double v = value_->Get();
    ownEffective_.store(v, std::memory_order_relaxed);
    previousEffective_.store(v, std::memory_order_relaxed);
}

ZValueParameter::ZValueParameter(double minimum, double maximum, double defaultValue)
    : ZValueParameter(std::make_unique<ZBoundDouble>(ZValueBinding<double>(defaultValue), minimum, maximum))
{
}

ZValueParameter::~ZValueParameter()
{
    if (ownsValue_)
        delete value_.get();
}

void ZValueParameter::BindEffective(std::atomic<double>* variable)
{
    std::atomic<double>* target = variable != nullptr ? variable : &ownEffective_;
    // The new variable gets the current effective value before the switch, so its reader does not
    // start from old content. The change is neither marked nor counted. effective_ is a plain
    // pointer: rebind only while no other thread uses it.
    target->store(effective_->load(std::memory_order_relaxed), std::memory_order_relaxed);
    effective_ = target;
}

void ZValueParameter::StoreEffective(double value)
{
    effective_->store(value, std::memory_order_relaxed);
    effectiveChanged_.store(true, std::memory_order_relaxed);
    // Added after the value with release order: a reader that acquires the new count also sees the
    // new value.
    if (effectiveChanges_ != nullptr)
        effectiveChanges_->fetch_add(1, std::memory_order_release);
}

void ZValueParameter::SetEffectiveNormalized(double x)
{
    // previousEffective_ stays behind on purpose of the ramp, which starts from there;
    // CommitEffective moves both.
    StoreEffective(value_->PositionToValue(x));
    FireValueChanged();
}

bool ZValueParameter::SetNormalized(double x)
{
    const double v = value_->PositionToValue(x);
    // Taken before Set and compared after Clamp: a value at its maximum that is pushed beyond it
    // comes back clamped and reports no change. The refresh is posted either way.
    const double before = value_->Get();
    value_->Set(v);
    value_->Clamp();
    PostValueChanged();
    return value_->Get() != before;
}

void ZValueParameter::CommitEffective()
{
    const double v = value_->Get();
    StoreEffective(v);
    // With the ramp origin equal to the effective value, GetRestingGain sees the parameter at
    // rest.
    previousEffective_.store(v, std::memory_order_relaxed);
}

void ZValueParameter::InitReal(ZAudioPluginRoot* owner, const ZString& name, const ZString& key,
                               const ZString& helpText)
{
    SetNames(owner, name, key, helpText);
    SetFlagBits(kFlagImmediate, false);
    options_ &= uint8_t(~7u);
    // The value object is only read here; its current value is not reset to the default.
    const double d = value_->GetDefault();
    previousEffective_.store(d, std::memory_order_relaxed);
    StoreEffective(d);
}

void ZValueParameter::LoadStoreState(ZStoreContext& context, bool commonKey)
{
    if (!TakesPartIn(context))
        return;
    if (context.IsSaving())
    {
        const double v = value_->Get();
        // Leaving out the default is harmless because a load without the attribute falls back to
        // it. With default 0.5, a value of 0.50000000005 is within 1e-10 and is not written. Under
        // a common key the value is written regardless.
        if (!commonKey && std::fabs(v - value_->GetDefault()) < 1e-10)
        {
            // Modulation can be set while the value rests at its default, so it is stored before
            // leaving.
            LoadStoreKeyedModulation(context, false);
            return;
        }
        // Saving uses the short form throughout; only loading asks the context which form the tree
        // has.
        context.node->SetAttribute(ZXMLKey(GetStoreKey(true, commonKey)), ZVariant(ToStoredValue(v)));
    }
    else
    {
        const ZXMLKey key = GetStoreXMLKey(context.UsesShortKeys(), commonKey);
        const ZVariant* attribute = context.node->FindAttribute(key);
        double v = attribute != nullptr ? FromStoredValue(attribute->ToDouble()) : value_->GetDefault();
        // Not a number: the default (a clamp would keep it); infinities go to the ends of the range.
        if (std::isnan(v))
            v = value_->GetDefault();
        v = std::clamp(v, value_->GetMinimum(), value_->GetMaximum());
        // A load takes effect at once, without a ramp.
        StoreEffective(v);
        value_->MarkSet();
        value_->Replace(v);
    }
    LoadStoreKeyedModulation(context, commonKey);
}
