#pragma once
// The modulation of one parameter: up to sixteen sources in four slots "A" to "D", an output transformation
// curve, a Depth that scales the result and an Analog drift amount. Depth, Analog drift and the sixteen source
// amounts are parameters of the target's owner, named after the target ("Gain mod  - Depth"); they are neither
// offered to the host nor stored by the owner's generic store: their values travel with the modulation settings.
//
// The sources themselves (the modulators' collection) and the rendering of a block belong to the modulation
// layers; here the bank is only a pointer handed on, and Store keeps nothing yet.
//
// Threads: built and registered on the thread that defines the owner's parameters; later edits and the audio
// thread's reads meet under the settings' lock (the transformation curve's).

#include "library/core/threads/ZLock.h"
#include "library/io/envelope/ZEnvelope.h"
#include "library/params/parameters/ZStandardParameters.h"
#include "library/params/values/ZBoundUnits.h"

#include <cstdint>
#include <memory>

class ZAudioPluginBase;
class ZModulationSettings;
// The plug-in's collection of modulation sources (the modulators' layer defines it).
class ZModulationSourceBank;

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
    ZModulationSource();

    int32_t sourceIndex = -1;  // entry of the source bank; -1: none
    bool invert = false;
    int32_t operation = 0;
    ZValueParameter amount;
    ZLock lock;  // guards the source's own transformation (built with the storage)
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

    // The "MOD" element belongs to the modulation storage, which is not built yet: nothing is kept.
    void Store(ZStoreContext& context) override;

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
    ZEnvelope transformation_;  // the summed source value through this curve when enabled
    double analogDriftNeutral_ = 0.0;
};

// Gives the parameter its modulation settings on first demand (a second call changes nothing, and its bank is
// ignored) and returns them. The settings are owned by the parameter.
ZModulationSettings& EnsureModulatorOutput(ZValueParameter& parameter, ZModulationSourceBank* bank);
// Adds the parameter to plugin's table under prefix and, when it has modulation settings, their parameters after
// it.
void RegisterWithModulation(ZParameter& parameter, ZAudioPluginBase& plugin, const ZString& prefix);
