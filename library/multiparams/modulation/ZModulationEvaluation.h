#pragma once
// ZModulationEvaluation: how a parameter's modulation settings (up to four sources, each a chain of
// modulator outputs combined by simple operations, an output curve, a depth and a random drift) turn into
// a modulation offset at a sample of the block, and how that offset moves the parameter's control position
// (in the control domain or in hertz, clamped or wrapping).
//
// The settings, the modulators and the parameter's per-block state belong to the signal generator and the
// modulators; the evaluation reads them through the small interfaces below.
//
// Threads: audio thread, inside processing. Nothing allocates; the only state changed is the context's
// random state (and whatever the settings' curves cache).

#include "library/params/values/ZBoundValue.h"

#include <cstdint>

class ZParameter;
struct ZModulationContext;

// The modulators a context reaches (the plug-in's modulator list implements it).
class ZModulationSources
{
public:
    virtual ~ZModulationSources() = default;
    // The modulator's output at sample offset k for the modulated parameter (the context carries the voice
    // data). Audio thread, no allocation.
    virtual double GetModulatorValue(int32_t modulator, ZModulationContext& context, const ZParameter* parameter,
                                     int32_t k) = 0;
    // Whether the modulator has a state object, and its active flag.
    virtual bool HasState(int32_t modulator) const = 0;
    virtual bool IsActive(int32_t modulator) const = 0;
    // The modulator flag that the idle test passes over.
    virtual bool IsPassedOverWhenIdle(int32_t modulator) const = 0;
};

// The per-voice context of an evaluation: the modulators and the 48-bit random state of the drift.
struct ZModulationContext
{
    ZModulationSources* sources = nullptr;
    uint64_t randomState = 0;
};

// The plug-in's global drift settings.
struct ZDriftSettings
{
    bool enabled = false;
    double amount = 0;
    bool hold = false;
};

// One parameter's modulation settings (the signal generator's settings object implements it).
class ZModulationSettingsView
{
public:
    enum Operation : int32_t
    {
        kMul = 0,
        kAdd = 1,
        kSub = 2,
        kMax = 3,
        kMin = 4,
    };
    struct Entry
    {
        int32_t modulator = -1;
        int32_t operation = kMul;
        double amount = 0;
    };

    virtual ~ZModulationSettingsView() = default;
    virtual bool IsEnabled() const = 0;
    // Sources in use (0 .. 4).
    virtual int32_t GetCount() const = 0;
    virtual bool IsCircular() const = 0;
    // 0 "Off" (the control domain), 1 "Linear frequency".
    virtual int32_t GetDomain() const = 0;
    virtual bool IsUpAndDown(int32_t source) const = 0;
    // 1 .. 4 entries per source.
    virtual int32_t GetEntryCount(int32_t source) const = 0;
    virtual Entry GetEntry(int32_t source, int32_t entry) const = 0;
    // The entry's own transform (invert, then its curve).
    virtual double TransformEntry(int32_t source, int32_t entry, double value) = 0;
    virtual bool IsTransformationEnabled() const = 0;
    // The output curve at sum, evaluated under the settings' lock (recompiled first when it changed).
    virtual double Transform(double sum) = 0;
    virtual double GetDepth() const = 0;
    virtual double GetDriftAmount() const = 0;
    virtual ZDriftSettings GetGlobalDrift() const = 0;
};

// What the evaluation reads of a modulated parameter for one block.
struct ZModulatedParameter
{
    ZModulationSettingsView* settings = nullptr;  // null: never made modulatable
    bool modulationOn = false;
    bool rampWhileModulated = false;
    double blockStart = 0;  // the value at the start and the end of the block, in the parameter's units
    double blockEnd = 0;
    double effective = 0;
    const ZParameter* parameter = nullptr;  // handed to the modulators
    const ZBoundDouble* value = nullptr;  // range and control-position mapping
};

class ZModulationEvaluation
{
public:
    // Drift applies: the global switch on, not held, and an amount above 1e-8.
    static bool IsModulationActive(const ZModulationSettingsView& settings);
    // The modulation offset at sample k of the block.
    static double EvaluateModulation(ZModulationSettingsView& settings, ZModulationContext& context,
                                     const ZParameter* parameter, int32_t k);
    // No source can contribute now ("Enabled" is not consulted).
    static bool IsModulationIdle(const ZModulationSettingsView& settings, const ZModulationSources& sources);
    // The modulated control position of the control position x.
    static double GetModulatedFrequency(ZModulationSettingsView& settings, double x, ZModulationContext& context,
                                        const ZParameter* parameter, int32_t k);
    // The parameter's value with modulation, in its units.
    static double GetModulatedValue(const ZModulatedParameter& parameter, ZModulationContext& context, int32_t k);
    // Per-sample values of the parameter for the block, in its units.
    static void RenderBlock(const ZModulatedParameter& parameter, ZModulationContext& context, int32_t n, float* out);
};
