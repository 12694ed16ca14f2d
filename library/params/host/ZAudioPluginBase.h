#pragma once
// ZAudioPluginRoot and ZAudioPluginBase: the part of every plug-in object (and of every hosted module,
// which is a complete plug-in object) that deals with parameters: the defined parameters and their
// storage, the host parameter table with its indexes and names, the road of a value between host,
// editor and processing (automation, gestures, sample-accurate events and interpolation), undo and
// redo, the gain, pan and mix ramps modules apply, and the plug-in's locks and deferred requests.
// The plug-in object (ZAudioPlugin) derives from it and runs the processing chain.
//
// Locks, taken in this order wherever several are needed: the parameter lock (table clear and
// rebuild; try-locked by host changes), the processing lock (try-locked by the audio thread before each
// block; held with waiting by state loads, set-up and undo snapshots), the block lock (held by the audio
// thread while a block runs; taken with waiting when sample-accurate events are queued). The editor
// lock guards the editor window.

#include "library/core/containers/ZArray.h"
#include "library/core/strings/ZStringSet.h"
#include "library/core/threads/ZEvent.h"
#include "library/core/threads/ZLock.h"
#include "library/params/host/ZAutomationEventNode.h"
#include "library/params/host/ZParameterIndexes.h"
#include "library/params/host/ZSharedRowNames.h"
#include "library/params/host/ZUndoHistory.h"
#include "library/params/parameters/ZParameter.h"
#include "library/params/parameters/ZPresetable.h"

#include <atomic>
#include <cassert>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

class ZAudioPluginBase;
class ZAudioPluginInterface;

// How far a search for a stored parameter name goes (ZAudioPluginBase::FindParameter).
enum class ZParameterSearch
{
    kWithFallbacks,
    kConversionsOnly,
};

// The millisecond clock of gestures, undo merging and the time of the last processed block.
class ZMillisecondClock
{
public:
    virtual ~ZMillisecondClock() = default;
    virtual uint64_t NowMilliseconds() const = 0;
    // The system's monotonic clock.
    static ZMillisecondClock& System();
};

// An object that adds parameters of its own to a plug-in's host table (modulation parts, point blocks).
class ZParameterProvider
{
public:
    virtual ~ZParameterProvider() = default;
    // Adds its parameters with ZAudioPluginBase::AddParameter. GUI thread, under the parameter lock.
    virtual void RegisterParameters(ZAudioPluginBase& plugin) = 0;
};

// The processing-wide pool of shared sample buffers a modular host creates for its modules: fifteen lists
// of owned aligned buffers.
struct ZSharedBufferPool
{
    static constexpr int32_t kListCount = 15;
    ZPointerArray<ZFloatArray, 2> lists[kListCount];
    ~ZSharedBufferPool();
};

class ZAudioPluginRoot : public ZPresetable
{
public:
    // Options bits.
    static constexpr uint8_t kOptionFixedOrder = 0x80;  // the table keeps registration order, no names digest
    // State flag bits.
    static constexpr uint8_t kStateSetupDone = 0x04;

    ZAudioPluginRoot(const ZString& productName, const ZString& category);
    ~ZAudioPluginRoot() override;

    // ---- Defined parameters (members of the plug-in classes; not owned) ----
    void AddDefinedParameter(ZParameter* parameter) { defined_.Add(parameter); }
    int32_t GetDefinedCount() const { return defined_.GetCount(); }
    ZParameter& GetDefined(int32_t index) { return *defined_.At(index); }
    const ZArray<ZParameter*>& GetDefinedParameters() const { return defined_; }

    // Saving writes "#" = true (short keys); loading reads the key form from it. Then every defined
    // parameter with kFlagStored loads or saves its state (no common key). Callers hold the plug-in's locks.
    void Store(ZStoreContext& context) override;
    // Stores part and the defined parameters after it up to the next section header; false when part is
    // not a defined parameter.
    virtual bool StoreParts(ZParameter* part, ZStoreContext& context);

    // ---- Flags, names and locks ----
    uint8_t GetOptions() const { return options_; }
    void SetOptions(uint8_t options) { options_ = options; }
    uint8_t GetStateFlags() const { return stateFlags_.load(std::memory_order_relaxed); }

    // Five name forms become name, the last the category; GetName answers the first.
    void SetNameAndCategory(const ZString& name, const ZString& category);
    virtual ZString GetName() const { return names_[0]; }
    const ZString& GetModuleName() const { return names_[1]; }
    const ZString& GetProductName() const { return productName_; }
    const ZString& GetCategory() const { return category_; }

    ZLock& GetBlockLock() { return blockLock_; }
    ZLock& GetProcessingLock() { return processingLock_; }
    ZLock& GetEditorLock() { return editorLock_; }

    // Set by an effective-value change (kFlagUpdatesProcessing); the plug-in's flush clears it and recomputes its
    // state.
    void SetProcessingUpdatePending()
    {
        // Read first: the audio path sets it for every effective change, mostly while it is set already.
        if (!updatePending_.load(std::memory_order_relaxed))
            updatePending_.store(true, std::memory_order_release);
    }
    // Read first: every module asks every block, and mostly nothing is pending (an exchange is a locked write).
    bool TakeProcessingUpdatePending()
    {
        return updatePending_.load(std::memory_order_relaxed) &&
               updatePending_.exchange(false, std::memory_order_acq_rel);
    }

    // The log of converted parameter names (shared with a module's host through the context record).
    ZString& GetReplacementLog() { return context_->replacementLog; }
    // A hosted module takes its host's context record.
    void ShareContextOf(ZAudioPluginRoot& host) { context_ = host.context_; }
    // The shared buffer pool of the context record, created on first call (the modular host calls it).
    ZSharedBufferPool& EnsureSharedState();
    // Bytes the modules sharing the context record (a host's, and those of the hosts nested in it) reserve
    // against one bound they share: the reverb modules' algorithm trees. Any thread.
    std::atomic<int64_t>& GetSharedReservedBytes() { return context_->reservedBytes; }

    // The base event, posted by set-up.
    ZEvent24& GetBaseEvent() { return baseEvent_; }

protected:
    struct ContextRecord
    {
        ZString replacementLog;
        std::unique_ptr<ZSharedBufferPool> sharedBuffers;
        std::atomic<int64_t> reservedBytes{0};
    };

    ZArray<ZParameter*> defined_;
    uint8_t options_ = 16;
    std::atomic<uint8_t> stateFlags_{2};
    ContextRecord ownContext_;
    ContextRecord* context_ = &ownContext_;
    ZLock editorLock_;
    ZString productName_;
    ZString category_;
    ZEvent24 baseEvent_;
    ZString names_[7];
    // In the object, side by side with the flag a block takes next, last: the audio thread tries both locks of
    // every module every block, and what else the block reads of the plug-in object follows (ZAudioPluginBase's
    // first members), so that they share cache lines.
    ZLock blockLock_;
    ZLock processingLock_;
    std::atomic<bool> updatePending_{false};
};

class ZAudioPluginBase : public ZAudioPluginRoot
{
public:
    // Event flag bits.
    static constexpr uint8_t kEventParameterListEnabled = 0x01;
    static constexpr uint8_t kEventFlushPending = 0x04;
    static constexpr uint8_t kEventRebuildSuppressed = 0x08;
    // Plug-in flag bits.
    static constexpr uint8_t kFlagHostChangesImmediate = 0x02;

    // One row of the host parameter table. A row number below the public count is the host's index.
    // The record listens to four events of its parameter (connected by the rebuild). It lives in a block of its table
    // (ZRowBlocks), which knows the table's plug-in, and its last value lies with those of the other rows of its
    // block, eight bytes a row: a walk over every row's last value reads and writes them without reaching the
    // records, and a record holds no pointer to either (an instance holds 24 000 rows).
    class Parameter : public ZWatchList
    {
    public:
        Parameter(ZParameter* parameter, const char* name, bool alias) : alias(alias), parameter(parameter), name(name)
        {
        }
        ~Parameter() override { NotifyDestroyed(); }

        // The value-changed listener: the plug-in's OnParameterChanged with the row and the value.
        void OnValueChanged(ZParameterEventPayload* payload);
        // The gesture listener.
        void OnGesture(ZParameterGesturePayload* payload);
        // The automation-sync listener: sends the value to the host when it moved.
        void OnAutomationChanged(ZParameterEventPayload* payload);
        // The apply-request listener: the plug-in's SetParameterFromGUI.
        void OnEditedFromGUI(ZParameterEventPayload* payload);
        // Forwards an editor gesture to the adapter and the plug-in's edit notifications or context menu.
        void TouchAutomation(int32_t row, ZGestureRecord& gesture);

        // What the host was last told of the row's value (0 until taken).
        double GetLastValue() const { return GetLastValueSlot().load(std::memory_order_relaxed); }
        void SetLastValue(double value) { GetLastValueSlot().store(value, std::memory_order_relaxed); }
        inline std::atomic<double>& GetLastValueSlot() const;
        // The plug-in whose table holds the row.
        inline ZAudioPluginBase* GetOwner() const;

        // The small fields first, in the watch list's last word.
        bool alias;
        bool defined = false;  // the parameter is one the owner defined (set by the rebuild)
        int32_t row = -1;
        ZParameter* parameter;
        const char* name;  // full name, interned in the plug-in's string pool
    };

    ZAudioPluginBase(const ZString& productName, const ZString& category);
    ~ZAudioPluginBase() override;

    // ================= Life cycle (GUI thread unless said) =================
    // Builds the host table, then the names digest.
    virtual void Initialize();
    // Empties the defined parameters and the table.
    virtual void Uninitialize();
    // Said by a host around a module's set-up when its own set-up has just committed the module's defined
    // parameters as rows of its table, and only when the module's commits do nothing beyond storing the
    // values (no work that must follow the module's reset): the module's set-up leaves them.
    void SetRowsCommittedByHost(bool on) { rowsCommittedByHost_ = on; }
    // A module whose parameters' commits only store values sets this (the host may then commit them once).
    bool AreCommitsPlain() const { return commitsPlain_; }
    void SetCommitsPlain(bool on) { commitsPlain_ = on; }
    // Runs with the plug-in locked, after a change of rate, block size or channels: resets the ramps and
    // events, marks set-up done and requests SetupGUI. The thread that sets the plug-in up, holding its locks.
    virtual void Setup_Locked();
    virtual void SetupGUI();
    virtual void SetupGUIContents() {}
    // Sets the flush flag: the next InterpolationPrepare applies every pending curve's end and drops it.
    virtual void UpdateLatency();
    virtual void OnControllerNotification(uint8_t, int32_t) {}
    // After a state load (OnStateLoaded first) or an undo step, on the thread that loaded, still holding the
    // plug-in's locks.
    virtual void OnStateLoaded() = 0;
    virtual void OnStateLoadedGUI() = 0;
    // Applies pending parameter changes to the processing. Audio thread before a block (no allocation but what
    // the class states), or a set-up under the plug-in's locks.
    virtual void UpdateProcessing() {}
    virtual ZString GetInfoText() const { return ZString(); }
    virtual int32_t GetLatency() const { return 0; }
    // The largest latency any value of the parameters can give at the running rate: owners size delays that
    // follow the latency by it, so that automation never grows them on the audio thread.
    virtual int32_t GetLargestLatency() const { return GetLatency(); }
    virtual int32_t GetTailLength() const { return -1; }
    // Clears the processing state. A set-up under the plug-in's locks, or a parameter clear on the GUI thread
    // under the processing and block locks.
    virtual void ResetState() {}

    // ================= Ports =================
    int32_t GetInputPortCount() const { return inputPorts_.load(std::memory_order_relaxed); }
    int32_t GetOutputPortCount() const { return outputPorts_.load(std::memory_order_relaxed); }
    int32_t GetChannelsPerPort() const { return channelsPerPort_.load(std::memory_order_relaxed); }
    void SetPortLayout(int32_t channelsPerPort, int32_t inputPorts, int32_t outputPorts);
    // "In"; with two input ports port 1 is "Sidechain"; with more, "In " + (port + 1).
    virtual ZString GetInputName(int32_t port) const;
    // "Out"; with several output ports "Out " + (port + 1).
    virtual ZString GetOutputName(int32_t port) const;

    // ================= Processing settings =================
    // Any thread: a value's text or a host's query reads it while a set-up on the audio thread sets it.
    double GetSampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }
    // Also derives the meter decay constants.
    void SetSampleRate(double rate);
    int32_t GetChannelCount() const { return channelCount_; }
    void SetChannelCount(int32_t channels) { channelCount_ = channels; }
    int32_t GetGUIRampLength() const { return guiRampLength_; }
    void SetGUIRampLength(int32_t samples) { guiRampLength_ = samples; }
    uint8_t GetPluginFlags() const { return pluginFlags_.load(std::memory_order_relaxed); }
    void SetHostChangesImmediate(bool on);
    // The adapter, null while none is attached (subsystem 8 attaches it).
    ZAudioPluginInterface* GetAdapter() const { return adapter_; }
    // An adapter attached to a built table gets the value listeners its rows went without.
    void SetAdapter(ZAudioPluginInterface* adapter);
    // The host plug-in of a module, null for a top-level plug-in.
    ZAudioPluginBase* GetHostPlugin() const { return hostPlugin_; }
    // The ramp horizon (ZRampHorizon) the plug-in's processing pieces set while one runs, -1 outside them: a module
    // inside such a piece starts from it instead of reading the thread-local slot. Audio thread.
    int32_t GetPieceHorizon() const { return pieceHorizon_; }
    void SetPieceHorizon(int32_t samples) { pieceHorizon_ = samples; }
    void SetHostPlugin(ZAudioPluginBase* host) { hostPlugin_ = host; }
    const ZMillisecondClock& GetClock() const { return *clock_; }
    // Tests and hosted modules replace the clock; it must outlive the plug-in.
    void SetClock(const ZMillisecondClock& clock) { clock_ = &clock; }
    // Stamped by the block processor at the start of every block (any thread; atomic).
    // A module runs inside its host's block, which has just taken the time: one clock read per host block.
    void MarkBlockProcessed()
    {
        lastBlockTime_.store(hostPlugin_ != nullptr && hostPlugin_->clock_ == clock_
                                 ? hostPlugin_->lastBlockTime_.load(std::memory_order_relaxed)
                                 : clock_->NowMilliseconds(),
                             std::memory_order_relaxed);
    }
    uint64_t GetLastBlockTime() const { return lastBlockTime_.load(std::memory_order_relaxed); }
    uint8_t GetEventFlags() const { return eventFlags_.load(std::memory_order_relaxed); }
    void SetEventFlagBits(uint8_t bits, bool on);
    // True once when a rebuild of the parameter list was asked for while rebuilds were suppressed; clears it.
    bool TakeDeferredRebuild() { return rebuildDeferred_.exchange(false, std::memory_order_acq_rel); }

    // ================= Host parameter table =================
    // Appends a row named prefix - parameter name; the parameter's owner becomes this plug-in when it has none.
    Parameter& AddParameter(ZParameter* parameter, const ZString& prefix);
    Parameter& AddParameter(ZParameter* parameter, const ZStringSetPrefix& prefix);
    // Sets the name-length limit (a longer one stays with keepLonger) and, for isPublic >= 0, the
    // host-visible flag; then AddParameter.
    Parameter& AddParameterWithOptions(ZParameter* parameter, const ZString& name, int32_t maxNameLength,
                                       int32_t isPublic, bool keepLonger);
    // A second row for the record's parameter, named prefix - its full name.
    Parameter& AddParameterAlias(const Parameter& record, const ZString& prefix);
    Parameter& AddParameterAlias(const Parameter& record, const ZStringSetPrefix& prefix);
    // Registers the parameters with kFlagRegisteredInGroup (not headers) under the group names of the panel
    // headers met.
    void AddParameterGroup(const ZArray<ZParameter*>& parameters, const ZString& prefix);
    // Lets each provider register; with a prefix the rows it added are renamed prefix - name.
    void AddParameterProviders(const ZArray<ZParameterProvider*>& providers, const ZString& prefix);
    ZArray<ZParameterProvider*>& GetProviders(int32_t list) { return providers_[list & 1]; }
    // Fills the table: the defined parameters as a group, then both provider lists.
    virtual void NameParameters();
    // Hook to reorder rows after naming.
    virtual void UpdateParameterOrder() {}
    // Builds the table while it is empty and the parameter list is enabled: names the rows, puts host-
    // visible rows first (unless the order is fixed), numbers them, connects the records, counts the
    // public rows, takes every last value and commits every effective value.
    virtual void RebuildParameterList(bool resolveLinks);
    virtual void ResolveParameterLinks() {}
    // The memory of a table's rows: made in blocks and destroyed in place, the blocks freed with the table (a
    // table of thousands of rows made as many allocations). A block starts with a line naming the table's plug-in,
    // then holds its rows and after them their last values, side by side on lines of their own; blocks are aligned
    // to their size, so that a row finds its block, and through it its plug-in and its last value, from its address.
    class ZRowBlocks
    {
    public:
        ZRowBlocks() = default;
        ZRowBlocks(const ZRowBlocks&) = delete;
        ZRowBlocks& operator=(const ZRowBlocks&) = delete;
        // Inline, a new block apart: a table makes thousands of rows at each naming. Every row of a table's blocks
        // has the same owner.
        Parameter* Make(ZParameter* parameter, ZAudioPluginBase* owner, const char* name, bool alias)
        {
            if (used_ == kRowsPerBlock) [[unlikely]]
                AddBlock(owner);
            char* block = static_cast<char*>(blocks_.back().get());
            assert(*reinterpret_cast<ZAudioPluginBase**>(block) == owner);
            void* place = block + kRowsOffset + sizeof(Parameter) * used_;
            new (block + kLastValuesOffset + sizeof(std::atomic<double>) * used_) std::atomic<double>(0.0);
            ++used_;
            return new (place) Parameter(parameter, name, alias);
        }

    private:
        friend class Parameter;
        [[gnu::noinline]] void AddBlock(ZAudioPluginBase* owner);
        static constexpr size_t kLineBytes = 64;
        static constexpr size_t kBlockBytes = 32 * 1024;
        static constexpr size_t kRowsOffset = kLineBytes;
        // As many rows as fit with their last values after the header line, a line left for the rows' rounding.
        static constexpr size_t kRowsPerBlock =
            (kBlockBytes - kRowsOffset - kLineBytes) / (sizeof(Parameter) + sizeof(std::atomic<double>));
        static constexpr size_t kLastValuesOffset =
            kRowsOffset + (sizeof(Parameter) * kRowsPerBlock + kLineBytes - 1) / kLineBytes * kLineBytes;
        static char* BlockOf(const Parameter* row)
        {
            return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(row) & ~uintptr_t(kBlockBytes - 1));
        }
        struct FreeBlock
        {
            void operator()(void* block) const { ::operator delete (block, std::align_val_t{kBlockBytes}); }
        };
        std::vector<std::unique_ptr<void, FreeBlock>> blocks_;
        size_t used_ = kRowsPerBlock;
    };
    // The table's rows taken out, still connected, with the names they point into.
    struct ZDetachedRows
    {
        ZPointerArray<Parameter> records;
        std::unique_ptr<ZRowBlocks> blocks;
        std::unique_ptr<ZStringSet> names;
        std::shared_ptr<const ZSharedRowNames> sharedNames;
        int32_t publicCount = 0;
        // The table's change count when it was detached: the walks' lists made for it serve it again.
        uint32_t tableChanges = 0;
        ZDetachedRows() = default;
        ZDetachedRows(ZDetachedRows&&) noexcept = default;
        ZDetachedRows& operator=(ZDetachedRows&&) = delete;
        ~ZDetachedRows() { Drop(); }
        // Deletes the rows (each disconnects) and their names.
        void Drop()
        {
            DeleteRows(records);
            blocks.reset();
            names.reset();
            sharedNames.reset();
        }
    };
    // Empties the table into rows that keep their connections (the caller hands them to
    // RebuildParameterListKeeping, or drops them, which disconnects them).
    ZDetachedRows DetachParameterRows();
    // Destroys the rows and frees the array (their blocks stay for the caller to free): the rows leave their events
    // in groups under one library lock rather than one lock per connection.
    static void DeleteRows(ZPointerArray<Parameter>& rows);
    // RebuildParameterList(false) after a load: when the rows come out the very same as kept's, kept's rows
    // (connected, named) come back and nothing is connected again; true then. Either way kept is left empty.
    bool RebuildParameterListKeeping(ZDetachedRows& kept);
    // Empties the table and its indexes, under the parameter lock.
    void ClearParameters();
    // RebuildParameterList's steps: the rows named and ordered; numbered and connected, the public ones
    // counted (both under the parameter lock); the last values taken and the effective values committed.
    void NameRows();
    void ConnectRows();
    void TakeLastValues(bool resolveLinks);
    // The public count.
    virtual int32_t GetHostParameterCount() const { return publicCount_.load(std::memory_order_relaxed); }
    int32_t GetParameterCount() const { return records_.GetCount(); }
    // Every row's last value becomes its parameter's normalized value (what the host is told after a load).
    void SetLastValuesToValues();
    // The host rows' normalized values as they stand: what the host knows before a load. Control thread;
    // allocates.
    std::vector<double> GetHostRowValues() const;
    // Those values become the rows' last values again, row by row as far as both reach: a load may name the
    // table again (its new rows start at the loaded values), and SendAllAutomation is to tell the host of every
    // value the load changed.
    void SetHostRowLastValues(const std::vector<double>& values);
    Parameter& GetRecord(int32_t row) { return *records_.At(row); }
    // The parameter of a row, null outside the table.
    ZParameter* GetParameter(int32_t row) const;
    // The row of a parameter, or -1.
    int32_t IndexOfParameter(const ZParameter* parameter);
    // The row of a full name, or -1. An empty name or one that names nothing is not found; a missing name
    // shows one warning box and tries "Band 1 " + name.
    int32_t FindParameterIndex(const ZString& name);
    // Silent: pointer to the row in the index, or null.
    const int32_t* LookupParameterName(const ZString& name);
    ZString GetParameterFullName(int32_t row) const;
    // The name a host sees: "Size (Reverb 1 - Early)" for "Reverb 1 - Early - Size"; raw gives the full name.
    ZString GetParameterDisplayName(int32_t row, bool raw) const;
    // A stored (possibly older) name -> row through the chain of conversions, a substring search and a
    // word-similarity fallback; conversions are logged. -1 when nothing matches or the table is empty.
    // kConversionsOnly stops after the conversions, silent about a name they do not find (a link to a
    // parameter that is gone, which a fallback would bind to an unrelated one).
    int32_t FindParameter(ZString name, ZString* foundName = nullptr,
                          ZParameterSearch search = ZParameterSearch::kWithFallbacks);
    // One line of the replacement log: requested name, "   >>>>   ", the row's full name (empty outside the
    // table), "   (similarity!)" when only similar.
    void LogParameterReplacement(const ZString& requested, int32_t row, bool bySimilarity);
    // Rewrites a name of an older version; true when it did.
    virtual bool RenameParameter(ZString&) { return false; }
    // The owner chain's names, outermost first, joined by " - ".
    ZString GetModulePath() const;
    virtual bool IsParameterModulated(int32_t) const { return false; }
    ZLock& GetParameterLock() { return parameterLock_; }
    // The parameter lock for a host's read of values, texts or the table: a thread that runs blocks only tries
    // it (false while it is busy), any other waits (a host change or a load holds it briefly), so that a read on
    // the host's UI thread never answers with a made-up value. Released with Unlock(kLockExclusive).
    bool LockParametersForHostRead();

    // The MD5 (as 32 hexadecimal characters) of the host-visible rows' raw display names; empty with the
    // fixed order or without an adapter.
    ZString GetParameterNamesDigest() const;
    // Tells the adapter when the names changed (or when forced).
    void CheckParameterNames(bool force);
    const ZString& GetNamesDigest() const { return namesDigest_; }

    // ================= Automation and gestures =================
    // The value-changed handler of a row: sends a moved value to the host and records it for undo.
    virtual void OnParameterChanged(int32_t row, double value);
    // Whether the rows listen to their parameters' value changes (OnParameterChanged): without an adapter the
    // base has nothing to do with them, and a module's table (thousands of rows, at every level of hosts
    // above it too) then connects no such listener. A class that follows them itself says so.
    virtual bool HearsParameterChanges() const { return adapter_ != nullptr; }
    virtual void OnParameterEditBegin(int32_t, double) {}
    // Closes the open undo step, so a new gesture starts a new step.
    virtual void OnParameterEditEnd(int32_t row, double value);
    // The parameter's context menu; true when shown.
    virtual bool ShowParameterMenu(int32_t, void*) { return false; }
    // An editor change: ramped over the GUI ramp length while audio runs, else applied at once.
    void SetParameterFromGUI(int32_t row, double value);
    // A host change at time (host samples into the next block); forwards a module's parameter to its module.
    // On an audio thread the change is dropped while a load holds the parameter or processing lock; any other
    // thread waits for them (at most a block while audio runs, which holds the processing lock). One that a brief
    // hold of the processing lock outlasts (a graph rebuilt beside the audio) is kept for the next block.
    void SetParameterFromHost(int32_t time, int32_t row, double value);
    // The host changes kept from the audio thread while a brief hold outlasted its wait, applied at the start of
    // the next block that holds the processing lock. Audio thread.
    bool HasDeferredHostChanges() const { return deferredCount_.load(std::memory_order_relaxed) != 0; }
    void ApplyDeferredHostChanges();
    // Keeps a change for ApplyDeferredHostChanges, and forgets the kept one a newer change replaces. Parameter
    // lock held.
    void DeferHostChange(int32_t row, double value);
    void ForgetDeferredHostChange(int32_t row);
    // Marks the calling thread as one that runs blocks, for good: host changes on it never wait for a lock.
    // The block processor calls it at every block, an adapter before it hands a block's changes over.
    static void MarkAudioThread() noexcept;
    static bool IsAudioThread() noexcept;
    // The automation-in-progress counter (held while values go to the host).
    std::atomic<int32_t>& GetAutomationCounter() { return automationCounter_; }
    // Our own values on their way to the host: while the counter is above 0 the host's echoes are ignored. The
    // end never takes the counter below 0 and never undoes another thread's begin.
    void BeginOwnAutomation() { automationCounter_.fetch_add(1, std::memory_order_acq_rel); }
    void EndOwnAutomation();

    // ================= Sample-accurate events (audio thread inside a block, block lock held) =================
    // Queues a change (time in host samples from the start of the next block; kBlockEnd for the block end)
    // or applies it at once when it is due now or events are off. Any thread; waits for the block lock only
    // while another thread holds it, except on an audio thread, which applies the value at once then (a save
    // holds the lock); allocates nothing once the table is built. A step holds the value up to its time and
    // jumps there instead of ramping toward it.
    void SetParameterEdited(int32_t time, int32_t row, double value, bool step = false);
    // Before the block: applies every curve at time 0; the length of the first sub-block.
    // Without a curve and a flush (most blocks of most modules) inline: what the full pass would leave.
    int32_t InterpolationPrepare(int32_t blockLength, int32_t& subBlockLimit, int32_t smoothLimit)
    {
        if ((GetEventFlags() & kEventFlushPending) == 0 && pending_.IsEmpty())
        {
            restOfBlock_ = 0;
            endEventQueued_ = false;
            return subBlockLimit < blockLength ? subBlockLimit : blockLength;
        }
        return InterpolationPrepareCurves(blockLength, subBlockLimit, smoothLimit);
    }
    // After a sub-block of processed samples: the length of the next one (at most nextLimit).
    int32_t InterpolationProcess(int32_t processed, int32_t nextLimit)
    {
        if (pending_.IsEmpty())
        {
            restOfBlock_ -= processed;
            return nextLimit;
        }
        return InterpolationProcessCurves(processed, nextLimit);
    }
    // After the block.
    void InterpolationFinish()
    {
        if (pending_.IsEmpty())
        {
            restOfBlock_ = 0;
            return;
        }
        InterpolationFinishCurves();
    }
    // Moves every pending curve to the free list.
    void RecyclePendingEvents();
    // Drops the row's pending curve.
    void CancelPendingEvent(int32_t row);
    void SetSampleAccurateEvents(bool on) { sampleAccurate_.store(on, std::memory_order_relaxed); }
    void SetEventsBlocked(bool blocked) { eventsBlocked_.store(blocked, std::memory_order_relaxed); }
    // Oversampling: a host time t becomes t x multiplier + offset processing samples.
    void SetEventTimeMapping(int32_t multiplier, int32_t offset);
    int32_t GetPendingEventCount() const { return pending_.GetCount(); }
    int32_t GetFreeEventCount() const { return free_.GetCount() + int32_t(freshEnd_ - freshNodes_); }
    int32_t GetRestOfBlock() const { return restOfBlock_; }
    // Makes sure count nodes wait in the free list (off the audio path).
    void ReserveEventNodes(int32_t count);
    // The rows the audio thread may give a curve to at once (a row holds one node at most), never more than the
    // table's: the host's rows (counted at the table on top, which hands its rows' changes down to the modules'
    // tables), the rows the plug-in itself edits on the audio thread (SetAudioEditedRows) and kAudioEventSpare
    // for listeners editing there. Other threads allocate a node when none waits; the audio thread never does
    // (the value then takes effect at once, as when the block lock is busy).
    int32_t GetAudioEventRowCount() const;
    static constexpr int32_t kAudioEventSpare = 64;
    // Rows beyond the host's that the plug-in edits on the audio thread (its MIDI controllers' targets).
    void SetAudioEditedRows(int32_t rows) { audioEditedRows_ = rows < 0 ? 0 : rows; }

    // ================= Undo and redo (GUI thread) =================
    // Records the value a row had before an edit; rapid edits merge into one step.
    void UndoStore(int32_t row, double oldValue);
    // Records a settings snapshot; without keepIdentical a snapshot equal to the last one is dropped.
    void UndoStoreSettings(bool keepIdentical);
    void Undo();
    void Redo();
    void ApplyUndoStep(ZUndoStep& step);
    ZUndoHistory& GetUndoHistory() { return undo_; }
    void SetUndoButtons(ZParameterView* undoButton, ZParameterView* redoButton);
    std::atomic<int32_t>& GetUndoSuppression() { return undoSuppression_; }
    // Shared by every plug-in of the process.
    static std::atomic<int32_t>& GetGlobalUndoSuppression();
    ZUndoStep* GetOpenStep() const { return openStep_; }
    // Whether the host changed a row of the open step since the editor last set it: the last value the host
    // was told is then not the one this editor left. The editor's later edits of the row become a step of their
    // own, whose undo returns to the host's value (the earlier step still returns to the value before them).
    bool HostMovedOpenStepRow(int32_t row, double lastValue) const;
    // The value an edit left a row of the open step at.
    void NoteOpenStepEdit(int32_t row, double value);

    // ================= Latency (subsystem 6 completes these) =================
    // Reports the total latency when it changed (or forced); false when the plug-in refuses the check.
    bool CheckLatency(bool rebuildLines, bool force);
    // The plug-in's latency over the oversampling factor, plus the oversampler's latency; and the same of its
    // largest latency.
    int32_t ComputeTotalLatency();
    int32_t ComputeLargestTotalLatency();
    virtual bool IsLatencyCheckAllowed() const { return true; }
    // The oversampler's latency in host samples (brought up to date first); 0 without oversampling.
    virtual int32_t GetOversamplerLatency() { return 0; }
    // Rebuilds the bypass delay lines after a latency change (called with both locks held).
    virtual void RebuildBypassDelays() {}
    // Switches the latency countdown off.
    virtual void OnLatencyChanged() { latencyCountdown_.store(-1, std::memory_order_relaxed); }
    // Any thread: a host's latency query or a set-up on the audio thread reads it while a load may set it.
    int32_t GetOversamplingFactor() const { return oversamplingFactor_.load(std::memory_order_relaxed); }
    void SetOversamplingFactor(int32_t factor)
    {
        oversamplingFactor_.store(factor < 1 ? 1 : factor, std::memory_order_relaxed);
    }
    bool IsLatencyReporting() const { return latencyReporting_; }
    void SetLatencyReporting(bool on) { latencyReporting_ = on; }
    int32_t GetReportedTotalLatency() const { return totalLatency_; }
    void SetReportedTotalLatency(int32_t total) { totalLatency_ = total; }
    std::atomic<int32_t>& GetLatencyCountdown() { return latencyCountdown_; }
    bool IsOffline() const { return offline_; }
    void SetOffline(bool offline) { offline_ = offline; }

    // ================= Gain, pan and mix ramps (audio thread; no allocation, no lock) =================
    // Channel arrays hold GetChannelCount() pointers to float blocks of n samples.
    void UpdateMeterExponential(ZValueParameter& meter, double level, int32_t n);
    void UpdateMeterLinear(ZValueParameter& meter, double level, int32_t n);
    void UpdateMeterReduction(ZValueParameter& meter, double gain, int32_t n);
    void CopyChannels(float* const* source, float* const* destination, int32_t n) const;
    void ClearChannels(float* const* channels, int32_t n) const;
    void ScaleChannels(float* const* channels, int32_t n, float factor) const;
    void ApplyGainRampInPlace(ZParameter& gain, float* const* channels, int32_t n, double scale);
    void ApplyGainRampPowerInPlace(ZParameter& gain, float* const* channels, int32_t n, double scale, double exponent);
    void ApplyGainRamp(ZParameter& gain, float* const* source, float* const* destination, int32_t n, double scale,
                       bool accumulate);
    static void ApplyGainRampChannel(const float* source, float* destination, int32_t n, double start, double step,
                                     bool accumulate);
    void ApplyGainRampSingle(ZParameter& gain, const float* source, float* destination, int32_t n, double scale,
                             bool accumulate);
    void ApplyGainPanRamped(ZParameter& gain, ZValueParameter& pan, float* const* source, float* const* destination,
                            int32_t n, double scale, double panOffset, bool accumulate);
    // Volume and panorama, then gain, from source to destination. A volume at unity and a centred pan at rest
    // (most blocks) would only copy: the gain then reads the source itself, one pass instead of two.
    void ApplyVolumePanThenGain(ZParameter& volume, ZValueParameter& pan, ZParameter& gain, float* const* source,
                                float* const* destination, int32_t n);
    void ApplyPanRamped(ZValueParameter& pan, const float* sourceLeft, const float* sourceRight, float* destLeft,
                        float* destRight, int32_t n, bool accumulate);
    void ApplyPanLawRamped(ZValueParameter& pan, ZValueParameter& panLaw, const float* sourceLeft,
                           const float* sourceRight, float* destLeft, float* destRight, int32_t n, bool accumulate);
    void MixDryWetRamped(ZValueParameter& mix, float* const* dry, float* const* wet, int32_t n, bool equalPower);
    void BlendTwoSignalsRamped(ZValueParameter& blend, float* const* first, float* const* second, int32_t n,
                               bool compensate);
    void ApplyStereoAmountRamped(ZValueParameter& amount, float* left, float* right, int32_t n, bool modeFlag);

    // ================= Deferred requests =================
    // The ten request events E0 .. E9 by slot. E2, E3, E7 and E9 belong to the plug-in object; slot 8 is not
    // used: the controller notification carries 32 bytes (GetControllerEvent).
    enum class Request : int32_t
    {
        ClearParameters = 0,
        RebuildParameters = 1,
        // Executed before and after a load builds the parameter table again (payload sender: the plug-in), so
        // that views of the table (editor controls, a host of this plug-in) refresh.
        ParameterListChanging = 2,
        ParameterListChanged = 3,
        SetupGUI = 4,
        SetupGUIContents = 5,
        UpdateLatency = 6,
        PluginSeven = 7,
        ControllerUnused = 8,
        PluginNine = 9,
    };
    static constexpr int32_t kRequestCount = 10;
    ZEvent24& GetRequestEvent(Request which) { return requestEvents_[size_t(which)]; }
    ZEvent24& GetParameterListChangingEvent() { return GetRequestEvent(Request::ParameterListChanging); }
    ZEvent24& GetParameterListChangedEvent() { return GetRequestEvent(Request::ParameterListChanged); }
    ZEvent32& GetControllerEvent() { return controllerEvent_; }
    // A child's request to rebuild: fires this plug-in's E1 unless rebuilding is suppressed.
    void OnChildParametersChanged(ZEvent24::PayloadType* payload);

protected:
    // The passes of the interpolation steps over the pending curves.
    int32_t InterpolationPrepareCurves(int32_t blockLength, int32_t& subBlockLimit, int32_t smoothLimit);
    int32_t InterpolationProcessCurves(int32_t processed, int32_t nextLimit);
    void InterpolationFinishCurves();
    // Event handlers.
    void OnClearParametersRequest(ZEvent24::PayloadType* payload);
    void OnRebuildParametersRequest(ZEvent24::PayloadType* payload);
    void OnSetupGUIRequest(ZEvent24::PayloadType* payload);
    void OnSetupGUIContentsRequest(ZEvent24::PayloadType* payload);
    void OnUpdateLatencyRequest(ZEvent24::PayloadType* payload);
    void OnControllerRequest(ZEvent32::PayloadType* payload);

    // Queues E4 {plug-in} (and the base event) when listened to and not pending.
    void PostSetupGUIRequest();
    // A host whose alias rows are rows of modules it sets up after itself: each module's set-up commits their
    // effective values, so this one's leaves them.
    void SetAliasRowsSetUpByModules(bool on)
    {
        aliasRowsSetUpByModules_ = on;
        ++tableChanges_;
    }
    bool aliasRowsSetUpByModules_ = false;
    bool rowsCommittedByHost_ = false;
    bool commitsPlain_ = false;
    void RefreshUndoButtons();
    // Node helpers (block lock held).
    ZAutomationEventNode* FindPendingNode(int32_t row) const;
    ZAutomationEventNode* TakeFreeNode();
    void ApplyNodeValue(const ZAutomationEventNode& node);
    void ScheduleAutomationEvent(int32_t time, int32_t row, double value, bool step = false);
    // Every pending curve jumps to its last value and is dropped; the flush request is cleared.
    void FlushPendingCurves();
    // Makes sure a node waits for every row the audio thread may edit (GetAudioEventRowCount).
    void ReserveEventNodesForTable();
    // The row whose words resemble the name most (lowest row on a tie; 0 with no resemblance).
    int32_t FindMostSimilarRow(const ZString& name);
    void RenameRow(int32_t row, const ZString& name);

private:
    // Appends a row of the given interned name (AddParameter's shared tail).
    Parameter& AddRow(ZParameter* parameter, const char* interned);

    // What every block reads (a module's too, some twenty-six times a host block), first and so right after the
    // root's block locks, in as few cache lines as they fit.
    // The port layout is written again by every set-up (a load ends with one) and read by the audio thread before
    // its try-locks: atomics.
    std::atomic<int32_t> channelsPerPort_{2};
    std::atomic<int32_t> inputPorts_{1};
    std::atomic<int32_t> outputPorts_{1};
    int32_t channelCount_ = 1;
    std::atomic<int32_t> oversamplingFactor_{1};
    ZAudioPluginBase* hostPlugin_ = nullptr;
    const ZMillisecondClock* clock_;
    std::atomic<uint64_t> lastBlockTime_{0};
    std::atomic<double> sampleRate_{0};
    std::atomic<int32_t> latencyCountdown_{-1};
    int32_t pieceHorizon_ = -1;
    int32_t restOfBlock_ = 0;  // of the sample-accurate events' block
    std::atomic<int32_t> deferredCount_{0};  // of deferred_ (below, away from what every block reads)
    std::atomic<uint8_t> eventFlags_{kEventParameterListEnabled | 0x02};
    bool endEventQueued_ = false;
    bool offline_ = false;
    ZAutomationEventList pending_;  // (block lock; a block reads its count)
    ZAudioPluginInterface* adapter_ = nullptr;

    // Processing settings.
    double meterDecay_ = 0;  // exp(-1 / rate)
    double meterDecayPower_ = 1;  // meterDecay_ to the power meterDecayLength_
    int32_t meterDecayLength_ = -1;  // -1: not worked out for this rate
    // The pan law's gain for the decibels last asked (ApplyPanLawRamped; audio thread): one power per change.
    double panLawDecibels_ = 0;
    double panLawGain_ = 0;
    bool panLawKnown_ = false;
    // meterDecay_ to the power n, kept for the last n. Audio thread.
    double MeterDecayOver(int32_t n);
    double meterFall_ = 0;  // 40 / rate
    std::atomic<uint8_t> pluginFlags_{0};
    int32_t guiRampLength_ = 0;

    // Deferred requests E0 .. E9, indexed by Request.
    ZEvent24 requestEvents_[kRequestCount];
    ZEvent32 controllerEvent_;

    // Host table.
    ZLock parameterLock_;
    ZPointerArray<Parameter> records_;
    // Walks over every row, packed: per row its record, its parameter and the lines beyond the parameter's head
    // that its commit and value reach. What Setup_Locked commits, in row order: the rows it commits (but those
    // whose commit does nothing, ZCommitsNothing), and those among them that this plug-in did not define (what is left
    // when the host committed the defined ones); and every row, for the last values. A set-up or load of thousands of
    // rows then reads no row's record and asks for the memory of the rows ahead (each is a cache miss after a while of
    // audio) instead of waiting for each. After the table changed (tableChanges_ moved on) the commit lists are made
    // again by its second set-up (the first walks the rows themselves) and the list of every row by its first walk.
    // Each walk keeps the lines its own step reaches: a commit reads the value (its object's binding and variable)
    // and writes the effective value and the ramp origin; a last value reads the position (the value object to its
    // range and shape, and the variable) and writes the row's last value (beside the others of its block, not in the
    // record). A plain value parameter (ZPlainValueParameter) is committed and read without its virtual calls:
    // neither its head nor, for the position, its value field is reached.
    // The lines are offsets from the parameter (32 bytes a row, half a line, where pointers took 56): a hint's
    // line that lies farther than 1 GB from it is the head again; a plain row's value object that does is read
    // through its virtual call.
    struct CommitLines
    {
        ZParameter* parameter;
        int32_t fields, fieldsEnd, value, variable, effective;
        bool plain;
    };
    struct ValueLines
    {
        std::atomic<double>* last;  // the row's last value (its block's slot)
        ZParameter* parameter;
        // A plain row's value object (an even offset), or for another row the line of its fields with the lowest
        // bit set (the byte below an odd address lies on its line).
        int32_t positionOrFields;
        int32_t value, valueEnd, variable;
    };
    static_assert(sizeof(CommitLines) == 32 && sizeof(ValueLines) == 32);
    std::vector<CommitLines> commitRows_;
    std::vector<CommitLines> commitUndefinedRows_;
    std::vector<ValueLines> allRows_;
    uint32_t tableChanges_ = 0;
    uint32_t commitRowsMadeAt_ = ~0u;
    uint32_t commitRowsSetUpAt_ = ~0u;  // the table the last set-up that walked the rows themselves saw
    uint32_t allRowsMadeAt_ = ~0u;
    void PrepareCommitRows();
    static ZParameter::HotLines MakeHotLines(const ZParameter& parameter);
    std::unique_ptr<ZRowBlocks> rowBlocks_ = std::make_unique<ZRowBlocks>();
    std::unique_ptr<ZStringSet> namePool_ = std::make_unique<ZStringSet>();
    // The kept names of the table's kind that rows point into (null: none), and the naming under way (NameRows):
    // each name made is compared in order with the kept ones, or recorded to be kept when the kind has none yet.
    std::shared_ptr<const ZSharedRowNames> sharedNames_;
    struct Naming
    {
        std::shared_ptr<const ZSharedRowNames> kept;
        const ZSharedRowNames::Name* keptNames = nullptr;
        int32_t keptCount = 0;
        std::vector<ZSharedRowNames::Name> made;
        int32_t next = 0;
        bool active = false;
    };
    Naming naming_;
    // The name a row takes for the text just made in the pool: the kept text at its place in the naming when the two
    // are equal (the pool's copy given back), else the text itself.
    const char* ShareRowName(const char* made);
    ZParameterNameIndex nameIndex_;
    ZParameterObjectIndex objectIndex_;
    ZNameWordCache wordCache_;
    ZArray<ZParameterProvider*> providers_[2];
    std::atomic<int32_t> publicCount_{0};
    ZString namesDigest_;
    std::atomic<bool> rebuildDeferred_{false};

    // Automation.
    std::atomic<int32_t> automationCounter_{0};

    // Sample-accurate events (block lock).
    std::atomic<bool> eventsBlocked_{false};
    std::atomic<bool> sampleAccurate_{true};
    int32_t timeMultiplier_ = 1;
    int32_t timeOffset_ = 0;
    ZAutomationEventList free_;
    // The blocks ReserveEventNodes made, their pages faulted in when made (freed after the lists are emptied). A
    // node is written when first taken, so that reserving one for each of a table's thousands of rows writes one
    // byte per page, not every node: [freshNodes_, freshEnd_) of the last block were never taken; the others sit
    // in the two lists.
    std::vector<std::unique_ptr<unsigned char[]>> nodeBlocks_;
    ZAutomationEventNode* freshNodes_ = nullptr;
    ZAutomationEventNode* freshEnd_ = nullptr;
    int32_t audioEditedRows_ = 0;

    // Undo.
    ZUndoHistory undo_;
    ZUndoStep* openStep_ = nullptr;
    // The values the editor left the open step's rows at (tracked for that step only; compared, never followed).
    ZArray<ZUndoStep::Entry, 0> openStepLeft_;
    const ZUndoStep* openStepLeftOf_ = nullptr;
    uint64_t lastEditTime_ = 0;
    ZParameterView* undoButton_ = nullptr;
    ZParameterView* redoButton_ = nullptr;
    std::atomic<int32_t> undoSuppression_{1};

    // Latency.
    bool latencyReporting_ = true;
    int32_t totalLatency_ = 0;

    // Host changes kept from the audio thread (SetParameterFromHost), the latest per row, read and written under
    // the parameter lock. A change beyond the room is dropped, as during a load. Last: no block
    // reads them but after such a hold; every block reads their count (above).
    struct DeferredHostChange
    {
        int32_t row;
        double value;
    };
    static constexpr int32_t kDeferredHostChanges = 64;
    DeferredHostChange deferred_[kDeferredHostChanges] = {};
};

inline std::atomic<double>& ZAudioPluginBase::Parameter::GetLastValueSlot() const
{
    char* const block = ZRowBlocks::BlockOf(this);
    const size_t index =
        size_t(reinterpret_cast<const char*>(this) - block - ZRowBlocks::kRowsOffset) / sizeof(Parameter);
    return *std::launder(reinterpret_cast<std::atomic<double>*>(block + ZRowBlocks::kLastValuesOffset +
                                                                sizeof(std::atomic<double>) * index));
}

inline ZAudioPluginBase* ZAudioPluginBase::Parameter::GetOwner() const
{
    return *reinterpret_cast<ZAudioPluginBase* const*>(ZRowBlocks::BlockOf(this));
}
