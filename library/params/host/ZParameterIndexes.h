#pragma once
// The two lookup indexes of a plug-in's host parameter table (name -> row, parameter object -> row) and
// the word cache of the name similarity search. Built lazily after each rebuild of the table, emptied
// with it. GUI thread (or a state load that holds the plug-in's locks); no locks of their own.

#include "library/core/containers/ZArray.h"
#include "library/core/strings/ZStringArray.h"

#include <cstdint>
#include <memory>
#include <type_traits>

class ZParameter;

// A multiply-and-shift hash over the bytes of an 8-bit name, eight at a time, 'A' .. 'Z' lowered. Names
// differing only in case share a hash (and a bucket) but do not match.
uint32_t HashParameterName(const char* name);

// Name -> row: power-of-two buckets, each sorted by byte-wise comparison of the names (equal names, the later
// inserted first). The buckets are runs of one entry array, so that a whole table is indexed with two
// allocations instead of one bucket object per row.
class ZParameterNameIndex
{
public:
    struct Entry
    {
        const char* name;
        uint32_t hash;
        int32_t row;
    };

    // Buckets for rowCount rows (the smallest power of two not below it; 0 rows give no buckets).
    void Build(int32_t rowCount);
    // Indexes rows 0 .. rowCount - 1 under nameOf(row) (8-bit, zero-terminated, outliving the index), as Build
    // and an Insert of each row in turn would.
    // A large table named as the last large table assigned in the process (every instance of a plug-in names
    // the same thousands of rows) takes that table's layout after comparing the names, without hashing them.
    template <class NameOf>
    void Assign(int32_t rowCount, NameOf&& nameOf)
    {
        using Function = std::remove_reference_t<NameOf>;
        const NameSource names{static_cast<const void*>(&nameOf), [](const void* function, int32_t row)
                               { return (*static_cast<const Function*>(function))(row); }};
        const bool remembers = rowCount >= kRememberedRows;
        if (remembers && AssignRemembered(rowCount, names))
            return;
        BeginAssign(rowCount);
        for (int32_t row = 0; row < rowCount; ++row)
            AssignRow(row, nameOf(row));
        FinishAssign();
        if (remembers)
            Remember(rowCount, names);
    }
    // Tables of at least this many rows are remembered by Assign.
    static constexpr int32_t kRememberedRows = 1024;
    // Inserts in sorted place (moving the later buckets' runs); an index without buckets first gets 32.
    void Insert(const char* name, int32_t row);
    // The entry's row, or null. name is 8-bit and zero-terminated.
    const int32_t* Find(const char* name) const;
    // Frees every bucket.
    void Clear();

    int32_t GetEntryCount() const { return entryCount_; }
    int32_t GetBucketCount() const { return bucketCount_; }

private:
    struct NameSource
    {
        const void* function;
        const char* (*nameOf)(const void* function, int32_t row);
        const char* operator()(int32_t row) const { return nameOf(function, row); }
    };
    struct Layout;
    bool AssignRemembered(int32_t rowCount, const NameSource& names);
    void Remember(int32_t rowCount, const NameSource& names);
    void CreateBuckets(int32_t count);
    void BeginAssign(int32_t rowCount);
    void AssignRow(int32_t row, const char* name);
    void FinishAssign();

    std::unique_ptr<Entry[]> entries_;
    // Bucket b holds entries_[starts_[b] .. starts_[b + 1]).
    std::unique_ptr<int32_t[]> starts_;
    int32_t capacity_ = 0;
    int32_t bucketCount_ = 0;
    uint32_t mask_ = 0;
    int32_t entryCount_ = 0;
};

// Parameter object -> row: the same scheme, buckets sorted by the signed pointer value.
class ZParameterObjectIndex
{
public:
    struct Entry
    {
        const ZParameter* parameter;
        int32_t row;
    };

    void Build(int32_t rowCount);
    // Inserts before the first entry not below it in its bucket; returns that position within the bucket.
    int32_t Insert(const ZParameter* parameter, int32_t row);
    // The row, or -1.
    int32_t Find(const ZParameter* parameter) const;
    void Clear();

    int32_t GetEntryCount() const { return entryCount_; }
    int32_t GetBucketCount() const { return bucketCount_; }

private:
    using Bucket = ZArray<Entry, 4>;
    void CreateBuckets(int32_t count);
    uint32_t BucketOf(const ZParameter* parameter) const;

    std::unique_ptr<Bucket[]> buckets_;
    int32_t bucketCount_ = 0;
    uint32_t mask_ = 0;
    int32_t entryCount_ = 0;
};

// The words of every row's full name, for the similarity fallback of the old-name lookup.
class ZNameWordCache
{
public:
    bool IsBuilt() const { return built_; }
    // One word list per name; '(' and ')' count as separators.
    void Build(const char* const* names, int32_t count);
    const ZStringArray& WordsOf(int32_t row) const { return words_[row]; }
    int32_t GetCount() const { return words_.GetCount(); }
    void Clear();

    // Maximal runs of ASCII letters and digits of text, numbers as words of their own.
    static ZStringArray SplitWords(const ZString& text);
    // How many of the words are found among the others (ASCII case ignored).
    static int32_t CountCommonWords(const ZStringArray& words, const ZStringArray& others);

private:
    ZWordListArray words_;
    bool built_ = false;
};
