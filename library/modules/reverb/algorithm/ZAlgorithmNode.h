#pragma once
// The processor nodes of the reverb algorithm language: a tree built from an algorithm text, configured per
// channel from that channel's build context, then run block by block.
//
// Life of a tree: built by the parser (set-up thread), then CountAutoValues over the whole tree and Configure
// per channel (set-up, may allocate), then ProcessChannel / Process per block (audio thread: no allocation, no
// lock, stack scratch of at most kAlgorithmPiece samples per buffer). A tree is used by one thread at a time.

#include "library/core/strings/ZString.h"
#include "library/dsp/algorithm/ZAlgorithmBuildContext.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The build settings of a late-reflection generator, as the build context compares and keeps them.
using ZAlgorithmSettings = ZAlgorithmBuildSettings;

// Largest magnitude the items that raise a signal pass on, and the bound of a feedback loop around a nonlinear item
// and of a tree's output (+240 dB over full scale): room for any single item on any signal, and for the filters
// and sums after a series of them to stay within a float.
constexpr float kAlgorithmLevelLimit = 1.0e12f;

// Largest piece of a block that one stack buffer holds; longer blocks run in pieces.
constexpr int32_t kAlgorithmPiece = 1024;
// Channels that multi-channel processing handles; further channels pass through.
constexpr int32_t kAlgorithmMaxChannels = 16;

// Named views of the settings fields the nodes read.
namespace ZAlgorithmSettingsView
{
// Millisecond delays convert at 48 kHz instead of the sample rate.
inline bool DelaysAt48k(const ZAlgorithmSettings& s) { return s.reservedFlag; }
// The integer "#" stands for in the text.
inline int32_t Count(const ZAlgorithmSettings& s) { return s.mode; }
inline int32_t Channels(const ZAlgorithmSettings& s) { return s.instanceCount; }
}

// Random draws from a context's node generator.
namespace ZAlgorithmDraw
{
// (x mod (2^32 - 1)) / (2^32 - 1): [0, 1), the largest draw gives 0.
double Unit(ZAlgorithmBuildContext& context);
// 2 (x mod (2^32 - 1)) / (2^32 - 1) - 1: [-1, 1).
double Symmetric(ZAlgorithmBuildContext& context);
// True (negative) when the lowest bit of the draw is set.
bool Negative(ZAlgorithmBuildContext& context);
// A weight drawn for a weighted group: s^0.3 with the sign of s.
float Weight(ZAlgorithmBuildContext& context);
}

// Reads ";"-separated numbers of a parameter text: each value through ZString::ToDouble, a missing or
// unreadable one as 0.
class ZParameterReader
{
public:
    explicit ZParameterReader(const ZString& text) : text_(text) {}
    // The next value; 0 once the text is used up.
    double Next();
    // Whether another value follows (the last read value was followed by ";").
    bool HasMore() const { return more_; }
    // Nothing left to read (a final ";" adds no value).
    bool AtEnd() const { return !more_ || text_.Length() == 0; }

private:
    ZString text_;
    bool more_ = true;
};

// True (and the option removed) when the text is exactly "c" or starts with "c;": automatic group weights.
bool TakeAutomaticOption(ZString& text);

class ZWrittenReserve;

// A walk over a tree's line memory left unwritten (ZLargePageFloats::Unwritten, a stage asleep since its set-up):
// listing its pieces' sizes (set-up: what the stage would take from the reserve), or moving the lines that hold
// only zeros into written pieces from the reserve (the block that wakes the stage).
struct ZUnwrittenRoomWalk
{
    std::vector<size_t>* sizes = nullptr;  // listing: each piece's floats
    ZWrittenReserve* reserve = nullptr;  // moving
    int32_t moved = 0;  // pieces moved
    int32_t missed = 0;  // pieces left unwritten: none ready in the reserve
};

class ZAlgorithmNode
{
public:
    ZAlgorithmNode() = default;
    ZAlgorithmNode(const ZAlgorithmNode&) = delete;
    ZAlgorithmNode& operator=(const ZAlgorithmNode&) = delete;
    virtual ~ZAlgorithmNode() = default;

    // Takes the node and returns true when this node accepts children; otherwise leaves it with the caller.
    virtual bool AddChild(std::unique_ptr<ZAlgorithmNode>& node);
    // The text between the item's parentheses; numbers are clamped, nothing raises an error.
    virtual void SetParameters(ZString text);
    // Adds the values Configure will take from the pools; containers count their children and take their
    // multi-channel flag. Set-up thread.
    virtual void CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts);
    // Clears the processing state; a forced configuration follows before the next block.
    virtual void Reset();
    // Clears the processing state as Reset does but keeps the configuration (lengths, coefficients, storage), for
    // a tree whose settings are the ones it was last configured with and that nothing left behind (no deferred
    // line): the node then runs as after Reset and a forced configuration from those settings. False when the
    // node cannot (the caller resets and configures it then; part of the state may be cleared already).
    virtual bool ClearKeepingConfiguration();
    // Power factor of this node in a group's normalisation.
    virtual double GetScale() const;
    // Samples by which the node delays the channel.
    virtual int32_t GetDelay(int32_t channel) const;
    // The summed squares of the channel's output weights that the decay sets for its steady level (the lines of
    // the feedback nodes with the root law, b sqrt(1 - g^2)); containers add their children's. 0 for the rest.
    // A decay change moves these at once while the lines' energy follows at the decay's pace: their ratio
    // before and after is the step in level the generator's output takes back.
    virtual double GetOutputPower(int32_t channel) const;
    // Prepares one channel from its context. Set-up thread, may allocate.
    virtual void Configure(int32_t channel, ZAlgorithmBuildContext& context);
    // One channel; input may equal output. Audio thread, no allocation.
    virtual void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n);
    // All channels; each input may equal its output. Audio thread, no allocation.
    virtual void Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels);
    // A block of channel through which the node passes its input unchanged: true when it is one, the node's
    // state then moved as ProcessChannel would have moved it, and the caller takes the input as the output
    // without a copy; false (nothing done) when the block needs ProcessChannel. Audio thread, no allocation.
    virtual bool PassThrough(int32_t channel, int32_t n);
    // n samples of silence went by without the tree running (its module slept), its lines silent already: what
    // runs with time alone (an oscillator's phase, a frame's place in its hop) moves on as n silent samples would
    // have moved it, so that the sound after the silence meets it where an unbroken run would, whatever the host's
    // blocks. Lines and filter states are left as they are. Containers pass it to the children they run. Audio
    // thread, no allocation.
    virtual void SkipSilence(int32_t n);
    // The node's unwritten line memory listed or moved (ZUnwrittenRoomWalk); containers pass it to their children.
    // Moving: audio thread, no allocation, no system call.
    virtual void WalkUnwrittenRoom(ZUnwrittenRoomWalk&) {}
    // Whether the output can grow beyond any fixed multiple of the input (a product of signals, a gain that follows
    // the signal): a feedback loop around such a node has no bound of its own and bounds its loop value instead.
    // Containers answer for their children once counted (CountAutoValues).
    virtual bool IsNonlinear() const { return false; }
    // Whether PassThrough can ever return true; a series asks no other node (the call per block and channel
    // was its fixed cost). A class that overrides PassThrough sets mayPass_ in its constructor.
    bool MayPassThrough() const { return mayPass_; }

    bool IsMultiChannel() const { return multiChannel_; }

protected:
    bool multiChannel_ = false;
    bool mayPass_ = false;
};

// Counts a whole tree for the build context.
class ZAlgorithmTreeCounter final : public ZAutoValueSource
{
public:
    explicit ZAlgorithmTreeCounter(ZAlgorithmNode& root) : root_(root) {}
    void CountAutoValues(const ZAlgorithmBuildSettings& settings, ZAutoValueCounts& counts,
                         int32_t offset) const override;

private:
    ZAlgorithmNode& root_;
};

// The squares of a node's output weights added to sum, in order, in double: the output power a root-law feedback
// node reports (after its children's, for the containers).
template <typename Weights>
double SumOfSquares(const Weights& weights, double sum = 0.0)
{
    for (const float w : weights)
        sum += double(w) * double(w);
    return sum;
}

class ZAlgorithmAllpass;
class ZAlgorithmPitch;

// The owned child list of the containers.
class ZAlgorithmChildren
{
public:
    void Add(std::unique_ptr<ZAlgorithmNode> node);
    int32_t Count() const { return int32_t(items_.size()); }
    ZAlgorithmNode& operator[](int32_t i) const { return *items_[size_t(i)]; }
    // Counts every child in order and notes whether one is nonlinear; true when one of them is multi-channel.
    bool CountAll(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts);
    // Whether a child was nonlinear at the last count.
    bool HoldsNonlinear() const { return nonlinear_; }
    // The loop values a feedback node takes back from its children, held within kAlgorithmLevelLimit (a NaN
    // becomes 0) when a child is nonlinear; untouched otherwise. Audio thread, no allocation.
    void BoundLoop(float* values, int32_t n) const;
    void BoundLoop(float* const* values, int32_t n, int32_t channels) const;
    void ResetAll() const;
    void SkipAll(int32_t n) const;
    void WalkAll(ZUnwrittenRoomWalk& walk) const;
    // ClearKeepingConfiguration on every child; false as soon as one cannot.
    bool ClearAll() const;
    void ConfigureAll(int32_t channel, ZAlgorithmBuildContext& context) const;
    int32_t SumOfDelays(int32_t channel) const;
    double SumOfOutputPowers(int32_t channel) const;
    // The children in series: the first from input to output, the others in place; none copies (a child passing
    // its input through leaves it to the next one; the input is copied only when every child passed it).
    void ProcessSeries(int32_t channel, const float* input, float* output, int32_t n) const;
    void ProcessSeries(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels) const;
    // One weight per child into weights: from pool A when automatic, else the given one, else a random draw.
    // Returns the sum over the children of weight squared times the child's scale.
    double DrawWeights(ZAlgorithmBuildContext& context, bool automatic, const std::vector<float>& given,
                       std::vector<float>& weights) const;

private:
    std::vector<std::unique_ptr<ZAlgorithmNode>> items_;
    // Per child: itself when it is a plain all-pass (a series runs neighbouring ones in one call), else null.
    std::vector<ZAlgorithmAllpass*> allpasses_;
    // Per child: itself when it is a pitch node, whose resting test a series makes inline, else null.
    std::vector<ZAlgorithmPitch*> pitches_;
    bool nonlinear_ = false;
};

// Runs a whole tree over its channels (together or channel by channel, as the root processes) and guards what it
// gives out: a NaN becomes 0 and magnitudes stop at kAlgorithmLevelLimit, so that whatever a text builds, its
// audio is finite. Each input may equal its output. Audio thread, no allocation.
void RunAlgorithmTree(ZAlgorithmNode& root, const float* const* inputs, float* const* outputs, int32_t n,
                      int32_t channels);

// Block helpers shared by the nodes.
namespace ZAlgorithmBlock
{
void Copy(const float* input, float* output, int32_t n);
// Copies every channel whose input and output differ.
void CopyChannels(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels);
// Growable per-channel arrays: at least channel + 1 entries, existing entries kept. The channels come one after
// another (0, then 1): the first growth takes room for a pair, not one heap block per channel and a move between.
template <class T>
void ReserveChannels(std::vector<T>& values, int32_t channel)
{
    if (values.capacity() <= size_t(channel))
        values.reserve(std::max(size_t(channel) + 1, size_t(2)));
}
template <class T>
[[gnu::noinline]] void GrowToChannel(std::vector<T>& values, int32_t channel)
{
    ReserveChannels(values, channel);
    values.resize(size_t(channel) + 1);
}
template <class T>
[[gnu::noinline]] void GrowToChannel(std::vector<T>& values, int32_t channel, const T& fill)
{
    ReserveChannels(values, channel);
    values.resize(size_t(channel) + 1, fill);
}
// The test inline, the growth apart: every configure of every node asks, for channels it has almost always.
template <class T>
inline void GrowTo(std::vector<T>& values, int32_t channel)
{
    if (int32_t(values.size()) <= channel) [[unlikely]]
        GrowToChannel(values, channel);
}
template <class T>
inline void GrowTo(std::vector<T>& values, int32_t channel, const T& fill)
{
    if (int32_t(values.size()) <= channel) [[unlikely]]
        GrowToChannel(values, channel, fill);
}
// Item index of the member array of channel's record, or null when either index is out of range: the checked
// lookups of the nodes' accessors.
template <class Channel, class Items>
const typename Items::value_type* ItemAt(const std::vector<Channel>& channels, int32_t channel, Items Channel::*member,
                                         int32_t index)
{
    if (channel < 0 || channel >= int32_t(channels.size()))
        return nullptr;
    const Items& items = channels[size_t(channel)].*member;
    return index >= 0 && index < int32_t(items.size()) ? &items[size_t(index)] : nullptr;
}
// The item itself, or none when either index is out of range (the coefficients' accessors).
template <class Channel, class Items>
typename Items::value_type ValueAt(const std::vector<Channel>& channels, int32_t channel, Items Channel::*member,
                                   int32_t index, typename Items::value_type none)
{
    const typename Items::value_type* item = ItemAt(channels, channel, member, index);
    return item != nullptr ? *item : none;
}
// How many leading channels run together: those below channels and kAlgorithmMaxChannels for which ready(c)
// holds, up to the first that is not.
template <class Ready>
int32_t JointChannels(int32_t channels, Ready ready)
{
    int32_t joint = 0;
    while (joint < channels && joint < kAlgorithmMaxChannels && ready(joint))
        ++joint;
    return joint;
}
// The longest piece joint channels (joint >= 1) run at once: their share of kAlgorithmPiece, no longer than the
// ring of any of them.
template <class Rings>
int32_t JointPiece(const Rings& rings, int32_t joint)
{
    int32_t shortest = kAlgorithmPiece / joint;
    for (int32_t c = 0; c < joint; ++c)
        shortest = shortest < rings[size_t(c)].GetLength() ? shortest : rings[size_t(c)].GetLength();
    return shortest;
}
// How many times the samples of a 48 kHz frame a rate's frame holds (at least 1): buffers that grow with the rate.
inline double RateScale(const ZAlgorithmSettings& settings)
{
    return std::isfinite(settings.sampleRate) ? std::clamp(settings.sampleRate / 48000.0, 1.0, 64.0) : 1.0;
}
// Flushes values too small to matter, so that decaying loops never reach subnormal numbers (NaN becomes 0).
// Written without a branch so that loops over it vectorise.
inline float Flush(float v) { return std::fabs(v) > 1e-25f ? v : 0.0f; }
}
