// The product's five reverbs share one budget for their algorithm trees: texts that fit one by one cannot take
// several times it together.
#include "library/modules/reverb/algorithm/ZAlgorithmBudget.h"
#include "tests/product/ZProductTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using producttest::Product;

// About 300 MB of lines at 48 kHz in stereo: within one module's budget, beyond the plug-in's four times over.
constexpr const char* kLarge = "10[99[13comb]]";

struct Tally
{
    int32_t accepted = 0;
    int32_t refused = 0;
    int64_t counted = 0;  // the engines' own counts of their trees
};

// Which engines run the large text and which refused it with the shared budget's message, their running trees
// kept.
Tally Count(Product& product, const std::vector<const ZAlgorithmNode*>& before)
{
    Tally t;
    for (int32_t k = 1; k <= 5; ++k)
    {
        ZDeepverbPlugin& engine = product.Engine(k);
        const ZLateReflections& l = engine.LateGenerators()[0];
        const std::string error = l.GetErrorText().ToUTF8String();
        if (error.empty())
        {
            t.accepted += 1;
            EXPECT_GT(l.treeBytes.load(), int64_t(200) << 20) << k;
        }
        else
        {
            t.refused += 1;
            EXPECT_NE(error.find("MB of delay memory; the other reverbs' algorithms leave "), std::string::npos)
                << error;
            EXPECT_NE(error.find(" of the 1024 MB they share."), std::string::npos) << error;
            if (!before.empty())
            {
                EXPECT_EQ(l.holder.root.get(), before[size_t(k - 1)]) << k;
            }
            EXPECT_NE(l.holder.root.get(), nullptr) << k;
        }
        for (const ZLateReflections& g : engine.LateGenerators())
            t.counted += g.treeBytes.load();
    }
    return t;
}
}  // namespace

// Each engine given the large text in turn: those that find the room take it, the others keep their running
// trees and say what the other reverbs leave; the plug-in's count is the engines' own and stays within the
// budget; and an engine given a small text gives its room to the next that asks.
TEST(CustomPluginAlgorithmBudget, TheFiveReverbsShareOneBudget)
{
    Product product(48000.0);
    product.RenderImpulse(0.02);
    std::vector<const ZAlgorithmNode*> before;
    for (int32_t k = 1; k <= 5; ++k)
        before.push_back(product.Engine(k).LateGenerators()[0].holder.root.get());
    for (int32_t k = 1; k <= 5; ++k)
    {
        product.Engine(k).LateGenerators()[0].algorithm.SetText(ZString(kLarge), true);
        product.RenderImpulse(0.01);
    }
    // Alone, the text fits: the first engine took it.
    EXPECT_TRUE(product.Engine(1).LateGenerators()[0].GetErrorText().IsEmpty());
    const Tally t = Count(product, before);
    EXPECT_EQ(t.accepted + t.refused, 5);
    EXPECT_GE(t.accepted, 2);
    EXPECT_GE(t.refused, 1);
    EXPECT_EQ(product.plugin->GetSharedReservedBytes().load(), t.counted);
    EXPECT_LE(t.counted, kAlgorithmGraphBytes);

    // A small text gives the room back: a refused engine asking again takes it.
    product.Engine(1).LateGenerators()[0].algorithm.SetText(ZString("comb"), true);
    product.RenderImpulse(0.01);
    product.Engine(5).LateGenerators()[0].algorithm.SetText(ZString("9[99[13comb]]"), true);
    product.RenderImpulse(0.01);
    EXPECT_TRUE(product.Engine(5).LateGenerators()[0].GetErrorText().IsEmpty())
        << product.Engine(5).LateGenerators()[0].GetErrorText().ToUTF8String();
    EXPECT_LE(product.plugin->GetSharedReservedBytes().load(), kAlgorithmGraphBytes);
}
