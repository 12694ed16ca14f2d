#include "library/params/host/ZParameterIndexes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// Addresses 65536 apart share a bucket of an index of up to 512 buckets (its hash mixes bit 7 on into the low bits).
const ZParameter* Key(uintptr_t k) { return reinterpret_cast<const ZParameter*>(k << 16); }

std::vector<std::string> Words(const ZStringArray& words)
{
    std::vector<std::string> out;
    for (const ZString& word : words)
        out.push_back(word.ToUTF8String());
    return out;
}
}  // namespace

// Each entry goes before the first not below it in its bucket; every key stays found under its row.
TEST(ZParameterObjectIndex, InsertsInKeyOrder)
{
    ZParameterObjectIndex index;
    index.Build(32);
    const uintptr_t keys[] = {5, 3, 9, 3, 12, 1, 7, 8, 2, 10};
    const int32_t positions[] = {0, 0, 2, 0, 4, 0, 4, 5, 1, 8};
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(index.Insert(Key(keys[i]), i), positions[i]) << "key " << keys[i];
    EXPECT_EQ(index.GetEntryCount(), 10);
    EXPECT_EQ(index.Find(Key(12)), 4);
    EXPECT_EQ(index.Find(Key(10)), 9);
    EXPECT_EQ(index.Find(Key(4)), -1);
}

// The similarity lookup's words: numbers apart, brackets and a closing separator giving no word.
TEST(ZNameWordCache, SplitsAndCachesWords)
{
    EXPECT_EQ(Words(ZNameWordCache::SplitWords("Band 2 Gain (dB)")),
              (std::vector<std::string>{"Band", "2", "Gain", "dB"}));
    EXPECT_EQ(Words(ZNameWordCache::SplitWords(" - ")), (std::vector<std::string>{}));
    const char* const names[] = {"EQ - Band 1 - Gain", "Mix"};
    ZNameWordCache cache;
    cache.Build(names, 2);
    EXPECT_EQ(cache.GetCount(), 2);
    EXPECT_EQ(Words(cache.WordsOf(0)), (std::vector<std::string>{"EQ", "Band", "1", "Gain"}));
    cache.Build(names, 1);
    EXPECT_EQ(cache.GetCount(), 1);
    cache.Clear();
    EXPECT_FALSE(cache.IsBuilt());
    EXPECT_EQ(cache.GetCount(), 0);
}
