/*
 * Checks searching, counting, sorting and random merging of element trees, mostly by tables of
 * small cases. The merge tests leave nothing to chance: SeedFor steps the generator ahead and
 * picks a seed whose draws take the wanted branch, the test sets that seed, and StateAfter then
 * shows whether the merge took exactly the expected number of draws. The random state is shared by
 * all code that draws, so each merge test sets it right before the merge it predicts. A change in
 * the number or order of draws in the merge breaks these tests even if the resulting tree looks
 * right.
 */
#include "library/io/xml/ZXMLSearch.h"

#include "library/io/xml/ZXMLNode.h"
#include "tests/support/ZUtf8.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using testsupport::ToStd;

std::vector<std::string> ChildNames(const ZXMLNode& element)
{
    std::vector<std::string> names;
    for (const ZXMLNode* child = element.GetFirstChild(); child != nullptr; child = child->GetNext())
        names.push_back(ToStd(child->GetName()));
    return names;
}

// A query from a table: each inner list is one alternative of terms (ignoring case).
class Query
{
public:
    Query(std::initializer_list<std::initializer_list<const char*>> alternatives)
    {
        for (auto terms : alternatives)
        {
            // The reference is used only until the next alternative is added, so it does not
            // matter whether that moves the earlier ones. An empty inner list still adds an
            // alternative, one without terms.
            ZSearchQuery::Alternative& alternative = query_.AddAlternative();
            for (const char* term : terms)
            {
                searchers_.push_back(std::make_unique<ZStringSearcher>(ZString::FromCString(term), false));
                // The query gets a plain pointer. Each searcher has its own allocation, so the
                // pointer stays good when the vector grows.
                alternative.push_back(searchers_.back().get());
            }
        }
    }
    const ZSearchQuery& Get() const { return query_; }

private:
    // Owns the searchers that query_ points to. Declared first, it is destroyed last, so the
    // pointers in query_ do not outlive their targets.
    std::vector<std::unique_ptr<ZStringSearcher>> searchers_;
    ZSearchQuery query_;
};

// The states that the next n draws from seed give.
std::vector<uint64_t> Draws(uint64_t seed, int n)
{
    // The seed itself is not in the result: Draws(0, 1) holds just 11, the state after one step.
    // Entry i is the state the merge sees at its draw i + 1.
    std::vector<uint64_t> states;
    for (int i = 0; i < n; ++i)
        states.push_back(seed = ZRandomState::Step(seed));
    return states;
}

// The yes or no of a draw. State 11 gives false, since its bits from 16 up are all zero.
bool Bit16(uint64_t state) { return ((state >> 16) & 1) != 0; }

// Takes bits 16 to 18 as a number from 0 to 7, so a state of 0x50000 gives 5. Its lowest bit is
// the one that Bit16 tests.
uint32_t ChildChoice(uint64_t state) { return uint32_t(state >> 16) & 7; }

// The first seed whose next n draws satisfy wanted; fixes the branches a merge takes.
uint64_t SeedFor(int n, const std::function<bool(const std::vector<uint64_t>&)>& wanted)
{
    // Tries the seeds in order, so the same condition gives the same seed on every run. If none
    // fits, the test is marked as failed and goes on with seed 0.
    for (uint64_t seed = 1; seed < 1000000; ++seed)
    {
        if (wanted(Draws(seed, n)))
            return seed;
    }
    ADD_FAILURE() << "no seed found";
    return 0;
}

// Without draws the list would be empty, and back() on an empty vector is undefined.
uint64_t StateAfter(uint64_t seed, int draws) { return draws == 0 ? seed : Draws(seed, draws).back(); }
}

// ---- Queries ----

TEST(ZSearchQuery, AlternativesOrTermsAnd)
{
    struct Case
    {
        const char* what;
        Query query;
        bool matches;
    };
    const char* const text = "Large Hall bright and wide";
    // Within an alternative each term must occur, in whatever order; one alternative that matches
    // is enough. {"small", "hall"} fails although "hall" is found, because "small" is not.
    const Case cases[] = {
        {"no alternatives", Query({}), true},
        {"an alternative without terms", Query({{}}), true},
        {"one term found", Query({{"hall"}}), true},
        {"every term of one alternative", Query({{"hall", "WIDE"}}), true},
        {"one term missing", Query({{"hall", "dark"}}), false},
        {"the second alternative matches", Query({{"dark"}, {"bright"}}), true},
        {"no alternative matches", Query({{"dark"}, {"small", "hall"}}), false},
        {"accents ignored", Query({{"h\xe0ll"}}), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.query.Get().Matches(text), c.matches) << c.what;
}

TEST(ZXMLNode, CountMatchingSubItems)
{
    // Four elements count as presets: two directly below the root and two in the folder, one of
    // them spelled "Preset". The root and "other" carry names as well and must stay out, so "hall"
    // finds Large Hall and Dark Hall but not the third Hall.
    ZXMLNode presets("presets");
    presets.SetAttribute("name", ZVariant(ZString("root is not counted")));
    auto add = [](ZXMLNode& parent, const char* name, const char* info)
    {
        ZXMLNode& preset = parent.AppendChild("preset");
        preset.SetAttribute("name", ZVariant(ZString::FromCString(name)));
        // Without info the attribute is left out altogether, so the count also meets a preset that
        // lacks it.
        if (info != nullptr)
            preset.SetAttribute("info", ZVariant(ZString::FromCString(info)));
        return &preset;
    };
    add(presets, "Large Hall", "bright");
    add(presets, "Small Room", nullptr);
    ZXMLNode& folder = presets.AppendChild("folder");
    add(folder, "Dark Hall", "long tail");
    folder.AppendChild("Preset").SetAttribute("name", ZVariant(ZString("Plate")));
    presets.AppendChild("other").SetAttribute("name", ZVariant(ZString("Hall")));

    struct Case
    {
        const char* what;
        Query query;
        int32_t count;
    };
    const Case cases[] = {
        {"empty query counts every preset", Query({}), 4},
        {"term-less alternative", Query({{}}), 4},
        {"name term", Query({{"hall"}}), 2},
        {"name and info terms", Query({{"hall", "tail"}}), 1},
        {"name and info joined by a space", Query({{"hall bright"}}), 1},
        {"either alternative", Query({{"room"}, {"plate"}}), 2},
    };
    // Name and info are searched as one text. "hall" and "tail" are found in different attributes
    // of Dark Hall, and "hall bright" matches across the joint in "Large Hall bright".
    for (const Case& c : cases)
        EXPECT_EQ(presets.CountMatchingSubItems("PRESET", "name", "info", c.query.Get()), c.count) << c.what;
}

// ---- Sorting ----

TEST(ZXMLNode, SortSubItems)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> keys;  // nullptr: no attribute
        std::vector<std::string> expected;  // by element name
    };
    // The expected names are the original positions. For b, none, a, none the result 1, 3, 2, 0
    // means: the two without the attribute first, in their old order, then a, then b.
    const Case cases[] = {
        {"no children", {}, {}},
        {"one child", {"b"}, {"0"}},
        {"reversed", {"c", "b", "a"}, {"2", "1", "0"}},
        {"ignoring case and accents", {"b", "\xc1", "C"}, {"1", "0", "2"}},
        {"absent attributes first", {"b", nullptr, "a", nullptr}, {"1", "3", "2", "0"}},
        {"equal keys keep their order", {"x", "a", "X", "a", "x"}, {"1", "3", "0", "2", "4"}},
        {"already sorted", {"a", "b", "c", "d"}, {"0", "1", "2", "3"}},
        {"last first", {"b", "c", "d", "a"}, {"3", "0", "1", "2"}},
    };
    for (const Case& c : cases)
    {
        ZXMLNode root;
        for (size_t i = 0; i < c.keys.size(); ++i)
        {
            ZXMLNode& child = root.AppendChild(ZString::FromInteger(int64_t(i)));
            if (c.keys[i] != nullptr)
                child.SetAttribute("name", ZVariant(ZString::FromCString(c.keys[i])));
        }
        // The attributes were set as "name", so this also needs the lookup to ignore case.
        root.SortSubItems("Name");
        EXPECT_EQ(ChildNames(root), c.expected) << c.what;
        if (root.GetChildCount() > 0)
        {
            EXPECT_EQ(root.GetFirstChild()->GetPrevious(), nullptr) << c.what;
            EXPECT_EQ(root.GetLastChild()->GetNext(), nullptr) << c.what;
            // Walking from the last child checks the links to the previous element, which the
            // forward walk in ChildNames does not touch.
            int32_t backwards = 0;
            for (ZXMLNode* child = root.GetLastChild(); child != nullptr; child = child->GetPrevious())
                ++backwards;
            EXPECT_EQ(backwards, root.GetChildCount()) << c.what;
        }
    }
}

// ---- Random state ----

TEST(ZXMLNode, RandomMergeOfAnEmptyTreeChangesAtMostTheValue)
{
    ZXMLNode target("t");
    target.GetValue().SetText("mine");
    target.AppendChild("child");
    ZXMLNode other("o");
    other.GetValue().SetText("theirs");

    ZRandomState::Set(0);  // the first draw gives 11: bit 16 clear
    // The clear bit keeps the value, and the state of 11 afterwards shows that this took one draw.
    target.RandomMerge(other, true);
    EXPECT_EQ(ToStd(target.GetValue().ToString()), "mine");
    EXPECT_EQ(ZRandomState::Get(), 11u);

    // Now the bit is set, so the value is taken from other. The child stays, as other has no
    // children to merge.
    const uint64_t seed = SeedFor(1, [](const auto& d) { return Bit16(d[0]); });
    ZRandomState::Set(seed);
    target.RandomMerge(other, true);
    EXPECT_EQ(ToStd(target.GetValue().ToString()), "theirs");
    EXPECT_EQ(ChildNames(target), (std::vector<std::string>{"child"}));
    EXPECT_EQ(ZRandomState::Get(), StateAfter(seed, 1));
}

TEST(ZXMLNode, RandomMergeMatchedChildren)
{
    struct Case
    {
        const char* what;
        // Draws the merge must take in all: the root's value, the choice k for the matched child,
        // and what that choice needs on top.
        int draws;
        std::function<bool(const std::vector<uint64_t>&)> wanted;
        bool sameNamedPair;  // target holds x, x instead of x, y
        bool recurse;
        std::function<void(ZXMLNode& target)> check;
    };
    const Case cases[] = {
        {"k 0 keeps the child", 2, [](const auto& d) { return ChildChoice(d[1]) == 0; }, false, true,
         [](ZXMLNode& t)
         {
             EXPECT_EQ(ToStd(t.FindSubItem("x")->GetValue().ToString()), "t");
             EXPECT_EQ(ChildNames(t), (std::vector<std::string>{"x", "y"}));
         }},
        {"k 1 replaces the child by a copy", 2, [](const auto& d) { return ChildChoice(d[1]) == 1; }, false, true,
         [](ZXMLNode& t)
         {
             ZXMLNode& x = *t.GetFirstChild();
             EXPECT_EQ(ToStd(x.GetValue().ToString()), "o");
             EXPECT_EQ(x.GetRequiredAttribute("a").ToInt32(), 5);
             EXPECT_EQ(ChildNames(x), (std::vector<std::string>{"inner"}));
             EXPECT_EQ(x.GetParent(), &t);
             EXPECT_EQ(ChildNames(t), (std::vector<std::string>{"X", "y"}));  // the copy takes M's name
         }},
        {"k 2 with a same-named sibling removes the child", 3,
         [](const auto& d) { return ChildChoice(d[1]) == 2 && Bit16(d[2]); }, true, true,
         [](ZXMLNode& t)
         {
             // The matched first x is gone and its sibling remains, recognised by the value "t2".
             EXPECT_EQ(ChildNames(t), (std::vector<std::string>{"x"}));
             EXPECT_EQ(ToStd(t.GetFirstChild()->GetValue().ToString()), "t2");
         }},
        {"k 2 with a same-named sibling appends a copy", 3,
         [](const auto& d) { return ChildChoice(d[1]) == 2 && !Bit16(d[2]); }, true, true,
         [](ZXMLNode& t)
         {
             // Both elements named x stay and the copy goes to the end, under the spelling of
             // other's element.
             EXPECT_EQ(ChildNames(t), (std::vector<std::string>{"x", "x", "X"}));
             EXPECT_EQ(ToStd(t.GetLastChild()->GetValue().ToString()), "o");
             EXPECT_EQ(ChildNames(*t.GetLastChild()), (std::vector<std::string>{"inner"}));
         }},
        {"k 2 without a same-named sibling, no recursion", 2, [](const auto& d) { return ChildChoice(d[1]) == 2; },
         false, false, [](ZXMLNode& t) { EXPECT_EQ(ToStd(t.FindSubItem("x")->GetValue().ToString()), "t"); }},
        {"k 5 without recursion keeps the child", 2, [](const auto& d) { return ChildChoice(d[1]) == 5; }, false, false,
         [](ZXMLNode& t) { EXPECT_EQ(ToStd(t.FindSubItem("x")->GetValue().ToString()), "t"); }},
        // Recursing into x: draws for x's value, the leftover child "inner" and the attribute "a".
        {"k 5 with recursion merges into the child", 5,
         [](const auto& d) { return ChildChoice(d[1]) == 5 && Bit16(d[2]) && Bit16(d[3]); }, false, true,
         [](ZXMLNode& t)
         {
             // d[2] set takes the value "o" and d[3] set copies "inner". The fifth draw, for the
             // attribute, is left open, so nothing is checked about it here.
             ZXMLNode& x = *t.FindSubItem("x");
             EXPECT_EQ(ToStd(x.GetValue().ToString()), "o");
             EXPECT_EQ(ChildNames(x), (std::vector<std::string>{"inner"}));
         }},
    };
    // Attributes of other's root: none, so no further draws.
    for (const Case& c : cases)
    {
        // Both trees are built anew for each case, because the merge changes target and takes the
        // matched child out of other.
        ZXMLNode target("t");
        target.AppendChild("x").GetValue().SetText("t");
        target.AppendChild(c.sameNamedPair ? "x" : "y").GetValue().SetText("t2");
        ZXMLNode other("o");
        ZXMLNode& match = other.AppendChild("X");
        match.GetValue().SetText("o");
        match.AppendChild("inner");
        match.SetAttribute("a", ZVariant(int32_t(5)));

        // The first draw belongs to the root's value and is held clear in every case, so the cases
        // differ from the second draw on.
        const uint64_t seed = SeedFor(c.draws, [&](const auto& d) { return !Bit16(d[0]) && c.wanted(d); });
        ZRandomState::Set(seed);
        target.RandomMerge(other, c.recurse);
        c.check(target);
        EXPECT_EQ(other.GetChildCount(), 0) << c.what;  // every match leaves other
        // Catches a merge that draws once too often or too rarely, even where the tree comes out
        // as expected.
        EXPECT_EQ(ZRandomState::Get(), StateAfter(seed, c.draws)) << c.what;
    }
}

TEST(ZXMLNode, RandomMergeLeftoverChildrenAndAttributes)
{
    // target has no children, so p and q find no match and go the way of leftovers.
    ZXMLNode target("t");
    target.SetAttribute("b", ZVariant(int32_t(1)));
    ZXMLNode other("o");
    ZXMLNode& p = other.AppendChild("p");
    p.SetAttribute("k", ZVariant(int32_t(7)));
    p.GetValue().SetText("pv");
    p.AppendChild("grandchild");
    other.AppendChild("q");
    other.SetAttribute("a", ZVariant(int32_t(2)));
    other.SetAttribute("B", ZVariant(int32_t(3)));

    // Draws: value, p, q, attribute a, attribute B.
    const uint64_t seed = SeedFor(5,
                                  [](const auto& d)
                                  {
                                      // A leftover child is copied when bit 16 is set: p is, q is
                                      // not. An attribute is taken when its draw divides by 3: a
                                      // is added with 2, while B is passed over and target's b
                                      // keeps 1.
                                      return !Bit16(d[0]) && Bit16(d[1]) && !Bit16(d[2]) &&
                                             uint32_t(d[3] >> 16) % 3 == 0 && uint32_t(d[4] >> 16) % 3 != 0;
                                  });
    ZRandomState::Set(seed);
    target.RandomMerge(other, true);
    EXPECT_EQ(ChildNames(target), (std::vector<std::string>{"p"}));
    ZXMLNode& copy = *target.GetFirstChild();
    EXPECT_EQ(copy.GetRequiredAttribute("k").ToInt32(), 7);
    EXPECT_EQ(ToStd(copy.GetValue().ToString()), "pv");
    EXPECT_EQ(copy.GetChildCount(), 0);  // leftovers come without their children
    EXPECT_EQ(target.GetRequiredAttribute("a").ToInt32(), 2);
    EXPECT_EQ(target.GetRequiredAttribute("b").ToInt32(), 1);
    EXPECT_EQ(other.GetChildCount(), 2);  // leftovers stay in other
    EXPECT_EQ(ZRandomState::Get(), StateAfter(seed, 5));
}

TEST(ZXMLNode, RandomMergeClearsCachesOfConsumedElements)
{
    ZXMLNode target("t");
    target.AppendChild("x");
    target.AppendChild("x");
    ZXMLNode other("o");
    other.AppendChild("x");
    // The lookup is what fills other's cache with x; the same is done for target before the merge.
    ASSERT_TRUE(other.HasSubItem("x"));
    // Picks the branch that removes the matched x from target while other gives up its own x, so
    // both cached elements leave their trees.
    const uint64_t seed = SeedFor(3, [](const auto& d) { return ChildChoice(d[1]) == 2 && Bit16(d[2]); });
    ZRandomState::Set(seed);
    ASSERT_TRUE(target.HasSubItem("x"));
    target.RandomMerge(other, true);
    // Each cache held an element that the merge took away. It must be cleared, so asking for it
    // throws and does not hand out a pointer to an element that is gone.
    EXPECT_THROW(other.GetCachedSubItem(), ZException);
    EXPECT_THROW(target.GetCachedSubItem(), ZException);
}
