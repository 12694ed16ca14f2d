/*
 * Looks up parameter rows by name and by object address, and splits names into words so that
 * similar ones can be counted. Both indexes mask a hash down to a power-of-two bucket and then
 * search that bucket by halves. A name table is filled either row by row through Insert, or in
 * bulk by BeginAssign, AssignRow for each row and FinishAssign; during the bulk fill starts_ holds
 * counts instead of positions, so lookups have to wait for FinishAssign. Large bulk tables first
 * try the process-wide layout left by an earlier one, which a lock guards. Name entries keep the
 * caller's pointers, not copies of the text.
 */
#include "library/params/host/ZParameterIndexes.h"

#include "library/core/threads/ZLock.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

namespace
{
// The bytes 'A' .. 'Z' of eight packed bytes lowered, all at once; other bytes (those from 0x80 too) stay.
inline uint64_t LowerAsciiLetters(uint64_t word)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    // With the top bit of each byte cleared, the sums below stay under 0x100 (at most 0x7F + 0x3F
    // = 0xBE), so no byte carries into its neighbour.
    const uint64_t low = word & ~kHigh;
    // The top bit of a byte is set from 'A' on here (0x41 + 0x3F = 0x80), and from '[' on in pastZ
    // ('Z' gives 0x5A + 0x25 = 0x7F, '[' gives 0x80).
    const uint64_t fromA = low + kOnes * (0x80 - 'A');
    const uint64_t pastZ = low + kOnes * (0x80 - 'Z' - 1);
    // A byte with the first mark and not the second is a capital; ~word drops bytes that had their
    // top bit set. Shifting 0x80 right by 2 gives 0x20, the bit that turns 'A' into 'a'.
    return word | (((fromA & ~pastZ & ~word) & kHigh) >> 2);
}

inline uint64_t MixNameWord(uint64_t h, uint64_t word)
{
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}
}  // namespace

uint32_t HashParameterName(const char* name)
{
    // Eight bytes a step: the nested hosts' tables hash thousands of long joined names at every rebuild.
    const size_t length = std::strlen(name);
    uint64_t h = 0x243F6A8885A308D3ull ^ length;
    size_t at = 0;
#if defined(__GNUC__)
    // Sixteen bytes lowered in one vector step, then mixed as their two words.
    using Bytes16 = uint8_t __attribute__((vector_size(16)));
    for (; at + 16 <= length; at += 16)
    {
        Bytes16 bytes;
        std::memcpy(&bytes, name + at, sizeof(bytes));
        // A vector comparison yields 0xFF or 0 per byte, so 0x20 is added to capitals alone. The
        // two words then equal what LowerAsciiLetters gives, and the hash is the same with or
        // without this loop.
        bytes |= Bytes16((bytes >= 'A') & (bytes <= 'Z')) & uint8_t(0x20);
        uint64_t words[2];
        std::memcpy(words, &bytes, sizeof(words));
        h = MixNameWord(h, words[0]);
        h = MixNameWord(h, words[1]);
    }
#endif
    for (; at + 8 <= length; at += 8)
    {
        uint64_t word;
        std::memcpy(&word, name + at, 8);
        h = MixNameWord(h, LowerAsciiLetters(word));
    }
    if (at < length)
    {
        uint64_t word = 0;
        // For length 21, at is 16 and five bytes remain: the load takes bytes 13 to 20 and the
        // shift by 24 bits drops 13 to 15. Names under eight bytes can't do this, as the load
        // would start before the name.
        if constexpr (std::endian::native == std::endian::little)
            if (length >= 8)
            {
                // The last eight bytes, the ones already mixed shifted out: the tail zero-extended as a copy
                // would give it, without the copy's call.
                std::memcpy(&word, name + length - 8, 8);
                word >>= 8 * (8 - (length - at));
            }
        // On a big-endian machine the shift would drop the wrong end of the word, so the tail is
        // copied there, as it is for short names.
        if (length < 8 || std::endian::native != std::endian::little)
            std::memcpy(&word, name + at, length - at);
        h = MixNameWord(h, LowerAsciiLetters(word));
    }
    h *= 0xBF58476D1CE4E5B9ull;
    // Buckets are picked from the low bits, so the high half is folded into them.
    return uint32_t(h ^ (h >> 32));
}

namespace
{
// The smallest power of two not below n; 0 for n <= 0.
int32_t BucketCountFor(int32_t n)
{
    if (n <= 0)
        return 0;
    // Doubles until n is reached: 5 gives 8, and 8 stays 8.
    int32_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}
}

// ---- ZParameterNameIndex ----

void ZParameterNameIndex::CreateBuckets(int32_t count)
{
    // One slot more than the buckets, so that starts_[b + 1] is the end of the last bucket too.
    // The zeroes make each bucket an empty run, which Find and Insert can use before there is an
    // entry array.
    starts_.reset(count > 0 ? new int32_t[size_t(count) + 1]() : nullptr);
    entries_.reset();
    capacity_ = 0;
    bucketCount_ = count;
    // Works as a remainder only because count is a power of two: 8 buckets give the mask 7.
    mask_ = count > 0 ? uint32_t(count - 1) : 0;
    entryCount_ = 0;
}

void ZParameterNameIndex::Build(int32_t rowCount) { CreateBuckets(BucketCountFor(rowCount)); }

void ZParameterNameIndex::BeginAssign(int32_t rowCount)
{
    CreateBuckets(BucketCountFor(rowCount));
    if (rowCount <= 0)
        return;
    // Row order first; FinishAssign moves each entry to its bucket's run.
    entries_.reset(new Entry[size_t(rowCount)]);
    capacity_ = rowCount;
}

void ZParameterNameIndex::AssignRow(int32_t row, const char* name)
{
    const uint32_t hash = HashParameterName(name);
    entries_[size_t(row)] = Entry{name, hash, row};
    // Counted one slot up, so that the running sum in FinishAssign turns counts into starts:
    // bucket sizes 2, 0, 1, 1 are stored as 0, 2, 0, 1, 1 and become 0, 2, 2, 3, 4.
    ++starts_[(hash & mask_) + 1];
    ++entryCount_;
}

void ZParameterNameIndex::FinishAssign()
{
    // A table of no rows has neither starts_ nor entries_ to work on.
    if (entryCount_ == 0)
        return;
    for (int32_t b = 0; b < bucketCount_; ++b)
        starts_[b + 1] += starts_[b];
    // Each bucket's entries in row order at its run's end, then each put in sorted place among the ones
    // before it: the order the inserts of rows 0, 1, ... give.
    std::unique_ptr<Entry[]> placed(new Entry[size_t(capacity_)]);
    // The next free slot of each bucket; starts_ itself must stay as it is, being the finished
    // index.
    std::unique_ptr<int32_t[]> fill(new int32_t[size_t(bucketCount_)]);
    std::memcpy(fill.get(), starts_.get(), sizeof(int32_t) * size_t(bucketCount_));
    for (int32_t i = 0; i < entryCount_; ++i)
    {
        const Entry& e = entries_[size_t(i)];
        const uint32_t b = e.hash & mask_;
        Entry* run = placed.get() + starts_[b];
        int32_t count = fill[b] - starts_[b];
        int32_t low = 0;
        int32_t high = count;
        while (low < high)
        {
            const int32_t middle = (low + high) / 2;
            // Stops at the first name not below the new one, so an equal name goes in front of
            // those already there, as in Insert.
            if (std::strcmp(run[middle].name, e.name) < 0)
                low = middle + 1;
            else
                high = middle;
        }
        for (; count > low; --count)
            run[count] = run[count - 1];
        run[low] = e;
        ++fill[b];
    }
    entries_ = std::move(placed);
}

// ---- The last large table's layout ----

// A large table's names in row order and the index Assign made of them (entries without their names).
struct ZParameterNameIndex::Layout
{
    int32_t rowCount = 0;
    int32_t bucketCount = 0;
    // The names one after another, each with its terminating zero; offsets gives where each row's
    // name begins.
    std::vector<char> text;
    std::vector<int32_t> offsets;
    // In bucket order, not row order; each entry's row leads back to its name.
    std::unique_ptr<Entry[]> entries;
    std::unique_ptr<int32_t[]> starts;
};

namespace
{
// Instances are built on several threads: the layout is shared, never changed, and replaced whole.
struct RememberedLayout
{
    ZLock lock;
    // Held as void because Layout is private to the index class; the shared pointer still destroys
    // it as the Layout it was made as.
    std::shared_ptr<const void> layout;
};

RememberedLayout& Remembered()
{
    static RememberedLayout remembered;
    return remembered;
}
}  // namespace

// Returns false with the index untouched, so that Assign can go on to the ordinary fill. The lock
// covers only the copying of the pointer; held keeps the layout alive through the comparison even
// if another thread replaces it meanwhile.
bool ZParameterNameIndex::AssignRemembered(int32_t rowCount, const NameSource& names)
{
    std::shared_ptr<const void> held;
    {
        RememberedLayout& remembered = Remembered();
        const ZLockGuard guard = ZLockGuard::Wait(remembered.lock);
        held = remembered.layout;
    }
    const auto* layout = static_cast<const Layout*>(held.get());
    if (layout == nullptr || layout->rowCount != rowCount)
        return false;
    const char* const text = layout->text.data();
    // Compared byte for byte, case included, because the order within a bucket depends on the
    // exact bytes.
    for (int32_t row = 0; row < rowCount; ++row)
        if (std::strcmp(names(row), text + layout->offsets[size_t(row)]) != 0)
            return false;
    // The same names in the same rows: the buckets and their order that assigning them gives.
    CreateBuckets(layout->bucketCount);
    std::memcpy(starts_.get(), layout->starts.get(), sizeof(int32_t) * (size_t(bucketCount_) + 1));
    entries_.reset(new Entry[size_t(rowCount)]);
    capacity_ = rowCount;
    for (int32_t i = 0; i < rowCount; ++i)
    {
        const Entry& e = layout->entries[size_t(i)];
        // The name pointer comes from the table being indexed, since the layout's own text may be
        // freed once another layout replaces it.
        entries_[size_t(i)] = Entry{names(e.row), e.hash, e.row};
    }
    entryCount_ = rowCount;
    return true;
}

// Runs after FinishAssign, when entries_ is in bucket order and starts_ holds positions.
void ZParameterNameIndex::Remember(int32_t rowCount, const NameSource& names)
{
    if (entryCount_ != rowCount)
        return;
    // Carries the new layout to the swap and the former one away from it. Declared ahead of the
    // guard because locals are destroyed in reverse order.
    std::shared_ptr<const void> replaced;
    try
    {
        auto layout = std::make_shared<Layout>();
        layout->rowCount = rowCount;
        layout->bucketCount = bucketCount_;
        size_t bytes = 0;
        for (int32_t row = 0; row < rowCount; ++row)
            bytes += std::strlen(names(row)) + 1;
        layout->text.resize(bytes);
        layout->offsets.resize(size_t(rowCount));
        size_t at = 0;
        for (int32_t row = 0; row < rowCount; ++row)
        {
            const char* const name = names(row);
            const size_t length = std::strlen(name) + 1;
            std::memcpy(layout->text.data() + at, name, length);
            layout->offsets[size_t(row)] = int32_t(at);
            at += length;
        }
        layout->entries.reset(new Entry[size_t(rowCount)]);
        // Names are left null: the pointers belong to this table's owner, and the layout may
        // outlive them.
        for (int32_t i = 0; i < rowCount; ++i)
            layout->entries[size_t(i)] = Entry{nullptr, entries_[size_t(i)].hash, entries_[size_t(i)].row};
        layout->starts.reset(new int32_t[size_t(bucketCount_) + 1]);
        std::memcpy(layout->starts.get(), starts_.get(), sizeof(int32_t) * (size_t(bucketCount_) + 1));
        replaced = std::move(layout);
    }
    catch (const std::bad_alloc&)
    {
        // Without room the next table is indexed from its names, as this one was.
        return;
    }
    RememberedLayout& remembered = Remembered();
    const ZLockGuard guard = ZLockGuard::Wait(remembered.lock);
    remembered.layout.swap(replaced);
    // The layout replaced dies after the guard, outside the lock.
}

void ZParameterNameIndex::Insert(const char* name, int32_t row)
{
    if (bucketCount_ == 0)
        CreateBuckets(32);
    const uint32_t hash = HashParameterName(name);
    const uint32_t b = hash & mask_;
    // Room grows 16, 32, 64 and so on. The number of buckets does not grow with it, so inserting
    // far beyond the count given to Build makes the runs longer.
    if (entryCount_ == capacity_)
    {
        const int32_t capacity = std::max(16, 2 * capacity_);
        std::unique_ptr<Entry[]> grown(new Entry[size_t(capacity)]);
        if (entryCount_ > 0)
            std::memcpy(grown.get(), entries_.get(), sizeof(Entry) * size_t(entryCount_));
        entries_ = std::move(grown);
        capacity_ = capacity;
    }
    const int32_t first = starts_[b];
    int32_t low = first;
    int32_t high = starts_[b + 1];
    while (low < high)
    {
        const int32_t middle = (low + high) / 2;
        if (std::strcmp(entries_[size_t(middle)].name, name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    Entry* const at = entries_.get() + low;
    // Moves the rest of this bucket and all later buckets up one slot. Row pointers handed out by
    // Find earlier no longer hold after this.
    std::memmove(at + 1, at, sizeof(Entry) * size_t(entryCount_ - low));
    *at = Entry{name, hash, row};
    // Later buckets now begin one slot further: with starts 0, 2, 2, 3, 4 an insert into bucket 1
    // gives 0, 2, 3, 4, 5.
    for (int32_t k = int32_t(b) + 1; k <= bucketCount_; ++k)
        ++starts_[k];
    ++entryCount_;
}

// The pointer returned leads into the entry array, so it is good only until the index is next
// changed.
const int32_t* ZParameterNameIndex::Find(const char* name) const
{
    if (bucketCount_ == 0)
        return nullptr;
    const uint32_t b = HashParameterName(name) & mask_;
    const Entry* run = entries_.get() + starts_[b];
    int32_t low = 0;
    // Both bounds are inclusive here; an empty bucket gives -1 and skips the loop.
    int32_t high = starts_[b + 1] - starts_[b] - 1;
    while (low <= high)
    {
        const int32_t middle = (low + high) / 2;
        const int c = std::strcmp(run[middle].name, name);
        // Among equal names the first one hit is returned, not necessarily the latest inserted: of
        // three equal ones, the middle.
        if (c == 0)
            return &run[middle].row;
        if (c < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return nullptr;
}

// With no buckets, Find returns null at once and the next Insert starts afresh with 32.
void ZParameterNameIndex::Clear() { CreateBuckets(0); }

// ---- ZParameterObjectIndex ----

void ZParameterObjectIndex::CreateBuckets(int32_t count)
{
    buckets_.reset(count > 0 ? new Bucket[size_t(count)] : nullptr);
    bucketCount_ = count;
    mask_ = count > 0 ? uint32_t(count - 1) : 0;
    entryCount_ = 0;
}

uint32_t ZParameterObjectIndex::BucketOf(const ZParameter* parameter) const
{
    const uint32_t low = uint32_t(reinterpret_cast<uintptr_t>(parameter));
    // Aligned addresses share their lowest bits, so higher ones are folded in. With 32 buckets
    // 0x1000 and 0x1080 would both fall in bucket 0; the fold sends the second to bucket 1.
    return (low ^ (low >> 7)) & mask_;
}

void ZParameterObjectIndex::Build(int32_t rowCount) { CreateBuckets(BucketCountFor(rowCount)); }

int32_t ZParameterObjectIndex::Insert(const ZParameter* parameter, int32_t row)
{
    if (bucketCount_ == 0)
        CreateBuckets(32);
    Bucket& bucket = buckets_[BucketOf(parameter)];
    // Find has to compare by this same signed key, or its halving would miss entries.
    const int64_t key = int64_t(reinterpret_cast<intptr_t>(parameter));
    int32_t low = 0;
    int32_t high = bucket.GetCount();
    while (low < high)
    {
        const int32_t middle = (low + high) / 2;
        if (int64_t(reinterpret_cast<intptr_t>(bucket[middle].parameter)) < key)
            low = middle + 1;
        else
            high = middle;
    }
    bucket.InsertAt(low, Entry{parameter, row});
    ++entryCount_;
    return low;
}

int32_t ZParameterObjectIndex::Find(const ZParameter* parameter) const
{
    if (bucketCount_ == 0)
        return -1;
    const Bucket& bucket = buckets_[BucketOf(parameter)];
    const int64_t key = int64_t(reinterpret_cast<intptr_t>(parameter));
    int32_t low = 0;
    int32_t high = bucket.GetCount() - 1;
    while (low <= high)
    {
        const int32_t middle = (low + high) / 2;
        const int64_t found = int64_t(reinterpret_cast<intptr_t>(bucket[middle].parameter));
        if (found == key)
            return bucket[middle].row;
        if (found < key)
            low = middle + 1;
        else
            high = middle - 1;
    }
    // Also the answer for an empty bucket, where high starts at -1.
    return -1;
}

void ZParameterObjectIndex::Clear() { CreateBuckets(0); }

// ---- ZNameWordCache ----

ZStringArray ZNameWordCache::SplitWords(const ZString& text)
{
    ZStringArray words;
    text.SplitWords(words, false);
    // A name ending in a separator (a closing bracket) gives no word more.
    if (!words.IsEmpty() && words[words.GetCount() - 1].IsEmpty())
        words.RemoveAt(words.GetCount() - 1);
    return words;
}

// Each word counts at most once, but repeats in words count separately, so the order of the
// arguments matters: "a a" against "a" gives 2, the other way round 1.
int32_t ZNameWordCache::CountCommonWords(const ZStringArray& words, const ZStringArray& others)
{
    int32_t count = 0;
    for (const ZString& word : words)
        for (const ZString& other : others)
            if (CompareTextNoCase(ZTextRef(word), ZTextRef(other)) == 0)
            {
                ++count;
                break;
            }
    return count;
}

void ZNameWordCache::Build(const char* const* names, int32_t count)
{
    words_.Truncate(0, false);
    words_.SetCount(count);
    for (int32_t i = 0; i < count; ++i)
        words_[i] = SplitWords(ZString::FromCString(names[i]));
    // Set even when count is 0, so that an empty table counts as built and differs from a cleared
    // cache.
    built_ = true;
}

void ZNameWordCache::Clear()
{
    words_.Truncate(0, false);
    built_ = false;
}
