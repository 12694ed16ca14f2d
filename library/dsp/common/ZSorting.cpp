#include "library/dsp/common/ZSorting.h"

void SortDoubles(double* values, int32_t n)
{
    StableMergeSort(values, n, [](double l, double r) { return l - r > 1e-10; });
}

void SortIntegersAscending(int32_t* values, int32_t n)
{
    StableMergeSort(values, n, [](int32_t l, int32_t r) { return r < l; });
}
