#pragma once
// The gain core of every dynamics process: a level detector, a transfer curve that maps the level to an output
// level, and the ratio output / input mixed with the dry signal and scaled by the make-up gains. The dynamics
// processor derives from it; the dynamic equaliser and the compander use bare cores.

#include "library/core/containers/ZArray.h"
#include "library/dsp/delay/ZDelayLine.h"
#include "library/dsp/dynamics/ZCurveShape.h"
#include "library/dsp/dynamics/ZLevelDetector.h"
#include "library/dsp/sidechain/ZSideChainChannel.h"

#include <cstdint>

class ZLockable;

// The set-up record of a dynamics core, built afresh by its owner for every set-up: Setup converts the curves
// in place, so one record serves one set-up.
struct ZDynamicsSettings : ZDetectorSettings
{
    double mix = 1.0;  // wet share, 0 .. 1
    double inputGain = 1.0;  // on the detector signal and the wet output
    double outputGain = 1.0;
    double outputScale = 1.0;
    double autoMakeup = 0.0;  // 0 .. 1
    bool invert = false;  // the wet part is subtracted
    int32_t curveDomain = 1;  // curves interpolated in 0 level, 1 square root of level, 2 log level
    bool useSecondCurve = false;
    ZCurveShape transferCurve;  // input level to output level, both linear
    ZCurveShape secondCurve;  // empty at set-up: a copy of the converted transfer curve
};

using ZMeterArray = ZArray<float, 0, ZHeapKind::Aligned32>;

// One channel of a dynamics process.
struct ZDynamicsChannel : ZDetectorChannel
{
    ZMeterArray levelMeter;  // the last block's level envelope
    ZMeterArray gainMeter;  // the last block's gain, mix included, output gain and inversion not
    ZSideChainChannel sideChainState;  // processor only
    ZMeterArray sideChainBuffer;  // processor only: the filtered side chain of a block
    ZDelayLine lookAhead;  // processor only
};

// Grows buffer to hold n values (capacity n below 3, else the next power of two), never shrinking; its count
// becomes at least n. Allocates only when n exceeds the capacity.
void GrowSampleBuffer(ZMeterArray& buffer, int32_t n);

// The channel records of a dynamics owner. Records live on the heap and never move, so pointers to them stay
// valid while the array grows.
class ZDetectorChannelArray
{
public:
    ZDetectorChannelArray() = default;
    ZDetectorChannelArray(const ZDetectorChannelArray&) = delete;
    ZDetectorChannelArray& operator=(const ZDetectorChannelArray&) = delete;
    ~ZDetectorChannelArray() { SetCount(0, false); }

    // Constructs a new record at the end. Allocates.
    ZDynamicsChannel& Append();
    // Shrinks only (n above the count does nothing): the records from max(n, 0) on are destroyed, or with
    // detach just dropped (their owner then is whoever kept them); the capacity follows.
    void SetCount(int32_t n, bool detach);
    // Storage for n record pointers (at least the count).
    void SetCapacity(int32_t n);

    int32_t GetCount() const { return records_.GetCount(); }
    int32_t GetCapacity() const { return records_.GetCapacity(); }
    ZDynamicsChannel& operator[](int32_t index) { return *records_[index]; }
    // The record pointers, as the processor's block calls take them.
    ZDynamicsChannel* const* Items() const { return records_.Items(); }

private:
    ZArray<ZDynamicsChannel*, 2> records_;
};

class ZDynamicsCore : public ZLevelDetector
{
public:
    // Gain of one compiled curve at one level.
    using PointGainFn = double (*)(ZDynamicsCore& core, double level);

    ZDynamicsCore() = default;

    // Sets the core up from settings whose detector part carries the sample rate; converts the settings'
    // curves in place and compiles them. Channels must be bound again afterwards. Set-up only.
    void Setup(ZDynamicsSettings& settings);

    // Room in the compiled curves (and the make-up evaluation) for transfer curves of up to pointCount points, so
    // that a later Setup with such curves and no custom detector curves allocates nothing. Allocates: set-up.
    void ReserveCurves(int32_t pointCount);

    // The domain the compiled curves are evaluated in (clamped to 0 .. 2) and its point evaluators. Audio thread
    // allowed: an owner that compiled curves for a new domain elsewhere switches with them.
    void SetCurveDomain(int32_t domain);

    // block: n values of detector input (power) on entry, the gain factor on return. Audio thread; allocates
    // only when a meter must grow beyond what ReserveMeters prepared.
    void ComputeGain(ZDynamicsChannel& channel, float* block, int32_t n);
    // A block of silence through the channel's detector; meters updated.
    void ProcessSilence(ZDynamicsChannel& channel, int32_t n);
    // Meters of an idle core: level 0, gain 1.
    void SetIdleMeters(ZDynamicsChannel& channel, int32_t n);
    // Sizes the channel's meters for blocks of up to maxBlock samples. Set-up.
    void ReserveMeters(ZDynamicsChannel& channel, int32_t maxBlock) const;

    // The point evaluators of the three domains.
    static double PrimaryGainLinear(ZDynamicsCore& core, double x);
    static double SecondaryGainLinear(ZDynamicsCore& core, double x);
    static double PrimaryGainRoot(ZDynamicsCore& core, double x);
    static double SecondaryGainRoot(ZDynamicsCore& core, double x);
    static double PrimaryGainLog(ZDynamicsCore& core, double x);
    static double SecondaryGainLog(ZDynamicsCore& core, double x);

    ZLockable* ownerLock = nullptr;  // the owning plug-in's lock, handed to the side-chain equaliser
    double wet = 1.0;
    double dry = 0.0;
    double inputGain = 1.0;
    double outputGain = 1.0;  // after automatic make-up
    double wetGain = 1.0;  // wet x input x scale x output, negative when inverted
    bool keepLevels = false;  // keep each block's level envelope in the channel's levelMeter
    bool keepGains = false;  // keep each block's gain in the channel's gainMeter
    int32_t meterChannels = 0;  // records whose meters the last block filled
    int32_t curveDomain = 1;
    ZShapeCurve transferCurve;
    ZShapeCurve secondCurve;
    PointGainFn primaryGain = PrimaryGainLinear;
    PointGainFn secondaryGain = SecondaryGainLinear;

protected:
    static constexpr int32_t kPiece = 1024;

    ZShapeCurve makeupCurve_;  // the automatic make-up's evaluation of the linear curve

    // Channels whose detectors ComputePieces follows side by side.
    static constexpr int32_t kPieceLanes = 4;

    // The gain of one piece of at most kPiece samples; the meters (already sized) are written at offset.
    void ComputePiece(ZDynamicsChannel& channel, float* v, int32_t n, int32_t offset);
    // ComputePiece for up to kPieceLanes channels at once, each its own piece v[c] of the same n samples: their
    // detector chains overlap instead of running one after the other. The same values as ComputePiece on each.
    void ComputePieces(ZDynamicsChannel* const* channels, float* const* v, int32_t count, int32_t n, int32_t offset);
    // The second half of ComputePiece: a followed level envelope to the gain, meters written at offset.
    void GainOfLevels(ZDynamicsChannel& channel, float* v, int32_t n, int32_t offset);
    // Sizes the meters the core keeps for a block of n samples.
    void GrowMeters(ZDynamicsChannel& channel, int32_t n) const;
};
