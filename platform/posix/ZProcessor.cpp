#include "platform/ZProcessor.h"

#include <thread>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define AUROVANE_HAVE_MXCSR 1
#endif

namespace platform
{
namespace
{
constexpr unsigned kFlushToZero = 0x8000;
constexpr unsigned kDenormalsAreZero = 0x0040;
constexpr unsigned kEveryExceptionMasked = 0x1F80;
}

void SetFlushToZero()
{
#ifdef AUROVANE_HAVE_MXCSR
    // Rounding to nearest (the rounding bits clear) and every exception masked, whatever the caller had: a host's
    // unmasked exception would trap inside the library, its rounding mode change every result (and the tables a
    // process computes once, for all its instances).
    _mm_setcsr(kEveryExceptionMasked | kFlushToZero | kDenormalsAreZero);
#endif
}

bool IsFlushToZeroSet()
{
#ifdef AUROVANE_HAVE_MXCSR
    const unsigned bits = kFlushToZero | kDenormalsAreZero;
    return (_mm_getcsr() & bits) == bits;
#else
    return false;
#endif
}

unsigned GetFloatingPointControl()
{
#ifdef AUROVANE_HAVE_MXCSR
    return _mm_getcsr();
#else
    return 0;
#endif
}

unsigned GetFloatingPointMode()
{
#ifdef AUROVANE_HAVE_MXCSR
    return _mm_getcsr() & ~0x3Fu;  // the six exception flags
#else
    return 0;
#endif
}

void SetFloatingPointControl(unsigned control)
{
#ifdef AUROVANE_HAVE_MXCSR
    _mm_setcsr(control);
#else
    (void)control;
#endif
}

int HardwareThreadCount()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}
}
