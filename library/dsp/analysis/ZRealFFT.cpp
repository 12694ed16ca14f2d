#include "library/dsp/analysis/ZRealFFT.h"

template <class T>
bool ZRealFFTOf<T>::SetSize(int32_t n)
{
    if (n == size_ && n > 0 && divideInverse == builtDivided_)
        return true;
    if (n < 1 || (n & (n - 1)) != 0)
    {
        Free();
        return false;
    }
    int32_t order = 0;
    while ((int32_t(1) << order) < n)
        ++order;
    const auto scaling =
        divideInverse ? platform::signal::FFTScaling::InverseByN : platform::signal::FFTScaling::Unscaled;
    if (!setup_.Init(order, scaling))
    {
        Free();
        return false;
    }
    size_ = n;
    order_ = order;
    builtDivided_ = divideInverse;
    return true;
}

template <class T>
void ZRealFFTOf<T>::Free()
{
    setup_.Clear();
    size_ = 0;
    order_ = 0;
}

template class ZRealFFTOf<float>;
template class ZRealFFTOf<double>;
