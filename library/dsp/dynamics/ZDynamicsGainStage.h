#pragma once
// The gain stage of the dynamics processor: two compiled transfer curves (output level over input level) and
// their gain evaluators on the linear level scale. The curve compiler of the graph editors fills the curves;
// the dynamics processor installs the evaluators as its gain functions.

#include "library/dsp/common/ZCompiledCurve.h"

class ZDynamicsGainStage
{
public:
    ZDynamicsGainStage() = default;
    ZDynamicsGainStage(const ZDynamicsGainStage&) = delete;
    ZDynamicsGainStage& operator=(const ZDynamicsGainStage&) = delete;

    // The gain at input level x: curve(x) / x. Levels below 1e-10 (and levels that are not numbers) give gain
    // 1, as on the logarithmic scale; a curve without segments gives 1 too. The cached segment makes slowly
    // changing levels cost a comparison or two. Audio thread, no allocation.
    static double CurveGainA(ZDynamicsGainStage& stage, double x) { return Gain(stage.curveA, x); }
    static double CurveGainB(ZDynamicsGainStage& stage, double x) { return Gain(stage.curveB, x); }

    ZCompiledCurve curveA;
    ZCompiledCurve curveB;

private:
    static double Gain(ZCompiledCurve& curve, double x);
};
