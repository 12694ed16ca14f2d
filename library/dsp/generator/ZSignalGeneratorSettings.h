#pragma once
// The records a signal generator renders from: the double-buffered shape and harmonic settings (pending and
// active copies have this one form) and the single-copy Normal-mode shape model with its three curves.

#include "library/io/envelope/ZEnvelope.h"

#include <cstdint>

struct ZShapeSettings
{
    static constexpr int32_t kShapeHarmonics = 7;  // harmonics 2 to 8
    static constexpr int32_t kMaxSteps = 32;

    double ShapePosition = 5.0;  // 0 .. 15, the catalogue's "Sine"
    double EnvelopeDepth = 0.0;
    double StepDepth = 0.0;
    double Smoothness = 0.0;
    double CustomDepth = 0.0;
    double Phase = 0.0;  // cycles
    double Skew = 0.0;
    double FullSkew = 0.0;
    double Halve = 0.0;
    double HarmonicLevels[kShapeHarmonics] = {};
    double HarmonicPhases[kShapeHarmonics] = {};  // cycles
    double StepItems[kMaxSteps] = {};
    bool PostEnable = false;
    bool PostWrap = false;
    double PostScale = 1.0;
    double PostAdd = 0.0;

    ZShapeSettings() { Reset(); }
    // The defaults: steps alternate +1, -1 from +1.
    void Reset();
    // Whether the 32 step values alternate +1, -1 from +1 within 1e-10.
    bool StepsAreAlternating() const;
};

struct ZHarmonicSettings
{
    static constexpr int32_t kHarmonics = 256;

    float Magnitudes[kHarmonics] = {};  // harmonic 1 first; a level is the square of its magnitude
    float Phases[kHarmonics] = {};  // cycles
    double Harmonicity = 0.5;
    double Slope = -0.5;
    double Fullness = 0.5;
    double FundamentalMinimum = 0.75;
    double SampleRatio = 1.0;
    double PostProcessSharpen = 0.0;
    double PostProcessNoise = 0.0;
    double PostProcessClean = 0.0;
    double PostProcessCompress = 0.0;
    double PostProcessHarmonize = 0.0;

    ZHarmonicSettings() { Reset(); }
    // Harmonic 1 at magnitude 1, every other 0; phases 0; the generator parameters at their defaults.
    void Reset();
};

// The Normal-mode shape inputs that exist once (not double-buffered).
struct ZShapeModel
{
    static constexpr int32_t kCycle = 8192;

    ZEnvelope Envelope;  // X 0 .. 1, Y -1 .. 1
    bool CustomSampleAvailable = false;
    float CustomSample[kCycle] = {};
    int32_t StepItemCount = 8;  // 1 .. 32
    int32_t StepTypes[ZShapeSettings::kMaxSteps] = {};  // step curve of each step, 0 "Default"
    bool StepBaseLowest = true;
    int32_t StepQuantization = 1;
    double Fundamental = 1.0;
    bool TransformEnable = false;
    bool AmplitudeTransformEnable = false;
    ZEnvelope Transform;  // X 0 .. 1, Y 0 .. 1
    ZEnvelope AmplitudeTransform;  // X -1 .. 1, Y -1 .. 1

    ZShapeModel() { Reset(); }
    ZShapeModel(const ZShapeModel&) = delete;
    ZShapeModel& operator=(const ZShapeModel&) = delete;
    // Every field and curve to its default; each curve's change counter advances. Off the audio thread.
    void Reset();
};

// Replaces the envelope's points by the default signal envelope (0, 0), (0.25, 1), (0.75, -1), (1, 0), the
// end points fixed in y (flag 2); Y minimum -1. Takes the envelope's lock; advances its change counter.
void SetDefaultSignalEnvelope(ZEnvelope& envelope);
// Replaces the envelope's points by the line (MinX, startY) .. (MaxX, endY), both fixed in x. Takes its lock.
void SetEnvelopeLine(ZEnvelope& envelope, double startY, double endY);
