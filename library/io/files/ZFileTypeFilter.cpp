/*
 * Matches file paths against groups of extensions. A group splits and sorts its list once when
 * built, and Accepts then bisects each group in turn until one matches.
 */
#include "library/io/files/ZFileTypeFilter.h"

#include "library/io/files/ZFile.h"

ZFileTypeGroup::ZFileTypeGroup(const ZString& name, const ZString& extensions) : name_(name)
{
    if (extensions.IsEmpty())
        return;
    extensions_.Split(extensions, u';');
    // FindExtension bisects this list, so its order must agree with CompareTextNoCase.
    extensions_.Sort();
}

int32_t ZFileTypeGroup::FindExtension(int32_t first, int32_t last, const ZStringArray& sorted, const ZString& text)
{
    // Both bounds are inclusive. In aif, flac, wav, searching "wav" tests index 1, moves first to
    // 2 and finds it there.
    while (first <= last)
    {
        const int32_t middle = first + (last - first) / 2;
        const int32_t order = CompareTextNoCase(text, sorted[middle]);
        if (order == 0)
            return middle;
        if (order < 0)
            last = middle - 1;
        else
            first = middle + 1;
    }
    return -1;
}

ZFileTypeFilter::~ZFileTypeFilter() = default;

bool ZFileTypeFilter::Accepts(const ZString& path) const
{
    const ZString extension = ZFile::GetExtension(path);
    for (const auto& group : groups_)
    {
        const ZStringArray& list = group->GetExtensions();
        // The empty check comes first because an empty list means "accept everything", whereas
        // bisecting it would give -1.
        if (list.IsEmpty() || ZFileTypeGroup::FindExtension(0, list.GetCount() - 1, list, extension) >= 0)
            return true;
    }
    return false;
}

void ZFileTypeFilter::AddGroup(const ZString& name, const ZString& extensions)
{
    groups_.push_back(std::make_unique<ZFileTypeGroup>(name, extensions));
}
