// The product's dynamic equaliser modules: the default state's "DynamicsEq" instances are the dynamic equaliser
// module, they process audio (a band, the gain stages and every public control linked to them change the
// output), and the default sound stays sane.
#include "library/modules/dynamiceq/ZDynamicEqPlugin.h"
#include "tests/product/ZProductTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using producttest::Channels;
using producttest::Product;

constexpr double kDynamicEqRate = 48000;

// The graph is walked by dynamic type, so modules of other kinds are skipped and an empty vector
// means there was no match. The pointers are borrowed from the product and must not be used after
// it is destroyed.
std::vector<ZDynamicEqPlugin*> ProductDynamicEqs(Product& p)
{
    std::vector<ZDynamicEqPlugin*> found;
    for (const auto& [path, module] : producttest::GraphModules(*p.plugin))
        if (auto* eq = dynamic_cast<ZDynamicEqPlugin*>(module))
            found.push_back(eq);
    return found;
}

double DynamicEqEnergy(const Channels& out)
{
    double e = 0.0;
    for (const auto& c : out)
        for (const float v : c)
            e += double(v) * v;
    return e;
}

// Energy of the sample-by-sample difference relative to a's energy, so a is the reference and b
// needs at least its channels and lengths. If b is a at half level, the ratio is 0.25, about -6
// dB. The 1e-30 floors keep silence from dividing by zero, but two silent renders give 0 dB, so
// both callers also check b with ExpectDynamicEqSane.
double DynamicEqDifferenceDb(const Channels& a, const Channels& b)
{
    double d = 0.0;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t j = 0; j < a[c].size(); ++j)
            d += (double(a[c][j]) - b[c][j]) * (double(a[c][j]) - b[c][j]);
    return 10.0 * std::log10(std::max(d, 1e-30) / std::max(DynamicEqEnergy(a), 1e-30));
}

void ExpectDynamicEqSane(const Channels& out)
{
    double peak = 0.0;
    for (const auto& c : out)
        for (const float v : c)
        {
            // Must come before the maximum: std::max(peak, NaN) keeps the old peak, so a NaN would
            // go unnoticed. A failure leaves this helper only, and the calling test goes on.
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, double(std::fabs(v)));
        }
    EXPECT_GT(peak, 1e-4);
    EXPECT_LT(peak, 2.0);
}
}  // namespace

TEST(CustomPluginDynamicEq, TheDefaultStatesDynamicEqualisersAreTheModuleAndTheSoundStaysSane)
{
    Product p(kDynamicEqRate);
    const std::vector<ZDynamicEqPlugin*> eqs = ProductDynamicEqs(p);
    // With an empty list the loop below would check nothing and pass.
    ASSERT_FALSE(eqs.empty());
    for (ZDynamicEqPlugin* eq : eqs)
    {
        EXPECT_TRUE(eq->IsAutomatic);
        EXPECT_EQ(eq->engine.points.GetCount(), 7);
        EXPECT_EQ(eq->GetLatency(), 0);
    }
    ExpectDynamicEqSane(p.RenderImpulse(1.0));
}

TEST(CustomPluginDynamicEq, TheModulesProcessTheProductsSound)
{
    Product reference(kDynamicEqRate);
    const Channels plain = reference.RenderImpulse(1.0);
    struct Case
    {
        const char* what;
        void (*change)(ZDynamicEqPlugin&);
    };
    const Case cases[] = {
        {"a high shelf of +9 dB at 2 kHz",
         [](ZDynamicEqPlugin& eq)
         {
             ZDynamicEqBand& b = eq.engine.points[6];
             b.Enabled = true;
             b.Type = ZDynamicEqBand::kHighShelf;
             // Positions are log10 of the frequency in Hz: 2 kHz is about 3.301.
             b.X = std::log10(2000.0);
             b.Y = 9.0;
             b.SyncApplied();
             // Raised last, once the band's fields are all written.
             eq.engine.updatePending.store(true);
         }},
        {"input gain -6 dB",
         [](ZDynamicEqPlugin& eq)
         {
             eq.engine.inputGain.GetValue().Set(-6.0);
             eq.engine.inputGain.CommitEffective();
         }},
        {"low-pass at 1 kHz",
         [](ZDynamicEqPlugin& eq)
         {
             // The same logarithmic scale: 3.0 is 1000 Hz.
             eq.engine.lowPassParameter->GetValue().Set(3.0);
             eq.engine.lowPassParameter->CommitEffective();
         }},
    };
    for (const Case& c : cases)
    {
        // A new product for each case keeps the changes from adding up, so each is compared with
        // the untouched default render.
        Product p(kDynamicEqRate);
        for (ZDynamicEqPlugin* eq : ProductDynamicEqs(p))
            c.change(*eq);
        const Channels out = p.RenderImpulse(1.0);
        ExpectDynamicEqSane(out);
        // -40 dB is a difference with one ten-thousandth of the plain render's energy.
        EXPECT_GT(DynamicEqDifferenceDb(plain, out), -40.0) << c.what;
    }
}

// Every public control with a link that reaches a dynamic equaliser's parameter moves the output. (A link that
// names a parameter the module does not have reaches nothing and moves nothing.)
TEST(CustomPluginDynamicEq, EveryPublicControlLinkedToTheModulesChangesTheOutput)
{
    Product probe(kDynamicEqRate);
    const std::vector<ZDynamicEqPlugin*> eqs = ProductDynamicEqs(probe);
    std::vector<int32_t> controls;
    const int32_t count = probe.plugin->GetPublicMultiCount();
    for (int32_t i = 0; i < count; ++i)
    {
        ZMultiParameter& mp = probe.plugin->GetProductMultiParameters().Get(i);
        for (int32_t k = 0; k < mp.GetLinkCount(); ++k)
        {
            ZParameter* target = mp.GetLink(k).GetTarget();
            // Controls are visited in ascending order, so comparing with the last entry is enough
            // to list a control once, even when several of its links reach these modules.
            for (ZDynamicEqPlugin* eq : eqs)
                if (target != nullptr && target->GetOwner() == eq && (controls.empty() || controls.back() != i))
                    controls.push_back(i);
        }
    }
    // The loop below runs once per listed control, so this count shows how many were really
    // tested.
    RecordProperty("LinkedControls", int(controls.size()));
    for (const int32_t i : controls)
    {
        // Only the indices found on the probe carry over; separate products keep one setting's
        // state out of the other's render.
        Product a(kDynamicEqRate), b(kDynamicEqRate);
        a.SetControl(i, 0.0);
        b.SetControl(i, 1.0);
        const Channels low = a.RenderImpulse(1.0), high = b.RenderImpulse(1.0);
        ExpectDynamicEqSane(high);
        EXPECT_GT(DynamicEqDifferenceDb(low, high), -60.0) << "control " << i;
    }
}
