/*
 * Checks the growable array and its pointer-holding variants. Elements sit in slots inside the
 * object while they fit the inline count and move to a heap block beyond it, so the tests follow
 * count, capacity, IsInline and the address of Items together. Capacity is exact up to the inline
 * count and otherwise rounds to a power of two, except where SetCapacity asks for a size. The
 * pointer arrays add ownership: flags on removal decide whether an object is deleted, and
 * liveObjects shows the outcome.
 */
#include "library/core/containers/ZArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::string ThrownMessage(const auto& body)
{
    try
    {
        body();
    }
    catch (const ZException& e)
    {
        return e.GetMessage().ToUTF8String();
    }
    // A fixed text instead of an empty one, so a missing exception shows up plainly in the failed
    // comparison.
    return "<nothing thrown>";
}

// Shared by the pointer array tests, which set it back to 0 before they create objects.
int liveObjects = 0;

struct Counted
{
    Counted() { ++liveObjects; }
    virtual ~Counted() { --liveObjects; }
};

template <class Array>
std::vector<int32_t> CapacitiesWhileAdding(Array& array, int n)
{
    std::vector<int32_t> capacities;
    for (int i = 0; i < n; ++i)
    {
        // The conversion lets one helper serve arrays of different integer types.
        array.Add(typename Array::value_type(i));
        capacities.push_back(array.GetCapacity());
    }
    return capacities;
}
}

TEST(ZArray, GrowthRulePerInlineCount)
{
    ZArray<intptr_t, 5> five;
    // Five inline slots are used up one at a time; the sixth element goes to the heap, where 6
    // rounds up to 8. With no inline slots, rounding starts at once: 3 elements give 4 and 5 give
    // 8.
    EXPECT_EQ(CapacitiesWhileAdding(five, 6), (std::vector<int32_t>{1, 2, 3, 4, 5, 8}));
    ZArray<int32_t, 0> none;
    EXPECT_EQ(CapacitiesWhileAdding(none, 9), (std::vector<int32_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    ZArray<int32_t, 2, ZHeapKind::Aligned32> two;
    EXPECT_EQ(CapacitiesWhileAdding(two, 5), (std::vector<int32_t>{1, 2, 4, 4, 8}));
    ZArray<int32_t, 8> eight;
    EXPECT_EQ(CapacitiesWhileAdding(eight, 9).back(), 16);
}

TEST(ZArray, ShrinkingBringsElementsBackInline)
{
    ZArray<intptr_t, 5> array;
    CapacitiesWhileAdding(array, 6);
    EXPECT_FALSE(array.IsInline());
    // The second argument asks for shrinking. Five elements remain, which fit the inline slots
    // again, so they are moved back and the values 1 to 5 must survive the trip.
    array.RemoveAt(0, true);
    EXPECT_EQ(array.GetCapacity(), 5);
    EXPECT_TRUE(array.IsInline());
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(array[i], i + 1);
}

TEST(ZArray, FitRule)
{
    struct Case
    {
        int32_t count;
        int32_t capacity;
    };
    // Inline count 4: exact up to 4, powers of two above.
    const Case cases[] = {{0, 0}, {1, 1}, {3, 3}, {4, 4}, {5, 8}, {9, 16}, {16, 16}};
    for (const Case& c : cases)
    {
        ZArray<int32_t, 4> array;
        // Starting from 20 puts the elements on the heap, so the row tests shrinking to its count
        // and not growth from empty.
        array.SetCount(20);
        array.SetCount(c.count);
        EXPECT_EQ(array.GetCapacity(), c.capacity) << c.count;
        EXPECT_EQ(array.Items() == nullptr, c.capacity == 0);
    }
}

TEST(ZArray, SetCapacityNeverLeavesMoreElementsThanSlots)
{
    ZArray<int32_t, 4> array;
    array.Add(1);
    array.Add(2);
    // Capacity limits the count: asking for 0 slots drops both elements and leaves Items null.
    array.SetCapacity(0);
    EXPECT_EQ(array.Items(), nullptr);
    EXPECT_EQ(array.GetCapacity(), 0);
    EXPECT_EQ(array.GetCount(), 0);
    array.Add(3);  // storage is valid again
    EXPECT_EQ(array[0], 3);
}

TEST(ZArray, SetCapacityMovesBetweenHeapAndInline)
{
    ZArray<int32_t, 4, ZHeapKind::Aligned32> array;
    array.SetCount(3);
    array[0] = 10;
    array[2] = 30;
    // An explicit capacity is taken as given, and the existing elements are carried into the
    // aligned heap block. Going down to 3, which fits the four inline slots, brings them back.
    array.SetCapacity(64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(array.Items()) % 32, 0u);
    EXPECT_EQ(array[0], 10);
    EXPECT_EQ(array[2], 30);
    array.SetCapacity(3);
    EXPECT_TRUE(array.IsInline());
    EXPECT_EQ(array[0], 10);
    EXPECT_EQ(array[2], 30);
    EXPECT_EQ(array.GetCount(), 3);
}

TEST(ZArray, AlignedBeyondKeepsInlineElementsAtTheirOwnAlignmentAndHeapBlocksAligned)
{
    struct Record
    {
        void* first;
        uint64_t words[2];
    };
    // The inline slot needs no 32-byte padding: the array is smaller than the fully aligned one.
    static_assert(sizeof(ZArray<Record, 1, ZHeapKind::Aligned32Beyond>) <
                  sizeof(ZArray<Record, 1, ZHeapKind::Aligned32>));
    static_assert(alignof(ZArray<Record, 1, ZHeapKind::Aligned32Beyond>) == alignof(void*));
    ZArray<Record, 1, ZHeapKind::Aligned32Beyond> array;
    for (uint64_t i = 0; i < 9; ++i)
    {
        // The first record fits the single inline slot; the second forces the move to the heap.
        // Storing i and 2 * i lets the loop below spot a record lost or mixed up in one of the
        // later moves.
        array.Add(Record{nullptr, {i, 2 * i}});
        if (i == 0)
            EXPECT_TRUE(array.IsInline());
        else
            EXPECT_EQ(reinterpret_cast<uintptr_t>(array.Items()) % 32, 0u) << i;
    }
    for (uint64_t i = 0; i < 9; ++i)
        EXPECT_EQ(array[int32_t(i)].words[1], 2 * i);
    array.SetCount(1);
    EXPECT_TRUE(array.IsInline());
    EXPECT_EQ(array[0].words[0], 0u);
}

TEST(ZArray, SetCountForOverwriteKeepsThePrefixAndShrinksAsSetCount)
{
    ZArray<float, 0, ZHeapKind::Aligned32> array;
    array.SetCount(3);
    array[0] = 1.0f;
    array[2] = 3.0f;
    // Only the old elements and the one written afterwards are read here; nothing is claimed about
    // the contents of the new ones in between. 5000 rounds up to a capacity of 8192.
    array.SetCountForOverwrite(5000);
    EXPECT_EQ(array.GetCount(), 5000);
    EXPECT_EQ(array.GetCapacity(), 8192);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(array.Items()) % 32, 0u);
    EXPECT_EQ(array[0], 1.0f);
    EXPECT_EQ(array[2], 3.0f);
    array[4999] = 5.0f;
    array.SetCountForOverwrite(2);
    EXPECT_EQ(array.GetCount(), 2);
    EXPECT_EQ(array.GetCapacity(), 2);
    EXPECT_EQ(array[0], 1.0f);
    // A negative count acts as 0.
    array.SetCountForOverwrite(-1);
    EXPECT_EQ(array.GetCount(), 0);
}

TEST(ZArray, RemoveOutsideTheCountThrowsAndChangesNothing)
{
    ZArray<int32_t, 2> array;
    array.Add(7);
    array.Add(8);
    // With two elements, index 2 is the first invalid one, so both edges of the range are tried.
    for (int32_t index : {-1, 2})
    {
        EXPECT_EQ(ThrownMessage([&] { array.RemoveAt(index); }), "Index out of range.");
        EXPECT_EQ(array.GetCount(), 2);
        EXPECT_EQ(array[1], 8);
    }
    EXPECT_EQ(ThrownMessage([&] { array.At(5); }), "Index out of range.");
}

TEST(ZArray, SwapRemoveAtMovesTheLastEntryIntoTheGap)
{
    ZIntArray array;
    for (int32_t v : {10, 11, 12, 13, 14, 15})
        array.Add(v);
    ASSERT_EQ(array.GetCapacity(), 8);
    // Order is given up for speed: the last value, 15, fills slot 1 and the rest stay in place,
    // where RemoveAt would move the later entries down.
    array.SwapRemoveAt(1);
    EXPECT_EQ(std::vector<int32_t>(array.Items(), array.Items() + array.GetCount()),
              (std::vector<int32_t>{10, 15, 12, 13, 14}));
    EXPECT_EQ(array.GetCapacity(), 8) << "no shrink asked for";
    array.SwapRemoveAt(4, true);  // the last entry itself
    EXPECT_EQ(std::vector<int32_t>(array.Items(), array.Items() + array.GetCount()),
              (std::vector<int32_t>{10, 15, 12, 13}));
    EXPECT_EQ(array.GetCapacity(), 4) << "count rounded up to a power of two";
    array.SwapRemoveAt(0, true);
    EXPECT_EQ(array.GetCapacity(), 4);
    // The array holds 13, 15, 12 at this point. Removing slot 0 puts 12 there, which leaves 12,
    // 15.
    array.SwapRemoveAt(0, true);
    EXPECT_EQ(std::vector<int32_t>(array.Items(), array.Items() + array.GetCount()), (std::vector<int32_t>{12, 15}));
    EXPECT_EQ(array.GetCapacity(), 2) << "a count of 2 or less is the capacity";
    for (int32_t index : {-1, 2})
    {
        EXPECT_EQ(ThrownMessage([&] { array.SwapRemoveAt(index, true); }), "Index out of range.");
        EXPECT_EQ(array.GetCount(), 2);
    }
    // Removing from the back first means the second call again removes the last entry, and its
    // shrink frees the storage.
    array.SwapRemoveAt(1, true);
    array.SwapRemoveAt(0, true);
    EXPECT_EQ(array.GetCapacity(), 0);
    EXPECT_EQ(array.Items(), nullptr) << "freed at count 0";
}

TEST(ZArray, InsertAtClampsTheIndex)
{
    struct Case
    {
        int32_t index;
        int32_t used;
        std::vector<int32_t> result;
    };
    const Case cases[] = {
        {100, 3, {1, 2, 3, 9}},
        {-4, 0, {9, 1, 2, 3}},
        {1, 1, {1, 9, 2, 3}},
    };
    for (const Case& c : cases)
    {
        ZArray<int32_t, 0> array;
        for (int32_t v : {1, 2, 3})
            array.Add(v);
        // The returned index is where the value really went: 100 becomes 3, the end of the list,
        // and -4 becomes 0.
        EXPECT_EQ(array.InsertAt(c.index, 9), c.used);
        EXPECT_EQ(std::vector<int32_t>(array.begin(), array.end()), c.result);
    }
}

TEST(ZArray, SetCountZeroFillsAndReservesPowersOfTwo)
{
    struct Case
    {
        int32_t n;
        int32_t capacity;
    };
    const Case cases[] = {{1, 1}, {2, 2}, {3, 4}, {5, 8}, {16, 16}};
    for (const Case& c : cases)
    {
        ZFloatArray array;
        array.SetCount(c.n);
        EXPECT_EQ(array.GetCapacity(), c.capacity);
        for (float v : array)
            EXPECT_EQ(v, 0.0f);
    }
}

// Counts past the largest power of two a count holds reserve exactly what they need (the rounding once looped
// for ever there), and a count that would pass the largest one throws.
TEST(ZArray, CapacityRoundingAtTheLargestCounts)
{
    struct Case
    {
        int32_t n;
        int32_t atOrAbove;
        int32_t above;
    };
    // The largest power of two an int32_t can hold. The next one, 2^31, would overflow, so the
    // strict variant answers INT32_MAX from here on.
    constexpr int32_t kLargest = int32_t(1) << 30;
    const Case cases[] = {{kLargest - 1, kLargest, kLargest},
                          {kLargest, kLargest, INT32_MAX},
                          {kLargest + 1, kLargest + 1, INT32_MAX},
                          {INT32_MAX, INT32_MAX, INT32_MAX}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(zarray_detail::PowerOfTwoAtOrAbove(c.n), c.atOrAbove) << c.n;
        EXPECT_EQ(zarray_detail::PowerOfTwoAbove(c.n), c.above) << c.n;
    }
    ZFloatArray array;
    array.AppendFill(2, 1.0f);
    // 2 + (INT32_MAX - 1) is one more than INT32_MAX. The sum must be refused before the count
    // changes, which the next check confirms.
    EXPECT_THROW(array.AppendFill(INT32_MAX - 1, 0.0f), ZException);
    EXPECT_EQ(array.GetCount(), 2);
}

TEST(ZArray, AppendFill)
{
    ZFloatArray array;
    array.AppendFill(2, 1.5f);
    EXPECT_EQ(array.GetCapacity(), 2);
    array.AppendFill(3, -1.0f);
    EXPECT_EQ(array.GetCapacity(), 8);
    EXPECT_EQ(array.GetCount(), 5);
    EXPECT_EQ(array[1], 1.5f);
    EXPECT_EQ(array[4], -1.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(array.Items()) % 32, 0u);
}

TEST(ZArray, NestedBuffersAreReleasedWhenRemoved)
{
    ZArray<ZAlignedArray<float>, 2> pairs;
    // Three inner arrays exceed the two inline slots, so the outer array is on the heap, and the
    // new inner arrays must start out as valid empty ones.
    pairs.SetCount(3);
    for (auto& inner : pairs)
        EXPECT_EQ(inner.Items(), nullptr);
    for (auto& inner : pairs)
        inner.AppendFill(100, 2.0f);
    // Shrinking moves the two remaining inner arrays into the inline slots without losing their
    // buffers. SetCount(1) then destroys the second of them.
    pairs.RemoveAt(0, true);
    pairs.SetCount(1);
    EXPECT_EQ(pairs[0].GetCount(), 100);
    // The leak checker would report any inner block not released.
}

TEST(ZArray, CopyAndMove)
{
    ZArray<int32_t, 2> small;
    small.Add(1);
    small.Add(2);
    ZArray<int32_t, 2> copy = small;
    // Inline elements live inside the source object and have to be carried over one by one; a heap
    // block can change hands, so further down the moved array keeps the same Items address.
    ZArray<int32_t, 2> moved = std::move(small);
    EXPECT_EQ(copy[1], 2);
    EXPECT_EQ(moved[1], 2);
    EXPECT_TRUE(moved.IsInline());
    EXPECT_EQ(small.GetCount(), 0);

    ZArray<int32_t, 2> big;
    big.SetCount(10);
    big[9] = 5;
    const int32_t* items = big.Items();
    ZArray<int32_t, 2> taken = std::move(big);
    EXPECT_EQ(taken.Items(), items);
    EXPECT_EQ(taken[9], 5);
}

// A copy follows the storage rule for its count (n up to 2, else the next power of two), never the source's room.
TEST(ZArray, CopyCapacityFollowsTheStorageRule)
{
    const struct
    {
        int32_t count, sourceRoom, capacity;
    } cases[] = {{0, 8, 0}, {1, 8, 1}, {2, 16, 2}, {3, 3, 4}, {3, 64, 4}, {5, 5, 8}, {8, 32, 8}, {9, 9, 16}};
    for (const auto& c : cases)
    {
        ZArray<int32_t> source;
        source.Reserve(c.sourceRoom);
        source.SetCount(c.count);
        for (int32_t i = 0; i < c.count; ++i)
            source[i] = i * 7;
        ZArray<int32_t> copy(source);
        ZArray<int32_t> assigned;
        // Starts with a larger block than the rows need, so the assignment has to replace the old
        // capacity as well as the values.
        assigned.SetCount(40);
        assigned = source;
        for (const ZArray<int32_t>* a : {&copy, &assigned})
        {
            EXPECT_EQ(a->GetCapacity(), c.capacity) << c.count << " of " << c.sourceRoom;
            ASSERT_EQ(a->GetCount(), c.count);
            for (int32_t i = 0; i < c.count; ++i)
                EXPECT_EQ((*a)[i], i * 7);
        }
    }
    // With inline room a copy up to that room stays inline.
    ZArray<int32_t, 4> small;
    small.AppendFill(3, 1);
    const ZArray<int32_t, 4> smallCopy(small);
    EXPECT_TRUE(smallCopy.IsInline());
    EXPECT_EQ(smallCopy.GetCapacity(), 3);
}

TEST(ZPointerArray, RemoveAtDeletesUnlessKept)
{
    liveObjects = 0;
    ZPointerArray<Counted> array;
    Counted* kept = array.Add(new Counted);
    array.Add(new Counted);
    // The second argument keeps the object alive, the third shrinks the storage. Here the object
    // is deleted.
    array.RemoveAt(1, false, true);
    EXPECT_EQ(liveObjects, 1);
    // Kept this time: the array forgets the pointer, and the caller has to delete it.
    array.RemoveAt(0, true, true);
    EXPECT_EQ(liveObjects, 1);
    delete kept;
    EXPECT_EQ(array.GetCapacity(), 0);
}

TEST(ZPointerArray, SetCountOnlyTruncates)
{
    liveObjects = 0;
    ZPointerArray<Counted, 2> array;
    for (int i = 0; i < 5; ++i)
        array.Add(new Counted);
    // Growing is ignored, since the new slots would hold no objects.
    array.SetCount(9, false);
    EXPECT_EQ(array.GetCount(), 5);
    array.SetCount(3, false);
    EXPECT_EQ(array.GetCount(), 3);
    EXPECT_EQ(array.GetCapacity(), 4);
    EXPECT_EQ(liveObjects, 3);
    Counted* last = array[2];
    // The saved pointer is needed because a kept object can no longer be reached through the
    // array.
    array.SetCount(2, true);
    EXPECT_EQ(liveObjects, 3);
    delete last;
    array.Clear(false, true);
    EXPECT_EQ(liveObjects, 0);
    EXPECT_EQ(array.Items(), nullptr);
}

TEST(ZPointerArray, ClearKeepsStorageUnlessReleased)
{
    ZPointerArray<Counted> array;
    Counted object;
    array.Add(&object);
    // The object lives on the stack, so it must be kept; deleting it would be undefined behaviour.
    // The false argument leaves the storage in place for reuse.
    array.Clear(true, false);
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(array.GetCapacity(), 1);
}

TEST(ZOwnedPtrArray, DeletesItsObjects)
{
    liveObjects = 0;
    {
        // The inner block ends the array's life before the count is read, since its destructor
        // does the deleting.
        ZOwnedPtrArray<Counted> array;
        array.Add(new Counted);
        array.Add(new Counted);
        EXPECT_EQ(liveObjects, 2);
    }
    EXPECT_EQ(liveObjects, 0);
}

// The grid's cell array: 64 pointers inside the object, a 32-byte aligned block beyond.
TEST(ZArray, InlineCellArrayMovesBetweenItsCellsAndTheHeap)
{
    ZArray<void*, 64, ZHeapKind::Aligned32Beyond> cells;
    std::vector<int> marks(200);
    for (int32_t i = 0; i < 64; ++i)
        cells.Add(&marks[size_t(i)]);
    EXPECT_TRUE(cells.IsInline());
    EXPECT_EQ(cells.GetCapacity(), 64);
    // The 65th moves all 64 to the heap.
    cells.Add(&marks[64]);
    EXPECT_FALSE(cells.IsInline());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(cells.Items()) % 32, 0u);
    for (int32_t i = 0; i < 65; ++i)
        EXPECT_EQ(cells[i], &marks[size_t(i)]) << i;
    // Back to 10: the first ten, inline again.
    cells.SetCapacity(10);
    // The count was 65 and is cut to the new capacity, so the elements after the tenth are
    // dropped.
    EXPECT_TRUE(cells.IsInline());
    EXPECT_EQ(cells.GetCount(), 10);
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(cells[i], &marks[size_t(i)]) << i;
    // 0 then 100: no storage, then a fresh aligned block.
    cells.SetCapacity(0);
    EXPECT_EQ(cells.Items(), nullptr);
    cells.SetCapacity(100);
    EXPECT_FALSE(cells.IsInline());
    // Exactly 100, without rounding to 128: an explicit capacity is not adjusted.
    EXPECT_EQ(cells.GetCapacity(), 100);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(cells.Items()) % 32, 0u);
}

// Removal with shrinking: the count up to 2, else the next power of two at or above it; storage freed at 0.
TEST(ZArray, RemoveWithShrinkFitsTheCapacity)
{
    struct Case
    {
        int32_t count;
        int32_t removeAt;
        int32_t capacity;
    };
    // Capacity follows the count after removal: 9 leaves 8 and needs 8, while 8 leaves 7, which
    // rounds up to 8 again.
    const Case cases[] = {{5, 4, 4}, {3, 0, 2}, {2, 1, 1}, {1, 0, 0}, {9, 3, 8}, {8, 7, 8}};
    for (const Case& c : cases)
    {
        ZPointerArray<int> array;
        std::vector<int> values(size_t(c.count));
        for (int& value : values)
            array.Add(&value);
        // The pointers lead into a vector that owns the values, so the variant that does not
        // delete is required.
        array.RemoveAtNoDelete(c.removeAt, true);
        EXPECT_EQ(array.GetCapacity(), c.capacity) << c.count;
        EXPECT_EQ(array.Items() == nullptr, c.capacity == 0) << c.count;
        EXPECT_EQ(array.GetCount(), c.count - 1);
        // Entries before the removed one keep their index; later ones have moved down by one, so
        // slot i holds value i + 1.
        for (int32_t i = 0; i < array.GetCount(); ++i)
            EXPECT_EQ(array[i], &values[size_t(i < c.removeAt ? i : i + 1)]);
    }
    // A payload queue of one inline record that grows to two moves it to an aligned block.
    struct Payload
    {
        void* dispatcher;
        uint64_t words[17];
    };
    ZArray<Payload, 1, ZHeapKind::Aligned32Beyond> queue;
    queue.Add(Payload{nullptr, {7}});
    EXPECT_TRUE(queue.IsInline());
    queue.Add(Payload{nullptr, {8}});
    EXPECT_EQ(queue.GetCapacity(), 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(queue.Items()) % 32, 0u);
    EXPECT_EQ(queue[0].words[0], 7u);
    EXPECT_EQ(queue[1].words[0], 8u);
}

// A directory node removed with detach only stays alive for the caller; removed otherwise it is deleted.
TEST(ZPointerArray, RemoveOutsideTheCountChangesNothingAndDetachKeepsTheObject)
{
    liveObjects = 0;
    ZPointerArray<Counted> array;
    array.Add(new Counted);
    array.Add(new Counted);
    for (const int32_t index : {-1, 2})
    {
        EXPECT_EQ(ThrownMessage([&] { array.RemoveAt(index, false, true); }), "Index out of range.");
        EXPECT_EQ(array.GetCount(), 2);
        EXPECT_EQ(liveObjects, 2);
    }
    Counted* kept = array[0];
    array.RemoveAt(0, true, true);
    EXPECT_EQ(liveObjects, 2);
    delete kept;
    // Index 0 now holds the second object, which moved down when the first was detached.
    array.RemoveAt(0, false, true);
    EXPECT_EQ(liveObjects, 0);
    EXPECT_EQ(array.GetCapacity(), 0);
}
