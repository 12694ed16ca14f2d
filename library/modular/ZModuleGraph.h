#pragma once
// ZModuleGraph: the processing graph of a modular host, built from its grid by ZAudioPluginModular::RebuildGraph.
// A graph is immutable once built: an ordered list of nodes (one per module that takes part), the output
// connections, the pass-through flags and the delay compensations, all pointing into the host's bus buffer pool.
// The host swaps a finished graph in atomically; the audio thread picks it up at the start of its next block.
//
// ZBusBufferPool: two buffers (phase 0 and 1) per bus and channel, plus a silent and a discard buffer; sized at
// the host's set-up only.

#include "library/core/containers/ZArray.h"
#include "library/dsp/delay/ZDelayLine.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

class ZAudioPlugin;
class ZAudioPluginModular;
class ZModuleSlot;

class ZBusBufferPool
{
public:
    // channels: 2 when the host has fewer than 3, else its count. length: samples per buffer.
    void Resize(int32_t buses, int32_t channels, int32_t stride, int32_t length);
    bool IsEmpty() const { return buffers_.empty(); }
    int32_t GetStride() const { return stride_; }
    int32_t GetChannels() const { return channels_; }
    int32_t GetLength() const { return length_; }
    // Bus buffer of (bus, channel, phase); channels beyond the prepared ones get the discard buffer.
    float* Buffer(int32_t bus, int32_t channel, int32_t phase);
    // Read by unwired input pins; nobody writes it.
    float* Silence() { return silence_.Items(); }
    // Written by unwired output pins and by a mono host's second channel; nobody reads it.
    float* Discard() { return discard_.Items(); }

private:
    std::vector<std::unique_ptr<ZFloatArray>> buffers_;  // (bus * stride + channel) * 2 + phase
    ZFloatArray silence_;
    ZFloatArray discard_;
    int32_t buses_ = 0;
    int32_t channels_ = 0;
    int32_t stride_ = 0;
    int32_t length_ = 0;
};

// An analyser channel a slot feeds with its module's first output pin.
struct ZAnalyserChannel
{
    int32_t storedCount = 0;
    int32_t channelCount = 0;
    std::vector<ZFloatArray> buffers;

    // Sizes the buffers at set-up so that feeding never allocates.
    void Prepare(int32_t channels, int32_t length);
    // False (nothing changed) when more samples than n are stored for the same channel count: the caller adds.
    // Otherwise the stored count becomes n (limited to the prepared length) and the caller copies.
    bool Reserve(int32_t n, int32_t channels);
};

// The peaks of the buffers metered in this block, so that a buffer one node's output meter measured is not
// measured again by the input meters that read it. An entry holds only while its buffer is unchanged: the graph
// forgets every buffer a node may write and everything when a delay compensation runs. Audio thread.
class ZBufferPeaks
{
public:
    void Clear() { count_ = 0; }
    // False when the buffer has no peak noted.
    bool Find(const float* buffer, float& peak) const
    {
        for (int32_t i = 0; i < count_; ++i)
            if (buffers_[i] == buffer)
            {
                peak = peaks_[i];
                return true;
            }
        return false;
    }
    // Noted only while there is room; a buffer left out is simply measured again.
    void Note(const float* buffer, float peak)
    {
        if (count_ < kCapacity)
        {
            buffers_[count_] = buffer;
            peaks_[count_++] = peak;
        }
    }
    // The buffers were (or may have been) written. Inline: every module's block asks it, mostly with nothing
    // noted (no meter reads).
    void Forget(float* const* buffers, size_t count)
    {
        if (count_ > 0)
            ForgetNoted(buffers, count);
    }

    // A meter's root and decibel figures of its combined peak: the next meter of the very same peak (a reader
    // of the buffers its writer metered) takes them. They depend on the peak alone, so they outlast Clear.
    bool FindLevels(float peak, double& root, double& decibels) const
    {
        if (!levelsNoted_ || std::bit_cast<uint32_t>(peak) != std::bit_cast<uint32_t>(levelPeak_))
            return false;
        root = levelRoot_;
        decibels = levelDecibels_;
        return true;
    }
    void NoteLevels(float peak, double root, double decibels)
    {
        levelPeak_ = peak;
        levelRoot_ = root;
        levelDecibels_ = decibels;
        levelsNoted_ = true;
    }

private:
    void ForgetNoted(float* const* buffers, size_t count);

    static constexpr int32_t kCapacity = 16;
    const float* buffers_[kCapacity] = {};
    float peaks_[kCapacity] = {};
    int32_t count_ = 0;
    float levelPeak_ = 0;
    double levelRoot_ = 0;
    double levelDecibels_ = 0;
    bool levelsNoted_ = false;
};

// What a block passes to every node.
struct ZModuleBlockContext
{
    ZAudioPluginModular* host = nullptr;
    float* const* inputs = nullptr;
    float* const* outputs = nullptr;
    int32_t n = 0;
    int32_t channels = 0;  // K
    int32_t stride = 0;  // S
    ZBufferPeaks* peaks = nullptr;  // the graph's, for this block
    bool metersRead = false;  // the slots meter
    bool mutesRead = false;  // a slot of the host was muted once: the nodes read their slots' mute
};

class ZModuleGraph
{
public:
    struct OutputConnection
    {
        int32_t bus;
        int32_t phase;
        int32_t output;
    };

    // Delays every bus after the last node of a row whose modules differ in latency.
    class DelayCompensation
    {
    public:
        struct Bus
        {
            int32_t delay = 0;
            int32_t loadPin = -1;  // a plug-in input pin copied into the bus first, or -1
            std::vector<float*> buffers;  // the bus's channels in its current phase
            std::vector<std::unique_ptr<ZDelayLine>> lines;
        };
        // Audio thread, no allocation: the lines were sized when the graph was built.
        void Apply(const ZModuleBlockContext& context);
        std::vector<Bus> buses;
    };

    // One node: a slot's module with its pins' buffers.
    class Processor
    {
    public:
        Processor(ZModuleSlot& slot, int32_t inputPins, int32_t outputPins, int32_t stride);

        // Runs the module for one block; see ZModuleGraph::Process. Audio thread, no allocation.
        void Process(const ZModuleBlockContext& context);

        // What each block reads comes first, in as few cache lines as the node allows.
        ZModuleSlot& slot;
        ZAudioPlugin& module;
        int32_t inputPins;
        int32_t outputPins;
        int32_t modulePorts;  // pointer slots per side: max(pins, module ports, host buses)
        // The module's total latency when the graph was built (its slot's then): the check before each block
        // compares it without reading the slot.
        int32_t latency = 0;
        int32_t analyserChannel = -1;
        float analyserGain = 1.0f;
        std::unique_ptr<DelayCompensation> compensation;

        // A module that left a live graph runs on silence into buffers of its own, unheard, until its output has
        // been quiet for quietNeeded samples, or for longest samples at most (switched off to save work, a reverb
        // of a minute's decay must not keep its cost that long); then its slot counts as drained. Switched on again
        // meanwhile, it goes on from what its sound decayed to, not from what it held when it left.
        void MakeDrain(int32_t stride, int32_t length, int32_t quietNeeded, int32_t longest, float* silence,
                       float* discard);
        bool IsDrain() const { return drainLength_ > 0; }
        // A module switched on or off fades in or out: each output pin moves from what its bus carries without the
        // module (fadeInputs: the input pin of the same bus; else fadeBuses: the bus as an earlier row left it, or
        // silence) to the module's output, by step a sample from gain toward target. Reaching 0 asks for the
        // rebuild that leaves the module out (until then it holds still offline); live, only once its input has
        // faded out as well, at the same pace, unheard (then it runs on silence until the rebuild).
        // One that joins hears its input fade in as well, from inputGain up to 1 (into buffers of length samples
        // of its own): a delay's or a reverb's first echo comes after the output's fade, and would otherwise start
        // on a step.
        void SetFade(float gain, float inputGain, float target, float step, int32_t stride, int32_t length,
                     float* silence, float* discard);
        // Fading, or faded out and waiting for the rebuild that leaves the module out.
        bool HasFade() const { return fade_; }
        // SetFade was called: the node can take other gains toward the same target.
        bool IsFadeSet() const { return fadeSet_; }
        // The gains where the node of the running graph stands now, for a graph built beside the audio that is
        // about to replace it (SetFade's buffers were sized for them). No allocation.
        void RetakeFade(float gain, float inputGain);
        // Asleep nothing sounds: the fade is complete at once.
        void FinishFade(ZAudioPluginModular& host);
        // Any thread: a graph built beside the audio reads the running graph's gains.
        float GetFadeGain() const { return fadeGain_.load(std::memory_order_relaxed); }
        float GetInputGain() const { return inputGain_.load(std::memory_order_relaxed); }
        void SetDrainQuietNeeded(int32_t quietNeeded) { drainQuietNeeded_ = std::max(quietNeeded, 1); }
        // The quiet and the time a drain of the same module in the graph before this one counted.
        void TakeDrainProgress(const Processor& before)
        {
            drainQuiet_ = std::min(before.drainQuiet_, drainQuietNeeded_);
            drainLeft_ = before.drainLeft_;
        }

    private:
        // Only the pointers from the plug-in's pins change from block to block: after the first block resolved
        // them all, a block resolves those between the first and the last entry with a source (or target).
        bool resolved_ = false;
        int32_t drainLength_ = 0;
        int32_t drainQuiet_ = 0;
        int32_t drainQuietNeeded_ = 0;
        int32_t drainLeft_ = 0;
        // Scales the input pins into fadeScratch_ while the input fades in (out: fades out); the module's input
        // pointers.
        float* const* FadeInputsIn(const ZModuleBlockContext& context, bool out = false);
        std::vector<ZFloatArray> fadeScratch_;
        std::vector<float*> fadeInputPointers_;
        // A drain, or a module faded out live, runs on silence (or in: its fading input) into buffers of length
        // samples of its own.
        void PrepareUnheard(int32_t stride, int32_t length, float* silence, float* discard);
        void RunUnheard(const ZModuleBlockContext& context, float* const* in = nullptr);
        int32_t unheardLength_ = 0;
        std::vector<float*> unheardInputs_;  // the pool's silence
        std::vector<ZFloatArray> unheardBuffers_;
        std::vector<float*> unheardOutputs_;  // the buffers, then the pool's discard
        // Sets fade_: whether the output or the input fades (or waits faded out).
        void UpdateFade() { fade_ = GetFadeGain() != 1.0f || fadeTarget_ != 1.0f || GetInputGain() != 1.0f; }
        bool fade_ = false;
        bool fadeSet_ = false;
        std::atomic<float> fadeGain_{1.0f};
        std::atomic<float> inputGain_{1.0f};
        float fadeTarget_ = 1.0f;
        float fadeStep_ = 1.0f;
        size_t sourcesBegin_ = 0;
        size_t sourcesEnd_ = 0;
        size_t targetsBegin_ = 0;
        size_t targetsEnd_ = 0;

    public:
        std::vector<int32_t> inputSources;  // >= 0: index into the plug-in's input pointers
        std::vector<int32_t> outputTargets;  // >= 0: index into the plug-in's output pointers
        std::vector<float*> blockInputs;  // this block's resolved pointers
        std::vector<float*> blockOutputs;
        std::vector<float*> inputs;  // pin * stride + channel
        std::vector<float*> outputs;
        float* discard = nullptr;
        std::vector<int32_t> fadeInputs;  // pin * stride + channel: an index into blockInputs, or -1
        std::vector<float*> fadeBuses;  // where fadeInputs has none: a bus buffer, or null (silence)

    private:
        // Bypassed with skip-when-bypassed, or after the module threw: input pin j to output pin j, the rest
        // silent.
        void CopyInputsToOutputs(const ZModuleBlockContext& context);
        void ProcessDrain(const ZModuleBlockContext& context);
        void ApplyFade(const ZModuleBlockContext& context);
        // Drops the noted peaks of every buffer the module may have written. Inline: every node asks it every
        // block, mostly with nothing noted.
        void Forget(const ZModuleBlockContext& context)
        {
            if (context.peaks != nullptr)
                context.peaks->Forget(blockOutputs.data(), blockOutputs.size());
        }
    };

    // The nodes in order (each independent run backwards every other block), the compensation, then the output
    // connections into output pin 0. The caller did the pass-through copy. Audio thread, no allocation.
    void Process(const ZModuleBlockContext& context);
    // After the nodes are final: the runs of consecutive self-contained nodes that read nothing another of the
    // run writes and write nothing another reads or writes (but the sink every unwired output pin writes, while no
    // node reads it), with no compensation, analyser feed or plug-in pin.
    void FindIndependentRuns(const float* sink);

    // Nodes [begin, end) of one independent run (two nodes at least).
    struct NodeRun
    {
        uint32_t begin;
        uint32_t end;
    };
    std::vector<NodeRun> independentRuns;

    std::vector<std::unique_ptr<Processor>> nodes;
    std::vector<OutputConnection> outputConnections;
    std::vector<uint8_t> passThrough;  // one per bus
    std::vector<uint64_t> live;  // rows + 1 entries
    std::vector<uint64_t> stolen;
    std::vector<uint64_t> written;
    ZBufferPeaks peaks;  // audio thread only
    bool backwards = false;  // audio thread only: this block's order of the independent runs
    int32_t latency = 0;
    bool clearOutputs = false;
    bool fades = false;  // a node fades (set by the build, cleared by the audio thread once a sleep ended them)
    int32_t version = 0;
};
