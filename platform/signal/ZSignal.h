#pragma once
// Stand-in for the vendor signal-primitive library: plain array primitives over float and double.
// Outputs first, then inputs, then an int32 count (<= 0 does nothing), then scalars. No allocation, no lock.

#include <cstdint>

namespace platform::signal
{
void Copy(float* dst, const float* src, int32_t n);  // non-overlapping
void Copy(double* dst, const double* src, int32_t n);
void Move(float* dst, const float* src, int32_t n);  // overlap allowed
void Move(double* dst, const double* src, int32_t n);
void Zero(float* dst, int32_t n);
void Zero(double* dst, int32_t n);
void Set(float* dst, int32_t n, float value);
void Set(double* dst, int32_t n, double value);

void MulC(float* dst, const float* src, int32_t n, float k);  // dst = src * k (in place allowed)
void MulC(double* dst, const double* src, int32_t n, double k);
void Sqr(float* dst, const float* src, int32_t n);  // dst = src * src
void Sqr(double* dst, const double* src, int32_t n);
void Add(float* dst, const float* a, const float* b, int32_t n);  // dst = a + b (dst may be a or b)
void Add(double* dst, const double* a, const double* b, int32_t n);
void Mul(float* dst, const float* a, const float* b, int32_t n);  // dst = a * b (dst may be a or b)
void Mul(double* dst, const double* a, const double* b, int32_t n);
void AddProduct(float* dst, const float* a, const float* b, int32_t n);  // dst += a * b
void AddProduct(double* dst, const double* a, const double* b, int32_t n);

float Sum(const float* src, int32_t n);  // 0 for n <= 0; accumulated in double
double Sum(const double* src, int32_t n);
// Compensated (Neumaier) sum in double: the error does not grow with n. 0 for n <= 0.
float SumAccurate(const float* src, int32_t n);
double SumAccurate(const double* src, int32_t n);
float Dot(const float* a, const float* b, int32_t n);  // sum a * b, accumulated in double; 0 for n <= 0
double Dot(const double* a, const double* b, int32_t n);
float Min(const float* src, int32_t n);  // of src[0] .. src[n-1]; 0 for n <= 0
double Min(const double* src, int32_t n);
float Max(const float* src, int32_t n);
double Max(const double* src, int32_t n);
float MaxAbs(const float* src, int32_t n);  // largest |src|; 0 for n <= 0; NaN values are skipped
double MaxAbs(const double* src, int32_t n);
// Smallest / largest value and the index of its first occurrence; NaN values are never chosen (all NaN: the
// result is NaN at index 0). n <= 0 gives 0 and index -1.
float MinIndex(const float* src, int32_t n, int32_t* index);
double MinIndex(const double* src, int32_t n, int32_t* index);
float MaxIndex(const float* src, int32_t n, int32_t* index);
double MaxIndex(const double* src, int32_t n, int32_t* index);

void ThresholdLT(float* dst, const float* src, int32_t n, float level);  // dst = max(src, level)
void ThresholdLT(double* dst, const double* src, int32_t n, double level);
void Ln(float* dst, const float* src, int32_t n);  // natural logarithm
void Ln(double* dst, const double* src, int32_t n);
void Exp(float* dst, const float* src, int32_t n);
void Exp(double* dst, const double* src, int32_t n);
void Sqrt(float* dst, const float* src, int32_t n);
void Sqrt(double* dst, const double* src, int32_t n);
void Sin(float* dst, const float* src, int32_t n);  // radians
void Sin(double* dst, const double* src, int32_t n);
void Cos(float* dst, const float* src, int32_t n);
void Cos(double* dst, const double* src, int32_t n);
void SinCos(float* sin, float* cos, const float* src, int32_t n);
// Within a unit in the last place of the C library's sin and cos (on processors with AVX2 and FMA most values are
// its own, the rest one unit away).
void SinCos(double* sin, double* cos, const double* src, int32_t n);

void Convert(double* dst, const float* src, int32_t n);  // float -> double
void Convert(float* dst, const double* src, int32_t n);  // double -> float, rounded to nearest
}
