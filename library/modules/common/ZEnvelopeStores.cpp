/*
 * Points static function hooks on the classes that keep envelopes at the envelope code, so those
 * classes reach it through pointers. The assignments are plain and unsynchronised, so this must
 * finish before another thread reads a hook; calling it again stores the same values.
 */
#include "library/modules/common/ZEnvelopeStores.h"

#include "library/dsp/analysis/ZAnalyzer.h"
#include "library/io/envelope/ZEnvelope.h"
#include "library/io/envelope/ZEnvelopeCurve.h"
#include "library/modules/dynamiceq/ZDynamicEqBand.h"
#include "library/modules/dynamiceq/ZDynamicEqUnit.h"
#include "library/modules/transient/ZTransient.h"
#include "library/params/generator/ZSignalGenerator.h"
#include "library/params/parameters/ZModulationSettings.h"

void InstallEnvelopeStores()
{
    ZSignalGenerator::envelopeStore = &ZEnvelope::StoreValidated;
    ZModulationSettings::envelopeStore = &ZEnvelope::StoreValidated;
    ZAnalyzer::envelopeStore = &ZEnvelope::StoreValidated;
    ZTransient::transformationStore = &ZEnvelope::StoreValidated;
    ZBandDynamics::gainShapeStore = &ZEnvelope::StoreValidated;
    ZDynamicEqUnit::gainShapeCompiler = &ZEnvelopeCurve::CompileSamples;
}
