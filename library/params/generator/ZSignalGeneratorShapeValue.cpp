#include "library/params/generator/ZSignalGeneratorShapeValue.h"

#include "library/dsp/generator/ZShapeCatalogue.h"

#include <cmath>

ZSignalGeneratorShapeValue::ZSignalGeneratorShapeValue() : ZBoundDouble(ZValueBinding<double>(5.0), 0.0, 15.0)
{
    SetUp();
}

ZSignalGeneratorShapeValue::ZSignalGeneratorShapeValue(const ZValueBinding<double>& binding)
    : ZBoundDouble(binding, 0.0, 15.0)
{
    SetUp();
}

void ZSignalGeneratorShapeValue::SetUp()
{
    SetKey(ZString("value"));
    SetSteps(0.01, 0.1);
    SetQuantizationStep(0.01);
}

void ZSignalGeneratorShapeValue::SetQuantizationStep(double step)
{
    // A step of zero would make the reciprocal infinite.
    if (!(step > 0.0) || !std::isfinite(step))
        return;
    quantizationStep_ = step;
    reciprocal_ = 1.0 / step;
}

void ZSignalGeneratorShapeValue::LoadDescription(ZXMLNode& node)
{
    ZBoundDouble::LoadDescription(node);
    if (const ZVariant* attribute = node.FindAttribute(ZXMLKey("step")))
        SetQuantizationStep(attribute->ToDouble());
}

ZString ZSignalGeneratorShapeValue::FormatValue() const { return FormatShapeMorph(Get()); }

ZString ZSignalGeneratorShapeValue::FormatPosition(double position) const { return FormatShapeMorph(15.0 * position); }

void ZSignalGeneratorShapeValue::Quantize()
{
    Set(std::floor(Get() * reciprocal_ + 0.5) * quantizationStep_);
    Clamp();
}
