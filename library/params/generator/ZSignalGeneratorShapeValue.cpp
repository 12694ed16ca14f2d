/*
 * Sets up a stepped value over 0 to 15 and turns the value, or a position along its range, into
 * text through FormatShapeMorph.
 */
#include "library/params/generator/ZSignalGeneratorShapeValue.h"

#include "library/dsp/generator/ZShapeCatalogue.h"

ZSignalGeneratorShapeValue::ZSignalGeneratorShapeValue() : ZBoundStepDouble(ZValueBinding<double>(5.0), 0.0, 15.0)
{
    SetUp();
}

ZSignalGeneratorShapeValue::ZSignalGeneratorShapeValue(const ZValueBinding<double>& binding)
    : ZBoundStepDouble(binding, 0.0, 15.0)
{
    SetUp();
}

void ZSignalGeneratorShapeValue::SetUp()
{
    SetKey(ZString("value"));
    SetSteps(0.01, 0.1);
    SetGridStep(0.01);
}

ZString ZSignalGeneratorShapeValue::FormatValue() const { return FormatShapeMorph(Get()); }

// Scales a position of 0 .. 1 onto the range: 0.5 formats as 7.5.
ZString ZSignalGeneratorShapeValue::FormatPosition(double position) const { return FormatShapeMorph(15.0 * position); }
