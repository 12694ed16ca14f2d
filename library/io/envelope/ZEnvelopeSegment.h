#pragma once
// ZEnvelopeSegment: one piece of a compiled envelope curve, and the fourteen segment classes that evaluate it.
//
// A segment is a plain record: its class (a table of seven operations), End, then up to 13 parameters. It serves
// x below End and at or above the End of the segment before it. The vector kernels read the parameters straight
// from the record (starting at End or at the first parameter, by class), so the field order is fixed. Records copy
// as bytes. Evaluation and rendering allocate nothing and take no lock: audio thread.

#include <cstdint>

struct ZEnvelopeSegment;

// The operation table of a segment class.
struct ZEnvelopeSegmentClass
{
    const char* Name;
    double (*Evaluate)(const ZEnvelopeSegment& segment, double x);
    // out[k] = value at x0 + k * dx (positions by repeated addition).
    void (*RenderRamp)(const ZEnvelopeSegment& segment, float* out, double x0, double dx, int32_t count);
    void (*RenderRampDouble)(const ZEnvelopeSegment& segment, double* out, double x0, double dx, int32_t count);
    // out[k] = value at xs[k]; may run in place.
    void (*RenderMap)(const ZEnvelopeSegment& segment, float* out, const float* xs, int32_t count);
    void (*RenderMapDouble)(const ZEnvelopeSegment& segment, double* out, const double* xs, int32_t count);
    // Slopes approached from the left and from the right; numeric classes difference over 1e-10.
    double (*SlopeBefore)(const ZEnvelopeSegment& segment, double x);
    double (*SlopeAfter)(const ZEnvelopeSegment& segment, double x);
};

// Parameters, in record order after End:
extern const ZEnvelopeSegmentClass ZEnvelopeSegmentConstant;  // Value
extern const ZEnvelopeSegmentClass ZEnvelopeSegmentSteps;  // X0, Y0, StepWidth, InvStepWidth, StepHeight
extern const ZEnvelopeSegmentClass ZEnvelopeSegmentPulses;  // X0, LevelA, LevelB, HalfPeriod, InvHalfPeriod
extern const ZEnvelopeSegmentClass ZEnvelopeSegmentSaw;  // X0, Base, Range, Rate
extern const ZEnvelopeSegmentClass ZEnvelopeSegmentTriangles;  // X0, Base, Range, -, Rate
extern const ZEnvelopeSegmentClass ZEnvelopeSegmentSines;  // X0, Middle, Amplitude, -, Rate
extern const ZEnvelopeSegmentClass ZEnvelopeSegmentLinear;  // Intercept, Slope
extern const ZEnvelopeSegmentClass ZEnvelopeSegmentQuadratic;  // K2, K1, K0
extern const ZEnvelopeSegmentClass ZEnvelopeSegmentQuartic;  // Offset, K4, K3, K2, K1, K0
extern const ZEnvelopeSegmentClass ZEnvelopeSegmentDoubleQuartic;  // two Quartic sets, Split
extern const ZEnvelopeSegmentClass ZEnvelopeSegmentPower;  // Offset, Scale, Base, Range, P, Q
extern const ZEnvelopeSegmentClass ZEnvelopeSegmentDoublePower;  // two Power sets, Split
extern const ZEnvelopeSegmentClass ZEnvelopeSegmentBezier;  // K2, K1, K0, Mode, -, T0, D0, G, InvG
extern const ZEnvelopeSegmentClass ZEnvelopeSegmentCubic;  // K3, K2, K1, K0

struct ZEnvelopeSegment
{
    static constexpr int32_t kParameterCount = 13;
    static constexpr double kFar = 1.7e308;

    const ZEnvelopeSegmentClass* Class = &ZEnvelopeSegmentConstant;
    double End = kFar;
    double P[kParameterCount] = {};

    double Evaluate(double x) const { return Class->Evaluate(*this, x); }
    void RenderRamp(float* out, double x0, double dx, int32_t count) const
    {
        Class->RenderRamp(*this, out, x0, dx, count);
    }
    void RenderRampDouble(double* out, double x0, double dx, int32_t count) const
    {
        Class->RenderRampDouble(*this, out, x0, dx, count);
    }
    void RenderMap(float* out, const float* xs, int32_t count) const { Class->RenderMap(*this, out, xs, count); }
    void RenderMapDouble(double* out, const double* xs, int32_t count) const
    {
        Class->RenderMapDouble(*this, out, xs, count);
    }
    double SlopeBefore(double x) const { return Class->SlopeBefore(*this, x); }
    double SlopeAfter(double x) const { return Class->SlopeAfter(*this, x); }

    // Set-ups: the class and its parameters (End stays).
    void SetConstant(double value);
    void SetSteps(double x0, double y0, double stepWidth, double stepHeight);
    void SetPulses(double x0, double levelA, double levelB, double halfPeriod);
    void SetSaw(double x0, double base, double range, double rate);
    void SetTriangles(double x0, double base, double range, double rate);
    void SetSines(double x0, double middle, double amplitude, double rate);
    void SetLinear(double intercept, double slope);
    void SetQuadratic(double k2, double k1, double k0);
    void SetCubic(double k3, double k2, double k1, double k0);
    // offsetAndK: Offset, K4, K3, K2, K1, K0.
    void SetQuartic(const double offsetAndK[6]);
    void SetDoubleQuartic(const double first[6], const double second[6], double split);
    // set: Offset, Scale, Base, Range, P, Q.
    void SetPower(const double set[6]);
    void SetDoublePower(const double first[6], const double second[6], double split);
    // Mode 0: t solved from x by the square root; Mode 1: t = x.
    void SetBezier(int32_t mode, double k2, double k1, double k0, double t0, double d0, double g, double invG);
    // The cubic through (xa, ya) with slope da and (xb, yb) with slope db, expanded in x.
    void SetHermite(double xa, double ya, double da, double xb, double yb, double db);
    // The quadratic Bezier from (xa, ya) over the control point (xi, yi) to (xb, yb).
    void SetQuadraticBezier(double xa, double ya, double xi, double yi, double xb, double yb);
};
