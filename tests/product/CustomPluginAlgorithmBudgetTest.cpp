// The product's five reverbs share one budget for their algorithm trees: texts that fit one by one cannot take
// several times it together.
#include "library/core/threads/ZLock.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/modules/reverb/algorithm/ZAlgorithmBudget.h"
#include "product/ZProductDocuments.h"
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
                EXPECT_NE(l.holder.root.get(), nullptr) << k;
            }
        }
        for (const ZLateReflections& g : engine.LateGenerators())
            t.counted += g.treeBytes.load();
    }
    return t;
}

// Every engine settings' first late text in the tree replaced by kLarge; the count of those replaced.
int32_t ReplaceFirstTexts(ZXMLNode& node)
{
    int32_t replaced = 0;
    if (ZVariant* text = node.FindAttribute("#AlgorithmL1"))
    {
        *text = ZVariant(ZString(kLarge));
        replaced += 1;
    }
    for (ZXMLNode* child = node.GetFirstChild(); child != nullptr; child = child->GetNext())
        replaced += ReplaceFirstTexts(*child);
    return replaced;
}

// The product's default state with kLarge as every engine's first late text, loaded as the instance loads its
// default state (the whole graph, every engine's settings).
void LoadLargeState(Product& product)
{
    ZXMLNode state;
    ZProductDocuments::LoadDefaultState(state);
    ASSERT_EQ(ReplaceFirstTexts(state), 5);
    ZStoreContext context{0, &state};
    CustomPlugin& p = *product.plugin;
    const ZLockGuard parameters = ZLockGuard::Wait(p.GetParameterLock());
    const ZLockGuard processing = ZLockGuard::Wait(p.GetProcessingLock());
    const ZLockGuard block = ZLockGuard::Wait(p.GetBlockLock());
    p.ZAudioPluginModular::Store(context);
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

// A whole state whose five engines each hold a text that fits alone: loaded, the engines past the room say why (the
// load set them up afresh: they run without that late stage), and the plug-in's count stays within the budget.
TEST(CustomPluginAlgorithmBudget, AStateWhoseReverbsTogetherExceedTheBudgetLoadsWithinIt)
{
    Product product(48000.0);
    product.RenderImpulse(0.02);
    LoadLargeState(product);
    product.RenderImpulse(0.02);
    for (int32_t k = 1; k <= 5; ++k)
        EXPECT_EQ(product.Engine(k).LateGenerators()[0].algorithm.GetValueText().ToUTF8String(), kLarge) << k;
    const Tally t = Count(product, {});
    EXPECT_EQ(t.accepted + t.refused, 5);
    EXPECT_GE(t.accepted, 2);
    EXPECT_GE(t.refused, 1);
    EXPECT_EQ(product.plugin->GetSharedReservedBytes().load(), t.counted);
    EXPECT_LE(t.counted, kAlgorithmGraphBytes);
}
