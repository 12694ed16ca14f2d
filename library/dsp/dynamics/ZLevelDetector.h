#pragma once
// The level detector at the front of every dynamics process: detector input (power, already reduced over the
// channels by the owner) becomes a level envelope in amplitude, one value per sample. Settings, the state
// derived from them at one sample rate, and the per-channel history are three separate records, so any
// number of channels can run against one detector.

#include "library/core/containers/ZArray.h"
#include "library/dsp/blocks/ZMovingSum.h"
#include "library/dsp/dynamics/ZCurveShape.h"

#include <cstdint>

struct ZStoreContext;
class ZLevelDetector;
struct ZDetectorChannel;

// Release-time modes, stored by name.
enum class ZReleaseTimeMode : int32_t
{
    Manual = 0,
    Automatic = 1,
    AutomaticFast = 2,
    Linear1 = 3,
    Linear2 = 4,
    Opto = 5,
};

// Attack and release curves, stored by name.
enum class ZDetectorCurve : int32_t
{
    Slowest = 0,
    Slow = 1,
    Medium = 2,
    Fast = 3,
    Fastest = 4,
    Extreme = 5,
    Custom = 6,
    CustomLog = 7,
};

struct ZDetectorSettings
{
    static constexpr int32_t kReleaseTimeModeCount = 6;
    static constexpr int32_t kCurveCount = 8;

    double sampleRate = 0.0;  // set by the owner before every Setup
    double attack = 0.001;  // s
    double levelFloor = 0.0;  // lowest envelope when above 1e-5; not stored
    double release = 0.01;  // s
    double releaseMin = 0.0;  // s: lower bound of the adaptive release
    double autoReleaseSpeed = 0.1;
    double threshold = 0.3;  // linear level where the adaptive release modes turn
    double rmsLength = 0.0;  // s; 0 measures peaks
    double peakHold = 0.0;  // s; 0 holds nothing
    bool trueRMS = true;  // moving-window RMS; off: exponential
    bool trueHold = true;  // sliding-window maximum; off: exponential hold
    bool limitLevel = false;  // envelope clamped to 1.0
    int32_t releaseTimeMode = 0;
    int32_t attackMode = 3;
    int32_t releaseMode = 3;
    // The "Fast" pair (linear attack, release on the logarithm): the logarithm that a release takes of the
    // envelope an attack left is computed beside every attack in the vector unit, not by the library's exact one
    // once the release comes, which keeps it off the follower's chain (AVX2 builds; elsewhere the exact steps).
    // The envelope moves by 1e-12 relative at most. Not stored.
    bool fastTurns = false;

    // Every field to its default but sampleRate.
    void SetDefaults();
    // Saves the keys that differ from their store defaults, or loads every key (a missing key gives its store
    // default; "TrueHold" defaults to off there). Modes are stored by name and read without regard to case.
    void Store(const ZStoreContext& context);

    static const char* ReleaseTimeModeName(int32_t mode);
    static const char* CurveName(int32_t mode);
};

// The sliding-window maximum of the true hold (the segment method of van Herk and Gil and Werman: three
// comparisons per value whatever the signal).
class ZPeakHoldWindow
{
public:
    ZPeakHoldWindow();
    ZPeakHoldWindow(const ZPeakHoldWindow&) = delete;
    ZPeakHoldWindow& operator=(const ZPeakHoldWindow&) = delete;

    // N = max(n, 1). Unchanged N: nothing, or only a reset with force. Otherwise the storage is sized for N
    // and the window is reset. Allocates: set-up only.
    void SetLength(int32_t n, bool force);
    // Storage for windows of up to max(n, 1) values, kept until Free: SetLength within it allocates nothing and
    // frees nothing. Allocates: set-up only.
    void Reserve(int32_t n);
    // Empties the window: the next value is its own maximum.
    void Reset();
    // Releases the storage (length stays); Push then returns its value.
    void Free();
    void FreeValues();

    // Pushes t and returns the maximum of the last N values (those since a reset when fewer). Audio thread.
    float Push(float t);
    // Push over a block in place: v[i] becomes the maximum of the window after v[i] entered it. Audio thread.
    void Process(float* v, int32_t count);

    int32_t GetLength() const { return length_; }

private:
    static constexpr float kEmpty = -3.4e38f;

    // A segment of n values complete: each slot becomes the maximum from it to the end.
    static void CompleteSegment(float* values, int32_t n);

    int32_t length_ = 1;
    int32_t reservedSlots_ = 0;  // slots the storage holds without reallocating; 0: none reserved
    int32_t writePos_ = 0;  // position in the current segment
    float prefix_ = kEmpty;  // maximum of the current segment so far
    ZArray<float, 0, ZHeapKind::Aligned32> values_;  // N slots and one empty slot
};

// One channel's history. Reset, then bind to a detector, then process block by block.
struct ZDetectorChannel
{
    ZDetectorChannel();
    ZDetectorChannel(const ZDetectorChannel&) = delete;
    ZDetectorChannel& operator=(const ZDetectorChannel&) = delete;
    virtual ~ZDetectorChannel() = default;

    // Values reset (display level -1), the RMS ring and the hold window's arrays released.
    void Free();
    // Storage for an RMS window and a true hold of up to these many samples, so that binding to a detector of
    // any shorter windows allocates nothing. Allocates: set-up only.
    void Reserve(double rmsSamples, double holdSamples);

    double level = 0.0;  // hold or exponential RMS state
    double envelope = 0.0;  // follower output of the last sample
    double displayLevel = -1.0;  // the owner's; -1 after a reset
    double blockPeak = 0.0;  // largest output of the last block
    double attackCoefficient = 0.0;  // copied at bind
    double releaseCoefficient = 0.0;  // in force; the release-time operation updates it
    double autoReleaseSamples = 0.0;  // adaptive release time (automatic modes)
    ZMovingSum rms;
    ZPeakHoldWindow hold;
    int8_t autoReleaseCounter = 0;  // samples up to 16 between release recomputations
    const ZLevelDetector* detector = nullptr;  // the detector last bound to
    // The log curves' state at the end of the last block, so that a block boundary does not re-derive it from
    // the envelope (which would add the 1e-15 offset again and make the result depend on the block sizes).
    double logEnvelope = 0.0;
    bool logEnvelopeValid = false;
};

// One channel of one detector in a bank of followers (ZLevelDetector::Follow).
struct ZFollowerLane
{
    ZLevelDetector* detector;
    ZDetectorChannel* channel;
    float* samples;  // levels (Measure's output) on entry, the envelope on return
};

class ZLevelDetector
{
public:
    // Release-time parameters P0 .. P5.
    static constexpr int32_t kReleaseTimeParams = 6;

    ZLevelDetector();
    ZLevelDetector(const ZLevelDetector&) = delete;
    ZLevelDetector& operator=(const ZLevelDetector&) = delete;
    virtual ~ZLevelDetector() = default;

    // Both custom shapes become the flat line at 1 over a Y range of 0 .. 4 (the plain one-pole).
    void ResetShapes();
    // Derives everything from settings (sampleRate set). Modes out of range are clamped; negative or NaN times
    // count as 0. Channels bound before must be bound again. Set-up only (compiles the custom curves). Without
    // compileCurves the custom curves stay as last compiled: no allocation, for owners whose modes and shapes
    // have not changed since.
    void Setup(const ZDetectorSettings& settings, bool compileCurves = true);
    // Clears a channel's history; a bind must follow.
    void ResetChannel(ZDetectorChannel& channel) const;
    // Copies the coefficients into the channel and sizes its windows (allocates: set-up only). Returns the
    // release-time mode.
    int32_t BindChannel(ZDetectorChannel& channel) const;
    // samples: detector input (power) on entry, level envelope on return. Audio thread, no allocation.
    void Process(ZDetectorChannel& channel, float* samples, int32_t count);

    // Process in two halves, for owners that run many detectors at once. Measure: the level measure, the
    // amplitude and the true hold, in place. Follow: the attack and release of every lane over the same n
    // samples, stepped sample by sample across the lanes so that their independent chains overlap; equal, lane
    // by lane, to running each alone. Neither touches blockPeak. Audio thread, no allocation.
    void Measure(ZDetectorChannel& channel, float* v, int32_t n);
    // The largest of n envelope values as platform::signal::Max takes it (the first of the largest; a NaN in
    // front stays, later ones are passed over), four at a time where that gives the same value. Audio thread.
    static float Peak(const float* v, int32_t n);
    // Measure over many lanes (each a channel of its detector) at once, lane by lane the same values.
    static void MeasureLanes(const ZFollowerLane* lanes, int32_t laneCount, int32_t n);
    static void Follow(const ZFollowerLane* lanes, int32_t laneCount, int32_t n);
    // Follow with the build of an instruction-set level (GetCPUFeatureLevel's scale) no higher than this
    // processor's: lets tests compare the builds.
    static void FollowAtLevel(int32_t level, const ZFollowerLane* lanes, int32_t laneCount, int32_t n);

    ZCurveShape attackShape;  // custom attack curve ("Custom" modes), the owner's to edit
    ZCurveShape releaseShape;

    double GetSampleRate() const { return sampleRate_; }
    double GetAttackCoefficient() const { return attackCoefficient_; }
    double GetManualReleaseCoefficient() const { return manualReleaseCoefficient_; }
    double GetHoldCoefficient() const { return holdCoefficient_; }
    int32_t GetHoldSamples() const { return holdSamples_; }
    double GetRMSSamples() const { return rmsSamples_; }
    bool IsRMSOff() const { return rmsOff_; }
    bool IsTrueHoldActive() const { return trueHoldActive_; }
    int32_t GetReleaseTimeMode() const { return releaseTimeMode_; }
    int32_t GetAttackMode() const { return attackMode_; }
    int32_t GetReleaseMode() const { return releaseMode_; }
    double GetReleaseTimeParam(int32_t index) const { return params_[index]; }

    // One step of the follower towards target x from envelope e with coefficient c; log steps read and
    // update the log state l (lx is ln(x + 1e-15)).
    using StepFn = double (*)(ZLevelDetector& detector, double e, double x, double c, double lx, double& l);
    // The release coefficient after envelope e (every 16 samples outside Manual).
    using ReleaseTimeFn = double (*)(const double* p, ZDetectorChannel& channel, double c, double e);

private:
    friend struct ZDetectorSteps;

    // Measure's stages: the level measure (RMS or hold), then the amplitude and the true hold.
    void MeasureLevel(ZDetectorChannel& channel, float* v, int32_t n) const;
    void MeasureAmplitude(ZDetectorChannel& channel, float* v, int32_t n) const;
    // Whether MeasureLevel is the channel's moving sum alone.
    bool LevelIsMovingSum() const { return !rmsOff_ && trueRMS_ && !(holdSamples_ >= 1 && !trueHoldActive_); }
    friend struct ZDetectorFollow;

    // Lanes stepped together, and the float scratch (on the stack) of their log blocks.
    static constexpr int32_t kFollowLanes = 16;
    static constexpr int32_t kFollowScratch = 1024;
    // Running sums gathered (on the stack) before they step together.
    static constexpr int32_t kMeasureGroup = 16;

    double sampleRate_ = 0.0;
    bool trueRMS_ = true;
    bool rmsOff_ = false;
    double rmsSamples_ = 0.0;
    double rmsInputWeight_ = 0.0;
    double rmsFeedback_ = 0.0;
    bool trueHoldActive_ = true;
    bool limitLevel_ = false;
    double holdCoefficient_ = 0.0;
    int32_t holdSamples_ = 0;
    double attackCoefficient_ = 0.0;
    double levelFloor_ = 0.0;
    int32_t releaseTimeMode_ = 0;
    int32_t attackMode_ = 3;
    int32_t releaseMode_ = 3;
    double manualReleaseCoefficient_ = 0.0;
    ZShapeCurve attackCurve_;
    ZShapeCurve releaseCurve_;
    double params_[kReleaseTimeParams] = {};
    ReleaseTimeFn releaseTimeOperation_ = nullptr;
    StepFn attackStep_ = nullptr;
    StepFn releaseStep_ = nullptr;
    bool attackStepIsLog_ = false;
    bool releaseStepIsLog_ = false;
    bool linearZeroThreshold_ = false;
    bool fastTurns_ = false;
};
