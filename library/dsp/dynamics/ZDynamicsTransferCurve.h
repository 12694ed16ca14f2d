#pragma once
// The transfer curve of every dynamics process: compressor, limiter, expander and gate stages turned into the
// points of a shape whose x is the detected input level and whose y the output level, both linear. The lines
// are built in dB between breakpoints; knees become the points' smoothing widths, which round the corners when
// the shape is compiled.

#include <cstdint>

class ZCurveShape;

// One stage.
struct ZDynamicsStage
{
    double threshold = 1.0;  // linear level, > 0
    double ratio = 1.0;  // exactly 20 (within 1e-10) is infinite
    double knee = 0.0;  // smoothing width of the stage's breakpoint (shape x units)
    double range = 96.0;  // dB; 96 is neutral
    bool downward = true;  // true: acts above the threshold (compressor, limiter); false: below (expander, gate)
};

// The optional gate in front of the stages.
struct ZDynamicsGate
{
    double threshold = 0.0;  // linear level at which the gate is fully open
    double knee = 0.0;  // smoothing width of the two gate breakpoints
    double width = 0.0;  // dB below threshold at which the gate is fully closed
    double floor = 0.0;  // linear output level while closed; at or below 1e-40 counts as 1e-40
};

// The builder's working record; levels in dB.
struct ZCurveBreakpoint
{
    double x = 0.0;  // input level
    double ratioBelow = -1.0;  // slope of an expander below x, output dB per input dB; -1: none
    double ratioAbove = 1.0;  // above x the output rises 1 / ratioAbove dB per input dB
    double knee = 0.0;
    double range = 96.0;
    double y = 0.0;  // output level at x
};

class ZDynamicsTransferCurve
{
public:
    static constexpr double kFloorDb = -140.0;
    static constexpr double kInfiniteRatio = 1.7e308;

    // Appends the curve's points to shape (expected empty), sorts them and removes duplicates. topLevel is the
    // x of the last breakpoint in dB; extendTo64 continues the last slope to +64 dB. Returns the smallest stage
    // threshold (linear), 1.7e308 without stages. A threshold that is not a positive number counts as -140 dB
    // and a ratio that is not a positive number as 1. Allocates: set-up only.
    static double Build(const ZDynamicsStage* stages, int32_t stageCount, const ZDynamicsGate* gate, ZCurveShape& shape,
                        double topLevel, bool extendTo64);
};
