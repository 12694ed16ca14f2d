#pragma once
// ZDeepverbPlugin: the reverb module ("Deepverb"). Four early-reflection generators (E0..E3), six late-reflection
// generators (L0..L5) whose processor trees are built from algorithm texts, one dynamics section and two
// equaliser sections, combined in serial or parallel topology and mixed with the dry signal.
//
// Threads. Construction, DefineParameters and destruction: the thread that builds the module graph.
// UpdateProcessing, ProcessBasicPlugin, Reset and GetLengthSum: the audio thread or under the processing lock;
// they allocate only when a tree is rebuilt, the channel count changed or a delay line grows. ProcessUpdate,
// Store and StoreParts: the editor thread or under the state locks.

#include "library/core/threads/ZWorkerPool.h"
#include "library/dsp/common/ZWrittenReserve.h"
#include "library/dsp/delay/ZDelayLine.h"
#include "library/dsp/filters/ZFilterDesign.h"
#include "library/modules/reverb/ZBalanceValue.h"
#include "library/modules/reverb/ZChannelOffsetDelay.h"
#include "library/modules/reverb/ZEarlyReflections.h"
#include "library/modules/reverb/ZLateReflections.h"
#include "library/modules/reverb/ZReverbDynamics.h"
#include "library/modules/reverb/ZReverbEqSection.h"
#include "library/modules/reverb/algorithm/ZAlgorithmBudget.h"
#include "library/plugin/ZAudioPlugin.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class ZDeepverbPlugin;

// Builds one late generator's tree with fresh contexts on a worker thread: the text substituted and parsed, the
// tree counted and configured for every channel. The audio thread fills the inputs while the task is idle, queues
// it, and takes the result in whole at a block boundary.
class ZLateBuildTask : public ZTask
{
public:
    ZLateBuildTask(ZDeepverbPlugin& plugin, int32_t index) : plugin_(plugin), index_(index) {}
    void Execute(ZWorkerPool& pool, ZWorkerThread& worker) override;

    // Inputs.
    int32_t count = 0;
    double parameters[3] = {0.0, 0.0, 0.0};
    ZAlgorithmSettings settings;
    // The generator sleeps unheard: the tree's line memory is left unwritten (ConfigureTree).
    bool unwrittenRoom = false;
    // Result: the tree and its contexts (or the contexts a swap gave back), failed when nothing was built.
    ZAlgorithmContextArray result;
    bool failed = false;
    // Failed because the tree would cost more than the budget: the running tree stays.
    bool refused = false;
    std::atomic<bool> ready{false};

private:
    ZDeepverbPlugin& plugin_;
    int32_t index_;
};

class ZDeepverbPlugin : public ZAudioPlugin
{
public:
    static constexpr int32_t kEarlyCount = 4;
    static constexpr int32_t kLateCount = 6;
    // The seed of the module's random sequence (modulation phases), restarted by every Reset.
    static constexpr uint64_t kRandomSeed = 0x27659335;
    // The audition routing of "Mid" and "Side" ("Mid" wins when both are on).
    enum class AuditionMode : int32_t
    {
        None = 0,
        Mid = 1,
        Side = 2,
    };

    ZDeepverbPlugin();
    ~ZDeepverbPlugin() override;

    // ---- Framework operations ----
    // Late algorithms, their configuration and the dynamics processor. Audio thread.
    void UpdateProcessing() override;
    void Setup_Locked() override;
    // Finished background builds come in while the product sleeps too, and lines a size move left behind settle.
    void UpdateAsleepLocked() override;
    void Store(ZStoreContext& context) override;
    bool StoreParts(ZParameter* part, ZStoreContext& context) override;
    void SetupGUI() override;
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override;
    // The product slept n samples: the generators' modulation phases, their trees' oscillators and frames and the
    // piece clock move on as n samples of silence would have moved them, the lines left as they are (silent).
    void ProcessAsleep(int32_t n) override;
    bool KeepsTimeAsleep() const override { return true; }
    void DefineParameters() override;
    void ResetState() override;
    // The base's, with a reset that only stops the background builds: nothing processes after it, so no
    // generator is configured anew just to be freed.
    void Uninitialize() override;
    int32_t GetSleepTail() const override { return GetLengthSum(); }
    // Its own lines, random sequence and tree builds only: the modular host may run the engines of a row in
    // either order.
    bool IsSelfContained() const override { return true; }

    // Samples the output may stay silent while sound still travels through the predelays.
    int32_t GetLengthSum() const;

    // ---- Parts of the definition ----
    void DefineEarlyParameters();
    void DefineLateParameters();
    void DefineDynamicsParameters();
    void DefineEqParameters(int32_t index);

    // ---- Update and reset ----
    void Reset();
    bool BuildAlgorithm(int32_t index, ZAlgorithmContextArray& holder, bool checkChanges);
    // True while lines are left to move at a later configure (see ConfigureTree).
    // settleDue: lines left behind by an earlier configure take their turn now.
    bool ConfigureAlgorithm(int32_t index, ZAlgorithmContextArray& holder, int32_t seed, bool force,
                            bool settleDue = true);
    void UpdateDynamics();
    // The settings record of late generator index from its panel.
    ZAlgorithmSettings FillSettings(int32_t index) const;
    // Fills every context from settings and configures the channels whose context changed (all with force).
    // Without force the nodes may spread a move's line stretches over several configures: a channel with lines
    // left to move is configured again at the next call with settleDue, and the return value is true while any
    // are left. configured (optional) is set when any channel was configured. unwrittenRoom: the memory the lines
    // get is left unwritten, held only once audio reaches it (a generator asleep and unheard).
    static bool ConfigureTree(ZAlgorithmContextArray& holder, const ZAlgorithmSettings& settings, bool force,
                              bool settleDue = true, bool* configured = nullptr, bool unwrittenRoom = false);
    // Asleep and unheard (Multiply at 0 for the second late stages): no audio writes its lines until a control moves,
    // so their memory need not be held before. Set-up or audio thread.
    bool SleepsUnheard(int32_t index) const;
    // The pieces of the process's written reserve the generators' unwritten line memory would take, all at once (a
    // control that wakes every sleeping stage in one block). Set-up thread.
    std::vector<size_t> ListUnwrittenRoom() const;
    // A generator heard again whose tree may lie in unwritten memory: its lines move into written pieces from the
    // reserve, so that its first blocks take no page's first write; with none ready there, they stay and run as they
    // are (the pages taken as audio first writes them). Audio thread, no allocation, no system call.
    void TakeWrittenRoom(ZLateReflections& generator);
    // The reserve the generators claim and take written memory in: the process's, or one of a test's own (from the
    // next set-up on). Set-up thread.
    void UseWrittenReserve(ZWrittenReserve& reserve) { reserve_ = &reserve; }
    // Pieces a wake found no written memory for in the reserve (a diagnostic).
    int64_t GetUnwrittenRoomMisses() const { return roomMisses_.load(std::memory_order_relaxed); }
    // Rebuilds of a running generator go to a worker thread (real time, with workers) instead of the block.
    void SetBackgroundBuilds(bool on) { backgroundBuilds_ = on; }
    // Swaps in finished background builds (the old tree fades out). Audio thread, no allocation.
    void TakeFinishedBuilds();
    // Waits for every background build and takes it. Not on the audio thread (tests, set-up).
    void WaitForBuilds();
    void CancelBuilds();
    void ResetLateGenerators(uint64_t& random);
    void ResetDynamics();
    // The text ParseAlgorithmText receives: "$1".."$3" and brace expressions replaced. Throws ZException for
    // a malformed brace expression.
    // Texts substituted before with the same parameters are taken from what this process kept.
    static ZString SubstituteAlgorithmText(ZString text, const double parameters[3]);
    // The same, always worked out.
    static ZString SubstituteAlgorithmTextAnew(ZString text, const double parameters[3]);

    // ---- Generator stages (audio thread, no allocation) ----
    // destination's blocks overlap neither dry's nor previous's. previous null: silent blocks.
    bool MixGeneratorInput(ZValueParameter* balance, ZValueParameter& cross, const float* const* dry,
                           const float* const* previous, float* const* destination, int32_t n);
    bool ModulateGeneratorInput(ZReverbGeneratorBase& generator, ZValueParameter& depth, ZValueParameter& rate,
                                const float* const* input, float* const* destination, double* phases, int32_t n);
    // polarity: where the Invert switch's ramp stands (1 or -1 at rest).
    void ApplyOutputStage(ZValueParameter& panorama, ZValueParameter& widening, ZValueParameter& predelay,
                          ZSwitchParameter& invert, std::vector<std::unique_ptr<ZGlideDelayLine>>& lines,
                          float& polarity, float* const* buffers, int32_t n);
    void ApplyOutputFilter(ZValueParameter& frequency, ZValueParameter& q, ZFilterType type, float* const* buffers,
                           int32_t n, ZFilterSectionState* states, ZOutputFilterMemory& memory);
    // The generator's high-pass and then its low-pass, each when it is on (ZLateReflections, ZEarlyReflections).
    template <typename Generator>
    void ApplyOutputFilters(Generator& generator, float* const* buffers, int32_t n);
    // outputs = outputs x min(2 - b, 1) + signal x min(b, 1), with the compensation, b ramped over the block.
    void MixBalanceRamped(ZValueParameter& balance, float* const* signal, float* const* outputs, int32_t n,
                          bool compensate);
    void ProcessEqSection(int32_t index, float* const* buffers, const float* const* sideChain, int32_t n);
    void ProcessDynamicsSection(const float* const* dry, const float* const* signal, const float* const* sideChain,
                                float* const* output, int32_t n);

    // ---- Retired trees ----
    // Hands a tree the audio thread no longer uses to the release list (deleted there only when the list is
    // full). Audio thread, no allocation.
    void RetireTree(std::unique_ptr<ZAlgorithmNode> tree);
    // Deletes the retired trees. Any thread but a live audio thread (background builds, the editor refresh, set-up,
    // destruction, and a build in the block where no worker builds, as in an offline render); several may run at
    // once.
    void ReleaseRetiredTrees();
    int32_t CountRetiredTrees() const;

    // ---- Status and editor state ----
    void ProcessUpdate();
    void BuildStatusTexts();
    void StoreTaps(ZEarlyReflections& generator, ZStoreContext& context);
    void UpdateTapVisibility();
    // "Status: <cgreen>Ok" or "Status: <cred>" + the error text.
    static ZString StatusMarkup(const ZString& errorText);

    // ---- Listeners ----
    void OnMidChanged(ZParameterEventPayload* payload);
    void OnSideChanged(ZParameterEventPayload* payload);
    void OnEqSettingChanged(ZParameterEventPayload* payload);
    void OnTapLayoutChanged(ZParameterEventPayload* payload);
    void OnTapChanged(ZParameterEventPayload* payload);
    void OnLateAlgorithmChanged(ZParameterEventPayload* payload);

    int32_t GetModulationSpan() const { return modulationSpan_; }
    bool IsStatusDirty() const { return statusDirty_.load(std::memory_order_acquire); }

    // ---- Members ----
    ZPanelParameter globals;
    ZPercentParameter dryWet;
    ZTimeParameter predelay;
    ZPercentParameter earlyLate;
    ZValueParameter widening;
    ZDecibelParameter gain;
    ZGainParameter volume;
    ZPanParameter panorama;
    ZTimeParameter rightDelay;
    ZSwitchParameter mid;
    ZSwitchParameter side;
    ZSwitchParameter swapLR;
    ZSwitchParameter invert;
    ZSwitchParameter parallel;
    ZSwitchParameter gainCompensation;

    // ---- The generators and sections, for tests and benchmarks ----
    // Their delay lines and arrays are audio-thread state: an editor reaches the module only through its
    // parameters and the snapshots it publishes.
    std::array<ZEarlyReflections, kEarlyCount>& EarlyGenerators() { return early; }
    const std::array<ZEarlyReflections, kEarlyCount>& EarlyGenerators() const { return early; }
    std::array<ZLateReflections, kLateCount>& LateGenerators() { return late; }
    const std::array<ZLateReflections, kLateCount>& LateGenerators() const { return late; }
    std::array<ZReverbEqSection, 2>& EqSections() { return eq; }
    ZReverbDynamics& DynamicsSection() { return dynamics; }
    const ZChannelOffsetDelay& RightDelayLine() const { return rightDelayLine; }
    // Editor thread: shows a generator's taps on a graph (null: none). The first graph connects the 1024 taps'
    // listeners that redraw it: an instance no editor shows (a host's scan, an offline render) never has them.
    void AttachTapsGraph(int32_t generator, ZTapsGraphView* view);

private:
    std::vector<std::unique_ptr<ZGlideDelayLine>> globalPredelayLines;
    ZChannelOffsetDelay rightDelayLine;  // glides to a changed "Right delay"
    std::array<ZEarlyReflections, kEarlyCount> early;
    std::array<ZLateReflections, kLateCount> late;
    ZReverbDynamics dynamics;
    std::array<ZReverbEqSection, 2> eq;
    bool tapListeners_ = false;  // AttachTapsGraph connected the taps' listeners

    // Block scratch for up to capacity samples per channel, prepared at set-up (the audio path never takes
    // more than 1024 samples of stack per buffer).
    void PrepareScratch(int32_t channels, int32_t capacity);

    // ---- One piece of a block, step by step (audio thread, no allocation) ----
    using EqLocation = ZReverbEqSection::Location;
    // What a piece reads once, before its steps.
    struct PieceSettings
    {
        // Where each equaliser section runs; none while its panel is off.
        std::array<std::optional<EqLocation>, 2> eqLocations;
        bool dynamicsFirst = false;  // the dynamics' "Pre" switch
        bool dynamicsOn = false;
        float earlyGain = 1.0f;  // cos of the "Early/late" angle
        float lateGain = 0.0f;  // its sin
        // While the angle moves (gainsMoving), the gains ramp from the ...From ones to earlyGain and lateGain
        // over kGainsRamp samples, rampDone of them before the piece: a gain held for each piece would step the
        // sound at every piece.
        bool gainsMoving = false;
        int32_t rampDone = 0;
        float earlyGainFrom = 1.0f;
        float lateGainFrom = 0.0f;
        bool parallel = false;  // the topology the piece runs (a switch turns it at a dip's middle)
        bool compensate = false;  // "Gain compensation"
        int32_t fadeSamples = 1;  // 20 ms: switch fades and audition blends
        bool wideSteps = false;  // the processor runs the block's 256-bit steps

        bool EqAt(int32_t section, EqLocation where) const { return eqLocations[size_t(section)] == where; }
        bool PreDynamics() const { return dynamicsFirst && dynamicsOn; }
    };
    // The piece's channel views into the scratch.
    struct PieceBanks
    {
        int32_t channels = 0;
        float* generatorInput[kMaxChannels];
        float* module[kMaxChannels];  // zeroed before an early generator first adds its taps into it
        bool moduleZeroed = false;
        float* processedInput[kMaxChannels];
        float* fadingTree[kMaxChannels];  // a replaced late tree's output while it fades out
        const float* const* sideChain = nullptr;
        double* phases = nullptr;  // modulation stage
    };
    // What the generators leave for the closing step.
    struct GeneratorSum
    {
        double modulesRun = 0.0;  // parallel topology
        bool earlyScaled = false;  // serial: the outputs took the early gain already
        bool earlyPending = false;  // parallel, the gains moving: the early generators' sum awaits its gain ramp
    };
    void ProcessPiece(float* const* inputs, float* const* outputs, int32_t n);
    void PrepareBanks(PieceBanks& banks, float* const* inputs);
    PieceSettings ReadPieceSettings() const;
    int32_t SwitchFadeSamples() const;
    // The early side's gain on buffers: the piece's, or its ramp while the gains move.
    void ScaleByEarlyGain(const PieceSettings& settings, float* const* buffers, int32_t channels, int32_t n) const;
    // A late generator's side gain ramped on its output while the gains move (out of the steady path's way).
    [[gnu::noinline]] void RampSideGain(const PieceSettings& settings, bool earlySide, float* const* module,
                                        float* const* outputs, int32_t n, GeneratorSum& sum) const;
    // The gains' ramp from `from` to `to` on the piece's samples, done of its samples before them.
    static void ScaleChannelsRamped(float* const* buffers, int32_t channels, int32_t n, float from, float to,
                                    int32_t done);
    // The Early/Late gains' ramp for a piece of n samples: a move of the angle ramps over kGainsRamp samples,
    // counted across pieces (any block size sounds the same).
    void TakeGainsRamp(PieceSettings& settings, float angle, int32_t n);
    static constexpr int32_t kGainsRamp = 64;
    // The gain done samples into a ramp from `from` to `to`.
    static float GainsRampAt(float from, float to, int32_t done)
    {
        return done >= kGainsRamp ? to : from + (to - from) * (float(done) / float(kGainsRamp));
    }
    // The pieces' glides and ramps forgotten, the late generators' decay corrections too (a reset, asleep): the
    // next piece starts at the values; keepGainsRamp: but for the Early/Late gains' ramp, which silent pieces move on.
    void ForgetPieceRamps(bool keepGainsRamp = false);
    int32_t SamplesToModeTurn() const;
    // The topology's turn: a dip's half, the samples to its middle or end (where pieces are cut), the switch taken
    // or a dip begun as a piece starts, the dip's gain on the generators' sum.
    int32_t TopologyDipHalf() const { return std::max(1, SwitchFadeSamples() / 2); }
    int32_t SamplesToTopologyTurn() const;
    void UpdateTopology();
    bool TopologySwitchHeard() const;
    void ApplyTopologyDip(float* const* outputs, int32_t n);
    float* const* ProcessInputSections(const PieceSettings& settings, PieceBanks& banks, float* const* inputs,
                                       int32_t n);
    // On, or switched off and still fading out.
    static bool EarlyGeneratorRuns(const ZEarlyReflections& generator)
    {
        return generator.early.GetState() || !(generator.base.switchGain <= 0.0f);
    }
    // A tree, on or switched off and still fading out (a replaced tree fading out runs apart from this).
    static bool LateGeneratorRuns(const ZLateReflections& generator)
    {
        return generator.holder.root && (generator.base.active || generator.base.switchGain > 0.0f);
    }
    // Nothing of it would reach the outputs: in series its balance keeps the outputs as they are, in parallel its
    // volume adds nothing.
    static bool LateGeneratorUnheard(const ZLateReflections& generator, bool running, const PieceSettings& settings)
    {
        return running && !generator.fadingRoot && generator.base.switchGain >= 1.0f &&
               (settings.parallel ? RestsAtZero(generator.volume) : RestsAtZero(generator.output));
    }
    // At 0 and not gliding from elsewhere: the value lets nothing through in this piece.
    static bool RestsAtZero(const ZValueParameter& value)
    {
        return value.GetEffectiveValue() <= 0.0 && value.GetPreviousEffective() <= 0.0;
    }
    // outputsZeroed false: the outputs hold anything (the first generator in series, which renders into them).
    void ProcessEarlyGenerator(int32_t index, const PieceSettings& settings, PieceBanks& banks, float* const* input,
                               float* const* outputs, int32_t n, GeneratorSum& sum, bool outputsZeroed);
    // running: LateGeneratorRuns, as the caller found it; called only for a generator running or fading a tree out.
    void ProcessLateGenerator(int32_t index, bool running, const PieceSettings& settings, PieceBanks& banks,
                              float* const* input, float* const* outputs, int32_t n, GeneratorSum& sum);
    static void RunTree(ZAlgorithmNode& root, float* const* input, float* const* into, int32_t channels, int32_t n);
    void EndFadesUnheard(ZLateReflections& generator);
    // ApplyOutputFilter over the samples from..n of the piece, as a piece of their own.
    void ApplyOutputFilterFrom(ZValueParameter& frequency, ZValueParameter& q, ZFilterType type, float* const* buffers,
                               int32_t from, int32_t n, ZFilterSectionState* states, ZOutputFilterMemory& memory);
    // The input fading in over length samples, position of them done (moved on), into into; returns into.
    static float* const* FadeInInput(int32_t& position, int32_t length, float* const* input, float* const* into,
                                     int32_t channels, int32_t n);
    void FadeOutReplacedTree(ZLateReflections& generator, PieceBanks& banks, int32_t n);
    void DrainUnheardGenerator(ZLateReflections& generator, PieceBanks& banks, int32_t n);
    static void SettlePitchNodes(ZAlgorithmNode& root);
    template <typename Generator>
    void ApplyGeneratorOutput(Generator& generator, float* const* buffers, int32_t n);
    void CloseGeneratorPart(const PieceSettings& settings, const GeneratorSum& sum, float* const* outputs, int32_t n);
    void ProcessReverbSections(const PieceSettings& settings, const PieceBanks& banks, float* const* inputs,
                               float* const* outputs, int32_t n);
    void ApplyStereoUtilities(const PieceSettings& settings, int32_t channels, float* const* outputs, int32_t n);
    void ApplyAudition(int32_t channels, float* const* outputs, int32_t n);
    void BlendAudition(int32_t fadeLength, int32_t channels, float* const* outputs, int32_t n);
    AuditionMode AuditionFromSwitches() const
    {
        return mid.GetState() ? AuditionMode::Mid : (side.GetState() ? AuditionMode::Side : AuditionMode::None);
    }

    friend class ZLateBuildTask;
    // Whether new late trees can be built on the shared pool (not in an offline render, nor before the pool runs).
    bool BuildsInBackground() const;
    bool QueueBuild(int32_t index, int32_t count, const double parameters[3]);
    // The budget a new tree of generator index may take: the least of what the module's other trees leave of its
    // budget and what every other tree of the plug-in's reverb modules leaves of theirs. Any thread.
    ZAlgorithmBudgetShare TreeBudget(int32_t index);
    // Generator index's accepted tree takes bytes (0: none) in the module's and the plug-in's counts; throws the
    // refusal, counts unchanged, where another module's build took the room meanwhile. Any thread, no allocation
    // unless it throws.
    void KeepTreeBytes(int32_t index, int64_t bytes);
    // The plug-in's count of tree bytes (the context record's, shared with a host once attached): what the module
    // counted in another before moves along with it (once, whichever thread counts first). Any thread.
    std::atomic<int64_t>& TreeCount();

    bool backgroundBuilds_ = true;
    // Where the module's tree bytes are counted (null while none are).
    std::atomic<std::atomic<int64_t>*> countedIn_{nullptr};
    // A build was queued or is waiting to be, and TakeFinishedBuilds has not yet seen every task idle since.
    bool buildsOut_ = false;
    bool uninitializing_ = false;
    std::array<std::unique_ptr<ZLateBuildTask>, kLateCount> buildTasks_;
    static constexpr int32_t kRetiredSlots = 32;
    std::array<std::atomic<ZAlgorithmNode*>, kRetiredSlots> retired_{};
    std::atomic<bool> statusDirty_{false};
    // What the generators' unwritten line memory would take of the process's reserve, held there while we live.
    ZWrittenReserve* reserve_ = &ZWrittenReserve::Get();
    std::optional<ZWrittenReserve::Claim> roomClaim_;
    std::atomic<int64_t> roomMisses_{0};
    float globalPolarity_ = 1.0f;
    // The "Early/late" angle the gains below were last worked out for (audio thread: pieces read them, and the
    // cosine and sine of a value that stays were a visible part of a short block's cost).
    mutable float gainsAngle_ = std::numeric_limits<float>::quiet_NaN();
    // The angle the pieces' gains move to, and the ramp from the gains they started at (NaN after a reset or
    // asleep: nothing sounded to ramp from).
    float piecesAngle_ = std::numeric_limits<float>::quiet_NaN();
    float gainsRampEarly_ = 1.0f;
    float gainsRampLate_ = 0.0f;
    int32_t gainsRampDone_ = kGainsRamp;
    // Where the parallel gain compensation stands (CloseGeneratorPart), and whether the last piece was compensated
    // (parallel, with the switch on; false after a reset or asleep: the next one starts at its value).
    float compensationGain_ = 1.0f;
    bool compensating_ = false;
    // "Parallel" switched while a second stage is heard: the generators' sum dips to silence over the first half
    // of a switch fade, the topology turns at its silent middle and the sum comes back over the second half (the
    // two topologies feed and sum the stages apart, and turned on one sample they step the sound). -1: no dip.
    int32_t topologyDip_ = -1;
    bool topologyParallel_ = false;  // the topology the pieces run
    mutable float earlyGainOfAngle_ = 1.0f;
    mutable float lateGainOfAngle_ = 0.0f;
    // The audition routing (and swap) in use, the one a change blends from, and how far.
    AuditionMode auditionMode_ = AuditionMode::None;
    bool auditionSwap_ = false;
    AuditionMode auditionFromMode_ = AuditionMode::None;
    bool auditionFromSwap_ = false;
    int32_t auditionFade_ = 1 << 30;
    int32_t modulationSpan_ = 0;
    std::atomic<int32_t> auditionGuard_{0};
    int32_t sideChainIndex_ = 0;
    int32_t scratchCapacity_ = 0;
    int32_t scratchChannels_ = 0;
    // Samples processed, and where the lines a size move left behind take their next turn (-1: none left). The
    // turns keep a fixed spacing in samples, so that a move settles alike whatever the host's blocks.
    int64_t clock_ = 0;
    int64_t settleAt_ = -1;
    static constexpr int32_t kSettleSpacing = 64;
    // While nothing sounds the lines and their weights take what is wanted at once: no stretch or glide is heard.
    bool settleAtOnce_ = false;
    ZFloatArray scratch_;  // banks T, B, W: 3 x channels x capacity
    ZArray<double, 0, ZHeapKind::Aligned32> phaseScratch_;
};

class ZModule;

// The factory of the module type "Deepverb" (the modular host's factory signature): a new reverb module that the
// caller owns. The module object of the library is not needed. Any thread that builds module graphs.
ZAudioPlugin* CreateDeepverbModule(ZModule* module);
