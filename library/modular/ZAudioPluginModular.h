#pragma once
// ZAudioPluginModular: the modular host. It places module slots on a grid of buses (parallel signal paths: 6,
// 16 or 32) and 16 rows (processing steps), turns the grid into a processing graph and runs it once per block,
// and stores the grid. ZAudioPluginModularFX is the variant with a side-chain input: the product's base and the
// "Modular" module type.
//
// Threads and hand-over. Grid edits (AddModule, a state load, Uninitialize) run on the control thread under the
// topmost plug-in's locks, so no block runs meanwhile. A graph rebuild runs on the control thread while audio
// keeps running: it builds a new ZModuleGraph next to the running one, swaps it in with one atomic store, waits
// until the audio thread has left the old one (at most one block) and frees it. The audio thread takes no lock
// and allocates nothing for the graph; it announces the graph it runs in an atomic (a hazard pointer).
// A worker's rebuild beside the audio builds while its hold lets the blocks through, and keeps them out only to
// take over where the running graph's fades stand (PrepareGraphs).

#include "library/core/threads/ZLock.h"
#include "library/core/threads/ZWorkerPool.h"
#include "library/modular/ZAudioPluginWithFX.h"
#include "library/modular/ZModuleGraph.h"
#include "library/multiparams/modulators/ZModulatorHost.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ZMultiParameterHost;

class ZAudioPluginModular : public ZAudioPluginModuleHost
{
public:
    static constexpr int32_t kRows = 16;
    static constexpr int32_t kMaxBuses = 64;
    // Start of the random sequence modules draw their defaults from while a state loads.
    static constexpr uint64_t kLoadRandomSeed = 0x4D6F64756C6Full;
    static constexpr int32_t kAnalyserChannels = 16;

    // The registry and rename tables are filled here; secondFamily chooses the nested hosts' factories.
    ZAudioPluginModular(ZModule* module, bool secondFamily);
    ~ZAudioPluginModular() override;

    // ================= Plug-in operations (each names its thread: they run on several) =================
    // The base's, then every slot goes (DestroyGraph). Control thread; takes the grid-edit locks.
    void Uninitialize() override;
    // Sizes the bus output flags and the grid to the bus count. Control thread, from Initialize.
    void DefineParameters() override;
    // The base's parts, then GetModulatorCount() modulators. Control thread, from Initialize.
    void CreateParts() override;
    // The base's rows, then the modulators' (before the layers above add the multiparameters). The thread that
    // builds the parameter table (Initialize, or a load that changed the parameters), under the parameter lock.
    void NameParameters() override;
    // The base's links, then the modulators' targets. The thread that builds the table or takes its values, under
    // the parameter lock.
    void ResolveParameterLinks() override;
    // The modulators' block generation for one sub-block. Audio thread, no allocation, no blocking lock.
    void ProcessModulation(float* const* inputs, int32_t n) override;
    // A block the plug-in sleeps through: the modulators advance (their phases and envelopes move on without
    // input), then the modules hear of the samples (PassAsleepToModules). Audio thread.
    void ProcessAsleep(int32_t n) override;
    bool KeepsTimeAsleep() const override { return true; }
    // The base's note handling, then the modulators'. Audio thread.
    void ProcessNote(ZMIDINoteMessage& message) override;
    // The modulators in the store. The thread that loads or saves, holding the plug-in's locks.
    int32_t GetLFOCount() const override { return modulators_.GetCount(); }
    void StoreLFO(int32_t index, ZStoreContext& context, bool parameters) override;
    void ResetLFO(int32_t index) override { modulators_.ResetModulator(index); }
    ZModulatorHost& GetModulators() { return modulators_; }
    // Modules set up, bus buffers sized, analyser channels reset, graph rebuilt. Plug-in locks held.
    void Setup_Locked() override;
    // Runs the current graph. Audio thread, no allocation, no lock.
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override;
    // The modules of the current graph update without processing. Audio thread, no allocation, no lock.
    void UpdateAsleepLocked() override;
    void TakeRampOrigins() override;
    // The multiparameters' glides end on their targets as well. The thread that sets the plug-in up or loads a
    // state, after its set-up; never while processing.
    void RequestFirstBlockSettle() override;
    // The current graph's latency. Any thread (an atomic).
    int32_t GetLatency() const override { return graphLatency_.load(std::memory_order_relaxed); }
    // The modular store: the grid, then the base plug-in store. The thread that loads or saves, holding the
    // plug-in's locks (a load's grid edits take the grid-edit locks as well).
    void Store(ZStoreContext& context) override;
    // Runs a rebuild that an "Enabled" switch requested. Control thread.
    bool PrepareDeferredUpdate() override { return TryRebuildGraph(); }
    // A load rebuilds the parameter table: the parameter lock comes first.
    bool UsesSharedLocks() const override { return true; }
    // With the class's multiparameters-only setting: every listed parameter hidden from the host, every
    // multiparameter's value shown. The thread that builds the parameter table, under the parameter lock.
    void UpdateParameterOrder() override;
    // The multiparameters of GetMultiParameters in the plug-in's store and in its compact form. This and the
    // four below: the thread that loads or saves, holding the plug-in's locks.
    void StoreMultiParameterSettings(ZStoreContext& context) override;
    void StoreMultiParameterLinks(ZStoreContext& context) override;
    // The base's clear; true when a multiparameter's loaded settings made or dropped its range parameters.
    bool ClearParametersAndQuery() override;
    int32_t GetMultiParameterValueCount() override;
    double GetMultiParameterValue(int32_t index) override;
    // Clamped to each multiparameter's range and pushed to its targets, twice over the list; random triggers,
    // multiparameters that drive others and those not stored (in presets: not stored in presets) are left.
    void ApplyMultiParameterValues(const double* values, int32_t count, bool preset) override;

    // ================= Registry =================
    // The type whose id, then short or display name, equals name (case and accents ignored), or null.
    const ZModuleType* FindModuleTypeExact(const ZString& name) const;
    // FindModuleTypeExact, then along the type-alias chain (bounded by the number of types).
    const ZModuleType* FindModuleType(const ZString& name) const;
    // base + " " + the smallest n from 1 that no slot's instance name carries.
    ZString MakeUniqueModuleName(const ZString& base) const;
    ZModule* GetModuleObject() const { return moduleObject_; }

    // ================= Grid edits (control thread) =================
    // Places a new module of type on (bus, row), replacing what the cell held. recordEdit: a user's edit (undo
    // step, graph rebuild); otherwise a step of a load (the caller rebuilds). Throws "Cell ({0}, {1}) is
    // outside the grid." for a position outside the grid, and what the module's factory throws. stateFollows (a
    // load's step): the caller loads the slot's state next and then calls its module's BuildDeferredRows.
    ZModuleSlot& AddModule(int32_t bus, int32_t row, const ZModuleType& type, bool recordEdit,
                           bool stateFollows = false);
    // The first slot whose instance name equals id; throws "Module with id {0} has not been found.".
    ZModuleSlot& FindModuleByID(const ZString& id) const;
    ZModuleSlot* GetCell(int32_t bus, int32_t row) const;
    bool GetCellPosition(const ZModuleSlot& slot, int32_t& bus, int32_t& row) const;
    // Deletes the graph and every slot; every cell becomes empty. Takes the topmost plug-in's parameter,
    // processing and block locks, then the rebuild lock (the order of every grid edit).
    void DestroyGraph();

    // ================= Graph =================
    // Builds a new graph from the grid and swaps it in. setupModules: modules not yet set up are set up first.
    // A rebuild that finds another one running (or is called from inside this host's processing) only marks a
    // rebuild as pending. Control thread; audio keeps running.
    void RebuildGraph(bool setupModules);
    // RebuildGraph(true), then a latency change is reported (the host's set-up runs again), or only flagged for
    // the interface timer's check without report.
    void RebuildGraphLocked(bool report = true);
    // Runs a pending rebuild, or one for a module whose latency changed; false before the first set-up.
    // report: a latency the rebuild changed is reported to the host now (the control thread); otherwise the
    // interface timer's next latency check reports it, and the rebuild is a worker's beside the audio (the graphs
    // built with the blocks let through: PrepareGraphs); false also when the audio moved on meanwhile and they
    // are to be built again.
    bool TryRebuildGraph(bool report = true);
    // In real time, a rebuild still pending after a block (a switch the host moved on the audio thread) runs on a
    // worker of the shared pool: the interface timer that would run it ticks only where the host gives a GUI
    // thread one (an open editor, a VST 3 run loop). The topmost host, audio thread, no allocation.
    void AfterChunk() override;
    // Marks the graph for a rebuild that the control thread's next update runs (the topmost plug-in's adapter
    // is asked for one). Any thread, no allocation.
    void RequestRebuild();
    bool IsRebuildPending() const { return rebuildPending_.load(std::memory_order_acquire); }
    // This host's or a nested one's (the topmost host hears of every request). Any thread.
    bool IsAnyRebuildPending() const
    {
        return IsRebuildPending() || nestedRebuildPending_.load(std::memory_order_acquire);
    }
    int32_t GetGraphVersion() const { return graphVersion_.load(std::memory_order_acquire); }
    // The current graph; for tests and the editor on the control thread (a rebuild may replace it).
    const ZModuleGraph* GetGraph() const { return graph_.load(std::memory_order_acquire); }
    ZBusBufferPool& GetBusPool() { return pool_; }
    ZAnalyserChannel& GetAnalyserChannel(int32_t index) { return analysers_[index]; }
    // The slots' meters are measured only while something reads them: a reader announced here (an editor that
    // shows meters, for this host's and every nested host's slots) or a meter-mode multiparameter that follows
    // a parameter. Testing every meter's listeners instead cost a few cache misses per slot and block. Any
    // thread.
    void AddMeterReader() { meterReaders_.fetch_add(1, std::memory_order_relaxed); }
    void RemoveMeterReader() { meterReaders_.fetch_sub(1, std::memory_order_relaxed); }
    bool HasAnalyserChannels() const { return analysersReady_; }
    // A slot was muted: the graph reads the slots' mute from the next block on. Any thread.
    void NoteSlotMuted() { slotMuted_.store(true, std::memory_order_relaxed); }

    // ================= Settings =================
    int32_t GetBusCount() const { return busCount_; }
    void SetBusCount(int32_t buses);
    int32_t GetRowCount() const { return kRows; }
    bool IsBusOutputEnabled(int32_t bus) const { return outputEnabled_[size_t(bus)] != 0; }
    void SetBusOutputEnabled(int32_t bus, bool on) { outputEnabled_[size_t(bus)] = on ? 1 : 0; }
    std::vector<ZString>& GetInputNames() { return inputNames_; }
    ZModuleNoteMemory& GetNoteMemory() { return noteMemory_; }
    int32_t GetMultiParameterCount() const { return multiParameterCount_; }
    void SetMultiParameterCount(int32_t count) { multiParameterCount_ = count; }
    int32_t GetModulatorCount() const { return modulatorCount_; }
    void SetModulatorCount(int32_t count) { modulatorCount_ = count; }
    // The multiparameters of this host, for the banks' update lists; null until the multiparameter layer
    // attaches them. Any thread (the audio thread through GetMotionLimit); it allocates nothing and takes no lock.
    virtual ZMultiParameterHost* GetMultiParameters() { return nullptr; }
    // Where the first of the multiparameters' glides arrives. Audio thread, no allocation, no lock.
    int32_t GetMotionLimit() override;
    // Whether a node's slot lets a note through (channel, note range, pedal acceptance, velocity, bypass).
    bool AcceptsMIDIEvent(int32_t node, const ZMIDINoteMessage& message) const;

    // ---- Store pieces ----
    void StoreOutputEnabled(uint8_t& flag, ZStoreContext& context);

protected:
    // ProcessAsleep's two steps. A plug-in whose controls glide passes the samples on after its own update, so
    // that the modules hear them with the piece's values, as a processed piece runs with them.
    void ProcessAsleepHost(int32_t n);
    // The modules (a nested host's too) hear of n samples that went by without them, each once. Audio thread.
    void PassAsleepToModules(int32_t n);

    // The locks of a grid edit, in the one order: the topmost plug-in's parameter, processing and block locks,
    // then this host's own three (a nested host), then the rebuild lock. All re-entrant for the holder.
    class EditLocks
    {
    public:
        explicit EditLocks(ZAudioPluginModular& host);

    private:
        ZAudioPlugin& top_;
        ZLockGuard topParameters_;
        ZLockGuard topProcessing_;
        ZLockGuard topBlock_;
        ZLockGuard parameters_;
        ZLockGuard processing_;
        ZLockGuard block_;
        ZLockGuard rebuild_;
    };

    // The product's base settings (called first by the product's constructor).
    void InitProductBase();
    // The grid part of the store (both directions).
    void StoreGrid(ZStoreContext& context);
    void LoadGrid(ZXMLNode& source);
    void ImportSingleModule(ZXMLNode& source);
    void FillRegistry(bool secondFamily);
    // Builds the graph for the current grid (the rebuild lock is held); null when nothing was built.
    std::unique_ptr<ZModuleGraph> BuildGraph(bool setupModules);
    void AddDrainNodes(ZModuleGraph& graph);
    // The rebuild's per-bus working state.
    struct GraphBuildState
    {
        int32_t buses = 0;
        int32_t stride = 0;  // the port stride S
        int32_t channels = 1;  // K, at least 1
        int32_t phase[kMaxBuses] = {};  // which of the bus's two buffers holds its signal
        // The plug-in input pin a bus still carries (-1: a bus buffer), at the row's start and as the row
        // changes it.
        int32_t startSource[kMaxBuses] = {};
        int32_t changedSource[kMaxBuses] = {};
        ZModuleGraph::Processor* lastWriter[kMaxBuses] = {};
        int32_t lastWriterPin[kMaxBuses] = {};
        int32_t writerLatency[kMaxBuses] = {};  // in the current row
        bool readAfterWrite[kMaxBuses] = {};  // the bus's last written signal is read by a later node
        bool writtenEver[kMaxBuses] = {};
        int32_t totalCompensation = 0;
    };
    // The running graph, announced as in use until graphInUse_ is cleared. Audio thread.
    ZModuleGraph* AnnounceGraphInUse();
    // UpdateRampOrigins of every module of the graph. Audio thread.
    static void ModulesTakeRampOrigins(const ZModuleGraph& graph);
    // Asleep, every fade is complete at once. Audio thread.
    void FinishFadesAsleep();
    // The steps of BuildGraph.
    void TakeFadeGains();
    bool MarkGraphActiveSlots();
    ZModuleSlot* GridCell(int32_t bus, int32_t row) const { return grid_[size_t(bus) * kRows + size_t(row)]; }
    void BackwardPass(ZModuleGraph& graph, int32_t buses);
    void DropUnfedSlots(ZModuleGraph& graph, int32_t buses);
    void AddGraphRow(ZModuleGraph& graph, GraphBuildState& state, int32_t row, bool setupModules);
    // False when the slot is skipped (nothing it needs is live).
    bool AddSlotNode(ZModuleGraph& graph, GraphBuildState& state, ZModuleSlot& slot, int32_t bus, int32_t row,
                     bool setupModules, int32_t& rowMaximum);
    void RouteSlotMIDI(ZModuleSlot& slot);
    void AddDelayCompensation(ZModuleGraph& graph, GraphBuildState& state, int32_t rowMaximum);
    void RouteGraphOutputs(ZModuleGraph& graph, GraphBuildState& state);
    // Publishes graph and frees the one it replaces after the audio thread has left it, with the graphs retired
    // before. Rebuild lock held.
    void SwapGraph(std::unique_ptr<ZModuleGraph> graph);
    // The same, keeping the graph it replaces for TakeRetiredGraphs: a rebuild beside the audio holds the processing
    // lock briefly, and a free may wait there on the allocator while another thread holds it through a system call
    // (an engine laying out its lines), long enough for the host's block to pass dry. Rebuild lock held.
    void SwapGraphRetiringOld(std::unique_ptr<ZModuleGraph> graph);
    // The installed graph's predecessor, once the audio thread no longer runs it.
    std::unique_ptr<ZModuleGraph> ExchangeGraph(std::unique_ptr<ZModuleGraph> graph);
    static constexpr size_t kRetiredGraphs = 4;
    using RetiredGraphs = std::array<std::unique_ptr<ZModuleGraph>, 4 * kRetiredGraphs>;
    // ---- A rebuild beside the audio (a worker's) ----
    // Building allocates, and an allocation can wait milliseconds on another thread's system call: longer than the
    // host's block waits for a brief hold (it passes dry). So the worker builds the new graphs, here and in the
    // nested hosts, while its hold of the processing lock lets the blocks through (ZLock::BeginBesideHold; loads,
    // set-ups and edits stay out), and only then keeps the blocks out to swap them in, taking the fade gains and
    // drain counts where the running graphs stand. The rebuild locks taken for the build are kept until the
    // rebuild ends (in locks, tried only). A host whose rebuild lock is busy, or whose switched-on module needs a
    // set-up first, builds with the blocks kept out, as any other rebuild.
    void PrepareGraphs(std::vector<ZLockGuard>& locks);
    // The graph PrepareGraphs built, set where the running graph stands, if what it was built from still holds
    // (the switches, which modules take part and fade, the drains, the latencies); otherwise null, and the caller
    // builds. stale: it no longer holds only because the audio moved on (a fade or a drain ended, a switch
    // moved): the worker builds it again beside the blocks. Processing and rebuild locks held; no allocation.
    std::unique_ptr<ZModuleGraph> TakePreparedGraph(bool& stale);
    // A prepared graph that was not taken, here and in the nested hosts, is freed. Rebuild locks held.
    void DropPreparedGraphs();
    // The latency a prepared node takes: a module that runs now is not asked (its latency may move as it runs);
    // the check before the graph is taken asks it.
    int32_t PreparedLatency(ZModuleSlot& slot);
    // What a slot's part in the prepared graph was decided on.
    struct PreparedSlot
    {
        float fadeGain = 0;
        float fadeInputGain = 0;
        bool enabled = false;
        bool builtEnabled = false;  // before the build: TakeFadeGains sets it again when the graph is taken
        bool drained = false;
    };
    std::unique_ptr<ZModuleGraph> prepared_;
    std::vector<PreparedSlot> preparedSlots_;
    int32_t preparedVersion_ = 0;
    bool preparing_ = false;  // BuildGraph runs beside the audio: MIDI routes and drain counts wait for the lock

    // Moves the graphs retired here and in the nested hosts into freed, to be freed once the processing lock is left
    // (those past freed's room wait for the next time). Processing lock held: the nested hosts stay.
    void TakeRetiredGraphs(RetiredGraphs& freed, size_t& count);
    void ProcessGraph(const ZModuleGraph& graph, float* const* inputs, float* const* outputs, int32_t n);

    ZModule* moduleObject_;
    int32_t busCount_ = 6;
    std::vector<ZModuleSlot*> grid_;  // bus * kRows + row; the slot list owns the slots
    std::vector<uint8_t> outputEnabled_;
    std::vector<ZString> inputNames_;
    int32_t multiParameterCount_ = 4;
    int32_t modulatorCount_ = 0;
    ZModuleNoteMemory noteMemory_;
    ZModulatorHost modulators_{*this};

    ZLock rebuildLock_;  // serialises rebuilds and grid edits; never taken by the audio thread
    std::atomic<int32_t> rebuildGuard_{0};
    std::atomic<bool> rebuildPending_{false};
    std::atomic<bool> nestedRebuildPending_{false};  // of a host below, told the topmost
    std::atomic<ZModuleGraph*> graph_{nullptr};
    std::atomic<const ZModuleGraph*> graphInUse_{nullptr};
    // Graphs a rebuild replaced, freed once the processing lock is left (under the rebuild lock).
    std::array<std::unique_ptr<ZModuleGraph>, kRetiredGraphs> retiredGraphs_;
    // The topmost host slept (or was set up) since this host last processed a block: a rebuild then fades nothing
    // in or out.
    std::atomic<bool> sleptSinceProcessing_{false};
    std::atomic<int32_t> graphVersion_{0};
    std::atomic<int32_t> graphLatency_{0};
    std::atomic<int32_t> meterReaders_{0};
    bool blockMetersRead_ = false;  // this block's: a reader of this host or of the one processing it
    std::atomic<bool> slotMuted_{false};  // one of the slots was muted once (kept)
    ZBusBufferPool pool_;
    ZAnalyserChannel analysers_[kAnalyserChannels];
    bool analysersReady_ = false;

    // The real-time rebuild on a worker (AfterChunk).
    class RebuildTask final : public ZTask
    {
    public:
        explicit RebuildTask(ZAudioPluginModular& host) : host_(host) {}
        void Execute(ZWorkerPool& pool, ZWorkerThread& worker) override;

    private:
        ZAudioPluginModular& host_;
    };
    RebuildTask rebuildTask_{*this};
    // Waits until no rebuild task is queued or running. Before the edit locks are taken: a running rebuild may
    // wait for them.
    void CancelRebuildTask();
};

class ZAudioPluginModularFX : public ZAudioPluginModular
{
public:
    ZAudioPluginModularFX(ZModule* module, int32_t buses);
    ~ZAudioPluginModularFX() override;

    // A hosted one takes the multiparameter and modulator counts of its host; then the modular definition.
    void DefineParameters() override;
    // "Input", with two input ports also the side-chain name; then the base.
    void CreateParts() override;
    const ZString& GetSideChainName() const { return sideChainName_; }

private:
    ZString sideChainName_{"Sidechain"};
};

// Factories of the nested hosts (the registry's "Modular" types).
ZAudioPlugin* CreateModularFX(ZModule* module);
ZAudioPlugin* CreateModularFX16(ZModule* module);
ZAudioPlugin* CreateModularFX32(ZModule* module);
ZAudioPlugin* CreateModularFXFull(ZModule* module);
ZAudioPlugin* CreateModularAlt(ZModule* module);
ZAudioPlugin* CreateModularAlt16(ZModule* module);
ZAudioPlugin* CreateModularAlt32(ZModule* module);
