// The modular host's processing graph: set-up, the rebuild from the grid, the hand-over to the audio thread and
// the processing of a block.

#include "library/core/ZException.h"
#include "library/modular/ZAudioPluginModular.h"
#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "library/params/host/ZAudioPluginInterface.h"
#include "platform/ZClock.h"
#include "platform/ZThreadYield.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>

namespace signal = platform::signal;

namespace
{
// Set while a thread runs a host's graph: a rebuild asked for there (a module's switch changed by automation)
// waits for the control thread instead of freeing the graph under its own feet.
thread_local const ZAudioPluginModular* tlsProcessingHost = nullptr;
// Set once a thread has processed a graph: switches changed on it only request a rebuild.
thread_local bool tlsAudioThread = false;
// Set while a worker's rebuild holds the processing lock briefly: a prepared graph that no longer fits is not
// replaced by one built there and then, but built again beside the blocks (true once that happened).
thread_local bool* tlsPreparedStale = nullptr;

inline uint64_t Bit(int32_t bus) { return uint64_t(1) << bus; }

// A drain node goes on counting the quiet and the time where the running graph's drain of its module stood.
void TakeDrainProgressFrom(ZModuleGraph::Processor& node, const ZModuleGraph* running)
{
    if (running != nullptr)
        for (const auto& before : running->nodes)
            if (&before->slot == &node.slot && before->IsDrain())
            {
                node.TakeDrainProgress(*before);
                return;
            }
}
}  // namespace

// ---- Set-up ----

void ZAudioPluginModular::Setup_Locked()
{
    ZAudioPluginModuleHost::Setup_Locked();
    const int32_t channels = std::max(2, GetChannelCount());
    const int32_t length = std::max({1024, GetPreparedHostChunk() * GetOversamplingFactor(), internalMaxBlock_});
    for (ZAnalyserChannel& channel : analysers_)
        channel.Prepare(channels, length);
    analysersReady_ = true;
    {
        const ZLockGuard edit = ZLockGuard::Wait(rebuildLock_);
        // The running graph points into the pool: it goes before the pool changes (no block runs now).
        SwapGraph(nullptr);
        pool_.Resize(busCount_, channels, GetPortStride(), length);
    }
    // Nothing has sounded since: a switch before the first block (a VST 3 host's values come with it) is complete
    // at once.
    sleptSinceProcessing_.store(true, std::memory_order_relaxed);
    RebuildGraph(false);
    modulators_.Setup();
}

// ---- Modulators ----

void ZAudioPluginModular::CreateParts()
{
    ZAudioPluginModuleHost::CreateParts();
    modulators_.Create(modulatorCount_);
    // The arpeggiator's step 0 reaches the modulators that restart with it.
    if (auto* arp = dynamic_cast<ZArp*>(GetArpeggiator()))
        arp->SetSequenceListener(&modulators_);
}

void ZAudioPluginModular::NameParameters()
{
    ZAudioPluginModuleHost::NameParameters();
    modulators_.UpdateRangeParameters();
    modulators_.RegisterParameters(*this);
}

void ZAudioPluginModular::ResolveParameterLinks()
{
    ZAudioPluginModuleHost::ResolveParameterLinks();
    for (int32_t i = 0; i < modulators_.GetCount(); ++i)
        modulators_.Get(i).ResolveTargets();
}

void ZAudioPluginModular::ProcessModulation(float* const* inputs, int32_t n)
{
    modulators_.ProcessSubBlock(inputs, n, GetChannelCount());
    ZAudioPluginModuleHost::ProcessModulation(inputs, n);
}

void ZAudioPluginModular::ProcessAsleep(int32_t n)
{
    ProcessAsleepHost(n);
    PassAsleepToModules(n);
}

void ZAudioPluginModular::ProcessAsleepHost(int32_t n)
{
    ZAudioPluginModuleHost::ProcessAsleep(n);
    FinishFadesAsleep();
    modulators_.ProcessSubBlock(nullptr, n, GetChannelCount());
}

void ZAudioPluginModular::PassAsleepToModules(int32_t n)
{
    ZModuleGraph* graph = AnnounceGraphInUse();
    if (graph != nullptr)
        for (auto node = graph->nodes.begin(); node != graph->nodes.end(); ++node)
        {
            ZAudioPlugin& module = (*node)->module;
            const bool seen = std::any_of(graph->nodes.begin(), node,
                                          [&module](const auto& before) { return &before->module == &module; });
            if (!seen)
                module.PassAsleep(n);
        }
    graphInUse_.store(nullptr, std::memory_order_release);
}

void ZAudioPluginModular::ProcessNote(ZMIDINoteMessage& message)
{
    ZAudioPluginModuleHost::ProcessNote(message);
    modulators_.ProcessNote(message);
}

void ZAudioPluginModular::StoreLFO(int32_t index, ZStoreContext& context, bool parameters)
{
    modulators_.Store(index, context, parameters);
    if (parameters && context.IsLoading())
        modulators_.Get(index).ResolveTargets();
}

// ---- Rebuild ----

void ZAudioPluginModular::RebuildGraph(bool setupModules)
{
    if (pool_.IsEmpty())
        return;
    if (tlsProcessingHost != nullptr)
    {
        RequestRebuild();
        return;
    }
    int32_t idle = 0;
    if (!rebuildGuard_.compare_exchange_strong(idle, 1))
        return;
    try
    {
        // A module that gets more ports is set up again while the running graph may use it: then, and only
        // then, no block runs during the rebuild (the topmost plug-in's locks come before the rebuild lock).
        bool portsGrow = false;
        {
            const ZLockGuard edit = ZLockGuard::Wait(rebuildLock_);
            for (const auto& slot : slots_)
                portsGrow = portsGrow || (slot->GetEnabledParameter().GetState() && slot->NeedsMorePorts());
        }
        ZAudioPlugin* top = GetTopmost();
        std::optional<ZLockGuard> topProcessing;
        std::optional<ZLockGuard> topBlock;
        if (portsGrow)
        {
            topProcessing.emplace(ZLockGuard::Wait(top->GetProcessingLock()));
            topBlock.emplace(ZLockGuard::Wait(top->GetBlockLock()));
        }
        const ZLockGuard edit = ZLockGuard::Wait(rebuildLock_);
        rebuildPending_.store(false, std::memory_order_release);
        bool stale = false;
        std::unique_ptr<ZModuleGraph> graph = TakePreparedGraph(stale);
        if (stale && tlsPreparedStale != nullptr)
        {
            // A fade ended or a switch moved since it was built: the worker builds again, beside the blocks.
            rebuildPending_.store(true, std::memory_order_release);
            *tlsPreparedStale = true;
            rebuildGuard_.store(0);
            return;
        }
        if (graph == nullptr)
        {
            TakeFadeGains();
            graph = BuildGraph(setupModules);
            AddDrainNodes(*graph);
        }
        for (const auto& slot : slots_)
        {
            slot->inGraph = false;
            slot->draining.store(false, std::memory_order_relaxed);
        }
        for (const auto& node : graph->nodes)
        {
            if (node->IsDrain())
            {
                node->slot.draining.store(true, std::memory_order_relaxed);
                continue;
            }
            node->slot.inGraph = true;
            node->slot.drained.store(false, std::memory_order_relaxed);
        }
        graph->version = graphVersion_.load(std::memory_order_relaxed) + 1;
        SwapGraphRetiringOld(std::move(graph));
        graphVersion_.fetch_add(1, std::memory_order_acq_rel);
    }
    catch (...)
    {
        rebuildGuard_.store(0);
        throw;
    }
    rebuildGuard_.store(0);
}

void ZAudioPluginModular::RebuildGraphLocked(bool report)
{
    const int32_t before = GetLatency();
    RebuildGraph(true);
    if (GetLatency() == before)
        return;
    if (report)
        ReportLatencyChange();
    else if (ZAudioPluginInterface* adapter = GetAdapter())
        adapter->RequestLatencyCheck(2);
}

bool ZAudioPluginModular::TryRebuildGraph(bool report)
{
    if (pool_.IsEmpty())
        return false;
    // Called before a host block: never waits. Another thread holding the processing lock (a load, a set-up)
    // leaves the rebuild to the next call.
    ZLock& processing = GetProcessingLock();
    // Beside the audio (a worker's rebuild, which reports nothing) the hold is brief: the audio thread's block and
    // its host's changes wait it out, or keep the changes for the next block, rather than pass dry or drop them.
    // Marked before the lock is taken and cleared after it is left, so that no moment of the hold goes unmarked.
    const bool brief = !report;
    // The graphs the rebuilds replace are freed after the lock is left (declared before the hold that leaves it),
    // by this thread's outermost hold of a processing lock.
    // The top's lock found by walking the hosts as they are, not through GetTopmost's cast at every block.
    ZAudioPluginBase* top = this;
    while (ZAudioPluginBase* host = top->GetHostPlugin())
        top = host;
    const bool outermost = !processing.IsHeldByCurrentThread() && !top->GetProcessingLock().IsHeldByCurrentThread();
    // A block let through a worker's rebuild beside it (a host that went offline meanwhile) leaves the rebuild to
    // that worker: it holds the rebuild locks and waits for the block to end.
    if (processing.IsEnteredBesideByCurrentThread() || top->GetProcessingLock().IsEnteredBesideByCurrentThread())
        return false;
    // Beside the audio the new graphs are built first, the audio thread let through the hold meanwhile; the
    // rebuild locks that keeps are left last, after what the rebuild did not take is freed.
    std::vector<ZLockGuard> prepareLocks;
    struct DropPrepared
    {
        ZAudioPluginModular* host;
        ~DropPrepared()
        {
            if (host != nullptr)
                host->DropPreparedGraphs();
        }
    } dropPrepared{brief ? this : nullptr};
    if (brief)
        prepareLocks.reserve(1 + nestedHosts_.size());
    RetiredGraphs freed;
    size_t retired = 0;
    if (brief)
        processing.MarkBriefHold(true);
    if (!processing.TryLockInline())
    {
        if (brief)
            processing.MarkBriefHold(false);
        return false;
    }
    struct Release
    {
        ZLock& lock;
        bool brief;
        ~Release()
        {
            lock.UnlockInline();
            if (brief)
                lock.MarkBriefHold(false);
        }
    } release{processing, brief};
    bool stale = false;
    struct StaleScope
    {
        bool* previous;
        ~StaleScope() { tlsPreparedStale = previous; }
    } staleScope{tlsPreparedStale};
    if (brief)
    {
        tlsPreparedStale = &stale;
        // The lock keeps out loads, set-ups and edits while the graphs are built; the blocks go on (the build
        // allocates, and an allocation can wait milliseconds on another thread's system call).
        struct Beside
        {
            ZLock& lock;
            ~Beside() { lock.EndBesideHold(); }
        };
        processing.BeginBesideHold();
        const Beside beside{processing};
        PrepareGraphs(prepareLocks);
    }
    // A nested host's switches ask it, not this one, for a new graph: it rebuilds first, so that a latency it
    // changes is compensated here at once. The slots change only under the edit locks, which take the
    // processing lock held here (offline this runs on the audio thread: nothing is copied).
    // Read first: mostly nothing is pending.
    if (nestedRebuildPending_.load(std::memory_order_relaxed))
        nestedRebuildPending_.store(false, std::memory_order_release);
    for (ZAudioPluginModular* host : nestedHosts_)
        host->TryRebuildGraph();
    // A module whose latency changed (a nested host that was edited) needs new compensation.
    bool latencyMoved = false;
    {
        // Mostly free: the inline try first, the wait only when an edit holds it.
        ZLockGuard tried = ZLockGuard::Try(rebuildLock_);
        const ZLockGuard edit = tried.IsHeld() ? std::move(tried) : ZLockGuard::Wait(rebuildLock_);
        if (const ZModuleGraph* graph = GetGraph())
            for (const auto& node : graph->nodes)
                latencyMoved = latencyMoved || node->latency != node->module.GetTotalLatency();
    }
    if (latencyMoved || IsRebuildPending())
        RebuildGraphLocked(report);
    if (outermost)
        TakeRetiredGraphs(freed, retired);
    return !stale;
}

void ZAudioPluginModular::PrepareGraphs(std::vector<ZLockGuard>& locks)
{
    ZLockGuard edit = ZLockGuard::Try(rebuildLock_);
    if (!edit.IsHeld())
        return;
    locks.push_back(std::move(edit));
    for (ZAudioPluginModular* host : nestedHosts_)
        host->PrepareGraphs(locks);
    if (prepared_ != nullptr || !IsRebuildPending() || pool_.IsEmpty() || IsOffline() ||
        rebuildGuard_.load(std::memory_order_relaxed) != 0)
        return;
    for (const auto& slot : slots_)
        if (slot->GetEnabledParameter().GetState() && (slot->NeedsSetup() || slot->NeedsMorePorts()))
            return;
    preparedVersion_ = graphVersion_.load(std::memory_order_acquire);
    preparedSlots_.resize(slots_.size());
    for (size_t i = 0; i < slots_.size(); ++i)
        preparedSlots_[i].builtEnabled = slots_[i]->builtEnabled;
    TakeFadeGains();
    for (size_t i = 0; i < slots_.size(); ++i)
    {
        const ZModuleSlot& slot = *slots_[i];
        PreparedSlot& was = preparedSlots_[i];
        was.fadeGain = slot.fadeGain;
        was.fadeInputGain = slot.fadeInputGain;
        was.enabled = slot.builtEnabled;
        was.drained = slot.drained.load(std::memory_order_acquire);
    }
    std::unique_ptr<ZModuleGraph> graph;
    preparing_ = true;
    try
    {
        graph = BuildGraph(false);
        AddDrainNodes(*graph);
    }
    catch (...)
    {
        // Left to the rebuild under the lock, which reports what failed.
        graph.reset();
    }
    preparing_ = false;
    for (size_t i = 0; i < slots_.size(); ++i)
        slots_[i]->builtEnabled = preparedSlots_[i].builtEnabled;
    prepared_ = std::move(graph);
}

int32_t ZAudioPluginModular::PreparedLatency(ZModuleSlot& slot)
{
    if (const ZModuleGraph* running = GetGraph())
        for (const auto& node : running->nodes)
            if (&node->slot == &slot)
                return node->IsDrain() ? slot.latency : node->latency;
    return slot.GetModule().GetTotalLatency();
}

std::unique_ptr<ZModuleGraph> ZAudioPluginModular::TakePreparedGraph(bool& stale)
{
    stale = false;
    if (prepared_ == nullptr || !GetProcessingLock().IsHeldByCurrentThread() ||
        graphVersion_.load(std::memory_order_acquire) != preparedVersion_ || preparedSlots_.size() != slots_.size())
        return nullptr;
    TakeFadeGains();
    // The gains only move toward their targets meanwhile: a fade that ended leaves a prepared fade at rest, but a
    // module that left (or whose drain ended) changes what the graph holds.
    const bool live = !IsOffline();
    const auto takesPart = [live](bool enabled, float gain, float input)
    { return enabled || gain > 0.0f || (live && input > 0.0f); };
    const auto fades = [](bool enabled, float gain, float input)
    { return gain != (enabled ? 1.0f : 0.0f) || input != 1.0f; };
    const auto fadesInput = [](bool enabled, float input) { return input < 1.0f || !enabled; };
    bool fits = true;
    for (size_t i = 0; i < slots_.size() && fits; ++i)
    {
        const ZModuleSlot& slot = *slots_[i];
        const PreparedSlot& was = preparedSlots_[i];
        const bool enabled = slot.builtEnabled;
        fits =
            enabled == was.enabled && was.drained == slot.drained.load(std::memory_order_acquire) &&
            takesPart(enabled, slot.fadeGain, slot.fadeInputGain) ==
                takesPart(enabled, was.fadeGain, was.fadeInputGain) &&
            (!fades(enabled, slot.fadeGain, slot.fadeInputGain) || fades(enabled, was.fadeGain, was.fadeInputGain)) &&
            (!fadesInput(enabled, slot.fadeInputGain) || fadesInput(enabled, was.fadeInputGain));
    }
    // A latency that moved needs new compensation at once: built here, as before.
    bool latencyFits = true;
    for (const auto& node : prepared_->nodes)
        latencyFits = latencyFits && (node->IsDrain() || node->latency == node->module.GetTotalLatency());
    if (!fits || !latencyFits)
    {
        // The build that follows (or the next one) takes the gains again.
        for (size_t i = 0; i < slots_.size(); ++i)
            slots_[i]->builtEnabled = preparedSlots_[i].builtEnabled;
        stale = latencyFits;
        return nullptr;
    }
    std::unique_ptr<ZModuleGraph> graph = std::move(prepared_);
    const ZModuleGraph* running = GetGraph();
    for (const auto& node : graph->nodes)
    {
        if (node->IsDrain())
        {
            node->SetDrainQuietNeeded(node->module.GetQuietToStop());
            TakeDrainProgressFrom(*node, running);
            continue;
        }
        if (node->IsFadeSet())
            node->RetakeFade(node->slot.fadeGain, node->slot.fadeInputGain);
        RouteSlotMIDI(node->slot);
    }
    graph->fades =
        std::any_of(graph->nodes.begin(), graph->nodes.end(), [](const auto& node) { return node->HasFade(); });
    return graph;
}

void ZAudioPluginModular::DropPreparedGraphs()
{
    if (!rebuildLock_.IsHeldByCurrentThread())
        return;
    prepared_.reset();
    for (ZAudioPluginModular* host : nestedHosts_)
        host->DropPreparedGraphs();
}

void ZAudioPluginModular::AfterChunk()
{
    // Read first: mostly nothing is pending. Offline the product rebuilds before its next block.
    if (!IsAnyRebuildPending() || IsModule() || IsOffline())
        return;
    ZWorkerPool& pool = ZWorkerPool::GetDefault();
    // A queued or running task takes this request too (it reads the switches when it builds).
    if (pool.IsRunning())
        pool.AddTask(&rebuildTask_, 3, false);
}

void ZAudioPluginModular::RebuildTask::Execute(ZWorkerPool&, ZWorkerThread&)
{
    // The rebuild takes the processing lock, as on the control thread: the audio thread holds it through each
    // block, so the rebuild runs between two, tried again until it gets in. A load or a set-up that holds it
    // rebuilds itself and takes the request; one that holds it longer than the bound leaves the request to the
    // task the next block queues. No host call from here: a latency the rebuild moves waits for the interface
    // timer's check.
    constexpr uint64_t kBoundMicroseconds = 200000;
    const uint64_t start = platform::MonotonicMicroseconds();
    while (host_.IsAnyRebuildPending() && !IsCancelled())
    {
        if (host_.TryRebuildGraph(false) || platform::MonotonicMicroseconds() - start > kBoundMicroseconds)
            return;
        platform::YieldThread();
    }
}

void ZAudioPluginModular::CancelRebuildTask()
{
    ZWorkerPool::GetDefault().CancelTask(&rebuildTask_, 0);
    rebuildTask_.WaitWhileState(false);
}

std::unique_ptr<ZModuleGraph> ZAudioPluginModular::ExchangeGraph(std::unique_ptr<ZModuleGraph> graph)
{
    graphLatency_.store(graph ? graph->latency : 0, std::memory_order_relaxed);
    std::unique_ptr<ZModuleGraph> old(graph_.exchange(graph.release(), std::memory_order_seq_cst));
    // The audio thread announces the graph it runs before it runs it, and checks the announcement against the
    // current graph: once the announcement is something else, it cannot pick the old graph up again.
    while (old != nullptr && graphInUse_.load(std::memory_order_seq_cst) == old.get())
        std::this_thread::yield();
    return old;
}

void ZAudioPluginModular::SwapGraph(std::unique_ptr<ZModuleGraph> graph)
{
    ExchangeGraph(std::move(graph)).reset();
    for (auto& retired : retiredGraphs_)
        retired.reset();
}

void ZAudioPluginModular::SwapGraphRetiringOld(std::unique_ptr<ZModuleGraph> graph)
{
    std::unique_ptr<ZModuleGraph> old = ExchangeGraph(std::move(graph));
    if (old == nullptr)
        return;
    auto free = std::find(retiredGraphs_.begin(), retiredGraphs_.end(), nullptr);
    if (free == retiredGraphs_.end())
    {
        // Rebuilds that no brief hold followed (loads, set-ups): the oldest goes now.
        std::rotate(retiredGraphs_.begin(), retiredGraphs_.begin() + 1, retiredGraphs_.end());
        free = retiredGraphs_.end() - 1;
    }
    *free = std::move(old);
}

void ZAudioPluginModular::TakeRetiredGraphs(RetiredGraphs& freed, size_t& count)
{
    {
        const ZLockGuard edit = ZLockGuard::Wait(rebuildLock_);
        for (auto& retired : retiredGraphs_)
            if (retired != nullptr && count < freed.size())
                freed[count++] = std::move(retired);
    }
    for (ZAudioPluginModular* host : nestedHosts_)
        host->TakeRetiredGraphs(freed, count);
}

std::unique_ptr<ZModuleGraph> ZAudioPluginModular::BuildGraph(bool setupModules)
{
    auto graph = std::make_unique<ZModuleGraph>();
    const int32_t buses = std::min(busCount_, kMaxBuses);
    const int32_t inputPorts = GetInputPortCount();
    graph->passThrough.assign(size_t(buses), 0);
    graph->live.assign(size_t(kRows) + 1, 0);
    graph->stolen.assign(size_t(kRows) + 1, 0);
    graph->written.assign(size_t(kRows) + 1, 0);
    if (grid_.size() != size_t(busCount_) * kRows)
        grid_.assign(size_t(busCount_) * kRows, nullptr);
    if (!MarkGraphActiveSlots())
    {
        std::fill(graph->passThrough.begin(), graph->passThrough.end(), uint8_t(1));
        return graph;
    }
    // The buses the plug-in outputs need after the last row.
    graph->live[size_t(kRows)] = 0;
    for (int32_t b = 0; b < buses; ++b)
        if (outputEnabled_[size_t(b)] != 0)
            graph->live[size_t(kRows)] |= Bit(b);
    BackwardPass(*graph, buses);
    if (inputPorts == 0)
    {
        DropUnfedSlots(*graph, buses);
        BackwardPass(*graph, buses);
    }

    GraphBuildState state;
    state.buses = buses;
    state.stride = GetPortStride();
    state.channels = std::max(1, GetChannelCount());
    // Buses 3 and up carry the side-chain when the host has one.
    const bool sideChain = inputPorts == 2 && inputNames_.size() >= 2;
    for (int32_t b = 0; b < buses; ++b)
        state.startSource[b] = inputPorts == 0 ? -1 : (sideChain && b >= 3 ? 1 : 0);
    for (int32_t row = 0; row < kRows; ++row)
        AddGraphRow(*graph, state, row, setupModules);
    RouteGraphOutputs(*graph, state);
    graph->fades =
        std::any_of(graph->nodes.begin(), graph->nodes.end(), [](const auto& node) { return node->HasFade(); });
    graph->FindIndependentRuns(pool_.Discard());
    graph->latency = state.totalCompensation;
    graph->clearOutputs = state.totalCompensation > 0;
    return graph;
}

// Live, a module that the last graph ran (or drained) and this one leaves out runs on silence, unheard, until its
// sound has died away: held as it was, a reverb switched on again would bring back what it heard when it left,
// seconds after its time. (Offline, a module that joins again is set up instead: see AddSlotNode.)
void ZAudioPluginModular::AddDrainNodes(ZModuleGraph& graph)
{
    // The longest a module runs on unheard: what a long reverb still holds then comes back with it (quieter by
    // those seconds of decay).
    constexpr double kDrainSeconds = 10.0;
    if (IsOffline() || pool_.IsEmpty())
        return;
    const int32_t stride = GetPortStride();
    // The rebuild holds the processing lock: the running graph's counts stand still.
    const ZModuleGraph* running = GetGraph();
    for (const auto& held : slots_)
    {
        ZModuleSlot& slot = *held;
        if ((!slot.inGraph && !slot.draining.load(std::memory_order_relaxed)) ||
            slot.drained.load(std::memory_order_acquire) || slot.NeedsSetup())
            continue;
        if (std::any_of(graph.nodes.begin(), graph.nodes.end(),
                        [&slot](const auto& node) { return &node->slot == &slot; }))
            continue;
        ZAudioPlugin& module = slot.GetModule();
        const int32_t inPins = std::clamp(slot.inputCount, 0, std::min(busCount_, kMaxBuses));
        const int32_t outPins = std::clamp(slot.outputCount, 0, std::min(busCount_, kMaxBuses));
        auto node = std::make_unique<ZModuleGraph::Processor>(slot, inPins, outPins, stride);
        // A module that runs is asked how long it rings when the graph is taken.
        node->MakeDrain(stride, pool_.GetLength(), preparing_ ? 1 : module.GetQuietToStop(),
                        int32_t(kDrainSeconds * module.GetSampleRate()), pool_.Silence(), pool_.Discard());
        // Another rebuild meanwhile (another module's drain ended) goes on counting where the last graph stood
        // (a prepared graph when it is taken).
        if (!preparing_)
            TakeDrainProgressFrom(*node, running);
        graph.nodes.push_back(std::move(node));
    }
}

ZModuleGraph* ZAudioPluginModular::AnnounceGraphInUse()
{
    // The audio thread announces the graph it runs before it runs it, and checks the announcement against the
    // current graph (SwapGraph waits until the old one is no longer announced).
    ZModuleGraph* graph = graph_.load(std::memory_order_seq_cst);
    for (;;)
    {
        graphInUse_.store(graph, std::memory_order_seq_cst);
        ZModuleGraph* again = graph_.load(std::memory_order_seq_cst);
        if (again == graph)
            return graph;
        graph = again;
    }
}

// Asleep (the topmost host outputs silence) every switch is complete at once, here and in the nested hosts: a fade
// put off until sound comes would be heard over it. Audio thread.
void ZAudioPluginModular::FinishFadesAsleep()
{
    ZModuleGraph* graph = AnnounceGraphInUse();
    if (!sleptSinceProcessing_.load(std::memory_order_relaxed))
        sleptSinceProcessing_.store(true, std::memory_order_relaxed);
    if (graph != nullptr && graph->fades)
    {
        for (const auto& node : graph->nodes)
            if (node->HasFade())
                node->FinishFade(*this);
        graph->fades = false;
    }
    graphInUse_.store(nullptr, std::memory_order_release);
    for (ZAudioPluginModular* host : nestedHosts_)
        host->FinishFadesAsleep();
}

// Where each module's fade stands: what the running graph's node last gave it; out of that graph, heard in full
// if it may join at once (not switched on since the last rebuild, or no graph runs: after a set-up, or asleep,
// every module is where its switch says), else not at all. The rebuild holds the processing lock: the running
// graph's gains stand still.
void ZAudioPluginModular::TakeFadeGains()
{
    // Nothing sounded since the host slept: every switch is complete at once.
    const ZModuleGraph* running = sleptSinceProcessing_.load(std::memory_order_relaxed) ? nullptr : GetGraph();
    for (auto& slot : slots_)
    {
        const bool enabled = slot->GetEnabledParameter().GetState();
        slot->fadeGain = enabled && (running == nullptr || slot->builtEnabled) ? 1.0f : 0.0f;
        slot->fadeInputGain = slot->fadeGain;
        slot->builtEnabled = enabled;
    }
    if (running != nullptr)
        for (const auto& node : running->nodes)
            if (!node->IsDrain())
            {
                node->slot.fadeGain = node->GetFadeGain();
                node->slot.fadeInputGain = node->GetInputGain();
            }
}

// Every slot takes part while its "Enabled" switch is on, or switched off until it has faded out (live, its input
// as well); false when none does.
bool ZAudioPluginModular::MarkGraphActiveSlots()
{
    bool anyActive = false;
    const bool live = !IsOffline();
    for (auto& slot : slots_)
    {
        slot->graphActive =
            slot->GetEnabledParameter().GetState() || slot->fadeGain > 0.0f || (live && slot->fadeInputGain > 0.0f);
        anyActive = anyActive || slot->graphActive;
    }
    return anyActive;
}

// From the last row up: the buses each row needs (live), takes away (stolen) and writes, for the slots whose
// output a later row needs. A cell without an active slot passes its bus through.
void ZAudioPluginModular::BackwardPass(ZModuleGraph& graph, int32_t buses)
{
    auto& live = graph.live;
    auto& stolen = graph.stolen;
    auto& written = graph.written;
    for (int32_t r = kRows - 1; r >= 0; --r)
    {
        const uint64_t needed = live[size_t(r) + 1];
        live[size_t(r)] = stolen[size_t(r)] = written[size_t(r)] = 0;
        for (int32_t b = 0; b < buses; ++b)
        {
            ZModuleSlot* slot = GridCell(b, r);
            if (slot != nullptr && slot->graphActive)
            {
                slot->UpdateRouting(b);
                if ((slot->maskOut & needed) != 0)
                {
                    live[size_t(r)] |= slot->maskIn;
                    stolen[size_t(r)] |= slot->maskSteal;
                    written[size_t(r)] |= slot->maskOut;
                }
            }
            else if ((needed & Bit(b)) != 0)
                live[size_t(r)] |= Bit(b);
        }
    }
}

// Without inputs a slot is fed only by buses that some slot before it writes: the others leave the graph.
void ZAudioPluginModular::DropUnfedSlots(ZModuleGraph& graph, int32_t buses)
{
    uint64_t carried = 0;
    for (int32_t r = 0; r < kRows; ++r)
    {
        for (int32_t b = 0; b < buses; ++b)
        {
            ZModuleSlot* slot = GridCell(b, r);
            if (slot == nullptr || !slot->graphActive)
                continue;
            if ((slot->maskIn & ~carried) != 0 || (slot->maskIn == 0 && slot->GetType().GetInputPins() != 0))
            {
                slot->graphActive = false;
                carried &= ~slot->maskOut;
            }
            else
                carried |= slot->maskOut;
        }
        graph.live[size_t(r) + 1] &= carried;
    }
}

// One row: a node for every needed slot in bus order, the phases flipped for the buses it wrote, the delay
// compensation when its modules' latencies differ, and the buses live after it.
void ZAudioPluginModular::AddGraphRow(ZModuleGraph& graph, GraphBuildState& state, int32_t row, bool setupModules)
{
    auto& live = graph.live;
    auto& written = graph.written;
    std::fill(state.writerLatency, state.writerLatency + kMaxBuses, 0);
    written[size_t(row)] = 0;
    int32_t rowMaximum = 0;
    std::copy(state.startSource, state.startSource + kMaxBuses, state.changedSource);
    for (int32_t b = 0; b < state.buses; ++b)
    {
        ZModuleSlot* slot = GridCell(b, row);
        if (slot == nullptr || !slot->graphActive || (slot->maskOut & live[size_t(row) + 1]) == 0)
            continue;
        AddSlotNode(graph, state, *slot, b, row, setupModules, rowMaximum);
    }
    for (int32_t b = 0; b < state.buses; ++b)
        if ((written[size_t(row)] & Bit(b)) != 0)
            state.phase[b] = 1 - state.phase[b];
    if (rowMaximum >= 1 && !graph.nodes.empty())
        AddDelayCompensation(graph, state, rowMaximum);
    live[size_t(row) + 1] =
        ((live[size_t(row)] & ~graph.stolen[size_t(row)]) | written[size_t(row)]) & live[size_t(row) + 1];
    std::copy(state.changedSource, state.changedSource + kMaxBuses, state.startSource);
}

bool ZAudioPluginModular::AddSlotNode(ZModuleGraph& graph, GraphBuildState& state, ZModuleSlot& slot, int32_t bus,
                                      int32_t row, bool setupModules, int32_t& rowMaximum)
{
    uint64_t& written = graph.written[size_t(row)];
    const uint64_t available = slot.maskIn & graph.live[size_t(row)];
    if (available != 0)
    {
        written |= slot.maskOut;
        if (available != slot.maskIn && slot.GetType().HasVariableInputs())
            slot.UpdateRouting(bus);
    }
    else if (slot.GetType().GetInputPins() != 0)
        return false;
    else
        written |= slot.maskOut;

    // Offline, a module that joins the graph after a switch or a load starts from its set-up, not from what it held
    // when it left (or heard, faded out, until the rebuild that leaves it out: where that falls depends on the
    // host's blocks); the others keep their sound. Live, the set-up would hold the host's block beyond its brief
    // wait (blocks passed dry): a module that left ran on unheard instead (AddDrainNodes) and joins as its sound
    // decayed.
    const bool joins = !slot.inGraph || slot.fadeGain == 0.0f;
    if (slot.NeedsSetup() || (setupModules && joins && IsOffline()))
    {
        slot.SetupModule();
        // Set up, it has heard nothing: a module that fades in hears its input fade in with it, or its first
        // echoes would start on a step.
        if (slot.fadeGain < 1.0f)
            slot.fadeInputGain = 0.0f;
    }
    ZAudioPlugin& module = slot.GetModule();
    const int32_t buses = state.buses;
    const int32_t stride = state.stride;
    const int32_t channels = state.channels;
    const int32_t inPins = std::clamp(slot.inputCount, 0, buses);
    const int32_t outPins = std::clamp(slot.outputCount, 0, buses);
    auto node = std::make_unique<ZModuleGraph::Processor>(slot, inPins, outPins, stride);
    slot.latency = preparing_ ? PreparedLatency(slot) : module.GetTotalLatency();
    node->latency = slot.latency;
    rowMaximum = std::max(rowMaximum, slot.latency);

    for (size_t i = 0; i < node->inputs.size(); ++i)
        node->inputs[i] = pool_.Silence();
    for (size_t i = 0; i < node->outputs.size(); ++i)
        node->outputs[i] = pool_.Discard();
    // A mono host reads and writes channel 0 in the second channel's place.
    const auto busChannel = [channels](int32_t c) { return channels == 1 && c == 1 ? 0 : c; };
    for (int32_t i = 0; i < inPins; ++i)
    {
        const int32_t inputBus = slot.ResolveInputBus(i, bus);
        const int32_t source = state.startSource[inputBus];
        for (int32_t c = 0; c < stride; ++c)
        {
            if (source >= 0)
                node->inputSources[size_t(i * stride + c)] = source * stride + busChannel(c);
            else
                node->inputs[size_t(i * stride + c)] = pool_.Buffer(inputBus, busChannel(c), state.phase[inputBus]);
        }
        if (source < 0)
            state.readAfterWrite[inputBus] = true;
    }
    // Switched on or off, the module fades from or to what its output buses carry without it.
    constexpr double kFadeSeconds = 0.01;
    const float target = slot.GetEnabledParameter().GetState() ? 1.0f : 0.0f;
    if (slot.fadeGain != target || slot.fadeInputGain != 1.0f)
    {
        node->SetFade(slot.fadeGain, slot.fadeInputGain, target,
                      float(1.0 / std::max(1.0, kFadeSeconds * GetSampleRate())), stride, pool_.GetLength(),
                      pool_.Silence(), pool_.Discard());
        for (int32_t j = 0; j < outPins; ++j)
        {
            const int32_t index = slot.outputIndex[size_t(j)];
            const int32_t outputBus = index >= 0 && index < buses ? index : bus;
            int32_t reader = -1;
            for (int32_t i = 0; i < inPins && reader < 0; ++i)
                if (slot.ResolveInputBus(i, bus) == outputBus)
                    reader = i;
            // A bus that no module wrote before fades to silence: the host's outputs leave it out without the
            // module, and a module beside it that reads it (an engine's level after the engine) goes with it.
            for (int32_t c = 0; c < stride; ++c)
                if (reader >= 0)
                    node->fadeInputs[size_t(j * stride + c)] = reader * stride + c;
                else if (state.writtenEver[outputBus])
                    node->fadeBuses[size_t(j * stride + c)] =
                        pool_.Buffer(outputBus, busChannel(c), state.phase[outputBus]);
        }
    }
    for (int32_t j = 0; j < outPins; ++j)
    {
        const int32_t index = slot.outputIndex[size_t(j)];
        const int32_t outputBus = index >= 0 && index < buses ? index : bus;
        for (int32_t c = 0; c < stride; ++c)
            node->outputs[size_t(j * stride + c)] = pool_.Buffer(outputBus, busChannel(c), 1 - state.phase[outputBus]);
        state.writerLatency[outputBus] = slot.latency;
        state.lastWriter[outputBus] = node.get();
        state.lastWriterPin[outputBus] = j;
        state.readAfterWrite[outputBus] = false;
        state.writtenEver[outputBus] = true;
    }
    slot.wiredInputs = inPins;
    slot.wiredOutputs = outPins;
    // The audio thread may be forwarding events to it: routed when the graph is taken.
    if (!preparing_)
        RouteSlotMIDI(slot);
    node->analyserChannel =
        slot.analyserChannel >= 0 && slot.analyserChannel < kAnalyserChannels ? slot.analyserChannel : -1;
    node->analyserGain = float(slot.analyserGain);
    for (int32_t b = 0; b < buses; ++b)
        if ((slot.maskOut & Bit(b)) != 0)
            state.changedSource[b] = -1;
    graph.nodes.push_back(std::move(node));
    return true;
}

// The module's MIDI input, channel mask and note range; written only when they change (the audio thread may be
// forwarding events).
void ZAudioPluginModular::RouteSlotMIDI(ZModuleSlot& slot)
{
    ZMIDIProcessor& midi = slot.GetModule().GetMIDIProcessor();
    const uint32_t mask = slot.midiChannel <= 0 ? 0xFFFFFFFFu : (1u << ((slot.midiChannel - 1) & 15));
    if (slot.midiInput)
    {
        if (midi.GetChannelMask() != mask)
            midi.SetChannelMask(mask);
        midi.SetNoteRange(int8_t(std::clamp(slot.noteMin, 0, 127)), int8_t(std::clamp(slot.noteMax, 0, 127)));
    }
    if (midi.IsEnabled() != slot.midiInput)
        midi.SetEnabled(slot.midiInput);
}

// On the row's last node: every bus delayed to the row's longest latency, and a bus still carrying a plug-in
// input loads it first (a bus buffer from then on).
void ZAudioPluginModular::AddDelayCompensation(ZModuleGraph& graph, GraphBuildState& state, int32_t rowMaximum)
{
    auto compensation = std::make_unique<ZModuleGraph::DelayCompensation>();
    compensation->buses.resize(size_t(state.buses));
    for (int32_t b = 0; b < state.buses; ++b)
    {
        ZModuleGraph::DelayCompensation::Bus& bus = compensation->buses[size_t(b)];
        bus.delay = rowMaximum - state.writerLatency[b];
        for (int32_t c = 0; c < state.channels; ++c)
            bus.buffers.push_back(pool_.Buffer(b, c, state.phase[b]));
        if (state.changedSource[b] >= 0)
        {
            bus.loadPin = state.changedSource[b];
            state.changedSource[b] = -1;
        }
        if (bus.delay > 0)
            for (int32_t c = 0; c < state.channels; ++c)
            {
                auto line = std::make_unique<ZDelayLine>();
                line->SetDelay(bus.delay);
                std::fill(line->GetStorage(), line->GetStorage() + line->GetSize(), 0.0f);
                bus.lines.push_back(std::move(line));
            }
    }
    graph.nodes.back()->compensation = std::move(compensation);
    state.totalCompensation += rowMaximum;
}

// Output routing: the first bus that can be routed directly has its last writer write into the plug-in output;
// every other live bus is added through an output connection.
void ZAudioPluginModular::RouteGraphOutputs(ZModuleGraph& graph, GraphBuildState& state)
{
    const int32_t stride = state.stride;
    const int32_t channels = state.channels;
    bool routedDirectly = false;
    for (int32_t j = 0; j < state.buses; ++j)
    {
        if ((graph.live[size_t(kRows)] & Bit(j)) == 0)
            continue;
        if (j > 0 && !state.writtenEver[j])
            continue;
        if (state.totalCompensation >= 1 || routedDirectly || state.readAfterWrite[j])
        {
            graph.outputConnections.push_back({j, state.phase[j], j});
            continue;
        }
        routedDirectly = true;
        if (j == 0 && !state.writtenEver[0])
        {
            if (GetInputPortCount() > 0)
                graph.passThrough[0] = 1;
            continue;
        }
        ZModuleGraph::Processor* writer = state.lastWriter[j];
        const int32_t pin = state.lastWriterPin[j];
        for (int32_t c = 0; c < stride; ++c)
        {
            const size_t i = size_t(pin * stride + c);
            if (c < channels)
            {
                writer->outputTargets[i] = c;
                writer->outputs[i] = nullptr;
            }
            else if (channels == 1 && c == 1)
                writer->outputs[i] = pool_.Discard();
        }
    }
}

// ---- Processing ----

void ZAudioPluginModular::ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n)
{
    const int32_t k = GetChannelCount();
    const int32_t s = GetPortStride();
    if (slots_.empty())
    {
        for (int32_t c = 0; c < k; ++c)
        {
            const float* x = inputs != nullptr ? inputs[c] : nullptr;
            if (x != nullptr)
                signal::Move(outputs[c], x, n);
            else
                signal::Zero(outputs[c], n);
        }
        return;
    }
    tlsAudioThread = true;
    if (sleptSinceProcessing_.load(std::memory_order_relaxed))
        sleptSinceProcessing_.store(false, std::memory_order_relaxed);
    ZModuleGraph* graph = AnnounceGraphInUse();
    if (graph == nullptr)
    {
        // Not built yet (before the first set-up): silence rather than a half-wired signal.
        for (int32_t c = 0; c < k; ++c)
            signal::Zero(outputs[c], n);
    }
    else
    {
        const ZAudioPluginModular* previous = tlsProcessingHost;
        const ZMultiParameterHost* multiParameters = GetMultiParameters();
        blockMetersRead_ =
            meterReaders_.load(std::memory_order_relaxed) > 0 || (previous != nullptr && previous->blockMetersRead_) ||
            (multiParameters != nullptr && multiParameters->FollowsParameters.load(std::memory_order_relaxed));
        tlsProcessingHost = this;
        ProcessGraph(*graph, inputs, outputs, n);
        tlsProcessingHost = previous;
    }
    graphInUse_.store(nullptr, std::memory_order_release);
    (void)s;
}

void ZAudioPluginModular::ProcessGraph(const ZModuleGraph& graph, float* const* inputs, float* const* outputs,
                                       int32_t n)
{
    const int32_t k = GetChannelCount();
    const int32_t s = GetPortStride();
    n = std::min(n, pool_.GetLength());
    if (!graph.passThrough.empty() && graph.passThrough[0] != 0)
    {
        for (int32_t c = 0; c < k; ++c)
        {
            const float* x = inputs != nullptr ? inputs[c] : nullptr;
            if (x != nullptr)
                signal::Move(outputs[c], x, n);
            else
                signal::Zero(outputs[c], n);
        }
    }
    else if (graph.nodes.empty())
    {
        for (int32_t c = 0; c < k; ++c)
            signal::Zero(outputs[c], n);
        return;
    }
    if (graph.nodes.empty())
        return;
    for (ZAnalyserChannel& channel : analysers_)
        channel.storedCount = 0;
    ZModuleBlockContext context;
    context.host = this;
    context.inputs = inputs;
    context.outputs = outputs;
    context.n = n;
    context.channels = k;
    context.stride = s;
    context.metersRead = blockMetersRead_;
    context.mutesRead = slotMuted_.load(std::memory_order_relaxed);
    const_cast<ZModuleGraph&>(graph).Process(context);
    if (graph.clearOutputs)
        for (int32_t c = 0; c < k; ++c)
            signal::Zero(outputs[c], n);
    for (const ZModuleGraph::OutputConnection& connection : graph.outputConnections)
        for (int32_t c = 0; c < k; ++c)
            signal::Add(outputs[c], outputs[c], pool_.Buffer(connection.bus, c, connection.phase), n);
}

void ZAudioPluginModular::RequestRebuild()
{
    rebuildPending_.store(true, std::memory_order_release);
    // The adapter's next control-thread update runs the topmost host's deferred update, which reaches this one.
    ZAudioPlugin* top = GetTopmost();
    if (auto* host = dynamic_cast<ZAudioPluginModular*>(top); host != nullptr && host != this)
        host->nestedRebuildPending_.store(true, std::memory_order_release);
    if (ZAudioPluginInterface* adapter = top != nullptr ? top->GetAdapter() : nullptr)
        adapter->RequestLatencyCheck(1);
}

void ZAudioPluginModular::RequestFirstBlockSettle()
{
    SettleAtNextPiece();
    if (ZMultiParameterHost* multiParameters = GetMultiParameters())
        multiParameters->RequestSettle();
}

void ZAudioPluginModular::UpdateAsleepLocked()
{
    // The host's own table holds its modules' rows as well: they are reset by the modules below.
    if (TakeProcessingUpdatePending())
        UpdateProcessing();
    // The graph is announced as in use while its modules update, as for a processed block.
    ZModuleGraph* graph = AnnounceGraphInUse();
    if (graph != nullptr)
    {
        for (const auto& node : graph->nodes)
            node->module.UpdateAsleep(asleepOrigins_);
        // The update that wakes it (the whole one after the silent pieces'): the glides' ramps start where sound
        // running all along would have moved them (the multiparameters follow them asleep), what the modules read
        // once per piece stays where the glides hold.
        ZMultiParameterHost* multiParameters = GetMultiParameters();
        if (asleepOrigins_ && asleepOriginsOwed_ && multiParameters != nullptr &&
            multiParameters->HoldGlidesWhereTheyStand())
        {
            ModulesTakeRampOrigins(*graph);
            multiParameters->ReturnGlidesToTheirSteps();
        }
    }
    graphInUse_.store(nullptr, std::memory_order_release);
}

void ZAudioPluginModular::TakeRampOrigins()
{
    // The host's rows are its modules' (UpdateAsleepLocked).
    if (ZModuleGraph* graph = AnnounceGraphInUse())
        ModulesTakeRampOrigins(*graph);
    graphInUse_.store(nullptr, std::memory_order_release);
}

void ZAudioPluginModular::ModulesTakeRampOrigins(const ZModuleGraph& graph)
{
    for (const auto& node : graph.nodes)
        node->module.UpdateRampOrigins();
}
