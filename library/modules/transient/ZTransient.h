#pragma once
// ZTransient: the transient shaper module (registry types "Transient", a module of its host, and "TransientEx",
// which stores itself as a complete plug-in). It follows the level envelope of its input (or side-chain input),
// changes the gain while the envelope rises (attack) and falls (sustain), can saturate the added attack, and
// outputs the shaped signal, only the added or removed part, or the transients alone.
//
// ZTransientDetector holds the per-channel stage states; ZTransientCurve the compiled Transformation curve.
//
// Threads: construction, DefineParameters, Store and ResetState run on the control thread under the plug-in's
// locks; UpdateProcessing and ProcessBasicPlugin run on the audio thread and allocate nothing.

#include "library/core/containers/ZArray.h"
#include "library/dsp/shaping/ZWaveshaperStage.h"
#include "library/io/envelope/ZEnvelope.h"
#include "library/modules/common/ZModulePlugin.h"
#include "library/plugin/multiband/ZAudioPluginMB.h"

#include <cstdint>

// One-pole smoother: state = a * input + b * state.
struct ZTransientOnePole
{
    double state = 0.0;
    double a = 1.0;
    double b = 0.0;
};

// A running-sum moving window whose ring is sized once for the longest length the module can ask for, so that a
// length change on the audio thread moves samples but allocates nothing. The loops step its fields in place.
struct ZTransientWindow
{
    int32_t position = 0;
    double sum = 0.0;
    double scale = 1.0;
    float* ring = nullptr;
    int32_t length = 1;

    // Zero sum, position and ring.
    void Reset();
    // length = trunc(samples), 1 .. capacity; stretches the history, oldest first, over the new length by linear
    // interpolation (the oldest and newest kept, values below 0 raised to 0; a single sample keeps the newest)
    // and recomputes the sum. Nothing when the length is unchanged. No allocation.
    void SetLengthKeep(double samples, int32_t capacity);
    double Mean() const { return sum * scale; }
};

// The detector state of one ZTransient: per channel the two one-pole records, the two windows and a saturation
// shaper state, and the shaper they share.
class ZTransientDetector
{
public:
    ZTransientDetector();
    virtual ~ZTransientDetector() = default;
    ZTransientDetector(const ZTransientDetector&) = delete;
    ZTransientDetector& operator=(const ZTransientDetector&) = delete;

    // Sizes the arrays for channels and the window rings for windowCapacity samples, zeroes every state (the
    // one-pole coefficients stay) and sets the shaper up. Allocates: set-up only.
    void SetChannelCount(int32_t channels, int32_t windowCapacity);
    // Coefficients or window lengths of both stages from the module's lengths. Audio thread, no allocation.
    void UpdateCoefficients(bool windowedPower, double fastLength, bool windowedEnvelope, double slowLength);

    int32_t GetChannelCount() const { return channels_; }
    int32_t GetWindowCapacity() const { return capacity_; }

    // Whether every channel's stage records (poles, windows and their rings) hold the same state: true after
    // SetChannelCount, kept while every channel reads one detector signal. Checks the scalar fields as well, so
    // a record changed from outside counts as apart, until the next SetChannelCount.
    bool ChannelsInStep();
    // A pass that fed the channels different detector signals, or not all of them.
    void MarkChannelsApart() { inStep_ = false; }
    // Channel c's stage records become channel 0's, after channel 0 advanced n samples of its stages from the
    // ring positions it had (the rings' other slots are equal already). Audio thread, no allocation.
    void CopyStagesFromFirst(int32_t c, int32_t firstPosition, int32_t secondPosition, int32_t n, bool firstWindowed,
                             bool secondWindowed);

    ZArray<ZTransientOnePole, 2> firstPoles;
    ZArray<ZTransientOnePole, 2> secondPoles;
    ZArray<ZTransientWindow, 2> firstWindows;
    ZArray<ZTransientWindow, 2> secondWindows;
    ZWaveshaperStage shaper;
    ZArray<ZWaveshaperState, 2> shaperStates;

private:
    ZArray<float, 0, ZHeapKind::Aligned32> rings_;  // 2 x channels x capacity, each window's length in use
    int32_t channels_ = 0;
    int32_t capacity_ = 1;
    bool inStep_ = true;
};

// The Transformation envelope compiled into straight segments between its points (up to kMaxPoints), with the
// segment cursor and the last position looked up. Compiling and evaluating allocate nothing.
class ZTransientCurve
{
public:
    static constexpr int32_t kMaxPoints = 64;

    // Compiles the envelope's points (x ascending); none gives the line from (0, 0) to (1, 1). Resets the cursor.
    void Build(const ZEnvelope& envelope);
    // The value at position u: the first segment whose end lies above u (the last one beyond), searched from the
    // cursor; the cursor and u are remembered.
    double Lookup(double u);
    int32_t GetSegmentCount() const { return count_ - 1; }
    int32_t GetCursor() const { return cursor_; }

private:
    double x_[kMaxPoints] = {0.0, 1.0};
    double y_[kMaxPoints] = {0.0, 1.0};
    int32_t count_ = 2;
    int32_t cursor_ = 0;
    double last_ = 0.0;
};

class ZTransient : public ZModulePlugin
{
public:
    static constexpr int32_t kParameterCount = 13;
    // Longest Resolution, seconds: the windows' rings are sized for it.
    static constexpr double kMaxResolution = 0.2;
    // Frames one pass of the block processing handles; longer blocks are processed in passes.
    static constexpr int32_t kMaxChunk = 1024;

    enum class OutputKind : int32_t
    {
        Normal = 0,
        Difference = 1,
        Transients = 2,
    };

    explicit ZTransient(ZModule& module);
    ~ZTransient() override;

    // Control thread.
    void DefineParameters() override;
    void Store(ZStoreContext& context) override;
    void ResetState() override;
    int32_t GetTailLength() const override { return 0; }
    // Audio thread, no allocation.
    void UpdateProcessing() override;
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override;

    // One block: detector signals, the chosen loop, the output gain. Audio thread, no allocation.
    void ProcessBlock(ZTransientDetector& detector, float* const* inputs, float* const* outputs, int32_t n);

    // The graph editors' store of an envelope into its element, both directions; null until they install it.
    using TransformationStore = void (*)(ZEnvelope& envelope, const ZStoreContext& context);
    static TransformationStore transformationStore;

    ZTransientDetector& GetDetector() { return detector_; }
    ZEnvelope& GetTransformation() { return transformation_; }
    bool IsTransformationEnabled() const { return transformationEnabled_; }
    void SetTransformationEnabled(bool on) { transformationEnabled_ = on; }
    bool IsHostedByMultiband() const { return hostedByMultiband_; }

    // Whether a block whose gains are all unity only advances the detector (one channel for all when they are
    // in step) instead of running the full loop; the output is the same either way. Tests switch it off to
    // compare.
    void SetShortcutsEnabled(bool on) { shortcuts_ = on; }

    // Parameters in definition order.
    ZPanelParameter basic;
    ZDecibelParameter outputGain;
    ZDecibelParameter attack;
    ZDecibelParameter sustain;
    ZPercentParameter saturation;
    ZPanelParameter advanced;
    ZSwitchParameter sideChain;
    ZTimeParameter resolution;
    ZPercentParameter linkChannels;
    ZListParameter detectorMode;
    ZSwitchParameter gainCompensation;
    ZSwitchParameter levelIndependent;
    ZListParameter output;
    // Defined only in a band of a ZTransientMB (after "Level independent"): whether the rate is compensated.
    ZSwitchParameter sampleRateIndependent;

    // Values UpdateProcessing derives (read by the loops).
    struct Derived
    {
        bool windowedPowerStage = true;
        bool windowedEnvelopeStage = true;
        double fastLength = 0.0;
        double slowLength = 0.0;
        bool levelIndependentMode = true;
        double attackCoef = 0.0;
        double sustainCoef = 0.0;
        double attackBase = 2.0;
        double sustainBase = 1.0;
        double sensitivity = 1.0;
        double attackCurveScale = 0.0;
        double attackNepers = 0.0;
        bool attackActive = false;
        bool sustainActive = false;
        double gainCompensationFactor = 1.0;
    };
    const Derived& GetDerived() const { return derived_; }
    ZTransientCurve& GetCurve() { return curve_; }

private:
    // Builds the detector signals of one pass of frames [offset, offset + n) into scratch (n floats per channel
    // that needs its own); returns the per-channel pointers in det.
    void PrepareDetector(float* const* inputs, int32_t offset, int32_t n, float* scratch, const float** det);
    // A neutral block of two channels in step under the full link: the detector signal built as it advances and
    // both channels' records written at once. False (nothing done) when the block is not such a block.
    bool NeutralLinkedPair(ZTransientDetector& detector, float* const* inputs, float* const* outputs, int32_t n,
                           int32_t channels, bool normal);
    // The block in passes of the general loops (or the neutral pass for channels apart).
    void ProcessPasses(ZTransientDetector& detector, float* const* inputs, float* const* outputs, int32_t n,
                       int32_t channels, bool neutral, bool saturate, bool useTransformation, int32_t kind);

    ZTransientDetector detector_;
    bool hostedByMultiband_ = false;
    Derived derived_;
    bool transformationEnabled_ = false;
    ZEnvelope transformation_;
    ZTransientCurve curve_;
    int32_t compiledCounter_ = -2;
    bool shortcuts_ = true;
};

// ZTransientMB ("TransientMB"): the multiband transient shaper, six ZTransient bands over the multiband base.
class ZTransientMB : public ZAudioPluginMB
{
public:
    static constexpr int32_t kBands = 6;
    explicit ZTransientMB(ZModule& module);
    ~ZTransientMB() override;
};

// "Transient": a module of its host; "TransientEx": the same class storing itself as a complete plug-in.
ZAudioPlugin* CreateTransientModule(ZModule& module);
ZAudioPlugin* CreateTransientExModule(ZModule& module);
ZAudioPlugin* CreateTransientMBModule(ZModule& module);
