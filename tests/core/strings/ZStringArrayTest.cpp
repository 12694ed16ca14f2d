/*
 * Tests a growable array of strings, and an array of such arrays, for contents, order, capacity
 * and ownership. Small helpers build an array from literals and turn it back into standard
 * strings, so that whole contents are compared at once. Capacity checks pin when storage grows and
 * shrinks, and share counts of long texts show whether strings are moved or copied. Sorting is
 * checked against std::stable_sort on pseudo-random input with fixed seeds, which keeps the runs
 * repeatable.
 */
#include "library/core/strings/ZStringArray.h"

#include "library/core/ZException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Adds the words one at a time, so the result has the capacity that Add leaves: five words give 8.
ZStringArray Make(std::initializer_list<const char*> words)
{
    ZStringArray array;
    for (const char* word : words)
        array.Add(ZString::FromCString(word));
    return array;
}

std::vector<std::string> Words(const ZStringArray& array)
{
    std::vector<std::string> words;
    for (const ZString& s : array)
        words.push_back(s.ToUTF8String());
    return words;
}

// A text long enough to live in a shared block.
ZString Long(char fill) { return ZString::FromCString(std::string(80, fill).c_str()); }

void ExpectIndexOutOfRange(const std::function<void()>& body)
{
    // FAIL() records the failure and returns from the function, which is why this helper returns
    // void. An exception of another type is not caught here and reaches the test framework.
    try
    {
        body();
        FAIL() << "no exception";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage().ToUTF8String(), "Index out of range.");
    }
}
}

TEST(ZStringArray, GrowsByPowersOfTwo)
{
    // Capacity after each Add: it doubles when the array is full, so the 3rd string takes it from
    // 2 to 4, the 5th to 8 and the 9th to 16.
    const int32_t expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    ZStringArray array;
    EXPECT_EQ(array.GetCapacity(), 0);
    for (int32_t i = 0; i < 9; ++i)
    {
        array.Add("x");
        EXPECT_EQ(array.GetCapacity(), expected[i]) << "after string " << i + 1;
        EXPECT_EQ(array.GetCount(), i + 1);
    }
}

TEST(ZStringArray, RemoveAtShiftsAndShrinks)
{
    ZStringArray array = Make({"a", "b", "c", "d", "e"});
    ASSERT_EQ(array.GetCapacity(), 8);
    // Four strings are left, so the capacity falls from 8 to 4 at once and the rest move down by
    // one.
    array.RemoveAt(0);
    EXPECT_EQ(Words(array), (std::vector<std::string>{"b", "c", "d", "e"}));
    EXPECT_EQ(array.GetCapacity(), 4);
    array.RemoveAt(3);
    EXPECT_EQ(array.GetCapacity(), 4);  // 3 strings: the power of two at or above
    array.RemoveAt(1);
    EXPECT_EQ(Words(array), (std::vector<std::string>{"b", "d"}));
    EXPECT_EQ(array.GetCapacity(), 2);
    array.RemoveAt(0);
    array.RemoveAt(0);
    // Removing the last string gives the storage back: capacity 0 and a null begin().
    EXPECT_EQ(array.GetCapacity(), 0);
    EXPECT_EQ(array.begin(), nullptr);

    ZStringArray kept = Make({"a", "b", "c", "d", "e"});
    // With both flags false the storage is left alone. The default call above went from 8 to 4 for
    // the same change in count.
    kept.RemoveAt(4, false, false);
    EXPECT_EQ(kept.GetCapacity(), 8);
}

TEST(ZStringArray, BadIndicesThrowWithoutChange)
{
    ZStringArray array = Make({"a", "b"});
    // Covers one below the range, the count itself, which is the first index past the end, and a
    // far value. Both calls must throw before they alter anything.
    for (int32_t index : {-1, 2, 100})
    {
        ExpectIndexOutOfRange([&] { array.RemoveAt(index); });
        ExpectIndexOutOfRange([&] { (void)array.At(index); });
    }
    EXPECT_EQ(Words(array), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(array.GetCapacity(), 2);
}

TEST(ZStringArray, InsertAtClampsIndex)
{
    struct Case
    {
        int32_t index;
        int32_t result;
        std::vector<std::string> words;
    };
    // The index is clamped to 0..count and the clamped value is returned: -5 inserts at 0, and 99
    // becomes 3, which appends.
    const Case cases[] = {
        {-5, 0, {"n", "a", "b", "c"}}, {0, 0, {"n", "a", "b", "c"}},  {2, 2, {"a", "b", "n", "c"}},
        {3, 3, {"a", "b", "c", "n"}},  {99, 3, {"a", "b", "c", "n"}},
    };
    for (const Case& c : cases)
    {
        ZStringArray array = Make({"a", "b", "c"});
        EXPECT_EQ(array.InsertAt(c.index, "n"), c.result);
        EXPECT_EQ(Words(array), c.words) << c.index;
    }
}

TEST(ZStringArray, InsertingItsOwnElementSurvivesGrowth)
{
    ZStringArray array = Make({"a", "b"});
    // The array must be full here, so that the next Add has to grow while its argument refers to a
    // string in the old storage.
    ASSERT_EQ(array.GetCapacity(), array.GetCount());
    array.Add(array[0]);
    // There is room this time, but the insertion shifts the source string from index 2 to 3 while
    // it is being used. The array goes from {a, b, a} to {a, a, b, a}, which is full again, so the
    // next call grows as well.
    array.InsertAt(0, array[2]);
    array.InsertAt(4, array[1]);
    EXPECT_EQ(Words(array), (std::vector<std::string>{"a", "a", "b", "a", "a"}));
}

TEST(ZStringArray, MovesStringsWithoutTouchingReferenceCounts)
{
    // The texts are long so that they live in shared blocks, where ShareCount reveals each extra
    // owner.
    const ZString a = Long('a');
    const ZString b = Long('b');
    {
        ZStringArray array;
        for (int i = 0; i < 20; ++i)
            array.Add(i % 2 ? a : b);
        // Ten of the 20 strings share a's block, and the local variable makes 11. Sorting and
        // shifting must leave that number as it is.
        EXPECT_EQ(a.ShareCount(), 11);
        array.Sort();
        array.InsertAt(3, "x");
        EXPECT_EQ(a.ShareCount(), 11);
        EXPECT_EQ(b.ShareCount(), 11);
        array.RemoveAt(0);
        EXPECT_EQ(a.ShareCount(), 10);  // the a-texts sort first
        EXPECT_EQ(b.ShareCount(), 11);
    }
    // The array has been destroyed by now, so each block is back to its single local owner.
    EXPECT_EQ(a.ShareCount(), 1);
    EXPECT_EQ(b.ShareCount(), 1);
}

TEST(ZStringArray, CopyAndMove)
{
    ZStringArray array = Make({"one", "two"});
    ZStringArray copy(array);
    // Changing the copy must leave the source with its two words.
    copy.Add("three");
    EXPECT_EQ(Words(array), (std::vector<std::string>{"one", "two"}));
    ZStringArray moved(std::move(copy));
    // Moving takes the contents over, which leaves the source empty.
    EXPECT_EQ(copy.GetCount(), 0);
    EXPECT_EQ(Words(moved), (std::vector<std::string>{"one", "two", "three"}));
    array = moved;
    EXPECT_EQ(Words(array), Words(moved));
}

// A copy is sized to the count: the count up to 2, else the power of two at or above it.
TEST(ZStringArray, CopyIsSizedToTheCount)
{
    const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {8, 8}, {9, 16}};
    for (const auto& [count, capacity] : cases)
    {
        ZStringArray array;
        // Twenty strings bring the capacity to 32, and the removals below do not shrink it. A copy
        // that took over the source's capacity instead of fitting the count would fail.
        for (int32_t i = 0; i < 20; ++i)
            array.Add("x");
        while (array.GetCount() > count)
            array.RemoveAt(array.GetCount() - 1, false, false);
        const ZStringArray copy(array);
        EXPECT_EQ(copy.GetCount(), count);
        EXPECT_EQ(copy.GetCapacity(), capacity) << count;
    }
}

TEST(ZStringArray, InsertSortedShortArrays)
{
    struct Case
    {
        std::vector<const char*> before;
        const char* text;
        int32_t index;
    };
    // In these short arrays an equal text goes in front of its match, and one greater than all
    // goes to the end.
    const Case cases[] = {
        {{}, "x", 0},
        {{"Alpha", "Gamma"}, "beta", 1},
        {{"Alpha", "Gamma"}, "alpha", 0},  // before the equal element
        {{"Alpha", "Gamma"}, "zeta", 2},
        {{"Alpha", "Gamma"}, "\xc9lan", 1},  // accents ignored: Elan
    };
    for (const Case& c : cases)
    {
        ZStringArray array;
        for (const char* w : c.before)
            array.Add(ZString::FromCString(w));
        EXPECT_EQ(array.InsertSorted(ZString::FromCString(c.text)), c.index) << c.text;
        EXPECT_EQ(array[c.index].CompareRegion(0, ZString::FromCString(c.text), 0, kZWholeText), 0);
    }
}

TEST(ZStringArray, InsertSortedLongArraysStayAscending)
{
    // Deterministic pseudo-random words, inserted one by one.
    uint32_t state = 12345;
    ZStringArray array;
    for (int i = 0; i < 300; ++i)
    {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on each platform.
        state = state * 1103515245u + 12345u;
        std::string word;
        // Words have 1 to 8 letters from the first six of the alphabet, which makes repeats
        // likely. Case depends on the position alone, so two words that compare equal are also
        // spelled alike.
        for (int k = 0; k < 1 + int(state >> 29); ++k)
            word += char((k % 2 ? 'a' : 'A') + int((state >> (k * 3 + 5)) % 6));
        const ZString text = ZString::FromCString(word.c_str());
        const int32_t index = array.InsertSorted(text);
        ASSERT_EQ(array[index].ToUTF8String(), word);
    }
    // Equal neighbours are allowed, hence "at most 0" and not "below 0".
    for (int32_t i = 1; i < array.GetCount(); ++i)
        EXPECT_LE(array[i - 1].CompareRegion(0, array[i], 0, kZWholeText), 0) << i;
}

TEST(ZStringArray, InsertSortedAppendsAtTheEndOfLongArrays)
{
    ZStringArray array = Make({"a", "b", "c", "d", "e", "f", "g", "h"});
    // The last element is treated specially: a text equal to it goes behind it, while "D" below
    // goes in front of the equal "d".
    EXPECT_EQ(array.InsertSorted("H"), 8);  // equal to the last: after it
    EXPECT_EQ(array.InsertSorted("z"), 9);
    EXPECT_EQ(array.InsertSorted("D"), 3);  // equal element met by the bisection
    EXPECT_EQ(array.InsertSorted("A"), 0);
    // The array now starts A, a, b, c, so "bb" belongs at index 3.
    EXPECT_EQ(array.InsertSorted("bb"), 3);
}

TEST(ZStringArray, FindInsertPosition)
{
    const ZStringArray array = Make({"b", "d", "f", "h", "j"});
    struct Case
    {
        int32_t low, high;
        const char* text;
        bool upper;
        int32_t result;
    };
    // An empty range gives -1, and a range of one gives that index whatever the text. Otherwise a
    // match gives its own index, and a text between two elements gives the upper or lower
    // neighbour: "e" lies between d (1) and f (2), so true gives 2 and false gives 1. The result
    // stays inside the range, so "z" gives 4 and not 5.
    const Case cases[] = {
        {3, 2, "e", true, -1}, {2, 2, "a", true, 2}, {0, 4, "a", true, 0},  {0, 4, "b", true, 0},
        {0, 4, "j", true, 4},  {0, 4, "z", true, 4}, {0, 4, "F", true, 2},  {0, 4, "e", true, 2},
        {0, 4, "e", false, 1}, {0, 4, "c", true, 1}, {0, 4, "c", false, 0}, {0, 4, "i", false, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(array.FindInsertPosition(c.low, c.high, c.text, c.upper), c.result)
            << c.low << ".." << c.high << " " << c.text;
}

TEST(ZStringArray, SortIsStableAndIgnoresCaseAndAccents)
{
    // "A" and "a" compare equal, as do "b" and "B", so each pair must keep the order in which it
    // was added.
    ZStringArray array = Make({"b", "A", "a", "B"});
    array.Sort();
    EXPECT_EQ(Words(array), (std::vector<std::string>{"A", "a", "b", "B"}));

    ZStringArray accents;
    accents.Add(ZString(u"\u00e9b"));
    accents.Add("Ea");
    accents.Add("eb");
    accents.Add("D");
    accents.Sort();
    // The accented text equals "eb" and was added first, so it stays ahead of it. The literal is
    // split because a hex escape takes in all hex digits that follow, and "b" is one.
    EXPECT_EQ(Words(accents), (std::vector<std::string>{"D", "Ea",
                                                        "\xc3\xa9"
                                                        "b",
                                                        "eb"}));

    ZStringArray single = Make({"x"});
    single.Sort();
    EXPECT_EQ(Words(single), (std::vector<std::string>{"x"}));
}

TEST(ZStringArray, SortMatchesStableReferenceOnBothScratchAreas)
{
    // Variants that compare equal ignoring case and accents, so stability shows in the exact texts.
    const char16_t* variants[3][4] = {
        {u"a", u"A", u"\u00e1", u"\u00c1"}, {u"b", u"B", u"b", u"B"}, {u"e", u"E", u"\u00e9", u"\u00c9"}};
    // The counts lie on both sides of 1600 to reach both scratch areas, with tiny arrays as edge
    // cases.
    for (int32_t count : {2, 3, 17, 1599, 1600, 2500})
    {
        uint32_t state = uint32_t(count);
        std::vector<std::pair<int, std::u16string>> reference;
        ZStringArray array;
        for (int32_t i = 0; i < count; ++i)
        {
            state = state * 1103515245u + 12345u;
            const int key = int((state >> 24) % 3);
            const char16_t* text = variants[key][(state >> 16) % 4];
            reference.emplace_back(key, text);
            array.Add(ZString(text));
        }
        // The reference compares keys alone, so the variants of one letter keep their input order,
        // and the exact comparison below exposes a swap among them.
        std::stable_sort(reference.begin(), reference.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        array.Sort();
        ASSERT_EQ(array.GetCount(), count);
        for (int32_t i = 0; i < count; ++i)
            ASSERT_EQ(array[i].ToU16String(), reference[size_t(i)].second) << count << " at " << i;
    }
}

TEST(ZStringArray, SortByNaturalOrderIsStable)
{
    // Digits compare by value, so 2 comes before 10. The two "take 2" spellings are equal to the
    // comparison and keep their order.
    ZStringArray takes = Make({"take 10.wav", "Take 2.wav", "take 2.wav", "take 1.wav", "a"});
    takes.SortBy(CompareStringsNatural);
    EXPECT_EQ(Words(takes), (std::vector<std::string>{"a", "take 1.wav", "Take 2.wav", "take 2.wav", "take 10.wav"}));

    // Both scratch areas against a stable reference with the same ordering.
    for (int32_t count : {3, 1599, 2000})
    {
        uint32_t state = uint32_t(count);
        std::vector<std::string> reference;
        ZStringArray array;
        for (int32_t i = 0; i < count; ++i)
        {
            state = state * 1103515245u + 12345u;
            // At most 80 different texts exist, in 40 groups that differ in the case of the first
            // letter, so the long arrays are full of ties.
            const std::string text = ((state >> 20) % 2 ? "Take " : "take ") + std::to_string((state >> 8) % 40);
            reference.push_back(text);
            array.Add(ZString::FromCString(text.c_str()));
        }
        std::stable_sort(
            reference.begin(), reference.end(),
            [](const std::string& x, const std::string& y)
            { return CompareStringsNatural(ZString::FromCString(x.c_str()), ZString::FromCString(y.c_str())) < 0; });
        array.SortBy(CompareStringsNatural);
        ASSERT_EQ(Words(array), reference) << count;
    }
}

TEST(ZStringArray, Join)
{
    // The expected text is built alongside the array: 790 digits and 299 separators of two
    // characters, 1388 in all.
    std::string many;
    ZStringArray numbers;
    for (int i = 0; i < 300; ++i)
    {
        numbers.Add(ZString::FromCString(std::to_string(i).c_str()));
        many += (i > 0 ? ", " : "") + std::to_string(i);
    }
    struct Case
    {
        ZStringArray array;
        const char* separator;
        std::string joined;
    };
    // An empty string still gets its separators, which is why "a", "", "b" gives two spaces in a
    // row. No separator follows the last string.
    const Case cases[] = {
        {Make({}), " ", ""},
        {Make({"a"}), " ", "a"},
        {Make({"a", "", "b"}), " ", "a  b"},
        {Make({"a", "b", "c"}), "", "abc"},
        {Make({"x", "y"}), " - ", "x - y"},
        {numbers, ", ", many},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.array.Join(ZString::FromCString(c.separator)).ToUTF8String(), c.joined) << c.joined;

    // Joins a long text with one given as UTF-16, and neither may lose characters in the result.
    ZStringArray wide;
    wide.Add(Long('q'));
    wide.Add(ZString(u"\u00e9"));
    EXPECT_EQ(wide.Join("/").ToUTF8String(), std::string(80, 'q') + "/\xc3\xa9");
}

TEST(ZStringArray, MatchScore)
{
    struct Case
    {
        std::vector<const char*> a, b;
        int32_t score;
    };
    // The top score 2147483647 needs equal words and equal counts, and in these rows each word of
    // difference in count takes off 1: none against two gives 2147483645. The position of a match
    // does not matter, as "Cutoff" in second place shows. A difference in case drops the score far
    // below that, while an accent does not.
    const Case cases[] = {
        {{"Filter", "Cutoff"}, {"Filter", "Cutoff"}, 2147483647},
        {{"Filter", "Cutoff"}, {"Filter", "Cutoff", "2"}, 2147483646},
        {{"Filter", "Cutoff"}, {"filter", "cutoff"}, 81920},
        {{}, {"a", "b"}, 2147483645},
        {{"Cutoff"}, {"Filter", "Cutoff"}, 2147483646},
        {{"Caf\xe9"}, {"Cafe"}, 2147483647},  // accents folded in the first step
        {{"Gain", "Low"}, {"Game", "High"}, 2},  // common prefix "Ga"; every other pair shares none
        {{"Mix", "A"}, {"mix", "B"}, 16384},
    };
    for (const Case& c : cases)
    {
        ZStringArray a, b;
        for (const char* w : c.a)
            a.Add(ZString::FromCString(w));
        for (const char* w : c.b)
            b.Add(ZString::FromCString(w));
        EXPECT_EQ(a.MatchScore(b), c.score) << (c.a.empty() ? "" : c.a[0]);
    }
}

TEST(ZStringArray, Split)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> parts;
    };
    // A part ends at a separator, and an empty one is replaced by the third argument. Whatever
    // follows the last separator is added just when it is not empty: "a,," gives "a", then "P" for
    // the gap, then nothing.
    const Case cases[] = {
        {"a,b", {"a", "b"}},
        {"a,,b", {"a", "P", "b"}},
        {",a", {"P", "a"}},
        {"a,", {"a"}},
        {"a,,", {"a", "P"}},
        {",", {"P"}},
        {"", {}},
        {"abc", {"abc"}},
    };
    for (const Case& c : cases)
    {
        ZStringArray parts;
        // Split appends, so a string that is already there must survive in front.
        parts.Add("keep");
        parts.Split(ZString::FromCString(c.text), u',', "P");
        std::vector<std::string> expected{"keep"};
        expected.insert(expected.end(), c.parts.begin(), c.parts.end());
        EXPECT_EQ(Words(parts), expected) << c.text;
    }
    ZStringArray path;
    // Without a third argument the empty part before the leading slash stays an empty string.
    path.Split("/home/user/file", u'/');
    EXPECT_EQ(Words(path), (std::vector<std::string>{"", "home", "user", "file"}));
}

// Cutting to n releases the cut lists (the sanitizer build finds a leak or a double release) and fits the
// capacity; a longer n changes nothing; kept lists are left to the caller that took them out.
TEST(ZWordListArray, Truncate)
{
    // Builds count lists of two words each; count must be at least 1 because the last list also
    // gets a long text. That text lives in a shared block, so failing to release the list would
    // leak it.
    auto make = [](int32_t count)
    {
        ZWordListArray lists;
        lists.SetCount(count);
        for (int32_t i = 0; i < count; ++i)
            lists[i] = Make({"Band", "Gain"});
        lists[count - 1].Add(Long('x'));
        return lists;
    };
    // A negative n acts as 0. Cutting 5 lists to 3 fits the capacity to 4, while n = 8 or n = 5
    // leaves 5 lists in a capacity of 8.
    struct Case
    {
        int32_t count;
        int32_t n;
        int32_t expectedCount;
        int32_t expectedCapacity;
    } cases[] = {{5, 3, 3, 4}, {5, 8, 5, 8}, {5, 5, 5, 8}, {5, 2, 2, 2}, {5, 0, 0, 0}, {5, -1, 0, 0}, {4, 1, 1, 1}};
    for (const auto& c : cases)
    {
        ZWordListArray lists = make(c.count);
        lists.Truncate(c.n, false);
        EXPECT_EQ(lists.GetCount(), c.expectedCount) << c.count << " to " << c.n;
        EXPECT_EQ(lists.GetCapacity(), c.expectedCapacity) << c.count << " to " << c.n;
        for (const ZStringArray& list : lists)
            EXPECT_EQ(Words(list)[0], "Band");
        // The storage pointer must be null exactly when the capacity is 0.
        EXPECT_EQ(lists.Items() == nullptr, c.expectedCapacity == 0);
    }

    ZWordListArray lists = make(5);
    alignas(ZStringArray) unsigned char taken[2][sizeof(ZStringArray)];
    // Takes the bytes of the last two lists without running a copy constructor, so no share count
    // changes. From here until the cut two places hold the same lists, and just one of them may
    // destroy them.
    std::memcpy(taken, &lists[3], sizeof(taken));
    // With true the cut drops the lists without destroying them, which leaves the bytes in taken
    // as their one owner.
    lists.Truncate(3, true);
    EXPECT_EQ(lists.GetCount(), 3);
    auto* kept = reinterpret_cast<ZStringArray*>(taken);
    EXPECT_EQ(Words(kept[1]), (std::vector<std::string>{"Band", "Gain", std::string(80, 'x')}));
    // The raw buffer runs no destructors by itself, so the two lists have to be destroyed by hand,
    // once.
    std::destroy_n(kept, 2);
}
