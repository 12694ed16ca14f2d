/*
 * Checks the numbers behind a link's range: a current value, an effective value that follows on
 * commit, and the value remembered as last committed. Numbers living inside a link are compared
 * step by step with parameters owning theirs, and texts, saving and loading are tested on single
 * parameters. Several checks compare bits instead of values, as -0 and flushed denormals compare
 * equal to zero. The last test leaves the numbers and clears the links of a multiparameter while
 * another thread holds its lock.
 */
#include "library/multiparams/links/ZParameterRange.h"
#include "library/multiparams/links/ZValueStore.h"
#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "platform/ZProcessor.h"

#include <bit>
#include <limits>
#include <thread>
#include <typeinfo>

#include <gtest/gtest.h>

namespace
{
TEST(ZParameterRangeValue, EffectiveValueFollowsTheRange)
{
    ZParameterRangeValue value(-1, 3, 0);
    // 0.25 of the width 4 above -1 is 0.
    value.SetEffectiveNormalized(0.25);
    EXPECT_DOUBLE_EQ(value.GetEffectiveValue(), 0.0);
    EXPECT_DOUBLE_EQ(value.GetEffectiveNormalized(), 0.25);
    // 7 lies above the maximum 3, so its normalized form stops at 1.
    value.StoreEffective(7);
    EXPECT_DOUBLE_EQ(value.GetEffectiveNormalized(), 1.0);
    value.GetValue().Set(2.0);
    // Committing copies the current value to the effective one and remembers it.
    value.CommitEffective();
    EXPECT_DOUBLE_EQ(value.GetEffectiveValue(), 2.0);
    EXPECT_DOUBLE_EQ(value.GetLastCommitted(), 2.0);
    value.GetValue().Set(1.0);
    // Updates the remembered value without a commit.
    value.RememberValue();
    EXPECT_DOUBLE_EQ(value.GetLastCommitted(), 1.0);
}

// A link's Value, MaxValue and Range take their numbers from the link itself (the owned numbers' classes, which also
// answer for the link) and start, read, show and commit as parameters owning theirs do.
TEST(ZParameterRangeValue, ALinksNumbersLiveInTheLinkAndActAsOwnedOnes)
{
    ZParameterRange link(nullptr);
    // The first byte of the link and the one past its last: a number whose address lies between
    // them is stored in the link itself and not allocated apart.
    const auto* begin = reinterpret_cast<const char*>(&link);
    const auto* end = begin + sizeof(link);
    // The owned counterparts repeat the bounds and defaults of the link's numbers. The last is a
    // plain ZValueParameter, whose number is a ZBoundDouble and not a ZBoundPercent.
    ZParameterRangeValue value(0, 1, 0), maxValue(0, 1, 1);
    ZValueParameter range(0, 1, 1);
    const struct
    {
        const char* name;
        ZValueParameter& lent;
        ZValueParameter& owned;
        const std::type_info& ownedKind;
        const std::type_info& linkKind;  // the owned number's class, answering for the link
    } cases[] = {{"Value", link.Value, value, typeid(ZBoundPercent), typeid(ZLinkNumber<ZBoundPercent>)},
                 {"MaxValue", link.MaxValue, maxValue, typeid(ZBoundPercent), typeid(ZLinkNumber<ZBoundPercent>)},
                 {"Range", link.Range, range, typeid(ZBoundDouble), typeid(ZLinkNumber<ZBoundDouble>)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto* number = reinterpret_cast<const char*>(&c.lent.GetValue());
        EXPECT_TRUE(number >= begin && number < end);
        // For a reference to a polymorphic object typeid gives the class of the object itself, so
        // this tells which number was really created.
        EXPECT_EQ(typeid(c.owned.GetValue()), c.ownedKind);
        EXPECT_EQ(typeid(c.lent.GetValue()), c.linkKind);
        EXPECT_EQ(c.lent.GetValue().GetMinimum(), c.owned.GetValue().GetMinimum());
        EXPECT_EQ(c.lent.GetValue().GetMaximum(), c.owned.GetValue().GetMaximum());
        EXPECT_EQ(c.lent.GetValue().GetDefault(), c.owned.GetValue().GetDefault());
        EXPECT_EQ(c.lent.GetCurrentValue(), c.owned.GetCurrentValue());
        EXPECT_EQ(c.lent.GetEffectiveValue(), c.owned.GetEffectiveValue());
        EXPECT_EQ(c.lent.IsEffectiveChanged(), c.owned.IsEffectiveChanged());
        EXPECT_EQ(c.lent.GetValueText(), c.owned.GetValueText());
        for (const double x : {0.0, 0.3, 1.0})
            EXPECT_EQ(c.lent.NormalizedToText(x), c.owned.NormalizedToText(x)) << x;
        // Both sides go through the same set and commit, so a lent number that misses a step
        // differs in the effective value.
        c.lent.SetNormalized(0.4);
        c.owned.SetNormalized(0.4);
        c.lent.CommitEffective();
        c.owned.CommitEffective();
        EXPECT_EQ(c.lent.GetEffectiveValue(), c.owned.GetEffectiveValue());
    }
    EXPECT_EQ(link.Value.GetLastCommitted(), value.GetLastCommitted());
    EXPECT_EQ(link.MaxValue.GetLastCommitted(), maxValue.GetLastCommitted());
}

TEST(ZParameterRangeValue, TextsArePercentages)
{
    ZParameterRangeValue value(0, 1, 0);
    EXPECT_EQ(value.NormalizedToText(0.5).ToUTF8String(), "50.0%");
    // The percent sign may be left out: "25" is still read as 25 percent.
    EXPECT_DOUBLE_EQ(value.TextToNormalized(ZString("25")), 0.25);
}

// A formatter that asks its own parameter for a text while it formats.
class Recursive : public ZParameterRangeValue
{
public:
    Recursive() : ZParameterRangeValue(0, 1, 0) {}

protected:
    // The outer request calls this method, which asks again. The inner request gets an empty text,
    // so only the "|" remains and the call ends.
    ZString FormatText(double x) const override { return NormalizedToText(x) + ZString("|"); }
    // The inner request gives 0, so the result is 0.5 whatever the text says.
    double ParseText(const ZString& text) const override { return TextToNormalized(text) + 0.5; }
};

TEST(ZParameterRangeValue, ANestedTextRequestGetsNothingInsteadOfRecursing)
{
    Recursive value;
    EXPECT_EQ(value.NormalizedToText(0.3).ToUTF8String(), "|");
    EXPECT_DOUBLE_EQ(value.TextToNormalized(ZString("10")), 0.5);
    // The guard is released again.
    EXPECT_EQ(value.NormalizedToText(0.3).ToUTF8String(), "|");
}

TEST(ZParameterRangeValue, StoredOnlyAwayFromTheDefaultAndClampedOnLoad)
{
    ZParameterRangeValue value(0, 1, 0.5);
    value.SetNames(nullptr, ZString("Value"), ZString(), ZString());
    value.SetFlagBits(ZParameter::kFlagStored);
    ZXMLNode node;
    ZStoreContext save{ZStoreContext::kSaving, &node};
    // A distance of 1e-12 still counts as the default, so no attribute is written.
    value.GetValue().Set(0.5 + 1e-12);
    value.LoadStoreState(save, false);
    EXPECT_EQ(node.GetAttributeCount(), 0);

    node.SetAttribute("#Value", ZVariant(4.0));
    // With short keys the attribute name is the parameter's name after a "#".
    ZStoreContext load{ZStoreContext::kShortKeys, &node};
    value.LoadStoreState(load, false);
    EXPECT_DOUBLE_EQ(value.GetCurrentValue(), 1.0);
    EXPECT_DOUBLE_EQ(value.GetEffectiveValue(), 1.0);
    // With the attribute gone, a load returns to the default 0.5 instead of keeping the 1 loaded
    // before.
    node.RemoveAttribute("#Value");
    value.LoadStoreState(load, false);
    EXPECT_DOUBLE_EQ(value.GetCurrentValue(), 0.5);
}

// A settings store's load writes the number it reads, bit for bit: a -0 or a subnormal held before (equal to 0
// under a host thread's denormals-are-zero mode) would otherwise stay and be saved in place of the 0 loaded.
TEST(ZParameterRangeValue, ALoadReplacesNumbersThatOnlyCompareEqual)
{
    // Neither start value is the zero being loaded: the first is a positive subnormal, the second
    // differs from it only in the sign bit.
    for (const double before : {std::numeric_limits<double>::denorm_min() * 1e4, -0.0})
    {
        ZValueParameter value(0, 1, 0.5);
        value.GetValue().Set(before);
        ZXMLNode node;
        node.SetAttribute("V", ZVariant(0.0));
        ZStoreContext load{ZStoreContext::kShortKeys, &node};
        {
            // Covers the load alone. In this mode a check such as "has the value changed" would
            // find the subnormal equal to 0 and skip the write.
            const platform::ZFlushToZeroScope flushing;
            ZValueStore::LoadStoreXML(load, value, ZString("V"), 0.5);
        }
        EXPECT_EQ(std::bit_cast<uint64_t>(value.GetCurrentValue()), 0u) << before;
        EXPECT_EQ(std::bit_cast<uint64_t>(value.GetEffectiveValue()), 0u) << before;
    }
}

TEST(ZMultiParameterLinks, ClearingNoLinksTakesNoLockAndChangesNothing)
{
    ZMultiParameterHost host(nullptr);
    host.CreateMultiParameters(1);
    ZMultiParameter& mp = host.Get(0);
    mp.Name = ZString("Wet");
    {
        // The lock is held until the other thread has finished. If clearing an empty list waited
        // for it, join would never return and the test would hang. A thread of its own keeps the
        // check independent of how the lock treats its holder.
        const ZLockGuard held = ZLockGuard::Wait(mp.GetPartLock());
        std::thread other([&] { mp.ClearLinks(); });
        other.join();
    }
    EXPECT_EQ(mp.Name.ToUTF8String(), "Wet");
    // With links present, clearing has to remove them and still leave the name alone.
    mp.AddLink();
    mp.AddLink();
    mp.ClearLinks();
    EXPECT_EQ(mp.GetLinkCount(), 0);
    EXPECT_EQ(mp.Name.ToUTF8String(), "Wet");
}
}  // namespace
