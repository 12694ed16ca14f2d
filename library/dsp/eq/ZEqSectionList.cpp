/*
 * Grows and shrinks an array of pointers to individually allocated sections, so a section keeps
 * its address when the pointer storage is reallocated.
 */
#include "library/dsp/eq/ZEqSectionList.h"

void ZEqSectionList::SetCount(int32_t n, bool allowShrink)
{
    if (n > items_.GetCount())
    {
        items_.Reserve(n > 2 ? zarray_detail::PowerOfTwoAtOrAbove(n) : n);
        while (items_.GetCount() < n)
            items_.Add(new ZEqualizerSection());
    }
    else if (n < items_.GetCount() && allowShrink)
    {
        Truncate(n, false);
    }
}

void ZEqSectionList::Truncate(int32_t n, bool detach)
{
    if (n > items_.GetCount())
        return;
    // Raised to 0 before the loop, which would otherwise start at a negative index.
    if (n < 0)
        n = 0;
    if (!detach)
        for (int32_t i = n; i < items_.GetCount(); ++i)
            delete items_[i];
    items_.ZArray<ZEqualizerSection*>::SetCount(n);
    if (n == 0)
        items_.Free();
}
