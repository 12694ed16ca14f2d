#pragma once
// Parameters bound to one setting of a signal generator instead of holding a value of their own worth storing:
// a normal set (editor, host, multiparameter) writes the setting in the generator's pending settings, an
// effective set writes it in the active settings and marks the generator changed, so that its owner renders
// the table again. Refresh re-reads the pending setting after the generator's editors wrote it.
//
// Threads: binding on the set-up thread; normal sets on the control thread; effective sets and commits from any
// thread that drives parameters, the audio thread among them (no allocation; the library lock only while a
// display listens to the generator).

#include "library/params/generator/ZSignalGenerator.h"
#include "library/params/parameters/ZStandardParameters.h"
#include "library/params/parameters/ZStepParameterBlock.h"

#include <cstdint>
#include <memory>

// A double setting (pending and active copies).
class ZBoundGeneratorParameter : public ZValueParameter
{
public:
    // A percentage over 0 .. 1, default 0.
    ZBoundGeneratorParameter();
    // Over the value object (the shape position's, for one).
    explicit ZBoundGeneratorParameter(std::unique_ptr<ZBoundDouble> value, bool percentText);

    // Not owned; the generator must outlive the parameter. regenerateHarmonics: the setting belongs to the
    // harmonic generator (a normal set then runs it on the pending harmonics at once).
    void Bind(ZSignalGenerator* generator, double* pending, double* active, bool regenerateHarmonics);
    // The range (taken in ascending order), steps of (max - min) x 0.00025 and ten times that, and the pending
    // setting's value as the default.
    void SetBoundRange(double minimum, double maximum);

    bool SetNormalized(double x) override;
    void SetEffectiveNormalized(double x) override;
    void CommitEffective() override;
    ZString NormalizedToText(double x) const override;
    double TextToNormalized(const ZString& text) const override;
    ZString GetValueText() const override { return NormalizedToText(GetNormalized()); }

    // The pending setting (held inside the range; not a number: the default) into the value; no notification.
    void Refresh();
    // The active setting (held inside the range) as the effective value, without writing any setting.
    void TakeActive();
    ZSignalGenerator* GetGenerator() const { return generator_; }

private:
    void WriteActive(double value);

    ZSignalGenerator* generator_ = nullptr;
    double* pending_ = nullptr;
    double* active_ = nullptr;
    bool regenerateHarmonics_ = false;
    bool percentText_ = true;
};

// A float setting of the harmonic table (pending and active copies).
class ZBoundGeneratorFloatParameter : public ZFloatPercentParameter
{
public:
    ZBoundGeneratorFloatParameter() = default;
    void Bind(ZSignalGenerator* generator, float* pending, float* active);

    bool SetNormalized(double x) override;
    void SetEffectiveNormalized(double x) override;
    void CommitEffective() override;
    void Refresh();

private:
    ZSignalGenerator* generator_ = nullptr;
    float* pending_ = nullptr;
    float* active_ = nullptr;
};

// A switch over a single-copy setting (the generator's Invert).
class ZBoundGeneratorSwitch : public ZSwitchParameter
{
public:
    ZBoundGeneratorSwitch() = default;
    void Bind(ZSignalGenerator* generator, bool* setting);

    bool SetNormalized(double x) override;
    void Refresh();

private:
    ZSignalGenerator* generator_ = nullptr;
    bool* setting_ = nullptr;
};

// A list over a single-copy integer setting (a step's curve type, 0 .. 36).
class ZBoundGeneratorList : public ZListParameter
{
public:
    // The 37 step-curve names of the shape catalogue, item 0 first.
    ZBoundGeneratorList();
    void Bind(ZSignalGenerator* generator, int32_t* setting);

    bool SetNormalized(double x) override;
    void Refresh();

private:
    ZSignalGenerator* generator_ = nullptr;
    int32_t* setting_ = nullptr;
};
