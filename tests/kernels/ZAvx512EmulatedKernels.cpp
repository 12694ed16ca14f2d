// The 512-bit kernels once more, over a portable rendering of their instructions, in a namespace of their own:
// on a processor without AVX-512 the differential tests run these (the same source, the same operations in the
// same order) in place of the table's 512-bit kernels, which that processor cannot execute.

#if defined(__x86_64__)
#define AUROVANE_AVX512_EMULATED 1
#define ZKernelsAVX512 ZKernelsAVX512Emulated
#include "library/kernels/avx512/ZArrayKernelsAvx512.cpp"  // NOLINT(bugprone-suspicious-include)
#include "library/kernels/avx512/ZBlockGeneratorsAvx512.cpp"  // NOLINT(bugprone-suspicious-include)
#include "library/kernels/avx512/ZBlockKernelsAvx512.cpp"  // NOLINT(bugprone-suspicious-include)
#include "library/kernels/avx512/ZCurveKernelsAvx512.cpp"  // NOLINT(bugprone-suspicious-include)
#include "library/kernels/avx512/ZDoubleKernelsAvx512.cpp"  // NOLINT(bugprone-suspicious-include)
#include "library/kernels/avx512/ZFilterKernelsAvx512.cpp"  // NOLINT(bugprone-suspicious-include)
#include "library/kernels/avx512/ZProductKernelsAvx512.cpp"  // NOLINT(bugprone-suspicious-include)
#include "library/kernels/avx512/ZScramblerKernelAvx512.cpp"  // NOLINT(bugprone-suspicious-include)
#include "library/kernels/avx512/ZStereoKernelsAvx512.cpp"  // NOLINT(bugprone-suspicious-include)
#include "library/kernels/avx512/ZWaveshaperKernelsAvx512.cpp"  // NOLINT(bugprone-suspicious-include)
#include "library/kernels/avx512/ZWavetableKernelsAvx512.cpp"  // NOLINT(bugprone-suspicious-include)
#endif
