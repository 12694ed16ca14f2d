/*
 * Turns a compiled curve's output level into a gain.
 */
#include "library/dsp/dynamics/ZDynamicsGainStage.h"

double ZDynamicsGainStage::Gain(ZCompiledCurve& curve, double x)
{
    // Negated, so NaN also returns here.
    if (!(x >= 1e-10) || curve.GetSegmentCount() == 0)
        return 1.0;
    return curve.Evaluate(x) / x;
}
