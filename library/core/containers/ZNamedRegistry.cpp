#include "library/core/containers/ZNamedRegistry.h"

#include "library/core/ZException.h"

namespace
{
constexpr int32_t kMaxExpansionDepth = 32;
// Replacements per text; bounds the work of texts whose references keep producing new ones.
constexpr int32_t kMaxReplacements = 4096;

ZString Expand(const ZNamedTextTable& table, const ZString& name, int32_t depth)
{
    const ZString* text = table.Find(name);
    if (text == nullptr || depth > kMaxExpansionDepth)
        return ZString();
    ZString result = *text;
    int32_t from = 0;
    for (int32_t replacements = 0; replacements < kMaxReplacements; ++replacements)
    {
        const int32_t open = result.Find(ZString("{{{"), from);
        if (open < 0)
            return result;
        const int32_t close = result.Find(ZString("}}}"), open + 3);
        if (close < 0)
            return result;
        const ZString key = result.Mid(open + 3, close - open - 3);
        result.ReplaceRange(open, close + 3 - open, Expand(table, key, depth + 1));
        from = open;
    }
    return result;
}
}

namespace znamed_detail
{
void ThrowIndexOutOfRange() { throw ZException(ZString(), "Index out of range.", kErrorGeneral); }

void* AllocateEntries(size_t bytes)
{
    void* block = std::malloc(bytes);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}
}

uint32_t ZNameHash(const ZString& name) noexcept
{
    uint32_t h = 0;
    const int32_t length = name.Length();
    for (int32_t i = 0; i < length; ++i)
    {
        // Folded as the name comparison folds, so that names comparing equal share a bucket.
        const uint32_t c = LowerAscii(FoldAccent(name.At(i)));
        h += c;
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

ZString ExpandTextResource(const ZNamedTextTable& table, const ZString& name) { return Expand(table, name, 0); }
