#include "library/params/host/ZAudioPluginBase.h"

#include "library/core/containers/ZBuffer.h"
#include "library/io/streams/ZHashStream.h"
#include "library/params/host/ZAudioPluginInterface.h"
#include "library/params/parameters/ZStandardParameters.h"
#include "platform/ZClock.h"
#include "platform/ZProcessor.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

namespace
{
class SystemClock final : public ZMillisecondClock
{
public:
    uint64_t NowMilliseconds() const override { return platform::MonotonicMilliseconds(); }
};
}

ZMillisecondClock& ZMillisecondClock::System()
{
    static SystemClock clock;
    return clock;
}

ZSharedBufferPool::~ZSharedBufferPool()
{
    for (auto& list : lists)
        list.Clear(false, true);
}

// ---- ZAudioPluginRoot ----

ZAudioPluginRoot::ZAudioPluginRoot(const ZString& productName, const ZString& category)
    : productName_(productName), category_(category)
{
    SetNameAndCategory(productName, ZString());
    category_ = category;
}

ZAudioPluginRoot::~ZAudioPluginRoot() { NotifyDestroyed(); }

void ZAudioPluginRoot::SetNameAndCategory(const ZString& name, const ZString& category)
{
    for (int32_t i = 0; i < 5; ++i)
        names_[i] = name;
    names_[6] = category;
}

ZSharedBufferPool& ZAudioPluginRoot::EnsureSharedState()
{
    if (context_->sharedBuffers == nullptr)
        context_->sharedBuffers = std::make_unique<ZSharedBufferPool>();
    return *context_->sharedBuffers;
}

// ---- ZAudioPluginBase: life cycle ----

ZAudioPluginBase::ZAudioPluginBase(const ZString& productName, const ZString& category)
    : ZAudioPluginRoot(productName, category), clock_(&ZMillisecondClock::System())
{
    lastBlockTime_.store(clock_->NowMilliseconds(), std::memory_order_relaxed);
    GetRequestEvent(Request::ClearParameters).Connect(this, &ZAudioPluginBase::OnClearParametersRequest);
    GetRequestEvent(Request::RebuildParameters).Connect(this, &ZAudioPluginBase::OnRebuildParametersRequest);
    GetRequestEvent(Request::SetupGUI).Connect(this, &ZAudioPluginBase::OnSetupGUIRequest);
    GetRequestEvent(Request::SetupGUIContents).Connect(this, &ZAudioPluginBase::OnSetupGUIContentsRequest);
    GetRequestEvent(Request::UpdateLatency).Connect(this, &ZAudioPluginBase::OnUpdateLatencyRequest);
    controllerEvent_.Connect(this, &ZAudioPluginBase::OnControllerRequest);
}

ZAudioPluginBase::~ZAudioPluginBase()
{
    // Handlers may run on the GUI thread: they are waited for before anything goes.
    NotifyDestroyed();
    ClearParameters();
    undo_.Clear();
    free_.DeleteAll();
    pending_.DeleteAll();
}

void ZAudioPluginBase::Initialize()
{
    RebuildParameterList(true);
    namesDigest_ = GetParameterNamesDigest();
}

void ZAudioPluginBase::Uninitialize()
{
    defined_.Free();
    ClearParameters();
}

void ZAudioPluginBase::SetSampleRate(double rate)
{
    sampleRate_.store(rate, std::memory_order_relaxed);
    meterDecay_ = std::fabs(rate) < 1e-10 ? 0.0 : std::exp(-1.0 / rate);
    meterDecayLength_ = -1;
    meterFall_ = std::fabs(rate) < 1e-10 ? 0.0 : 40.0 / rate;
}

void ZAudioPluginBase::SetHostChangesImmediate(bool on)
{
    if (on)
        pluginFlags_.fetch_or(kFlagHostChangesImmediate, std::memory_order_relaxed);
    else
        pluginFlags_.fetch_and(uint8_t(~kFlagHostChangesImmediate), std::memory_order_relaxed);
}

void ZAudioPluginBase::SetEventFlagBits(uint8_t bits, bool on)
{
    if (on)
        eventFlags_.fetch_or(bits, std::memory_order_relaxed);
    else
        eventFlags_.fetch_and(uint8_t(~bits), std::memory_order_relaxed);
}

namespace
{
// How many rows ahead a walk over every row asks for their memory.
constexpr size_t kRowsAhead = 16;

// A walk's lines lie within this distance of their parameter as offsets (ZAudioPluginBase::CommitLines).
constexpr intptr_t kFarthestLine = intptr_t(1) << 30;

// The offset of line from the parameter, or 0 (its head) when it lies farther.
int32_t LineOffset(const ZParameter& parameter, const void* line)
{
    const intptr_t d = reinterpret_cast<intptr_t>(line) - reinterpret_cast<intptr_t>(&parameter);
    return d > -kFarthestLine && d < kFarthestLine ? int32_t(d) : 0;
}

template <typename T = void>
const T* AtOffset(const ZParameter* parameter, int32_t offset)
{
    return reinterpret_cast<const T*>(reinterpret_cast<intptr_t>(parameter) + offset);
}

// No line is null (MakeHotLines): no branch per row.
template <typename Row>
void PrefetchCommit(const Row& row)
{
    const ZParameter* parameter = row.parameter;
    if (!row.plain)
        platform::Prefetch(parameter);
    platform::Prefetch(AtOffset(parameter, row.fields));
    platform::Prefetch(AtOffset(parameter, row.fieldsEnd));
    platform::Prefetch(AtOffset(parameter, row.value));
    platform::Prefetch(AtOffset(parameter, row.variable));
    platform::PrefetchForWrite(AtOffset(parameter, row.effective));
}

template <typename Row>
void PrefetchValue(const Row& row)
{
    platform::PrefetchForWrite(row.last);
    const ZParameter* parameter = row.parameter;
    if ((row.positionOrFields & 1) != 0)
    {
        platform::Prefetch(parameter);
        platform::Prefetch(AtOffset(parameter, row.positionOrFields & ~1));
    }
    platform::Prefetch(AtOffset(parameter, row.value));
    platform::Prefetch(AtOffset(parameter, row.valueEnd));
    platform::Prefetch(AtOffset(parameter, row.variable));
}
}  // namespace

void ZAudioPluginBase::Setup_Locked()
{
    SetSampleRate(GetSampleRate());
    // Rows of defined parameters that the host committed just before as rows of its own table are left: the
    // commit also set their ramp origins, and nothing has moved their values since.
    const bool hostCommitted = rowsCommittedByHost_;
    // The first set-up of a table walks its rows themselves: an instance being made sets up most tables it
    // builds once, and the packed lists would cost it more than they save. A second one makes the lists.
    if (commitRowsMadeAt_ != tableChanges_ && commitRowsSetUpAt_ != tableChanges_)
    {
        commitRowsSetUpAt_ = tableChanges_;
        for (Parameter* record : records_)
            if ((!record->alias || !aliasRowsSetUpByModules_) && !(hostCommitted && record->defined))
                record->parameter->CommitEffective();
    }
    else
    {
        PrepareCommitRows();
        const std::vector<CommitLines>& list = hostCommitted ? commitUndefinedRows_ : commitRows_;
        const CommitLines* commits = list.data();
        const size_t n = list.size();
        // Plain rows in a row that count into one variable (the taps of a generator) add their changes once: no
        // other thread reads the count during a set-up, and a row's own commit finds every earlier change added.
        std::atomic<uint32_t>* counted = nullptr;
        uint32_t uncounted = 0;
        // The run so far added to its variable; the next run counts into next.
        const auto addCounted = [&](std::atomic<uint32_t>* next)
        {
            if (uncounted != 0)
                counted->fetch_add(uncounted, std::memory_order_release);
            counted = next;
            uncounted = 0;
        };
        for (size_t i = 0; i < n; ++i)
        {
            if (i + kRowsAhead < n)
                PrefetchCommit(commits[i + kRowsAhead]);
            if (commits[i].plain)
            {
                std::atomic<uint32_t>* counter =
                    static_cast<ZValueParameter*>(commits[i].parameter)->CommitEffectiveUncounted();
                if (counter != counted)
                    addCounted(counter);
                uncounted += counter != nullptr ? 1u : 0u;
            }
            else
            {
                addCounted(nullptr);
                commits[i].parameter->CommitEffective();
            }
        }
        addCounted(nullptr);
    }
    if (!hostCommitted)
        for (ZParameter* parameter : defined_)
            parameter->ResetRampOrigin();
    RecyclePendingEvents();
    stateFlags_.fetch_or(kStateSetupDone, std::memory_order_relaxed);
    PostSetupGUIRequest();
}

ZParameter::HotLines ZAudioPluginBase::MakeHotLines(const ZParameter& parameter)
{
    // A line a parameter has none of is its head again, which the walks ask for anyway.
    ZParameter::HotLines lines = parameter.GetHotLines();
    for (const void** line :
         {&lines.fields, &lines.fieldsEnd, &lines.value, &lines.valueEnd, &lines.variable, &lines.effective})
        if (*line == nullptr)
            *line = &parameter;
    return lines;
}

void ZAudioPluginBase::PrepareCommitRows()
{
    if (commitRowsMadeAt_ == tableChanges_)
        return;
    commitRows_.clear();
    commitUndefinedRows_.clear();
    for (Parameter* record : records_)
        if ((!record->alias || !aliasRowsSetUpByModules_) && !ZCommitsNothing(*record->parameter))
        {
            const ZParameter& parameter = *record->parameter;
            const ZParameter::HotLines lines = MakeHotLines(parameter);
            commitRows_.push_back(CommitLines{
                record->parameter, LineOffset(parameter, lines.fields), LineOffset(parameter, lines.fieldsEnd),
                LineOffset(parameter, lines.value), LineOffset(parameter, lines.variable),
                LineOffset(parameter, lines.effective), ZPlainValueParameter(*record->parameter) != nullptr});
            if (!record->defined)
                commitUndefinedRows_.push_back(commitRows_.back());
        }
    commitRowsMadeAt_ = tableChanges_;
}

std::vector<double> ZAudioPluginBase::GetHostRowValues() const
{
    const int32_t n = std::min(GetHostParameterCount(), records_.GetCount());
    std::vector<double> values(size_t(std::max(n, 0)));
    for (int32_t row = 0; row < n; ++row)
        values[size_t(row)] = records_[row]->parameter->GetNormalized();
    return values;
}

void ZAudioPluginBase::SetHostRowLastValues(const std::vector<double>& values)
{
    const int32_t n = std::min({GetHostParameterCount(), records_.GetCount(), int32_t(values.size())});
    for (int32_t row = 0; row < n; ++row)
        records_[row]->SetLastValue(values[size_t(row)]);
}

void ZAudioPluginBase::SetLastValuesToValues()
{
    if (allRowsMadeAt_ != tableChanges_)
    {
        allRows_.clear();
        for (Parameter* record : records_)
        {
            const ZParameter& parameter = *record->parameter;
            const ZParameter::HotLines lines = MakeHotLines(parameter);
            // A plain row's value object read in place when its offset fits (and so is kept exactly); through the
            // parameter's call otherwise, which reads the same position.
            const ZValueParameter* plain = ZPlainValueParameter(*record->parameter);
            const intptr_t position = plain != nullptr ? reinterpret_cast<intptr_t>(&plain->GetValue()) -
                                                             reinterpret_cast<intptr_t>(&parameter)
                                                       : 1;
            const bool inPlace = position > -kFarthestLine && position < kFarthestLine && (position & 1) == 0;
            allRows_.push_back(ValueLines{&record->GetLastValueSlot(), record->parameter,
                                          inPlace ? int32_t(position) : (LineOffset(parameter, lines.fields) | 1),
                                          LineOffset(parameter, lines.value), LineOffset(parameter, lines.valueEnd),
                                          LineOffset(parameter, lines.variable)});
        }
        allRowsMadeAt_ = tableChanges_;
    }
    // Held in locals: the virtual calls would have the list's bounds loaded again at every row.
    const ValueLines* rows = allRows_.data();
    const size_t n = allRows_.size();
    for (size_t i = 0; i < n; ++i)
    {
        if (i + kRowsAhead < n)
            PrefetchValue(rows[i + kRowsAhead]);
        const ValueLines& row = rows[i];
        const double value = (row.positionOrFields & 1) == 0
                                 ? AtOffset<ZBoundDouble>(row.parameter, row.positionOrFields)->GetPosition()
                                 : row.parameter->GetNormalized();
        std::atomic<double>& last = *row.last;
        if (std::bit_cast<uint64_t>(last.load(std::memory_order_relaxed)) != std::bit_cast<uint64_t>(value))
            last.store(value, std::memory_order_relaxed);
    }
}

void ZAudioPluginBase::PostSetupGUIRequest()
{
    ZEvent24& setupGUI = GetRequestEvent(Request::SetupGUI);
    if (setupGUI.HasListeners())
    {
        ZLibraryLockGuard guard;
        if (setupGUI.GetPendingCount() == 0)
            setupGUI.QueuePayload(ZEvent24::PayloadType{nullptr, this, {0}});
    }
    if (baseEvent_.HasListeners())
    {
        ZLibraryLockGuard guard;
        if (baseEvent_.GetPendingCount() == 0)
            baseEvent_.QueuePayload(ZEvent24::PayloadType{nullptr, nullptr, {0}});
    }
}

void ZAudioPluginBase::SetupGUI()
{
    for (ZParameter* parameter : defined_)
        parameter->RefreshControl();
    SetupGUIContents();
    RefreshUndoButtons();
    CheckParameterNames(false);
}

void ZAudioPluginBase::UpdateLatency() { SetEventFlagBits(kEventFlushPending, true); }

// ---- Ports ----

void ZAudioPluginBase::SetPortLayout(int32_t channelsPerPort, int32_t inputPorts, int32_t outputPorts)
{
    channelsPerPort_.store(channelsPerPort, std::memory_order_relaxed);
    inputPorts_.store(inputPorts, std::memory_order_relaxed);
    outputPorts_.store(outputPorts, std::memory_order_relaxed);
}

ZString ZAudioPluginBase::GetInputName(int32_t port) const
{
    const int32_t ports = GetInputPortCount();
    if (ports == 1)
        return "In";
    if (ports == 2)
        return port == 1 ? ZString("Sidechain") : ZString("In");
    return ZString("In ") + ZString::FromInteger(int64_t(port) + 1);
}

ZString ZAudioPluginBase::GetOutputName(int32_t port) const
{
    if (GetOutputPortCount() > 1)
        return ZString("Out ") + ZString::FromInteger(int64_t(port) + 1);
    return "Out";
}

// ---- Deferred requests ----

// The handlers take the parameter lock first, so that they keep the order parameter, processing, block
// that the rebuild and host changes keep too.
void ZAudioPluginBase::OnClearParametersRequest(ZEvent24::PayloadType*)
{
    const ZLockGuard parameters = ZLockGuard::Wait(parameterLock_);
    const ZLockGuard processing = ZLockGuard::Wait(GetProcessingLock());
    const ZLockGuard block = ZLockGuard::Wait(GetBlockLock());
    ClearParameters();
    ResetState();
}

void ZAudioPluginBase::OnRebuildParametersRequest(ZEvent24::PayloadType*)
{
    if ((GetEventFlags() & kEventRebuildSuppressed) != 0)
    {
        rebuildDeferred_.store(true, std::memory_order_release);
        return;
    }
    const ZLockGuard parameters = ZLockGuard::Wait(parameterLock_);
    const ZLockGuard processing = ZLockGuard::Wait(GetProcessingLock());
    const ZLockGuard block = ZLockGuard::Wait(GetBlockLock());
    RebuildParameterList(true);
}

void ZAudioPluginBase::OnSetupGUIRequest(ZEvent24::PayloadType*) { SetupGUI(); }

void ZAudioPluginBase::OnSetupGUIContentsRequest(ZEvent24::PayloadType*) { SetupGUIContents(); }

void ZAudioPluginBase::OnUpdateLatencyRequest(ZEvent24::PayloadType*) { UpdateLatency(); }

void ZAudioPluginBase::OnControllerRequest(ZEvent32::PayloadType* payload)
{
    const uint64_t word = payload->words[0];
    OnControllerNotification(uint8_t(word & 0xFF), int32_t((word >> 8) & 0xFF));
}

void ZAudioPluginBase::OnChildParametersChanged(ZEvent24::PayloadType* payload)
{
    if ((GetEventFlags() & kEventRebuildSuppressed) != 0)
    {
        rebuildDeferred_.store(true, std::memory_order_release);
        return;
    }
    ZEvent24::PayloadType copy = *payload;
    copy.dispatcher = nullptr;
    GetRequestEvent(Request::RebuildParameters).ExecuteImmediately(&copy);
}

// ---- Names digest ----

ZString ZAudioPluginBase::GetParameterNamesDigest() const
{
    if ((options_ & kOptionFixedOrder) != 0 || adapter_ == nullptr)
        return ZString();
    ZMD5Stream md5;
    const int32_t n = std::min(GetHostParameterCount(), records_.GetCount());
    for (int32_t row = 0; row < n; ++row)
    {
        const ZBuffer name = GetParameterDisplayName(row, true).ToAnsiBuffer(false);
        md5.Write(name.GetData(), name.GetSize());
    }
    md5.Finish();
    uint8_t digest[ZMD5Stream::kDigestBytes];
    md5.CopyDigest(digest);
    static constexpr char kHex[] = "0123456789ABCDEF";
    char text[2 * ZMD5Stream::kDigestBytes];
    for (int32_t i = 0; i < ZMD5Stream::kDigestBytes; ++i)
    {
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 15];
    }
    return ZString(text, int64_t(sizeof(text)));
}

void ZAudioPluginBase::CheckParameterNames(bool force)
{
    if (adapter_ == nullptr)
        return;
    const ZString digest = GetParameterNamesDigest();
    if (force || !(digest == namesDigest_))
    {
        adapter_->UpdateParameterNames();
        namesDigest_ = digest;
    }
}
