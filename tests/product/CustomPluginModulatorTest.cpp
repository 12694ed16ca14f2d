// The product with modulators (its definition asks for 16): an LFO at 1 Hz on the dry path's volume moves the
// output level once a second. The product's host state keeps its own keys and the module table only (the graph
// and its modulation come from the embedded default state), so no "LFOs" element goes into it.
#include "library/multiparams/modulators/ZModulatorHost.h"
#include "tests/product/ZProductTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace productlfotest
{
struct ModulatedProduct
{
    explicit ModulatedProduct(int32_t modulators) : plugin(Make(modulators)), adapter(*plugin)
    {
        adapter.SetHostChannelCounts(2, 2);
        adapter.SetSampleRate(48000);
        adapter.SetMaxBlockSize(1024);
        adapter.SetOfflineAndSetup(true);
        adapter.ApplyProcessingSetup(false);
    }
    ~ModulatedProduct() { plugin->Uninitialize(); }

    static std::unique_ptr<CustomPlugin> Make(int32_t modulators)
    {
        auto p = std::make_unique<CustomPlugin>(ZPluginCreateInfo{nullptr, ZString("Aurovane"), ZString()});
        p->GetDefinition()->SetAttribute(ZXMLKey("mod"), ZVariant(modulators));
        p->Initialize();
        return p;
    }

    // LFO 0 at 1 Hz on the dry path's volume, over the whole range.
    void AttachLFO()
    {
        ZLFO& lfo = plugin->GetModulators().Get(0);
        const int32_t row = plugin->FindParameterIndex(ZString("Volume & Panorama 3 - Volume"));
        ASSERT_GE(row, 0);
        {
            const ZLockGuard guard = ZLockGuard::Wait(lfo.GetPartLock());
            ZParameterRange& link = lfo.AddLink();
            link.owner = plugin.get();
            link.ParameterName = plugin->GetParameterFullName(row);
            link.targetIndex = row;
            link.FullRange = 4;
        }
        lfo.Frequency.GetValue().Set(1.0);
        lfo.Frequency.StoreEffective(1.0);
        lfo.Enabled.SetNormalized(1.0);
        adapter.ApplyProcessingSetup(false);
    }

    // The level of a steady 440 Hz tone through the product, in 10 ms windows.
    std::vector<double> RenderEnvelope(double seconds)
    {
        const int32_t total = int32_t(seconds * 48000);
        const auto length = static_cast<size_t>(total);
        std::vector<float> in0(length), out0(length), out1(length);
        for (int32_t i = 0; i < total; ++i)
            in0[size_t(i)] = float(0.25 * std::sin(2 * M_PI * 440.0 * i / 48000.0));
        std::vector<float> in1 = in0;
        for (int32_t at = 0; at < total; at += 512)
        {
            const int32_t n = std::min(512, total - at);
            float* ip[2] = {in0.data() + at, in1.data() + at};
            float* op[2] = {out0.data() + at, out1.data() + at};
            adapter.ProcessAudio(ip, op, n);
        }
        std::vector<double> envelope;
        for (int32_t at = 0; at + 480 <= total; at += 480)
        {
            double sum = 0;
            for (int32_t i = at; i < at + 480; ++i)
                sum += double(out0[size_t(i)]) * out0[size_t(i)];
            envelope.push_back(std::sqrt(sum / 480));
        }
        return envelope;
    }

    std::unique_ptr<CustomPlugin> plugin;
    testsupport::TestAdapter adapter;
};

// Magnitude of the envelope's component at f Hz (100 windows per second), mean removed.
double Component(const std::vector<double>& e, double f, size_t skip)
{
    double mean = 0;
    for (size_t i = skip; i < e.size(); ++i)
        mean += e[i];
    mean /= double(e.size() - skip);
    double re = 0;
    double im = 0;
    for (size_t i = skip; i < e.size(); ++i)
    {
        const double w = 2 * M_PI * f * double(i) / 100.0;
        re += (e[i] - mean) * std::cos(w);
        im += (e[i] - mean) * std::sin(w);
    }
    return std::hypot(re, im) / double(e.size() - skip);
}
}  // namespace productlfotest

using productlfotest::ModulatedProduct;

TEST(CustomPluginModulators, TheShippedDefinitionHasNoModulatorsAndStoresNone)
{
    ModulatedProduct product(0);
    EXPECT_EQ(product.plugin->GetLFOCount(), 0);
    ZXMLNode root("Aurovanesettings");
    ZStoreContext save{ZStoreContext::kSaving, &root};
    product.plugin->StoreLock(save);
    EXPECT_EQ(root.FindSubItem(ZString("LFOs")), nullptr);
}

TEST(CustomPluginModulators, AnLFOAtOneHertzOnALevelMovesTheOutputOnceASecond)
{
    ModulatedProduct product(16);
    ASSERT_EQ(product.plugin->GetLFOCount(), 16);
    EXPECT_GE(product.plugin->FindParameterIndex(ZString("Modulators - Mod 16 - Randomizer - Speed")), 0);
    product.AttachLFO();
    const std::vector<double> envelope = product.RenderEnvelope(4.0);
    // The first second: the reverb builds up. The three seconds after it hold whole cycles of every frequency
    // compared (no leakage between them); the level curve's harmonics (2 and 3 Hz) are left out.
    const size_t skip = 100;
    const double at1 = productlfotest::Component(envelope, 1.0, skip);
    double mean = 0;
    for (size_t i = skip; i < envelope.size(); ++i)
        mean += envelope[i];
    mean /= double(envelope.size() - skip);
    EXPECT_GT(at1, 0.3 * mean) << "mean " << mean;
    for (double other : {1.0 / 3, 2.0 / 3, 4.0 / 3, 5.0 / 3, 7.0 / 3})
        EXPECT_GT(at1, 10 * productlfotest::Component(envelope, other, skip)) << other;

    // Without the LFO the same render has no such component.
    ModulatedProduct plain(16);
    const std::vector<double> steady = plain.RenderEnvelope(4.0);
    EXPECT_LT(productlfotest::Component(steady, 1.0, skip), 0.2 * at1);
}
