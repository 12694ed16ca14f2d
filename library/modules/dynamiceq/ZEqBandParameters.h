#pragma once
// The band panel: one group of 17 host parameters per band of a dynamic equaliser. The parameters hold no
// value of their own once bound: they read and write the fields of their band (ZDynamicEqBand), and every
// change sets the equaliser's update-pending flag, so several changes between two blocks cost one update.
//
// Threads: changes arrive from host automation (audio thread) or the editor (GUI thread); they write the band
// field, its applied copy and the update-pending flag only. Definition and binding run on the set-up path.

#include "library/modules/dynamiceq/ZDynamicEqBand.h"
#include "library/params/eqbands/ZBandFieldParameters.h"
#include "library/params/host/ZAudioPluginBase.h"
#include "library/params/parameters/ZStandardParameters.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class ZDynamicEqualizer;

// A value parameter over one double field of a band (the value) and its applied copy (the effective value).
// Unbound it keeps both in its own storage.
class ZEqBandValueParameter : public ZBandFieldParameter
{
public:
    explicit ZEqBandValueParameter(std::unique_ptr<ZBoundDouble> value) : ZBandFieldParameter(std::move(value)) {}

    ZDynamicEqualizer* owner = nullptr;

protected:
    void OnBandEdited() override;
    void OnBandCommitted() override;
};

class ZEqBandFrequencyParameter : public ZEqBandValueParameter
{
public:
    ZEqBandFrequencyParameter();
    ZString NormalizedToText(double x) const override;
    double TextToNormalized(const ZString& text) const override;
};

class ZEqBandGainParameter : public ZEqBandValueParameter
{
public:
    ZEqBandGainParameter(double minimum, double maximum, double defaultValue);
};

// The width position x; its text depends on the type of the band it is bound to.
class ZEqWidthValue : public ZBoundDouble
{
public:
    ZEqWidthValue();
    ZString FormatValue() const override { return FormatWidth(Get()); }
    ZString FormatPosition(double position) const override { return FormatWidth(PositionToValue(position)); }
    // Q form 20 - 19.95 x^(1/4) with two decimals, or a percentage for the shelf types whose width is not a Q.
    ZString FormatWidth(double x) const;

    const ZDynamicEqBand* band = nullptr;
};

class ZEqWidthParameter : public ZEqBandValueParameter
{
public:
    ZEqWidthParameter();
    ZString NormalizedToText(double x) const override;
    double TextToNormalized(const ZString& text) const override;
    ZEqWidthValue& GetWidthValue() { return static_cast<ZEqWidthValue&>(*value_); }
};

class ZEqBandPercentParameter : public ZEqBandValueParameter
{
public:
    ZEqBandPercentParameter(double minimum, double maximum, double defaultValue);
    ZString NormalizedToText(double x) const override;
    double TextToNormalized(const ZString& text) const override;
};

class ZEqBandPlainParameter : public ZEqBandValueParameter
{
public:
    ZEqBandPlainParameter(double minimum, double maximum, double defaultValue);
};

// Seconds over a quartic position; "Auto" at the minimum.
class ZEqBandTimeParameter : public ZEqBandValueParameter
{
public:
    ZEqBandTimeParameter(double minimum, double maximum);
    ZString NormalizedToText(double x) const override;
    double TextToNormalized(const ZString& text) const override;
};

// Seconds, quartic or linear in the position.
class ZEqBandDurationParameter : public ZEqBandValueParameter
{
public:
    ZEqBandDurationParameter(double minimum, double maximum, double defaultValue, bool quartic);
    ZString NormalizedToText(double x) const override;
    double TextToNormalized(const ZString& text) const override;
};

// The square root of a linear amplitude, shown in decibels.
class ZEqBandThresholdParameter : public ZEqBandValueParameter
{
public:
    ZEqBandThresholdParameter();
    ZString NormalizedToText(double x) const override;
    double TextToNormalized(const ZString& text) const override;
};

class ZEqBandSwitchParameter : public ZBandSwitchParameter
{
public:
    ZEqBandSwitchParameter() : ZBandSwitchParameter(true) {}

    ZDynamicEqualizer* owner = nullptr;

protected:
    void OnBandEdited() override;
    void OnBandCommitted() override;
};

class ZEqBandTypeParameter : public ZBandListParameter
{
public:
    ZEqBandTypeParameter();
    ZString NormalizedToText(double x) const override;

    ZDynamicEqualizer* owner = nullptr;

protected:
    void OnBandEdited() override;
    void OnBandCommitted() override;
};

// One band's 17 parameters in host order.
class ZEqBandPanelParameters
{
public:
    enum : int32_t
    {
        kEnable,
        kFrequency,
        kGain,
        kQ,
        kType,
        kHarmonics,
        kHarmonicsSemitones,
        kDynamics,
        kAttack,
        kRelease,
        kRMSLength,
        kPeakHold,
        kThreshold,
        kLevelGain,
        kLinkChannels,
        kDetectorDelay,
        kTransient,
        kCount
    };

    ZEqBandPanelParameters();
    ZParameter& operator[](int32_t i) { return *parameters_[size_t(i)]; }
    ZParameter* const* GetParameters() const { return parameters_.data(); }
    void SetOwner(ZDynamicEqualizer* owner);
    // Points every parameter at the band's fields (null: back to their own storage).
    void Bind(ZDynamicEqBand* band);

private:
    // The group's parameters in one block, declared in the order of their indices (built and destroyed in it).
    struct Members
    {
        ZEqBandSwitchParameter enable;
        ZEqBandFrequencyParameter frequency;
        ZEqBandGainParameter gain{-24.0, 24.0, 0.0};
        ZEqWidthParameter q;
        ZEqBandTypeParameter type;
        ZEqBandPercentParameter harmonics{-1.0, 1.0, 0.0};
        ZEqBandPlainParameter harmonicsSemitones{1.0, 48.0, 12.0};
        ZEqBandGainParameter dynamics{-24.0, 24.0, 0.0};
        ZEqBandTimeParameter attack{0.0, 1.0};
        ZEqBandTimeParameter release{0.0, 10.0};
        ZEqBandDurationParameter rmsLength{0.0, ZBandDynamics::kMaxWindow, 0.002, true};
        ZEqBandDurationParameter peakHold{0.0, ZBandDynamics::kMaxWindow, 0.002, true};
        ZEqBandThresholdParameter threshold;
        ZEqBandGainParameter levelGain{-24.0, 24.0, 0.0};
        ZEqBandPercentParameter linkChannels{0.0, 1.0, 1.0};
        ZEqBandDurationParameter detectorDelay{0.0, ZBandDynamics::kMaxWindow, 0.0, false};
        ZEqBandPercentParameter transient{0.0, 1.0, 0.0};
    };
    Members members_;
    std::array<ZParameter*, kCount> parameters_;
};

class ZEqBandParameterRegistry : public ZParameterProvider
{
public:
    // Builds and defines one group per band of owner (its band count set). A non-empty groupName replaces the
    // registry's. A second call appends further groups.
    void DefineParameters(ZDynamicEqualizer* owner, const ZString& groupName);
    // After every band-count change: group i edits band i.
    void BindBands();
    // Enters every group's 17 parameters in the plug-in's host table, group i under the name "EQ i" (after the
    // group name and a dash when there is one). GUI thread, under the parameter lock.
    void RegisterParameters(ZAudioPluginBase& plugin) override;

    ZDynamicEqualizer* owner = nullptr;
    ZString groupName;
    std::vector<std::unique_ptr<ZEqBandPanelParameters>> groups;
    bool hidden = false;
};
