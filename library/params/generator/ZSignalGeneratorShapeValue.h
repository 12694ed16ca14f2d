#pragma once
// The value of a generator's shape position: 0 .. 15 in the catalogue's waveforms, quantised by a step, shown
// as the mix of the two waveforms it morphs between ("70% Triangle, 30% Sine power 8").

#include "library/params/values/ZBoundValue.h"

class ZSignalGeneratorShapeValue : public ZBoundDouble
{
public:
    // Own storage holding 5 (the "Sine" position), the GUI value type's form.
    ZSignalGeneratorShapeValue();
    // Bound to the binding's variable; its value becomes the default and is held inside 0 .. 15.
    explicit ZSignalGeneratorShapeValue(const ZValueBinding<double>& binding);

    // The generic keys, then "step": the quantisation step (a step of 0 or less, or not finite, is ignored).
    void LoadDescription(ZXMLNode& node) override;
    ZString FormatValue() const override;
    ZString FormatPosition(double position) const override;
    // value = floor(value / step + 0.5) x step, then held inside 0 .. 15.
    void Quantize();

    double GetQuantizationStep() const { return quantizationStep_; }
    void SetQuantizationStep(double step);

private:
    void SetUp();

    double quantizationStep_ = 0.01;
    double reciprocal_ = 100.0;
};
