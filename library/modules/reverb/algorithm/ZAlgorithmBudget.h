#pragma once
// What a parsed algorithm tree would cost once configured, judged before anything is configured: the memory its
// nodes reserve over every channel (delay lines, buffers, matrices and the nodes' own records), against one budget
// that a module's trees share and one that every reverb module of a plug-in shares (a text inside the parser's
// bounds can otherwise ask for gigabytes and take seconds to build); and, once built, how long it takes to run a
// block.

#include "library/modules/reverb/algorithm/ZAlgorithmNode.h"

#include <atomic>
#include <cstdint>

// Memory the trees of one module may reserve together over all their channels: room for the default reverberator
// at its largest complexity on 16 channels at 192 kHz (about 600 MB), not for the gigabytes a text can otherwise
// ask for.
constexpr int64_t kAlgorithmMaxDelayBytes = int64_t(1024) << 20;
// Memory the trees of every reverb module in one plug-in may reserve together (a graph holds five reverbs, each
// with up to six texts, and a nested graph more): the same budget, so that a whole state stays within what one
// module may take. The default state's trees take 14 MB at 48 kHz, 280 MB at 384 kHz with the largest size and
// complexity.
constexpr int64_t kAlgorithmGraphBytes = kAlgorithmMaxDelayBytes;
// Trees whose bound from the counts is at most this are accepted by that bound, no delays drawn (a glide rebuilds
// a tree at every block); larger ones are judged by their drawn delays.
constexpr int64_t kAlgorithmBoundTrusted = int64_t(64) << 20;

// What the estimate counts besides the delay lines, per channel: each node's record and small buffers, and each
// drawn line's (its ring and the values kept with it). Measured on the node kinds, rounded up.
constexpr int64_t kAlgorithmNodeBytes = 4096;
constexpr int64_t kAlgorithmLineBytes = 2048;

struct ZAlgorithmCost
{
    int64_t delayBytes = 0;  // drawn delays at their longest (the largest room size) and the nodes' own memory
    int32_t delays = 0;  // delays drawn from the build context
};

// The tree's cost for these settings, every channel drawing like the first. Counts the tree and draws one
// channel's delay tables into a scratch build context. Set-up thread; allocates.
ZAlgorithmCost EstimateAlgorithmCost(ZAlgorithmNode& root, const ZAlgorithmSettings& settings);

// What a new tree may take and whose trees limit it: the tree's own bound (kAlgorithmMaxDelayBytes), what a
// module's other trees leave of it, or what the other modules' trees leave of the plug-in's kAlgorithmGraphBytes.
struct ZAlgorithmBudgetShare
{
    enum class Scope
    {
        Tree,
        Module,
        Graph
    };
    int64_t availableBytes = kAlgorithmMaxDelayBytes;
    Scope scope = Scope::Tree;
};

// The tree's cost judged against share.availableBytes: as below, the refusal naming the trees that limit it.
int64_t CheckAlgorithmCost(ZAlgorithmNode& root, const ZAlgorithmSettings& settings,
                           const ZAlgorithmBudgetShare& share);

// Throws the refusal of a tree of bytes that share leaves no room for.
[[noreturn]] void RefuseAlgorithmCost(int64_t bytes, const ZAlgorithmBudgetShare& share);

// Replaces oldBytes of the reservation in account by newBytes: false (account unchanged) where that would take
// the account above limit; a reservation that shrinks is always taken. Any thread; lock-free.
bool ReserveAlgorithmBytes(std::atomic<int64_t>& account, int64_t oldBytes, int64_t newBytes, int64_t limit);

// The tree's cost judged against availableBytes (kAlgorithmMaxDelayBytes less what the module's other trees take):
// from the counts alone where they tell (a tree far inside the budget, or one whose lines and nodes alone are
// beyond it), else from the drawn delays. Returns the bytes it judged by (an upper bound of at most
// kAlgorithmBoundTrusted where the counts accepted); throws ZException naming the memory the tree needs when it is
// beyond the bytes available.
int64_t CheckAlgorithmCost(ZAlgorithmNode& root, const ZAlgorithmSettings& settings,
                           int64_t availableBytes = kAlgorithmMaxDelayBytes);

// A configured tree's processing time for a block of blockSize samples on every channel of the settings, as a
// fraction of the block's duration (above 1: it cannot run in real time): the second of two blocks of noise, so
// that first touches of its memory do not count. Leaves the tree's processing state changed: the caller resets
// and configures it again. Set-up thread; allocates its buffers.
double MeasureAlgorithmLoad(ZAlgorithmNode& root, const ZAlgorithmSettings& settings, int32_t blockSize);

// The status text of a tree whose measured load is above 1 (empty otherwise).
ZString AlgorithmLoadWarning(double load);
