// The modular host's processing graph: set-up, the rebuild from the grid, the hand-over to the audio thread and
// the processing of a block.

#include "library/core/ZException.h"
#include "library/modular/ZAudioPluginModular.h"
#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "library/params/host/ZAudioPluginInterface.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <optional>
#include <thread>

namespace signal = platform::signal;

namespace
{
// Set while a thread runs a host's graph: a rebuild asked for there (a module's switch changed by automation)
// waits for the control thread instead of freeing the graph under its own feet.
thread_local const ZAudioPluginModular* tlsProcessingHost = nullptr;
// Set once a thread has processed a graph: switches changed on it only request a rebuild.
thread_local bool tlsAudioThread = false;

inline uint64_t Bit(int32_t bus) { return uint64_t(1) << bus; }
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
        ZLockGuard edit(rebuildLock_);
        // The running graph points into the pool: it goes before the pool changes (no block runs now).
        SwapGraph(nullptr);
        pool_.Resize(busCount_, channels, GetPortStride(), length);
    }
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
    ZAudioPluginModuleHost::ProcessAsleep(n);
    modulators_.ProcessSubBlock(nullptr, n, GetChannelCount());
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
            ZLockGuard edit(rebuildLock_);
            for (const auto& slot : slots_)
                portsGrow = portsGrow || (slot->GetEnabledParameter().GetState() && slot->NeedsMorePorts());
        }
        ZAudioPlugin* top = GetTopmost();
        std::optional<ZLockGuard> topProcessing;
        std::optional<ZLockGuard> topBlock;
        if (portsGrow)
        {
            topProcessing.emplace(top->GetProcessingLock());
            topBlock.emplace(top->GetBlockLock());
        }
        ZLockGuard edit(rebuildLock_);
        rebuildPending_.store(false, std::memory_order_release);
        std::unique_ptr<ZModuleGraph> graph = BuildGraph(setupModules);
        graph->version = graphVersion_.load(std::memory_order_relaxed) + 1;
        SwapGraph(std::move(graph));
        graphVersion_.fetch_add(1, std::memory_order_acq_rel);
    }
    catch (...)
    {
        rebuildGuard_.store(0);
        throw;
    }
    rebuildGuard_.store(0);
}

void ZAudioPluginModular::RebuildGraphLocked()
{
    const int32_t before = GetLatency();
    RebuildGraph(true);
    if (GetLatency() != before)
        ReportLatencyChange();
}

bool ZAudioPluginModular::TryRebuildGraph()
{
    if (pool_.IsEmpty())
        return false;
    // Called before a host block: never waits. Another thread holding the processing lock (a load, a set-up)
    // leaves the rebuild to the next call.
    ZLock& processing = GetProcessingLock();
    if (!processing.Lock(kLockExclusive))
        return false;
    struct Release
    {
        ZLock& lock;
        ~Release() { lock.Unlock(kLockExclusive); }
    } release{processing};
    // A nested host's switches ask it, not this one, for a new graph: it rebuilds first, so that a latency it
    // changes is compensated here at once.
    std::vector<ZAudioPluginModular*> nested;
    {
        ZLockGuard edit(rebuildLock_);
        for (const auto& slot : slots_)
            if (auto* host = dynamic_cast<ZAudioPluginModular*>(&slot->GetModule()))
                nested.push_back(host);
    }
    nestedRebuildPending_.store(false, std::memory_order_release);
    for (ZAudioPluginModular* host : nested)
        host->TryRebuildGraph();
    // A module whose latency changed (a nested host that was edited) needs new compensation.
    bool latencyMoved = false;
    {
        ZLockGuard edit(rebuildLock_);
        if (const ZModuleGraph* graph = GetGraph())
            for (const auto& node : graph->nodes)
                latencyMoved = latencyMoved || node->slot.latency != node->module.GetTotalLatency();
    }
    if (latencyMoved || IsRebuildPending())
        RebuildGraphLocked();
    return true;
}

void ZAudioPluginModular::SwapGraph(std::unique_ptr<ZModuleGraph> graph)
{
    graphLatency_.store(graph ? graph->latency : 0, std::memory_order_relaxed);
    ZModuleGraph* old = graph_.exchange(graph.release(), std::memory_order_seq_cst);
    if (old == nullptr)
        return;
    // The audio thread announces the graph it runs before it runs it, and checks the announcement against the
    // current graph: once the announcement is something else, it cannot pick the old graph up again.
    while (graphInUse_.load(std::memory_order_seq_cst) == old)
        std::this_thread::yield();
    delete old;
}

std::unique_ptr<ZModuleGraph> ZAudioPluginModular::BuildGraph(bool setupModules)
{
    auto graph = std::make_unique<ZModuleGraph>();
    const int32_t buses = std::min(busCount_, kMaxBuses);
    const int32_t rows = kRows;
    const int32_t s = GetPortStride();
    const int32_t k = std::max(1, GetChannelCount());
    const int32_t inputPorts = GetInputPortCount();
    graph->passThrough.assign(size_t(buses), 0);
    graph->live.assign(size_t(rows) + 1, 0);
    graph->stolen.assign(size_t(rows) + 1, 0);
    graph->written.assign(size_t(rows) + 1, 0);
    if (grid_.size() != size_t(busCount_) * kRows)
        grid_.assign(size_t(busCount_) * kRows, nullptr);

    bool anyActive = false;
    for (auto& slot : slots_)
    {
        slot->graphActive = slot->GetEnabledParameter().GetState();
        anyActive = anyActive || slot->graphActive;
    }
    if (!anyActive)
    {
        std::fill(graph->passThrough.begin(), graph->passThrough.end(), uint8_t(1));
        return graph;
    }

    auto& live = graph->live;
    auto& stolen = graph->stolen;
    auto& written = graph->written;
    auto cell = [&](int32_t b, int32_t r) { return grid_[size_t(b) * kRows + size_t(r)]; };
    live[size_t(rows)] = 0;
    for (int32_t b = 0; b < buses; ++b)
        if (outputEnabled_[size_t(b)] != 0)
            live[size_t(rows)] |= Bit(b);

    auto backwardPass = [&]
    {
        for (int32_t r = rows - 1; r >= 0; --r)
        {
            const uint64_t l = live[size_t(r) + 1];
            live[size_t(r)] = stolen[size_t(r)] = written[size_t(r)] = 0;
            for (int32_t b = 0; b < buses; ++b)
            {
                ZModuleSlot* x = cell(b, r);
                if (x != nullptr && x->graphActive)
                {
                    x->UpdateRouting(b);
                    if ((x->maskOut & l) != 0)
                    {
                        live[size_t(r)] |= x->maskIn;
                        stolen[size_t(r)] |= x->maskSteal;
                        written[size_t(r)] |= x->maskOut;
                    }
                }
                else if ((l & Bit(b)) != 0)
                    live[size_t(r)] |= Bit(b);
            }
        }
    };
    backwardPass();

    if (inputPorts == 0)
    {
        // Without inputs a slot is fed only by buses that some slot before it writes.
        uint64_t carried = 0;
        for (int32_t r = 0; r < rows; ++r)
        {
            for (int32_t b = 0; b < buses; ++b)
            {
                ZModuleSlot* x = cell(b, r);
                if (x == nullptr || !x->graphActive)
                    continue;
                if ((x->maskIn & ~carried) != 0 || (x->maskIn == 0 && x->GetType().GetInputPins() != 0))
                {
                    x->graphActive = false;
                    carried &= ~x->maskOut;
                }
                else
                    carried |= x->maskOut;
            }
            live[size_t(r) + 1] &= carried;
        }
        backwardPass();
    }

    // Per-bus working state (at most 64 buses).
    int32_t phase[kMaxBuses] = {};
    int32_t startSource[kMaxBuses];
    int32_t changedSource[kMaxBuses];
    ZModuleGraph::Processor* lastWriter[kMaxBuses] = {};
    int32_t lastWriterPin[kMaxBuses] = {};
    int32_t writerLatency[kMaxBuses] = {};
    bool readAfterWrite[kMaxBuses] = {};
    bool writtenEver[kMaxBuses] = {};
    const bool sideChain = inputPorts == 2 && inputNames_.size() >= 2;
    for (int32_t b = 0; b < buses; ++b)
        startSource[b] = inputPorts == 0 ? -1 : (sideChain && b >= 3 ? 1 : 0);

    int32_t total = 0;
    for (int32_t r = 0; r < rows; ++r)
    {
        std::fill(writerLatency, writerLatency + kMaxBuses, 0);
        written[size_t(r)] = 0;
        int32_t rowMaximum = 0;
        std::copy(startSource, startSource + kMaxBuses, changedSource);
        for (int32_t b = 0; b < buses; ++b)
        {
            ZModuleSlot* x = cell(b, r);
            if (x == nullptr || !x->graphActive || (x->maskOut & live[size_t(r) + 1]) == 0)
                continue;
            const uint64_t available = x->maskIn & live[size_t(r)];
            if (available != 0)
            {
                written[size_t(r)] |= x->maskOut;
                if (available != x->maskIn && x->GetType().HasVariableInputs())
                    x->UpdateRouting(b);
            }
            else if (x->GetType().GetInputPins() != 0)
                continue;
            else
                written[size_t(r)] |= x->maskOut;

            if (x->NeedsSetup() || setupModules)
                if (x->NeedsSetup())
                    x->SetupModule();
            ZAudioPlugin& module = x->GetModule();
            const int32_t inPins = std::clamp(x->inputCount, 0, buses);
            const int32_t outPins = std::clamp(x->outputCount, 0, buses);
            auto node = std::make_unique<ZModuleGraph::Processor>(*x, inPins, outPins, s);
            x->latency = module.GetTotalLatency();
            rowMaximum = std::max(rowMaximum, x->latency);

            for (size_t i = 0; i < node->inputs.size(); ++i)
                node->inputs[i] = pool_.Silence();
            for (size_t i = 0; i < node->outputs.size(); ++i)
                node->outputs[i] = pool_.Discard();
            for (int32_t i = 0; i < inPins; ++i)
            {
                const int32_t bus = x->ResolveInputBus(i, b);
                const int32_t source = startSource[bus];
                for (int32_t c = 0; c < s; ++c)
                {
                    const int32_t channel = k == 1 && c == 1 ? 0 : c;
                    if (source >= 0)
                        node->inputSources[size_t(i * s + c)] = source * s + channel;
                    else
                        node->inputs[size_t(i * s + c)] = pool_.Buffer(bus, channel, phase[bus]);
                }
                if (source < 0)
                    readAfterWrite[bus] = true;
            }
            for (int32_t j = 0; j < outPins; ++j)
            {
                const int32_t index = x->outputIndex[size_t(j)];
                const int32_t w = index >= 0 && index < buses ? index : b;
                for (int32_t c = 0; c < s; ++c)
                    node->outputs[size_t(j * s + c)] = pool_.Buffer(w, k == 1 && c == 1 ? 0 : c, 1 - phase[w]);
                writerLatency[w] = x->latency;
                lastWriter[w] = node.get();
                lastWriterPin[w] = j;
                readAfterWrite[w] = false;
                writtenEver[w] = true;
            }
            x->wiredInputs = inPins;
            x->wiredOutputs = outPins;

            // MIDI routing; written only when it changes (the audio thread may be forwarding events).
            ZMIDIProcessor& midi = module.GetMIDIProcessor();
            const uint32_t mask = x->midiChannel <= 0 ? 0xFFFFFFFFu : (1u << ((x->midiChannel - 1) & 15));
            if (x->midiInput)
            {
                if (midi.GetChannelMask() != mask)
                    midi.SetChannelMask(mask);
                midi.SetNoteRange(int8_t(std::clamp(x->noteMin, 0, 127)), int8_t(std::clamp(x->noteMax, 0, 127)));
            }
            if (midi.IsEnabled() != x->midiInput)
                midi.SetEnabled(x->midiInput);

            node->analyserChannel =
                x->analyserChannel >= 0 && x->analyserChannel < kAnalyserChannels ? x->analyserChannel : -1;
            node->analyserGain = float(x->analyserGain);
            for (int32_t bus = 0; bus < buses; ++bus)
                if ((x->maskOut & Bit(bus)) != 0)
                    changedSource[bus] = -1;
            graph->nodes.push_back(std::move(node));
        }
        for (int32_t b = 0; b < buses; ++b)
            if ((written[size_t(r)] & Bit(b)) != 0)
                phase[b] = 1 - phase[b];
        if (rowMaximum >= 1 && !graph->nodes.empty())
        {
            auto compensation = std::make_unique<ZModuleGraph::DelayCompensation>();
            compensation->buses.resize(size_t(buses));
            for (int32_t b = 0; b < buses; ++b)
            {
                ZModuleGraph::DelayCompensation::Bus& bus = compensation->buses[size_t(b)];
                bus.delay = rowMaximum - writerLatency[b];
                for (int32_t c = 0; c < k; ++c)
                    bus.buffers.push_back(pool_.Buffer(b, c, phase[b]));
                if (changedSource[b] >= 0)
                {
                    bus.loadPin = changedSource[b];
                    changedSource[b] = -1;
                }
                if (bus.delay > 0)
                    for (int32_t c = 0; c < k; ++c)
                    {
                        auto line = std::make_unique<ZDelayLine>();
                        line->SetDelay(bus.delay);
                        std::fill(line->GetStorage(), line->GetStorage() + line->GetSize(), 0.0f);
                        bus.lines.push_back(std::move(line));
                    }
            }
            graph->nodes.back()->compensation = std::move(compensation);
            total += rowMaximum;
        }
        live[size_t(r) + 1] = ((live[size_t(r)] & ~stolen[size_t(r)]) | written[size_t(r)]) & live[size_t(r) + 1];
        std::copy(changedSource, changedSource + kMaxBuses, startSource);
    }

    bool routedDirectly = false;
    for (int32_t j = 0; j < buses; ++j)
    {
        if ((live[size_t(rows)] & Bit(j)) == 0)
            continue;
        if (j > 0 && !writtenEver[j])
            continue;
        if (total >= 1 || routedDirectly || readAfterWrite[j])
        {
            graph->outputConnections.push_back({j, phase[j], j});
            continue;
        }
        routedDirectly = true;
        if (j == 0 && !writtenEver[0])
        {
            if (inputPorts > 0)
                graph->passThrough[0] = 1;
            continue;
        }
        ZModuleGraph::Processor* writer = lastWriter[j];
        const int32_t pin = lastWriterPin[j];
        for (int32_t c = 0; c < s; ++c)
        {
            const size_t i = size_t(pin * s + c);
            if (c < k)
            {
                writer->outputTargets[i] = c;
                writer->outputs[i] = nullptr;
            }
            else if (k == 1 && c == 1)
                writer->outputs[i] = pool_.Discard();
        }
    }
    graph->latency = total;
    graph->clearOutputs = total > 0;
    return graph;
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
    ZModuleGraph* graph = graph_.load(std::memory_order_seq_cst);
    for (;;)
    {
        graphInUse_.store(graph, std::memory_order_seq_cst);
        ZModuleGraph* again = graph_.load(std::memory_order_seq_cst);
        if (again == graph)
            break;
        graph = again;
    }
    if (graph == nullptr)
    {
        // Not built yet (before the first set-up): silence rather than a half-wired signal.
        for (int32_t c = 0; c < k; ++c)
            signal::Zero(outputs[c], n);
    }
    else
    {
        const ZAudioPluginModular* previous = tlsProcessingHost;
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
    ZModuleGraph* graph = graph_.load(std::memory_order_seq_cst);
    for (;;)
    {
        graphInUse_.store(graph, std::memory_order_seq_cst);
        ZModuleGraph* again = graph_.load(std::memory_order_seq_cst);
        if (again == graph)
            break;
        graph = again;
    }
    if (graph != nullptr)
        for (const auto& node : graph->nodes)
            node->module.UpdateAsleep();
    graphInUse_.store(nullptr, std::memory_order_release);
}
