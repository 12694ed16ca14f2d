#pragma once
// The sources a modulated parameter draws from and the state of one processing pass over them.
//
// ZModulator: one source as the modulation rendering sees it (the modulators' layers implement it): a value for
// the whole block, or a block of values. ZModulationSourceBank: the plug-in's list of them, found by name when a
// state loads, with the plug-in-wide drift settings. ZProcessContext: one pass (a voice) over the bank: each
// source's block rendered at most once, the analog-drift courses and the random state they draw from.
//
// Threads: the bank is filled and the context prepared at set-up; rendering runs on the audio thread and
// allocates nothing once the context was prepared for the block length and the parameters that drift.

#include "library/core/strings/ZString.h"

#include <cstdint>
#include <vector>

class ZParameter;
class ZProcessContext;

class ZModulator
{
public:
    virtual ~ZModulator() = default;

    // A modulator whose owning part is switched off contributes nothing.
    virtual bool IsActive() const { return true; }
    // Whether one value serves the whole block of n samples (then GetBlockValue, else RenderBlock).
    virtual bool IsConstantForBlock(ZProcessContext& context, void* state, int32_t n) = 0;
    // Whether a block already rendered in this pass must be rendered again.
    virtual bool NeedsRender(ZProcessContext&, void*) { return false; }
    virtual double GetBlockValue(ZProcessContext& context, void* state, const ZParameter* target, int32_t n,
                                 bool flag) = 0;
    virtual void RenderBlock(ZProcessContext& context, void* state, const ZParameter* target, float* out,
                             int32_t n) = 0;
};

// One analog-drift generator: four control values and the phase between the middle two.
struct ZDriftState
{
    float p[4] = {};
    double phase = 0.0;
};

// What a plug-in shares with its modules for the modulation: the drift switch, amount and speed, the switch
// that suspends drift, and the rate drift runs at.
struct ZModulationEnvironment
{
    bool driftEnabled = false;
    double driftAmount = 0.5;
    double driftSpeed = 0.0;
    bool driftSuspended = false;
    double sampleRate = 48000.0;
};

class ZProcessContext
{
public:
    struct BlockBuffer
    {
        std::vector<float> buffer;
        int32_t rendered = 0;  // samples rendered in this pass; 0: not yet
        void* state = nullptr;  // the modulator's state for this context, when it has one
        bool hasState = false;
    };

    // Room for sources blocks of maxBlock samples and driftStates drift courses. Set-up (allocates).
    void Prepare(int32_t sources, int32_t maxBlock, int32_t driftStates);
    // A new pass: no block rendered yet, the drift courses from the first again. Audio thread.
    void BeginPass();
    // The next drift course of this pass (a new one, drawn from the random state, when the pass asks for more
    // than it had). Audio thread; allocates only beyond the prepared courses.
    ZDriftState& NextDriftState();
    // A uniform value in 0 .. 1 (below 1) from the 48-bit random state.
    float NextRandom();

    std::vector<BlockBuffer> buffers;
    uint64_t activeMask = ~uint64_t(0);  // one bit per source index (those above 63 count as active)
    std::vector<ZDriftState> drift;
    int32_t driftCursor = 0;
    uint64_t randomState = 0;

    bool IsActive(int32_t index) const { return index >= 64 || ((activeMask >> index) & 1u) != 0; }
};

class ZModulationSourceBank
{
public:
    // Not owned; the modulator outlives the bank's use of it. Set-up.
    void Add(ZModulator* modulator, const ZString& name);
    void Clear();
    int32_t GetCount() const { return int32_t(entries_.size()); }
    // Null outside the list.
    ZModulator* Get(int32_t index) const
    {
        return index >= 0 && index < GetCount() ? entries_[size_t(index)].modulator : nullptr;
    }
    // Empty outside the list.
    ZString GetName(int32_t index) const;
    // The index of the modulator of that name (without regard to ASCII case); failing that, a name of more than
    // five characters that begins with "Note " is tried without it, its first letter in upper case. -1: none.
    int32_t FindSourceIndex(const ZString& name) const;
    // The modulator's block for this pass, rendered at most once (zeros for a source inactive in the context).
    // Audio thread; allocates only beyond the prepared block length.
    float* RenderSourceBlock(ZProcessContext& context, const ZParameter* target, int32_t index, int32_t n);

    ZModulationEnvironment environment;

private:
    struct Entry
    {
        ZModulator* modulator = nullptr;
        ZString name;
    };
    int32_t FindExact(const ZString& name) const;

    std::vector<Entry> entries_;
};
