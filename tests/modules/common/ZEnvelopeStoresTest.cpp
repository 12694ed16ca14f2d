// The envelope stores installed into their owners: every owner's store keeps curve types and smoothing, and the
// dynamic equaliser's gain shape compiles to the curve's values.
#include "library/modules/common/ZEnvelopeStores.h"
#include "library/dsp/analysis/ZAnalyzer.h"
#include "library/io/envelope/ZEnvelope.h"
#include "library/io/envelope/ZEnvelopeCurve.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/modules/dynamiceq/ZDynamicEqBand.h"
#include "library/modules/dynamiceq/ZDynamicEqUnit.h"
#include "library/modules/transient/ZTransient.h"
#include "library/params/generator/ZSignalGenerator.h"
#include "library/params/parameters/ZModulationSettings.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Store = void (*)(ZEnvelope&, const ZStoreContext&);

// Installs the stores and puts back what the other tests of the program run with.
class InstalledStores
{
public:
    // The initialisers copy the six static pointers before the body runs. Installing first would
    // save the new pointers, and the destructor would then put those back instead of the old ones.
    InstalledStores()
        : generator_(ZSignalGenerator::envelopeStore), modulation_(ZModulationSettings::envelopeStore),
          analyzer_(ZAnalyzer::envelopeStore), transient_(ZTransient::transformationStore),
          band_(ZBandDynamics::gainShapeStore), compiler_(ZDynamicEqUnit::gainShapeCompiler)
    {
        InstallEnvelopeStores();
    }
    // Runs on early exits too, so a failed assertion in a test still restores the pointers for the
    // tests after it.
    ~InstalledStores()
    {
        ZSignalGenerator::envelopeStore = generator_;
        ZModulationSettings::envelopeStore = modulation_;
        ZAnalyzer::envelopeStore = analyzer_;
        ZTransient::transformationStore = transient_;
        ZBandDynamics::gainShapeStore = band_;
        ZDynamicEqUnit::gainShapeCompiler = compiler_;
    }

private:
    Store generator_, modulation_, analyzer_, transient_, band_;
    ZDynamicEqUnit::GainShapeCompiler compiler_;
};

TEST(EnvelopeStoresTest, EveryOwnerKeepsCurvedPointsThroughItsStore)
{
    // Has to come before the array below, which copies the pointers as they are at that moment.
    const InstalledStores installed;
    const Store stores[] = {ZSignalGenerator::envelopeStore, ZModulationSettings::envelopeStore,
                            ZAnalyzer::envelopeStore, ZTransient::transformationStore, ZBandDynamics::gainShapeStore};
    for (Store store : stores)
    {
        ASSERT_NE(store, nullptr);
        ZEnvelope saved;
        saved.AddPoint(new ZEnvelopePoint(0.0, 0.0, 0.0));
        saved.AddPoint(new ZEnvelopePoint(0.5, 0.8, 0.4));
        saved.AddPoint(new ZEnvelopePoint(1.0, 0.2, 0.0));
        // Only the middle point gets a type and smoothing, so a store that kept just positions and
        // curvature would fail the checks on the loaded copy.
        saved.GetPoint(1).Type = 3;
        saved.GetPoint(1).SmoothX1 = saved.GetPoint(1).SmoothX2 = 0.25;
        saved.Update();
        ZXMLNode node("Envelope");
        // One function works in both directions: with kSaving it writes the envelope into the
        // node, and with flags of 0 it fills the empty envelope from the same node.
        store(saved, ZStoreContext{ZStoreContext::kSaving, &node});
        ZEnvelope loaded;
        store(loaded, ZStoreContext{0, &node});
        ASSERT_EQ(loaded.GetPointCount(), 3);
        EXPECT_EQ(loaded.GetPoint(1).Type, 3);
        EXPECT_DOUBLE_EQ(loaded.GetPoint(1).c, 0.4);
        EXPECT_DOUBLE_EQ(loaded.GetPoint(1).SmoothX1, 0.25);
        // The middle point lies at 0.5, so two positions test the segment before it and two the
        // one after. The loaded envelope gets no Update here, so the store has to leave it ready
        // to evaluate.
        for (double x : {0.1, 0.45, 0.7, 0.95})
            EXPECT_DOUBLE_EQ(loaded.GetValueAt(x), saved.GetValueAt(x)) << x;
    }
}

TEST(EnvelopeStoresTest, TheGainShapeCompilesToTheCurvesValues)
{
    const InstalledStores installed;
    ASSERT_NE(ZDynamicEqUnit::gainShapeCompiler, nullptr);
    ZEnvelope shape;
    // The range is 4 wide and does not start at 0, so a compiler that assumed 0 to 1 would give
    // wrong values.
    shape.MinX = -1;
    shape.MaxX = 3;
    shape.AddPoint(new ZEnvelopePoint(-1.0, 0.0, 0.0));
    shape.AddPoint(new ZEnvelopePoint(1.0, 1.0, 0.6));
    shape.AddPoint(new ZEnvelopePoint(3.0, 0.5, 0.0));
    shape.Update();
    std::vector<float> values(ZDynamicEqUnit::kGainShapePoints);
    ASSERT_TRUE(ZDynamicEqUnit::gainShapeCompiler(shape, values.data(), int32_t(values.size())));
    // Index i stands for x = -1 + 4 * i / (size - 1), which puts the first value at -1 and the
    // last at exactly 3. Every 32nd value is compared, within a tolerance that leaves room for
    // float rounding.
    for (int32_t i = 0; i < int32_t(values.size()); i += 32)
        EXPECT_NEAR(values[size_t(i)], shape.GetValueAt(-1.0 + 4.0 * i / (values.size() - 1)), 1e-5) << i;
    // A single value cannot span the range, since the spacing divides by size - 1, which would be
    // 0; the compiler reports this by returning false.
    EXPECT_FALSE(ZDynamicEqUnit::gainShapeCompiler(shape, values.data(), 1));
    shape.GetPoint(0).Type = 40;
    EXPECT_FALSE(ZDynamicEqUnit::gainShapeCompiler(shape, values.data(), 8)) << "an unknown point type";
}
}  // namespace
