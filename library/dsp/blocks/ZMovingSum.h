#pragma once
// The running-sum moving average of level detectors, followers and the transient blocks.

#include "library/core/containers/ZArray.h"

#include <cstdint>

class ZMovingSum;

// One window of a group stepped together: its input and output (which may be the same).
struct ZMovingSumLane
{
    ZMovingSum* sum;
    const float* input;
    float* output;
};

// The mean of the last n input values, kept as a double-precision running sum over a ring of n floats. Windows
// of up to 8 values live inside the object. Not thread-safe.
class ZMovingSum
{
public:
    // A window of length 1 (inline, zero).
    ZMovingSum();
    ZMovingSum(const ZMovingSum&) = delete;
    ZMovingSum& operator=(const ZMovingSum&) = delete;

    // Position and sum 0, heap storage released, the ring empty (Process then restarts from length 1).
    void Free();
    // Position and sum 0, ring zeroed.
    void Reset();
    // n = trunc(length), at least 1. Nothing when n is the current length; otherwise the window becomes n
    // zeros. Allocates beyond 8 values, unless a reservation holds n: set-up only.
    void SetLength(double length);
    // Storage for windows of up to trunc(length) values, kept until Free: SetLength within it allocates
    // nothing and frees nothing, so the length can follow automation on the audio thread. Allocates: set-up.
    void Reserve(double length);
    // As SetLength, but the history is kept: rotated oldest first and stretched over the new length; values
    // below 0 become 0 unless keepNegative. Nothing (not even the position) changes when n is unchanged.
    void SetLengthKeep(double length, bool keepNegative);

    // output[i] = the mean of the window after input[i] entered it, at least 0. input may be output. Audio
    // thread, no allocation.
    void Process(const float* input, float* output, int32_t count);
    // Process over many windows at once, lane by lane bit for bit the values of running each alone. Neighbouring
    // lanes of equal length step side by side in one loop (up to four, sixteen in the AVX2 build), so that their
    // chains of dependent additions overlap; keep lanes of equal length next to each other. root: every output
    // becomes the square root of the mean (a level detector's amplitude), as ZDetectorKernels::Sqrt would take it
    // afterwards. A window belongs to one lane only, and no lane's buffers overlap another's. Audio thread, no
    // allocation.
    static void ProcessLanes(const ZMovingSumLane* lanes, int32_t laneCount, int32_t count, bool root = false);
    // ProcessLanes with the build of an instruction-set level (GetCPUFeatureLevel's scale) no higher than this
    // processor's: lets tests compare the builds.
    static void ProcessLanesAtLevel(int32_t level, const ZMovingSumLane* lanes, int32_t laneCount, int32_t count,
                                    bool root = false);
    // Loads the window from the end of a block: count >= n takes the last n values; fewer values are pushed
    // one by one. Audio thread, no allocation.
    void Prime(const float* input, int32_t count);
    // Pushes one value and returns the running sum (unscaled).
    double Push(float x)
    {
        if (ring_.GetCount() == 0)
            EnsureRing();
        float* ring = ring_.Items();
        const double old = double(ring[position_]);
        ring[position_] = x;
        sum_ = double(x) + (sum_ - old);
        if (++position_ == ring_.GetCount())
            position_ = 0;
        return sum_;
    }

    int32_t GetLength() const { return ring_.GetCount(); }
    int32_t GetPosition() const { return position_; }
    double GetSum() const { return sum_; }
    double GetScale() const { return scale_; }
    const float* GetRing() const { return ring_.Items(); }
    bool IsInline() const { return ring_.IsInline(); }

private:
    static int32_t LengthOf(double length);
    void EnsureRing();
    template <int32_t G>
    static void ProcessGroup(const ZMovingSumLane* lanes, int32_t count);

    int32_t position_ = 0;
    double sum_ = 0.0;
    double scale_ = 1.0;
    int32_t reserved_ = 0;  // the longest window the storage holds without reallocating; 0: none reserved
    ZArray<float, 8, ZHeapKind::Aligned32> ring_;
};
