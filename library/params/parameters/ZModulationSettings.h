#pragma once
// The modulation of one parameter: up to sixteen sources in four slots "A" to "D", an output transformation
// curve, a Depth that scales the result and an Analog drift amount. Depth, Analog drift and the sixteen source
// amounts are parameters of the target's owner, named after the target ("Gain mod  - Depth"); they are neither
// offered to the host nor stored by the owner's generic store: their values travel with the modulation settings.
//
// The sources are the modulators of the plug-in's source bank, stored by their names. ZModulationSettingsStore.cpp
// holds the storage in the "MOD" element, ZModulationSettingsRender.cpp the rendering of a block of modulation
// values.
//
// Threads: built and registered on the thread that defines the owner's parameters; stores run inside the
// plug-in's locked store. The audio thread renders; it meets the store and the editors at the curves' locks,
// which it only tries (a busy curve passes its values through unchanged for that block).

#include "library/core/threads/ZLock.h"
#include "library/dsp/dynamics/ZCurveShape.h"
#include "library/io/envelope/ZEnvelope.h"
#include "library/params/parameters/ZStandardParameters.h"
#include "library/params/values/ZBoundUnits.h"

#include <cstdint>
#include <memory>

#include <climits>

class ZAudioPluginBase;
class ZModulationSettings;
class ZModulationSourceBank;
class ZProcessContext;

// A curve's compiled form kept beside it: rebuilt when the envelope's change counter moved.
struct ZModulationCurve
{
    ZCurveShape shape;
    ZShapeCurve curve;
    int32_t counter = INT_MIN;
    bool built = false;
    // The compiled form of envelope; the caller holds the envelope's lock. Allocates when it rebuilds.
    ZCompiledCurve& Refresh(ZEnvelope& envelope);
};

// A source amount: a percent whose knob position p gives the fraction 0.5 + 0.5 u |u| (u = 2p - 1), fine
// near the centre.
class ZModulationAmountValue : public ZBoundPercent
{
public:
    ZModulationAmountValue(double minimum, double maximum);
    double ShapePosition(double fraction) const override;
    double UnshapePosition(double position) const override;
    void UnshapePositions(double* positions, int32_t count) const override;
    void UnshapePositions(float* positions, int32_t count) const override;
};

struct ZModulationSource
{
    static constexpr int32_t kOperations = 5;  // "Mul", "Add", "Sub", "Max", "Min"

    ZModulationSource();

    // Creates the transformation curve when there is none: Y -1 .. 1, the line (0, 0) to (1, 1), its lock the
    // source's. Control thread.
    void EnsureTransformation();
    // The empty state: no source, not inverted, "Mul", amount 1 (its maximum, held in its range), no curve.
    void Reset();
    // 1 - v when inverted; then, with the transformation on, the curve at that value.
    double TransformValue(double v);
    // The same over a block (input may be destination).
    void TransformBlock(float* destination, const float* input, int32_t n);

    int32_t sourceIndex = -1;  // entry of the source bank; -1: none
    bool invert = false;
    int32_t operation = 0;
    ZValueParameter amount;
    ZLock lock;  // guards the transformation curve and its compiled form
    bool transformationEnabled = false;
    std::unique_ptr<ZEnvelope> transformation;
    std::unique_ptr<ZModulationCurve> compiled;
};

struct ZModulationSlot
{
    static constexpr int32_t kSources = 4;
    ZModulationSource sources[kSources];
};

// Depth: -1 .. 1; its text also shows where the target's value goes at that depth.
class ZModulationDepthParameter : public ZValueParameter
{
public:
    ZModulationDepthParameter();
    // "{0.2}% , max {1}": the depth in percent, then the target's text at its position plus the depth (wrapped
    // into 0 .. 1 when the settings are circular, else clamped).
    ZString NormalizedToText(double x) const override;
    // A percentage.
    double TextToNormalized(const ZString& text) const override;
    void Attach(ZParameter& target, const ZModulationSettings& settings)
    {
        target_ = &target;
        settings_ = &settings;
    }

private:
    ZParameter* target_ = nullptr;
    const ZModulationSettings* settings_ = nullptr;
};

struct ZModulationParameters
{
    static constexpr int32_t kSlots = 4;

    ZModulationParameters();

    ZModulationSlot slots[kSlots];
    bool upAndDown[kSlots] = {};  // a slot's first source value v is used as 2v - 1
    ZModulationDepthParameter depth;
    ZValueParameter analogDrift;
};

class ZModulationSettings : public ZParameterModulation
{
public:
    static constexpr int32_t kSlots = ZModulationParameters::kSlots;
    static constexpr int32_t kSources = ZModulationSlot::kSources;

    // Builds the parameter block and names its eighteen parameters after target (prefix: the target's name and
    // " mod  - "), owned by owner (appended to its defined parameters, host-invisible and not stored by it).
    ZModulationSettings(ZModulationSourceBank* bank, ZParameter& target, ZAudioPluginRoot* owner);
    ~ZModulationSettings() override;
    ZModulationSettings(const ZModulationSettings&) = delete;
    ZModulationSettings& operator=(const ZModulationSettings&) = delete;

    // The longest block RenderModulation renders (its work blocks are on the stack); samples beyond it repeat
    // the last value (the plug-ins' processing sub-blocks are far shorter).
    static constexpr int32_t kMaxRenderBlock = 1024;
    static const char* const kDomainNames[2];
    static const char* const kOperationNames[ZModulationSource::kOperations];
    // The graph editors' curve storage (null: curve elements are kept, their points are not).
    using EnvelopeStore = void (*)(ZEnvelope& envelope, const ZStoreContext& context);
    static EnvelopeStore envelopeStore;

    // Saves or loads the settings in the "MOD" element. Counts are held to 0 .. 4; a stored source name that no
    // modulator has gives no source, and the plug-in's replacement log names it. Loading replaces everything.
    void Store(ZStoreContext& context) override;

    // One block of modulation values: the slots (each a first source, shaped, with up to three more folded in)
    // summed, through the output transformation, times Depth, plus the analog drift. Audio thread; allocates
    // nothing once the context was prepared (ZProcessContext::Prepare).
    void RenderModulation(ZProcessContext& context, float* out, int32_t n);
    // Adds the modulation to a block of normalised values of the target: nothing while off, or with no slot in
    // use and no drift; "Linear frequency" moves the values in hertz on the 20 Hz .. 20 kHz scale (10000 Hz per
    // unit); then wrapped into 0 .. 1 when circular, else clamped. Audio thread.
    void ApplyToBlock(ZProcessContext& context, float* values, int32_t n);
    // Whether the analog drift applies now (the environment's switch, not suspended, an amount above 1e-8).
    bool IsDriftActive() const;

    // Adds Depth, Analog drift, then A1 .. A4, B1 .. D4 to plugin's table under prefix.
    void RegisterParameters(ZAudioPluginBase& plugin, const ZString& prefix);
    // Analog drift's value and default become x clamped to its range; x itself, unclamped, is kept as the value
    // the modulation storage treats as neutral (the value objects clamp their defaults).
    void SetAnalogDriftDefault(double x);
    double GetAnalogDriftNeutral() const { return analogDriftNeutral_; }

    ZModulationSourceBank* GetSourceBank() const { return bank_; }
    ZParameter& GetTarget() const { return target_; }
    ZModulationParameters& GetParameters() const { return *parameters_; }
    ZValueParameter& GetAmount(int32_t slot, int32_t source) const
    {
        return parameters_->slots[slot].sources[source].amount;
    }
    ZEnvelope& GetTransformation() { return transformation_; }
    ZLock& GetLock() { return transformation_.GetLock(); }

    bool enabled = true;
    bool flag1 = false;
    bool flag2 = false;
    bool circular = false;
    int32_t count = 0;  // slots in use, 0 .. 4
    int32_t slotCounts[kSlots] = {};  // sources in use per slot
    bool transformationEnabled = false;
    int32_t domain = 0;  // "Off"

private:
    ZModulationSourceBank* bank_;
    ZParameter& target_;
    std::unique_ptr<ZModulationParameters> parameters_;
    void RenderSlots(ZProcessContext& context, float* out, int32_t n);
    void AddDrift(ZProcessContext& context, float* out, int32_t n);
    void StoreSlot(const ZStoreContext& context, int32_t slot);

    ZEnvelope transformation_;  // the summed source value through this curve when enabled
    ZModulationCurve transformationCurve_;
    double analogDriftNeutral_ = 0.0;
};

// Gives the parameter its modulation settings on first demand (a second call changes nothing, and its bank is
// ignored) and returns them. The settings are owned by the parameter.
ZModulationSettings& EnsureModulatorOutput(ZValueParameter& parameter, ZModulationSourceBank* bank);
// Adds the parameter to plugin's table under prefix and, when it has modulation settings, their parameters after
// it.
void RegisterWithModulation(ZParameter& parameter, ZAudioPluginBase& plugin, const ZString& prefix);
