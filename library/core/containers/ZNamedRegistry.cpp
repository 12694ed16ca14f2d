#include "library/core/containers/ZNamedRegistry.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZOneAtATimeHash.h"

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

uint32_t ZNameHash(const ZString& name) noexcept
{
    uint32_t h = 0;
    const int32_t length = name.Length();
    // Folded as the name comparison folds, so that names comparing equal share a bucket.
    for (int32_t i = 0; i < length; ++i)
        h = ZOneAtATimeHash::Step(h, LowerAscii(FoldAccent(name.At(i))));
    return ZOneAtATimeHash::Finish(h);
}

ZString ExpandTextResource(const ZNamedTextTable& table, const ZString& name) { return Expand(table, name, 0); }
