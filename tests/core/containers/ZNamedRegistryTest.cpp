/*
 * Checks a hash table from names to object pointers, its sibling that maps names to texts, and the
 * expansion of references between such texts. A name is hashed over its folded units, the low bits
 * of the hash pick one of 32 buckets, and the bucket keeps its entries sorted by name. Buckets
 * appear with the first Add or Remove, so the tests also cover the state before that and after
 * each kind of clearing. Who deletes an object depends on the call that drops its entry, and
 * Counted makes that visible by counting destructor runs.
 */
#include "library/core/containers/ZNamedRegistry.h"

#include "library/core/ZException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Counts deletions so that owned and borrowed objects can be told apart.
struct Counted
{
    // The counter is reached through a pointer, so it must outlive the object; the tests declare
    // it first.
    explicit Counted(int* deletions) : deletions_(deletions) {}
    virtual ~Counted() { ++*deletions_; }
    int* deletions_;
};

// Reads the entries by position, without a lookup, so the names come back in stored order.
std::vector<std::string> BucketNames(const ZNamedRegistry<Counted>& registry, int32_t bucket)
{
    std::vector<std::string> names;
    const auto& entries = registry.GetBucket(bucket);
    for (int32_t i = 0; i < entries.GetCount(); ++i)
        names.push_back(entries[i].name.ToUTF8String());
    return names;
}

// Names that fall into one bucket, found by trying "n0", "n1", ...
std::vector<ZString> NamesInOneBucket(int32_t count)
{
    std::vector<ZString> names;
    // The mask 31 picks one of 32 buckets, as the registry does. "n0" matches its own target, so
    // it is the first name returned, and the others differ from it by their number.
    const uint32_t target = ZNameHash(ZString("n0")) & 31;
    for (int32_t i = 0; static_cast<int32_t>(names.size()) < count; ++i)
    {
        ZString name = ZString::FromCString(("n" + std::to_string(i)).c_str());
        if ((ZNameHash(name) & 31) == target)
            names.push_back(name);
    }
    return names;
}
}

TEST(ZNamedRegistryTest, HashIsOneAtATimeOverFoldedLowerCaseUnits)
{
    // Known answers of Jenkins' one-at-a-time hash over the folded units (shown on the right).
    const struct
    {
        ZString name;
        uint32_t hash;
    } cases[] = {
        {ZString(), 0u},
        {ZString("a"), 0xCA2E9442u},  // a
        {ZString("Module"), 0xF7A477AFu},  // module
        {ZString(u"MODULE"), 0xF7A477AFu},  // module
        {ZString(u"Caf\u00e9"), 0x16544603u},  // cafe
        {ZString("\xC9t\xE9"), 0xB277FE4Eu},  // ete (8-bit text read as Latin-1)
        {ZString(u"x\u20ACy"), 0xB5FCB986u},  // x\u20ACy
    };
    // The 8-bit "Module" and the 16-bit "MODULE" share one hash, so neither text width nor case
    // may reach it. Otherwise a name could be added to one bucket and looked for in another.
    for (const auto& c : cases)
        EXPECT_EQ(ZNameHash(c.name), c.hash) << c.name.ToUTF8String();
    EXPECT_EQ(ZNameHash(ZString()), 0u);
}

TEST(ZNamedRegistryTest, FindOnUnusedRegistryAllocatesNothing)
{
    ZNamedRegistry<Counted> registry;
    EXPECT_EQ(registry.FindEntry("anything"), nullptr);
    EXPECT_FALSE(registry.HasBuckets());
    EXPECT_EQ(registry.GetBucketCount(), 0);

    ZNamedTextTable texts;
    EXPECT_EQ(texts.Find("anything"), nullptr);
    EXPECT_FALSE(texts.HasBuckets());
}

TEST(ZNamedRegistryTest, FirstAddOrRemoveAllocatesThirtyTwoBuckets)
{
    ZNamedRegistry<Counted> registry;
    // Even a Remove that finds nothing sets the buckets up. The mask is the count less one, 32 - 1
    // = 31, so hash & mask stays within 0 to 31.
    registry.Remove("missing", true);
    EXPECT_EQ(registry.GetBucketCount(), 32);
    EXPECT_EQ(registry.GetMask(), 31);
    EXPECT_EQ(registry.GetEntryCount(), 0);
}

TEST(ZNamedRegistryTest, LookupIgnoresAsciiCaseAndAccents)
{
    int deletions = 0;
    Counted module(&deletions);
    Counted cafe(&deletions);
    ZNamedRegistry<Counted> registry;
    registry.Add("Aurovane", &module);
    registry.Add(ZString(u"Caf\u00e9"), &cafe);

    const struct
    {
        ZString name;
        Counted* expected;
    } cases[] = {
        {"Aurovane", &module},
        {"aurovane", &module},
        {"AUROVANE", &module},
        {ZString(u"\u00c1urovane"), &module},
        {"cafe", &cafe},
        {"CAFE", &cafe},
        {ZString(u"CAF\u00c9"), &cafe},
        {"Aurovan", nullptr},
        {"cafes", nullptr},
        {"", nullptr},
    };
    // "Aurovan" and "cafes" differ from stored names only by a missing or an added last letter, so
    // a match on a common beginning is not enough.
    for (const auto& c : cases)
        EXPECT_EQ(registry.FindEntry(c.name), c.expected) << c.name.ToUTF8String();
    EXPECT_EQ(registry.BucketIndex("AUROVANE"), registry.BucketIndex("aurovane"));
    // Drops the entries without deleting the objects, which matters here because both are local
    // variables.
    registry.ClearNames(true);
    EXPECT_EQ(deletions, 0);
}

TEST(ZNamedRegistryTest, BucketEntriesStaySorted)
{
    int deletions = 0;
    Counted object(&deletions);
    ZNamedRegistry<Counted> registry;
    const std::vector<ZString> names = NamesInOneBucket(12);
    // Insert in a scrambled order; the bucket must come out in name order.
    const int order[] = {7, 2, 11, 0, 5, 9, 1, 10, 3, 8, 6, 4};
    for (int i : order)
        registry.Add(names[static_cast<size_t>(i)], &object);
    const int32_t bucket = registry.BucketIndex(names[0]);
    const std::vector<std::string> stored = BucketNames(registry, bucket);
    ASSERT_EQ(stored.size(), 12u);
    // Comparing neighbours is enough to prove the whole order. The names are distinct, so the
    // comparison must be strictly below zero.
    for (size_t i = 1; i < stored.size(); ++i)
        EXPECT_LT(ZCompareNames(ZString::FromCString(stored[i - 1].c_str()), ZString::FromCString(stored[i].c_str())),
                  0);
    for (const ZString& name : names)
        EXPECT_EQ(registry.FindEntry(name), &object);
    EXPECT_EQ(registry.GetEntryCount(), 12);
}

TEST(ZNamedRegistryTest, BucketMovesToHeapAtFifthEntryAndBack)
{
    int deletions = 0;
    Counted object(&deletions);
    ZNamedRegistry<Counted> registry;
    const std::vector<ZString> names = NamesInOneBucket(9);
    // Worked out from the hash, as the registry has no buckets until the first Add.
    const int32_t bucket = static_cast<int32_t>(ZNameHash(names[0]) & 31);

    // Capacities after each insert: 1, 2, 3, 4 inline, then 8 and 16 on the heap.
    const int32_t capacities[] = {1, 2, 3, 4, 8, 8, 8, 8, 16};
    // With i = 4 the bucket holds five entries, one more than fits inline, and moves to a block of
    // 8. With i = 8 the ninth entry no longer fits and the capacity doubles to 16.
    for (size_t i = 0; i < names.size(); ++i)
    {
        registry.Add(names[i], &object);
        EXPECT_EQ(registry.GetBucket(bucket).GetCapacity(), capacities[i]) << i;
        EXPECT_EQ(registry.GetBucket(bucket).IsInline(), i < 4) << i;
    }
    // Removing shrinks to the next power of two at or above the count, inline from four down.
    const int32_t afterRemove[] = {8, 8, 8, 8, 4, 3, 2, 1};
    // Nine entries less one leaves eight, so the first removal already goes from 16 to 8. The
    // fifth leaves four and brings the bucket back inline. The last name stays, to show that its
    // entry survives every move.
    for (size_t i = 0; i < 8; ++i)
    {
        // The true leaves the object alone; here all entries share one local object, so deleting
        // it would be an error.
        registry.Remove(names[i], true);
        EXPECT_EQ(registry.GetBucket(bucket).GetCapacity(), afterRemove[i]) << i;
    }
    EXPECT_EQ(registry.FindEntry(names[8]), &object);
    EXPECT_EQ(registry.GetEntryCount(), 1);
    EXPECT_EQ(deletions, 0);
}

TEST(ZNamedRegistryTest, DuplicateNamesKeepBothEntries)
{
    int deletions = 0;
    ZNamedRegistry<Counted> registry;
    auto* first = new Counted(&deletions);
    auto* second = new Counted(&deletions);
    registry.Add("Twin", first);
    registry.Add("TWIN", second);
    EXPECT_EQ(registry.GetEntryCount(), 2);
    // Which of two equal names a lookup returns is not fixed, so both are accepted.
    Counted* found = registry.FindEntry("twin");
    EXPECT_TRUE(found == first || found == second);

    // With false the object is deleted along with its entry. One call takes out one entry, so the
    // twin stays until the next call.
    registry.Remove("twin", false);
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(registry.GetEntryCount(), 1);
    EXPECT_NE(registry.FindEntry("twin"), nullptr);

    registry.Remove("twin", false);
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(registry.FindEntry("twin"), nullptr);
    registry.Remove("twin", false);  // missing: nothing happens
    EXPECT_EQ(deletions, 2);
}

TEST(ZNamedRegistryTest, ClearVariantsOwnOrBorrowTheObjects)
{
    int deletions = 0;
    ZNamedRegistry<Counted> owned;
    for (int i = 0; i < 10; ++i)
        owned.Add(ZString::FromCString(("m" + std::to_string(i)).c_str()), new Counted(&deletions));
    // Deletes the ten objects and gives up the bucket storage too, as HasBuckets shows below.
    owned.ClearOwned(false, true);
    EXPECT_EQ(deletions, 10);
    EXPECT_EQ(owned.GetBucketCount(), 0);
    EXPECT_EQ(owned.GetEntryCount(), 0);
    EXPECT_FALSE(owned.HasBuckets());
    EXPECT_EQ(owned.FindEntry("m1"), nullptr);

    // Kept storage: the registry is empty and starts again on the next Add.
    Counted borrowed(&deletions);
    owned.Add("b", &borrowed);
    owned.ClearNames(false);
    // Storage and bucket count are separate: the storage is kept while the count is 0, and a
    // lookup in that state must still find nothing.
    EXPECT_TRUE(owned.HasBuckets());
    EXPECT_EQ(owned.GetBucketCount(), 0);
    EXPECT_EQ(owned.FindEntry("b"), nullptr);
    owned.Add("b", &borrowed);
    EXPECT_EQ(owned.FindEntry("B"), &borrowed);
    EXPECT_EQ(owned.GetBucketCount(), 32);

    std::vector<Counted*> returned;
    // Each object is passed to the callback instead of being deleted, so the count stays at the
    // ten from the first clear.
    owned.ClearReturning(true, [&](Counted* object) { returned.push_back(object); });
    ASSERT_EQ(returned.size(), 1u);
    EXPECT_EQ(returned[0], &borrowed);
    EXPECT_EQ(deletions, 10);
}

TEST(ZNamedRegistryTest, RemoveAtOutsideTheBucketThrows)
{
    ZInlineArray136<ZNamedTextTable::Entry> bucket;
    bucket.Append({ZString("a"), ZString("x")});
    // With one entry only index 0 is valid: -1 lies before it, 1 is the first position past the
    // end, and 5 lies well beyond.
    for (int32_t index : {-1, 1, 5})
    {
        try
        {
            bucket.RemoveAt(index, true);
            ADD_FAILURE() << index;
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(e.GetMessage().ToUTF8String(), "Index out of range.");
        }
    }
    EXPECT_EQ(bucket.GetCount(), 1);
}

TEST(ZNamedRegistryTest, TextTableFindsTexts)
{
    ZNamedTextTable table;
    table.Add("Help.Gain", "Sets the output level.");
    // An assertion that stops the test, because the next line dereferences the result.
    ASSERT_NE(table.Find("help.gain"), nullptr);
    EXPECT_EQ(table.Find("HELP.GAIN")->ToUTF8String(), "Sets the output level.");
    table.Remove("Help.gain");
    EXPECT_EQ(table.Find("Help.Gain"), nullptr);
}

TEST(ZNamedRegistryTest, ExpandTextResourceReplacesReferences)
{
    ZNamedTextTable table;
    // Names "b" before that text exists: references are looked up when a text is expanded, not
    // when it is added.
    table.Add("withRef", "a{{{b}}}c");
    table.Add("b", "x");
    table.Add("withMissing", "a{{{none}}}c");
    table.Add("unclosed", "a{{{b");
    table.Add("nested", "<{{{withRef}}}>{{{b}}}");
    table.Add("self", "s{{{self}}}e");

    const struct
    {
        const char* name;
        const char* expected;
    } cases[] = {
        {"withRef", "axc"}, {"withMissing", "ac"}, {"unclosed", "a{{{b"}, {"nested", "<axc>x"}, {"unknown", ""},
    };
    // "nested" goes two levels deep: withRef becomes a, x, c, which gives "<axc>", and the second
    // reference adds "x". A reference to a missing name vanishes, while one without closing braces
    // stays as written.
    for (const auto& c : cases)
        EXPECT_EQ(ExpandTextResource(table, ZString::FromCString(c.name)).ToUTF8String(), c.expected) << c.name;

    // A text that refers to itself ends at the depth limit.
    const std::string self = ExpandTextResource(table, "self").ToUTF8String();
    // Each level puts an 's' before and an 'e' after the next one, so the ends are known whatever
    // the depth limit is.
    EXPECT_EQ(self.front(), 's');
    EXPECT_EQ(self.back(), 'e');
}
