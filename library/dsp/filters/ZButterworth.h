#pragma once
// Quality factors of Butterworth cascades: m second-order sections of total order 2m, highest Q first,
// Q_k = 1 / (2 sin((2k - 1) pi / (4m))), each rounded to ten decimals.

#include <cstdint>

constexpr int32_t kMaxButterworthSections = 10;

// The m qualities for 1 <= m <= 10; null otherwise.
const double* ButterworthQualities(int32_t sections);
