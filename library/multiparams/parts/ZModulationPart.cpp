/*
 * Keeps an ordered list of parameter links in step with XML and shows the first eight to the host
 * through proxies that hold no value of their own. A proxy call takes a busy flag, then the part
 * lock, then looks its link up afresh, so the list may change between calls. Loads rebuild the
 * list under the same lock and finish with AttachLinks. The parameter lock reuses the list to note
 * target values before a state or preset change and to write them back afterwards, in paired calls
 * that may nest.
 */
#include "library/multiparams/parts/ZModulationPart.h"

#include "library/core/ZException.h"
#include "library/params/host/ZAudioPluginBase.h"
#include "library/plugin/ZAudioPlugin.h"
#include "library/plugin/config/ZPluginConfiguration.h"

#include <cstring>

// ---- ZRangeProxyParameter ----

void ZRangeProxyParameter::Bind(ZModulationPart& part, int32_t link, int32_t range)
{
    // Every part binds the same 24 names: borrowed literals, not a formatted string each (a load binds a
    // thousand).
    static constexpr const char* kNames[kLinkCount][kRangeCount] = {
        {"Parameter 1 Value", "Parameter 1 MaxValue", "Parameter 1 Range"},
        {"Parameter 2 Value", "Parameter 2 MaxValue", "Parameter 2 Range"},
        {"Parameter 3 Value", "Parameter 3 MaxValue", "Parameter 3 Range"},
        {"Parameter 4 Value", "Parameter 4 MaxValue", "Parameter 4 Range"},
        {"Parameter 5 Value", "Parameter 5 MaxValue", "Parameter 5 Range"},
        {"Parameter 6 Value", "Parameter 6 MaxValue", "Parameter 6 Range"},
        {"Parameter 7 Value", "Parameter 7 MaxValue", "Parameter 7 Range"},
        {"Parameter 8 Value", "Parameter 8 MaxValue", "Parameter 8 Range"}};
    part_ = &part;
    link_ = link;
    range_ = range;
    // Both indexes are used unchecked, so link must be 0 to 7 and range 0 to 2.
    const char* const text = kNames[link][range];
    const ZString name = ZString::Literal(text, int32_t(std::strlen(text)));
    SetNames(nullptr, name, ZString("~"), ZString());
    SetShortName(name);
    // Host changes apply at once on the host's thread: forwarding waits for the part lock, which the
    // audio thread must never do.
    SetFlagBits(ZParameter::kFlagImmediate, true);
}

// The link is looked up on each call because a load or ClearLinks can replace or shorten the list.
// The returned pointer is good only while the part lock stays held.
ZParameter* ZRangeProxyParameter::GetTarget() const
{
    if (part_ == nullptr || link_ < 0 || link_ >= part_->GetLinkCount())
        return nullptr;
    ZParameterRange& link = part_->GetLink(link_);
    return range_ == 0 ? static_cast<ZParameter*>(&link.Value)
                       : (range_ == 1 ? static_cast<ZParameter*>(&link.MaxValue) : &link.Range);
}

template <class R, class F>
R ZRangeProxyParameter::Forward(std::atomic<int32_t>& busy, R none, F&& f) const
{
    if (part_ == nullptr)
        return none;
    int32_t expected = 0;
    // The flag is tried before the lock, so a second call gets none at once instead of waiting,
    // whether it comes from this thread or another.
    if (!busy.compare_exchange_strong(expected, 1, std::memory_order_acquire))
        return none;
    R result = none;
    {
        const ZLockGuard guard = ZLockGuard::Wait(part_->GetPartLock());
        if (ZParameter* target = GetTarget())
            result = f(*target);
    }
    busy.store(0, std::memory_order_release);
    return result;
}

void ZRangeProxyParameter::SetEffectiveNormalized(double x)
{
    if (part_ == nullptr)
        return;
    int32_t expected = 0;
    if (!valueBusy_.compare_exchange_strong(expected, 1, std::memory_order_acquire))
        return;
    {
        const ZLockGuard guard = ZLockGuard::Wait(part_->GetPartLock());
        if (ZParameter* target = GetTarget())
            target->SetEffectiveNormalized(x);
        // Fired with the flag still held, so a listener that sets this proxy again returns at the
        // exchange above instead of recursing. It fires even when the link does not exist.
        FireValueChanged();
    }
    valueBusy_.store(0, std::memory_order_release);
    // The lock and the flag are both free again here, so an override may call back into this proxy
    // and reach the target.
    part_->OnRangeProxyChanged();
}

bool ZRangeProxyParameter::SetNormalized(double x)
{
    const bool changed = Forward(valueBusy_, false, [&](ZParameter& target) { return target.SetNormalized(x); });
    // False also covers a busy proxy and a link that does not exist, so neither queues a refresh.
    if (changed)
        PostValueChanged();
    return changed;
}

double ZRangeProxyParameter::GetEffectiveNormalized() const
{
    return Forward(valueBusy_, 0.0, [](ZParameter& target) { return target.GetEffectiveNormalized(); });
}

double ZRangeProxyParameter::GetNormalized() const
{
    return Forward(valueBusy_, 0.0, [](ZParameter& target) { return target.GetNormalized(); });
}

void ZRangeProxyParameter::CommitEffective()
{
    // Forward needs a result type; the bool only fills that place and is dropped.
    Forward(valueBusy_, false,
            [](ZParameter& target)
            {
                target.CommitEffective();
                return true;
            });
}

double ZRangeProxyParameter::GetDefaultNormalized() const
{
    return Forward(valueBusy_, 0.0, [](ZParameter& target) { return target.GetDefaultNormalized(); });
}

int32_t ZRangeProxyParameter::GetStepCount() const
{
    return Forward(valueBusy_, int32_t(0), [](ZParameter& target) { return target.GetStepCount(); });
}

bool ZRangeProxyParameter::ScaleByFactor(double factor)
{
    return Forward(valueBusy_, false, [&](ZParameter& target) { return target.ScaleByFactor(factor); });
}

ZString ZRangeProxyParameter::GetValueText() const
{
    // Texts have their own flag, so a listener told of a value change can still read the text
    // while valueBusy_ is held.
    return Forward(textBusy_, ZString(), [](ZParameter& target) { return target.GetValueText(); });
}

ZString ZRangeProxyParameter::NormalizedToText(double x) const
{
    return Forward(textBusy_, ZString(), [&](ZParameter& target) { return target.NormalizedToText(x); });
}

double ZRangeProxyParameter::TextToNormalized(const ZString& text) const
{
    return Forward(textBusy_, 0.0, [&](ZParameter& target) { return target.TextToNormalized(text); });
}

// ---- ZModulationPart ----

ZModulationPart::ZModulationPart(ZAudioPluginBase* owner) : owner_(owner) { ZModulationPart::UpdateRangeParameters(); }

ZModulationPart::~ZModulationPart()
{
    // The proxies go first: they reach into the links and the part lock.
    proxies_.reset();
    // Members are destroyed in reverse order of declaration, which would end partLock_ before the
    // links and proxies. Clearing both here keeps the lock alive until they are gone.
    links_.clear();
}

bool ZModulationPart::UpdateRangeParameters()
{
    const bool wanted = ParameterRangesEnabled || ZPluginConfiguration::ReadPluginConfiguration().acm != 0;
    // Compares what is wanted with what exists, so repeated calls neither rebuild the proxies nor
    // invalidate pointers to them.
    if (wanted == (proxies_ != nullptr))
        return false;
    if (!wanted)
    {
        // Pointers handed out by GetRangeProxy dangle from here on.
        proxies_.reset();
        return true;
    }
    // Default-initialised: each proxy's constructor sets its fields, where value-initialising the array would
    // clear all of it (tens of kilobytes per part) first.
    proxies_ = std::make_unique_for_overwrite<std::array<ZRangeProxyParameter, ZRangeProxyParameter::kCount>>();
    for (int32_t n = 0; n < ZRangeProxyParameter::kLinkCount; ++n)
        for (int32_t j = 0; j < ZRangeProxyParameter::kRangeCount; ++j)
        {
            // The array is flat, three proxies per link: link 2, range 1 is entry 2 * 3 + 1 = 7.
            // GetRangeProxy uses the same formula.
            ZRangeProxyParameter& proxy = (*proxies_)[size_t(n * ZRangeProxyParameter::kRangeCount + j)];
            proxy.Bind(*this, n, j);
            // n counts from 0, so this covers links 5 to 8; the first 4 * 3 = 12 proxies keep
            // their default visibility and name limit.
            if (n >= 4)
            {
                proxy.SetNameLengthLimit(120000);
                proxy.SetFlagBits(ZParameter::kFlagHostVisible, false);
            }
        }
    return true;
}

void ZModulationPart::ReleaseUnusedRangeParameters()
{
    if (!ParameterRangesEnabled || proxies_ == nullptr)
        return;
    // Cleared first and set again only if a proxy turns out to be in use. The proxies themselves
    // stay until UpdateRangeParameters next runs, and beyond that while the acm option is set.
    ParameterRangesEnabled = false;
    ZAudioPluginBase* top = owner_;
    while (top != nullptr && top->GetHostPlugin() != nullptr)
        top = top->GetHostPlugin();
    if (top == nullptr)
        return;
    for (ZRangeProxyParameter& proxy : *proxies_)
    {
        const int32_t row = top->IndexOfParameter(&proxy);
        if (row >= 0 && top->IsParameterModulated(row))
        {
            ParameterRangesEnabled = true;
            return;
        }
    }
}

bool ZModulationPart::StorePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent, bool silent,
                                  const ZString& proposedName)
{
    // Naming runs first, so a cancelled name leaves element without links.
    if (!ZPresetable::StorePreset(element, presetIndex, parent, silent, proposedName))
        return false;
    ZStoreContext context{ZStoreContext::kSaving, &element};
    LoadStoreLinks(context);
    return true;
}

bool ZModulationPart::LoadPreset(ZXMLNode& element)
{
    try
    {
        // The processing lock comes before the part lock; code that needs both must keep this
        // order to avoid a deadlock.
        ZLockGuard guard = ZLockGuard::ZLockGuardOptional(owner_ != nullptr ? &owner_->GetProcessingLock() : nullptr,
                                                          kLockWait | kLockExclusive);
        if (owner_ != nullptr)
            owner_->GetReplacementLog() = ZString();
        // A preset that fails part-way leaves the links the part had (not a half-read list).
        const ZLockGuard partGuard = ZLockGuard::Wait(partLock_);
        // LoadStoreLinks empties links_ before it reads, so the old list is moved out to survive a
        // failure. Being declared after partGuard, previous is destroyed before it, which deletes
        // the discarded links with the lock still held.
        std::vector<std::unique_ptr<ZParameterRange>> previous;
        previous.swap(links_);
        try
        {
            ZStoreContext context{0, &element};
            LoadStoreLinks(context);
        }
        catch (...)
        {
            // After the swap, previous holds the half-read list, which is freed as the exception
            // leaves this block.
            links_.swap(previous);
            AttachLinks();
            throw;
        }
    }
    catch (const ZException&)
    {
    }
    catch (...)
    {
        LogSystemException("LoadPreset");
    }
    // Both guards have ended here, so the log is shown without holding either lock. A null owner_
    // makes the cast yield null.
    if (auto* plugin = dynamic_cast<ZAudioPlugin*>(owner_))
        plugin->ShowParameterReplacementLog(true);
    return true;
}

ZRangeProxyParameter* ZModulationPart::GetRangeProxy(int32_t link, int32_t range)
{
    if (proxies_ == nullptr || link < 0 || link >= ZRangeProxyParameter::kLinkCount || range < 0 ||
        range >= ZRangeProxyParameter::kRangeCount)
        return nullptr;
    return &(*proxies_)[size_t(link * ZRangeProxyParameter::kRangeCount + range)];
}

void ZModulationPart::ClearLinks()
{
    const ZLockGuard guard = ZLockGuard::Wait(partLock_);
    links_.clear();
}

void ZModulationPart::AttachLinks()
{
    // LoadStoreLinks and LoadPreset call this with the part lock already held, so that lock must
    // let the same thread take it again.
    const ZLockGuard guard = ZLockGuard::Wait(partLock_);
    for (auto& link : links_)
        link->owner = owner_;
}

void ZModulationPart::ResolveTargets()
{
    const ZLockGuard guard = ZLockGuard::Wait(partLock_);
    for (auto& link : links_)
        link->ResolveTarget();
}

ZParameterRange& ZModulationPart::AddLink()
{
    // The vector holds pointers, so the returned reference survives its growth and ends only when
    // the link is deleted.
    links_.push_back(CreateLink());
    return *links_.back();
}

void ZModulationPart::LoadStoreList(ZStoreContext& context, const ZString& childName, bool clearFirst)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        for (auto& link : links_)
        {
            ZStoreContext child = context.For(node.AppendChild(childName));
            LoadStoreLink(*link, child);
        }
        return;
    }
    if (clearFirst)
        links_.clear();
    for (ZXMLNode* child = node.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        // Children with other names are skipped, so the list can share its node with other
        // elements.
        if (!child->GetName().EqualsNoCase(childName))
            continue;
        auto link = CreateLink();
        ZStoreContext childContext = context.For(*child);
        LoadStoreLink(*link, childContext);
        // Added only once loaded, so a link that throws is freed and never enters the list: if the
        // third of five fails, the first two remain.
        links_.push_back(std::move(link));
    }
}

void ZModulationPart::LoadStoreLinks(ZStoreContext& context)
{
    if (context.IsSaving())
    {
        LoadStoreList(context, ZString("Parameter"), false);
        return;
    }
    const ZLockGuard guard = ZLockGuard::Wait(partLock_);
    links_.clear();
    try
    {
        LoadStoreList(context, ZString("Parameter"), false);
    }
    catch (...)
    {
        // Links read before the failure are attached too, because a caller that does not roll back
        // as LoadPreset does keeps them.
        AttachLinks();
        throw;
    }
    AttachLinks();
}

// Emptying the list also switches the lock off, so one that is filled again has to be enabled
// anew.
void ZParamLock::ClearLinks()
{
    ZModulationPart::ClearLinks();
    Enabled = false;
    Suspended.store(false, std::memory_order_relaxed);
}

void ZParamLock::CaptureLockedValues()
{
    // RestoreLockedValues tests this copy and not Enabled, which Store can overwrite between the
    // two calls.
    captured_ = Enabled;
    if (!Enabled)
        return;
    // With Enabled on, two nested pairs take depth_ through 1, 2, 1, 0. Values are read only on
    // the way from 0 to 1, so an inner capture cannot replace them with half-loaded ones.
    if (depth_ == 0)
    {
        const ZLockGuard guard = ZLockGuard::Wait(partLock_);
        for (auto& link : links_)
        {
            ZParameter* target = link->GetTarget();
            double v = target != nullptr ? target->GetNormalized() : 0.0;
            // Value takes 0 to 1 only: 1.2 becomes 1 and -0.1 becomes 0.
            v = v < 0 ? 0 : (v > 1 ? 1 : v);
            link->Value.GetValue().Set(v);
        }
    }
    ++depth_;
}

void ZParamLock::RestoreLockedValues()
{
    if (!captured_)
        return;
    // An inner restore finds depth_ at 2 and only counts down; the outermost one writes the values
    // back.
    if (depth_ == 1)
    {
        const ZLockGuard guard = ZLockGuard::Wait(partLock_);
        // Capture fills Value for disabled links as well; the switch is read only here, so its
        // state at restore time decides.
        for (auto& link : links_)
            if (link->ParameterEnabled.load(std::memory_order_relaxed))
                link->SetTarget(link->Value.GetCurrentValue());
    }
    if (depth_ > 0)
        --depth_;
}

void ZParamLock::LoadStoreParameters(ZStoreContext& context) { LoadStoreLinks(context); }

void ZParamLock::Store(ZStoreContext& context)
{
    ZXMLNode& state = context.Node();
    ZXMLNode missing;
    ZXMLNode& element = StoreChildOf(context, state, ZString("ParamLock"), missing);
    ZStoreContext child = context.For(element);
    if (context.IsSaving())
    {
        if (Enabled)
            element.SetAttribute("Enabled", ZVariant(true));
    }
    else
    {
        // Saving writes the attribute only for true, so a missing one means off.
        const ZVariant* enabled = element.FindAttribute("Enabled");
        Enabled = enabled != nullptr && enabled->ToBool();
    }
    LoadStoreParameters(child);
    if (context.IsLoading())
        Suspended.store(false, std::memory_order_relaxed);
    // A disabled lock without links has written nothing, so its empty element is taken out of the
    // state again.
    if (element.GetAttributeCount() == 0 && element.GetChildCount() == 0)
        element.Delete();
}
