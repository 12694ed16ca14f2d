#pragma once
// The per-sample work of a four-line feedback delay node over a block: the output mix of the four line outputs
// and their feedback matrix with the input. Exact: every sample is computed with the same single-precision
// operations in the same order as the scalar formulas below, whatever the vector width.
//
// Audio thread: no allocation, no lock.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ZVectorKernels
{
// The four line blocks and the node's coefficients.
struct ZFourLineCoefficients
{
    float input[4];  // a: weights of the input into each line
    float output[4];  // o: weights of each line into the output
    float feedback[4];  // f: decay gains times the matrix scale
};

// For t < n, with u_k = f_k r_k[t] and x = input[t]:
//   y = (r0 o0 + r1 o1) + (r2 o2 + r3 o3), written to output[t] or added to it (add);
//   pair matrix (neighbour false):  b0 = u1 + u2 + a0 x, b1 = -u0 - u3 + a1 x, b2 = u0 - u3 + a2 x,
//                                   b3 = u1 - u2 + a3 x;
//   neighbour matrix:               b_k = u_(k+1 mod 4) - (sum of the other three u, in index order) + a_k x;
// each b_k flushed to 0 when |b_k| <= 1e-25 (or NaN). The r blocks may be the b blocks (in place, same index);
// otherwise no two blocks overlap. output must not overlap a b block; output may be input.
void FourLineMix(const float* const* r, const float* input, float* output, bool add, float* const* b,
                 const ZFourLineCoefficients& c, bool neighbour, int32_t n);
// The same with the build of an instruction-set level (GetCPUFeatureLevel's scale) no higher than this
// processor's: lets tests compare the builds.
void FourLineMixAtLevel(int32_t level, const float* const* r, const float* input, float* output, bool add,
                        float* const* b, const ZFourLineCoefficients& c, bool neighbour, int32_t n);

// One matrix and add of FourLineMix in the build it runs on this processor, chosen once: a caller that mixes
// many short runs skips the choice on every call. Same results as FourLineMix with that neighbour and add.
using ZFourLineRun = void (*)(const float* const* r, const float* input, float* output, float* const* b,
                              const ZFourLineCoefficients& c, int32_t n);
ZFourLineRun FourLineMixRun(bool neighbour, bool add);

// One node of a ring's piece: where its four reads and four writes stand (the arrays, which the run moves on) and
// its coefficients.
struct ZFourLineNode
{
    const float** r;
    float** b;
    const ZFourLineCoefficients* c;
};
// The mixes of count nodes over the same n samples, one after another: FourLineMix of the first node with add
// false, of every other with add true; then every node's read and write pointers move on by n. The same results as
// those calls in that order; input must not be the output, and no node's reads may be its own writes (a node may
// read what an earlier node wrote). Chosen once, in the build this processor runs: a ring calls it once per piece
// instead of once per node.
using ZFourLineRingRun = void (*)(const ZFourLineNode* nodes, int32_t count, const float* input, float* output,
                                  int32_t n);
ZFourLineRingRun FourLineRingRun(bool neighbour);
// The same with the build of an instruction-set level no higher than this processor's: lets tests compare them.
void FourLineRingAtLevel(int32_t level, bool neighbour, const ZFourLineNode* nodes, int32_t count, const float* input,
                         float* output, int32_t n);

// The root law's output weights of n lines (a node's four, or every node's of a ring), weight b[k] and decay gain
// g[k]:
//   out[k] = float(double(b[k]) / sqrt(max(1.0 / (1.0 - double(g[k]) * double(g[k])), 0.01))),
// every step rounded as that expression rounds it (std::max's operand order: a NaN passes), eight lines to a
// vector in the 512-bit build, four in the 256-bit one, two otherwise: each line waits on two divisions and a root,
// and a ring's lines taken together overlap them.
void RootWeights(const float* b, const float* g, float* out, int32_t n);
// The same with the build of an instruction-set level no higher than this processor's: lets tests compare them.
void RootWeightsAtLevel(int32_t level, const float* b, const float* g, float* out, int32_t n);

// The decay gains of n lines of delays[k] samples: gains[k] = min(float(std::exp(double(delays[k]) * decay)), 1),
// the bits of that expression. The 256-bit build takes four exponentials at once, near enough to the library's
// that their float roundings agree wherever no float lies close to a rounding boundary beside them; a line where
// one might (or outside the normal floats' range) takes the library's exponential itself.
void DecayGains(const int32_t* delays, double decay, float* gains, int32_t n);
void DecayGainsAtLevel(int32_t level, const int32_t* delays, double decay, float* gains, int32_t n);
// One line's: the expression itself.
inline float DecayGain(int32_t delay, double decay) { return std::min(float(std::exp(double(delay) * decay)), 1.0f); }
}
