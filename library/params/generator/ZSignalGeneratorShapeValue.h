#pragma once
// The value of a generator's shape position: 0 .. 15 in the catalogue's waveforms, held on a grid of steps
// (0.01 unless described) like every stepped double, shown as the mix of the two waveforms it morphs between
// ("70% Triangle, 30% Sine power 8").

#include "library/params/values/ZBoundUnits.h"

class ZSignalGeneratorShapeValue : public ZBoundStepDouble
{
public:
    // Own storage holding 5 (the "Sine" position), the GUI value type's form.
    ZSignalGeneratorShapeValue();
    // Bound to the binding's variable; its value becomes the default and is held inside 0 .. 15.
    explicit ZSignalGeneratorShapeValue(const ZValueBinding<double>& binding);

    ZString FormatValue() const override;
    ZString FormatPosition(double position) const override;

private:
    void SetUp();
};
