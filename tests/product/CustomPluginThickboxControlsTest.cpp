// The Thickbox module inside the product: with the module built in place of the graph's stand-in (for these
// tests only), "Thickbox 1" of the default state is a ZThickbox on the wet signal's road, and every public control
// linked to one of its parameters changes the output at 0, its default and 1.
#include "library/modular/ZModuleType.h"
#include "library/modules/thickbox/ZThickbox.h"
#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "library/runtime/ZModule.h"
#include "tests/product/ZProductTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
ZAudioPlugin* BuildThickbox(ZModule* module)
{
    static ZModule* const fallback = new ZModule();
    return CreateThickboxModule(module != nullptr ? *module : *fallback);
}

ZThickbox* FindThickbox(producttest::Product& product)
{
    return dynamic_cast<ZThickbox*>(&product.plugin->FindModuleByID(ZString("Thickbox 1")).GetModule());
}

// Noise then an impulse, stereo.
producttest::Channels Render(producttest::Product& product)
{
    const int32_t total = 24000;
    producttest::Channels in = testsupport::Noise(2, size_t(total), 21);
    for (int32_t i = total / 2; i < total; ++i)
        in[0][size_t(i)] = in[1][size_t(i)] = i == total / 2 ? 1.0f : 0.0f;
    producttest::Channels out(2, std::vector<float>(size_t(total), 0.0f));
    for (int32_t at = 0; at < total; at += 512)
    {
        const int32_t n = std::min(512, total - at);
        float* ip[2] = {in[0].data() + at, in[1].data() + at};
        float* op[2] = {out[0].data() + at, out[1].data() + at};
        product.adapter.ProcessAudio(ip, op, n);
    }
    return out;
}

double DifferenceDb(const producttest::Channels& a, const producttest::Channels& b)
{
    double d = 0, s = 0;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
        {
            d += double(a[c][i] - b[c][i]) * double(a[c][i] - b[c][i]);
            s += double(b[c][i]) * double(b[c][i]);
        }
    return 10 * std::log10((d + 1e-30) / (s + 1e-30));
}
}  // namespace

class CustomPluginThickboxControls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallProductModules();
        previous_ = ZModuleType::InstallFactory(ZString("Thickbox"), &BuildThickbox);
    }
    void TearDown() override { ZModuleType::InstallFactory(ZString("Thickbox"), previous_); }

    ZModuleTypeFactory previous_ = nullptr;
};

TEST_F(CustomPluginThickboxControls, TheDefaultStateHoldsTheModuleOnTheWetRoad)
{
    producttest::Product product(48000);
    ZThickbox* thickbox = FindThickbox(product);
    ASSERT_NE(thickbox, nullptr);
    EXPECT_EQ(thickbox->GetInputPortCount(), 2);
    const producttest::Channels active = Render(product);

    producttest::Product bypassed(48000);
    ZThickbox* other = FindThickbox(bypassed);
    ASSERT_NE(other, nullptr);
    other->SetBypass(true);
    const producttest::Channels plain = Render(bypassed);
    // The stages at their defaults colour the wet share of the output (the dry path does not pass the module).
    EXPECT_GT(DifferenceDb(active, plain), -40.0);
}

TEST_F(CustomPluginThickboxControls, LinkedPublicControlsChangeTheOutput)
{
    producttest::Product product(48000);
    ZThickbox* thickbox = FindThickbox(product);
    ASSERT_NE(thickbox, nullptr);
    ZMultiParameterHost& controls = product.plugin->GetProductMultiParameters();
    const int32_t publicCount = product.plugin->GetPublicMultiCount();
    std::vector<std::string> unresolved;
    int32_t linked = 0;
    for (int32_t i = 0; i < publicCount && i < controls.GetCount(); ++i)
    {
        ZMultiParameter& mp = controls.Get(i);
        bool drives = false;
        for (int32_t l = 0; l < mp.GetLinkCount(); ++l)
        {
            ZParameterRange& link = mp.GetLink(l);
            const std::string name = link.ParameterName.ToUTF8String();
            ZParameter* target = link.GetTarget();
            if (target != nullptr && target->GetOwner() == thickbox)
                drives = true;
            else if (name.rfind("Thickbox 1 - ", 0) == 0)
                unresolved.push_back(name);
        }
        if (!drives)
            continue;
        ++linked;
        SCOPED_TRACE(mp.GetValueParameter().GetName(false).ToUTF8String());
        const double standard = mp.GetValueParameter().GetDefaultNormalized();
        std::vector<producttest::Channels> renders;
        for (double x : {0.0, standard, 1.0})
        {
            producttest::Product p(48000);
            p.SetControl(i, x);
            renders.push_back(Render(p));
        }
        EXPECT_GT(std::max(DifferenceDb(renders[0], renders[1]), DifferenceDb(renders[2], renders[1])), -60.0);
    }
    // Links whose target the module does not have are recorded with the test: the default state names them.
    std::string list;
    for (const std::string& name : unresolved)
        list += name + "; ";
    RecordProperty("unresolvedThickboxLinks", list);
    RecordProperty("linkedPublicControls", linked);
}
