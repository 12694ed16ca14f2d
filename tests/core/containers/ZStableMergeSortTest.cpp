/*
 * Tests three ways of ordering data: a stable merge sort over arrays, an insert into a pointer
 * array sorted by a tolerant key, and a sort of doubly linked lists. The merge sort is held
 * against std::stable_sort where the comparison is a real order, and against a merge written out
 * here where it is not or where the comparisons themselves count. Most checks compare addresses or
 * starting positions instead of keys, because equal keys would hide a lost stability.
 */
#include "library/core/containers/ZStableMergeSort.h"

#include "library/core/strings/ZString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
struct Item
{
    // Ties are common by design, so the key alone does not tell two items apart; order does.
    int32_t key;
    int32_t order;  // position before sorting
};

// The plain bottom-up scheme written out: the reference for comparisons that are not transitive.
template <class T, class IsGreater>
std::vector<T> ReferenceSort(std::vector<T> items, IsGreater isGreater)
{
    const auto n = int32_t(items.size());
    std::vector<T> other(items.size());
    // Each pass merges neighbouring runs of width elements into runs twice as long. With 0 or 1
    // elements no pass runs and the input comes back unchanged.
    for (int32_t width = 1; width < n; width *= 2)
    {
        for (int32_t left = 0; left < n; left += 2 * width)
        {
            // Both ends are cut to n, so a last run without a partner is copied with no
            // comparison. For n = 5 and width = 2, left = 4 gives middle = right = 5.
            const int32_t middle = std::min(left + width, n), right = std::min(left + 2 * width, n);
            int32_t i = left, j = middle, k = left;
            // The right element is taken only when the left one is strictly greater. On a tie the
            // left one goes first, which keeps the sort stable.
            while (i < middle && j < right)
                other[size_t(k++)] =
                    isGreater(items[size_t(i)], items[size_t(j)]) ? items[size_t(j++)] : items[size_t(i++)];
            while (i < middle)
                other[size_t(k++)] = items[size_t(i++)];
            while (j < right)
                other[size_t(k++)] = items[size_t(j++)];
        }
        // The merged runs become the input of the next pass, so the result is in items whatever
        // the number of passes.
        items.swap(other);
    }
    return items;
}

// The pointers refer to the elements of the caller's vector, which must not be resized or
// destroyed while they are in use. Comparing two such lists compares identities, so two exchanged
// items with equal keys show up as a difference.
std::vector<Item*> Pointers(std::vector<Item>& items)
{
    std::vector<Item*> pointers;
    for (Item& item : items)
        pointers.push_back(&item);
    return pointers;
}

// Keys lie in 0 to keys - 1, so keys must be positive. The fixed seed gives the same items on
// every run.
std::vector<Item> RandomItems(int32_t n, int32_t keys, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<Item> items(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        items[size_t(i)] = Item{int32_t(random() % uint32_t(keys)), i};
    return items;
}

bool KeyGreater(const Item* a, const Item* b) { return a->key > b->key; }
}  // namespace

TEST(ZStableMergeSort, StableOnEveryCountAroundTheRunWidths)
{
    for (int32_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 100, 1000})
    {
        // Five possible keys make ties frequent: from six items on, at least two must share a key.
        std::vector<Item> items = RandomItems(n, 5, uint32_t(n + 1));
        std::vector<Item*> sorted = Pointers(items);
        StableMergeSort(sorted.data(), n, KeyGreater);
        std::vector<Item*> expected = Pointers(items);
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Item* a, const Item* b) { return a->key < b->key; });
        EXPECT_EQ(sorted, expected) << n;
    }
}

TEST(ZStableMergeSort, SortedInputKeepsItsOrderAndEqualElementsStayInPlace)
{
    std::vector<Item> items;
    // Keys come in groups of four (0, 0, 0, 0, 1, ...), so the input is already sorted and full of
    // ties.
    for (int32_t i = 0; i < 50; ++i)
        items.push_back(Item{i / 4, i});
    std::vector<Item*> sorted = Pointers(items);
    int32_t comparisons = 0;
    StableMergeSort(sorted.data(), int32_t(sorted.size()),
                    [&](const Item* a, const Item* b)
                    {
                        ++comparisons;
                        return a->key > b->key;
                    });
    EXPECT_EQ(sorted, Pointers(items));
    // Guards against a result that is right only because the comparison was never called.
    EXPECT_GT(comparisons, 0);
}

// Every shape of input makes the plain scheme's comparisons, whichever way a merge runs inside: a comparison that
// is no order (a tolerance) then sorts the same. The early passes go block by block, so merges of different
// blocks interleave: the comparisons are compared as a whole.
TEST(ZStableMergeSort, ComparesAsThePlainSchemeOnEveryShapeOfInput)
{
    enum class Shape
    {
        Random,
        Sorted,
        Reversed,
        NearlySorted,
        AllEqual,
    };
    using Comparisons = std::vector<std::pair<int32_t, int32_t>>;
    // 2047 and 2049 lie on either side of a power of two. With 2049 items the last one has no
    // partner until the pass of width 2048, which merges it with all the others.
    for (const Shape shape : {Shape::Random, Shape::Sorted, Shape::Reversed, Shape::NearlySorted, Shape::AllEqual})
        for (int32_t n : {0, 1, 2, 3, 5, 64, 2047, 2049, 5000})
        {
            std::vector<Item> items = RandomItems(n, 1000, uint32_t(n) * 7 + uint32_t(shape));
            for (int32_t i = 0; i < n; ++i)
            {
                Item& item = items[size_t(i)];
                if (shape == Shape::Sorted)
                    item.key = i;
                else if (shape == Shape::Reversed)
                    item.key = n - i;
                else if (shape == Shape::NearlySorted)
                    item.key = item.key % 50 == 0 ? item.key : i;  // one in 50 out of place
                else if (shape == Shape::AllEqual)
                    item.key = 3;
            }
            Comparisons expected;
            const std::vector<Item*> reference = ReferenceSort(Pointers(items),
                                                               [&](const Item* a, const Item* b)
                                                               {
                                                                   // The pair keeps the order of the arguments, so a
                                                                   // call with a and b exchanged counts as a different
                                                                   // comparison.
                                                                   expected.emplace_back(a->order, b->order);
                                                                   return a->key > b->key;
                                                               });
            Comparisons made;
            std::vector<Item*> sorted = Pointers(items);
            StableMergeSort(sorted.data(), n,
                            [&](const Item* a, const Item* b)
                            {
                                made.emplace_back(a->order, b->order);
                                return a->key > b->key;
                            });
            EXPECT_EQ(sorted, reference) << int(shape) << " " << n;
            // Sorting drops the sequence of the calls but keeps repeats, so a comparison made once
            // too often or left out still fails the test.
            std::sort(made.begin(), made.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(made, expected) << int(shape) << " " << n;
        }
}

// From 25600 pointers on the scratch block comes from the heap: the result is the same as below that size, also for
// a comparison with a tolerance, which is no order (a ~ b and b ~ c do not make a ~ c).
TEST(ZStableMergeSort, HeapScratchSortsAsTheStackScratch)
{
    for (int32_t n : {25599, 25600, 40000})
    {
        std::mt19937 random(static_cast<uint32_t>(n));
        std::vector<double> values(static_cast<size_t>(n));
        for (double& value : values)
            value = double(random() % 1000) * 0.4e-10;  // neighbours within the tolerance
        // Values are multiples of 0.4e-10, so up to two steps apart count as equal and three steps
        // (1.2e-10) do not. Steps 0, 2 and 4 show the missing transitivity: 0 equals 2 and 2
        // equals 4, yet 4 is greater than 0.
        const auto tolerant = [](double l, double r) { return l - r > 1e-10; };
        // std::stable_sort requires a strict weak ordering, which this comparison is not, so the
        // written-out merge supplies the expected values.
        const std::vector<double> expected = ReferenceSort(values, tolerant);
        StableMergeSort(values.data(), n, tolerant);
        EXPECT_EQ(values, expected) << n;
    }
}

TEST(ZStableMergeSort, CallersScratchAndStringsMoveWhole)
{
    std::vector<ZString> texts;
    for (const char* text : {"delta", "Alpha", "charlie", "bravo", "alpha", "Delta"})
        texts.push_back(ZString::FromCString(text));
    StableMergeSort(texts.data(), int32_t(texts.size()),
                    [](const ZString& a, const ZString& b) { return CompareTextNoCase(a, b) > 0; });
    std::vector<std::string> got;
    for (const ZString& text : texts)
        got.push_back(text.ToUTF8String());
    // Texts differing only in case compare equal and keep their input order: "Alpha" came before
    // "alpha", but "delta" before "Delta".
    EXPECT_EQ(got, (std::vector<std::string>{"Alpha", "alpha", "bravo", "charlie", "delta", "Delta"}));

    std::vector<Item> items = RandomItems(300, 7, 3);
    // The caller's scratch has as many elements as the input. Here whole items are sorted, not
    // pointers to them.
    std::vector<Item> scratch(items.size());
    std::vector<Item> expected = items;
    std::stable_sort(expected.begin(), expected.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
    StableMergeSort(items.data(), int32_t(items.size()), scratch.data(),
                    [](const Item& a, const Item& b) { return a.key > b.key; });
    // Comparing order instead of key also catches equal keys that changed places.
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].order, expected[i].order) << i;
}

namespace
{
struct Label
{
    double position;
    int32_t id;
};
double LabelKey(const Label* label) { return label->position; }

std::vector<int32_t> Ids(const ZPointerArray<Label>& array)
{
    std::vector<int32_t> ids;
    for (const Label* label : array)
        ids.push_back(label->id);
    return ids;
}
}  // namespace

TEST(ZStableMergeSort, InsertSortedByKeyPlacesEqualKeysByTheListsSize)
{
    // Up to 7 elements: a key equal within 1e-10 goes before the earlier ones.
    Label small[] = {{1.0, 0}, {1.0 + 5e-11, 1}, {1.0 - 5e-11, 2}};
    ZPointerArray<Label> labels;
    // The array stores the address of each label, so the loop variable must be a reference. The
    // second key is larger than the first by 5e-11, but that is within the tolerance, so it still
    // goes in front.
    for (Label& label : small)
        EXPECT_EQ(InsertSortedByKey(labels, &label, LabelKey), 0);
    EXPECT_EQ(Ids(labels), (std::vector<int32_t>{2, 1, 0}));
    EXPECT_EQ(labels.GetCapacity(), 4);

    // 8 and more: equal to the last appends; below the first goes first; equal to one inside lands at it.
    Label many[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}};
    ZPointerArray<Label> scale;
    for (Label& label : many)
        InsertSortedByKey(scale, &label, LabelKey);
    ASSERT_EQ(Ids(scale), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    struct Case
    {
        Label label;
        int32_t index;
    };
    // The cases build on each other, and each index refers to the array as the earlier cases left
    // it. 3.5 would go to index 4 among 0 to 7, but -1.0 and the second 0.0 are in front by then,
    // so it goes to 6.
    Case cases[] = {
        {{7.0 + 5e-11, 10}, 8},  // equal to the last: after it
        {{9.0, 11}, 9},  // above the last
        {{-1.0, 12}, 0},  // below the first
        {{0.0, 13}, 1},  // equal to one found by bisection: at its index, before it
        {{3.5, 14}, 6},  // between 3 and 4
        {{5.0, 15}, 8},  // equal to one inside
    };
    // A reference again, since a copy would leave the array pointing at a label that ends with its
    // loop round, and the check below still reads the positions.
    for (Case& c : cases)
        EXPECT_EQ(InsertSortedByKey(scale, &c.label, LabelKey), c.index) << c.label.id;
    for (int32_t i = 1; i < scale.GetCount(); ++i)
        EXPECT_LE(scale[i - 1]->position, scale[i]->position + 1e-10) << i;
}

namespace
{
struct Node
{
    Node* previous = nullptr;
    Node* next = nullptr;
    std::string name;
};
// Returns the links by reference, so that the sort can both read and rewrite them through this
// adapter.
struct NodeLinks
{
    Node*& Previous(Node* node) const { return node->previous; }
    Node*& Next(Node* node) const { return node->next; }
};

// The links point into the list's own vector, which is sized once and must not grow. A copied list
// would still be linked to the nodes of the first one. Sorting changes links, not the places of
// the nodes in the vector.
struct NodeList
{
    explicit NodeList(const std::vector<std::string>& names) : nodes(names.size())
    {
        for (size_t i = 0; i < names.size(); ++i)
        {
            nodes[i].name = names[i];
            nodes[i].previous = i > 0 ? &nodes[i - 1] : nullptr;
            nodes[i].next = i + 1 < names.size() ? &nodes[i + 1] : nullptr;
        }
        head = names.empty() ? nullptr : &nodes.front();
        tail = names.empty() ? nullptr : &nodes.back();
    }
    // The names from the head, checking the backward links on the way.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        const Node* previous = nullptr;
        for (const Node* node = head; node != nullptr; previous = node, node = node->next)
        {
            EXPECT_EQ(node->previous, previous);
            names.push_back(node->name);
        }
        // The last node visited must be the tail; for an empty list both are null.
        EXPECT_EQ(tail, previous);
        return names;
    }
    std::vector<Node> nodes;
    Node* head;
    Node* tail;
};
}  // namespace

TEST(ZStableMergeSort, LinkedListSortsByNameKeepingEqualNamesInOrder)
{
    int32_t comparisons = 0;
    // Unlike the greater-than tests above, this gives a three-way result: negative, zero or
    // positive.
    const auto byName = [&](const Node* a, const Node* b)
    {
        ++comparisons;
        return a->name.compare(b->name);
    };
    NodeList two({"b", "a"});
    SortLinkedList(two.head, two.tail, NodeLinks{}, byName);
    EXPECT_EQ(two.Names(), (std::vector<std::string>{"a", "b"}));
    // One forward pass exchanging once, then a backward pass finding nothing.
    EXPECT_EQ(comparisons, 2);

    NodeList many({"d", "b", "x", "a", "b", "c", "a"});
    // Names cannot tell one "a" or "b" from the other, so the earlier node of each is remembered
    // by address. After sorting it must still come before its equal.
    const Node* firstA = &many.nodes[3];
    const Node* firstB = &many.nodes[1];
    SortLinkedList(many.head, many.tail, NodeLinks{}, byName);
    EXPECT_EQ(many.Names(), (std::vector<std::string>{"a", "a", "b", "b", "c", "d", "x"}));
    EXPECT_EQ(many.head, firstA);
    EXPECT_EQ(many.head->next->next, firstB);

    // Empty, single and already sorted lists must come back unchanged, with head, tail and
    // backward links intact.
    for (const std::vector<std::string>& names :
         {std::vector<std::string>{}, std::vector<std::string>{"only"}, std::vector<std::string>{"a", "b", "c"}})
    {
        NodeList list(names);
        SortLinkedList(list.head, list.tail, NodeLinks{}, byName);
        EXPECT_EQ(list.Names(), names);
    }
}
