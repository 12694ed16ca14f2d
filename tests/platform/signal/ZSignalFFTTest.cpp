#include "platform/signal/ZSignalFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

using platform::signal::FFTKernel;
using platform::signal::FFTScaling;
using platform::signal::RealFFTSetup;

namespace
{
template <typename T>
std::vector<T> Noise(int32_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<T> v(static_cast<size_t>(n));
    for (T& x : v)
        x = static_cast<T>(d(rng));
    return v;
}

// cos and sin of 2 pi j / N in long double, indexed by j mod N so that every angle stays exact.
struct UnitCircle
{
    explicit UnitCircle(int32_t n) : n(n), c(static_cast<size_t>(n)), s(static_cast<size_t>(n))
    {
        for (int32_t j = 0; j < n; ++j)
        {
            const long double a = 2.0L * std::numbers::pi_v<long double> * j / n;
            c[static_cast<size_t>(j)] = std::cos(a);
            s[static_cast<size_t>(j)] = std::sin(a);
        }
    }
    long double Cos(int64_t j) const { return c[static_cast<size_t>(j % n)]; }
    long double Sin(int64_t j) const { return s[static_cast<size_t>(j % n)]; }
    int32_t n;
    std::vector<long double> c, s;
};

// Bin k of the DFT of x.
template <typename T>
void NaiveBin(const std::vector<T>& x, const UnitCircle& circle, int32_t k, long double& re, long double& im)
{
    re = 0;
    im = 0;
    for (int64_t i = 0; i < static_cast<int64_t>(x.size()); ++i)
    {
        re += x[static_cast<size_t>(i)] * circle.Cos(k * i);
        im -= x[static_cast<size_t>(i)] * circle.Sin(k * i);
    }
}

// Packed-order index of the real and imaginary part of bin k (-1: that part is zero by definition).
void PackedIndex(int32_t n, int32_t k, int32_t& re, int32_t& im)
{
    if (k == 0)
        re = 0, im = -1;
    else if (k == n / 2)
        re = 1, im = -1;
    else
        re = 2 * k, im = 2 * k + 1;
}

template <typename T>
double Tolerance(const std::vector<T>& x)
{
    // A correct transform errs by about eps * log2 N * |x|; a wrong twiddle or a misplaced bin by |x| / sqrt N.
    double energy = 0;
    for (T v : x)
        energy += static_cast<double>(v) * v;
    const double log2n = std::max(1.0, std::log2(static_cast<double>(x.size())));
    return 8.0 * std::numeric_limits<T>::epsilon() * log2n * std::sqrt(energy) + 1e-300;
}

// Bins checked against the naive DFT: all of them up to 1024 points, else the edges and a seeded sample.
std::vector<int32_t> BinsToCheck(int32_t n)
{
    std::vector<int32_t> bins;
    if (n <= 1024)
    {
        for (int32_t k = 0; k <= n / 2; ++k)
            bins.push_back(k);
        return bins;
    }
    bins = {0, 1, 2, 3, n / 4, n / 2 - 1, n / 2};
    std::mt19937 rng(static_cast<uint32_t>(n));
    for (int32_t i = 0; i < 40; ++i)
        bins.push_back(static_cast<int32_t>(rng() % static_cast<uint32_t>(n / 2)));
    return bins;
}

// Every kernel this build and processor can run; the others fall back and are covered by their fallback.
std::vector<FFTKernel> Kernels()
{
    std::vector<FFTKernel> kernels;
    for (FFTKernel k : {FFTKernel::Portable, FFTKernel::Sse2, FFTKernel::Avx2})
        if (RealFFTSetup<float>(10, FFTScaling::Unscaled, k).Kernel() == k)
            kernels.push_back(k);
    return kernels;
}

template <typename T>
class RealFFTTest : public testing::Test
{
};
using Precisions = testing::Types<float, double>;
TYPED_TEST_SUITE(RealFFTTest, Precisions);

TYPED_TEST(RealFFTTest, ForwardMatchesNaiveDFTInPackedOrder)
{
    using T = TypeParam;
    for (FFTKernel kernel : Kernels())
        for (int32_t order = 0; order <= 16; ++order)
        {
            const int32_t n = 1 << order;
            RealFFTSetup<T> setup;
            ASSERT_TRUE(setup.Init(order, FFTScaling::InverseByN, kernel));
            const std::vector<T> x = Noise<T>(n, 100 + order);
            std::vector<T> y = x;
            setup.Forward(y.data());
            const double tol = Tolerance(x);
            const UnitCircle circle(n);
            for (int32_t k : BinsToCheck(n))
            {
                long double re, im;
                NaiveBin(x, circle, k, re, im);
                int32_t ir, ii;
                PackedIndex(n, k, ir, ii);
                if (n == 1)
                    ir = 0;
                const int kernelId = static_cast<int>(setup.Kernel());
                ASSERT_NEAR(y[ir], static_cast<double>(re), tol) << "N " << n << " bin " << k << " kernel " << kernelId;
                if (ii >= 0)
                    ASSERT_NEAR(y[ii], static_cast<double>(im), tol)
                        << "N " << n << " bin " << k << " kernel " << kernelId;
                else
                    ASSERT_NEAR(0.0, static_cast<double>(im), tol) << "N " << n << " bin " << k;
            }
        }
}

TYPED_TEST(RealFFTTest, InverseRestoresTheSignalUnderBothScalings)
{
    using T = TypeParam;
    for (FFTKernel kernel : Kernels())
        for (FFTScaling scaling : {FFTScaling::InverseByN, FFTScaling::Unscaled})
            for (int32_t order = 0; order <= 18; ++order)
            {
                const int32_t n = 1 << order;
                RealFFTSetup<T> setup(order, scaling, kernel);
                ASSERT_EQ(setup.Size(), n);
                const std::vector<T> x = Noise<T>(n, 200 + order);
                std::vector<T> y = x;
                setup.Forward(y.data());
                setup.Inverse(y.data());
                const double factor = scaling == FFTScaling::InverseByN ? 1.0 : n;
                const double tol = Tolerance(x) * factor / std::sqrt(static_cast<double>(n));
                for (int32_t i = 0; i < n; ++i)
                    ASSERT_NEAR(y[i], x[i] * factor, tol) << "N " << n << " index " << i << " kernel " << int(kernel);
            }
}

TYPED_TEST(RealFFTTest, InverseMatchesNaiveSynthesis)
{
    // A spectrum that is not the transform of anything real in bins 0 and N/2 alone: every packed value counts.
    using T = TypeParam;
    for (FFTKernel kernel : Kernels())
        for (int32_t order : {1, 2, 3, 5, 6, 7, 10})
        {
            const int32_t n = 1 << order;
            const UnitCircle circle(n);
            RealFFTSetup<T> setup(order, FFTScaling::Unscaled, kernel);
            const std::vector<T> packed = Noise<T>(n, 300 + order);
            std::vector<T> y = packed;
            setup.Inverse(y.data());
            for (int32_t i = 0; i < n; ++i)
            {
                // x[i] = X0 + (-1)^i X[N/2] + 2 sum_{k=1}^{N/2-1} (re cos - im sin)(2 pi k i / N)
                long double s = packed[0] + (n > 1 ? ((i & 1) ? -packed[1] : packed[1]) : 0);
                for (int32_t k = 1; k < n / 2; ++k)
                    s += 2 *
                         (packed[2 * k] * circle.Cos(int64_t(k) * i) - packed[2 * k + 1] * circle.Sin(int64_t(k) * i));
                ASSERT_NEAR(y[i], static_cast<double>(s), Tolerance(packed) * std::sqrt(n)) << "N " << n << " i " << i;
            }
        }
}

TYPED_TEST(RealFFTTest, PureTonesLandInTheirPackedSlots)
{
    using T = TypeParam;
    const int32_t n = 32;
    RealFFTSetup<T> setup(5, FFTScaling::InverseByN);
    struct Case
    {
        int32_t bin;
        bool sine;
        int32_t slot;
        double value;
    };
    const Case cases[] = {{0, false, 0, 32.0}, {16, false, 1, 32.0}, {3, false, 6, 16.0}, {3, true, 7, -16.0}};
    for (const Case& c : cases)
    {
        std::vector<T> y(n);
        for (int32_t i = 0; i < n; ++i)
        {
            const double a = 2.0 * std::numbers::pi * c.bin * i / n;
            y[i] = static_cast<T>(c.sine ? std::sin(a) : std::cos(a));
        }
        setup.Forward(y.data());
        for (int32_t j = 0; j < n; ++j)
            EXPECT_NEAR(y[j], j == c.slot ? c.value : 0.0, 1e-4) << "bin " << c.bin << " slot " << j;
    }
}

TYPED_TEST(RealFFTTest, CallerScratchAndUnalignedDataGiveTheSameResult)
{
    using T = TypeParam;
    for (FFTKernel kernel : Kernels())
        for (int32_t order : {4, 9, 12})
        {
            const int32_t n = 1 << order;
            RealFFTSetup<T> setup(order, FFTScaling::InverseByN, kernel);
            const std::vector<T> x = Noise<T>(n, 400 + order);
            std::vector<T> a = x;
            setup.Forward(a.data());
            std::vector<T> storage(static_cast<size_t>(n) + 1), work(static_cast<size_t>(setup.WorkSize()) + 1);
            T* b = storage.data() + 1;  // off the vector alignment
            std::copy(x.begin(), x.end(), b);
            const RealFFTSetup<T>& shared = setup;
            shared.Forward(b, work.data() + 1);
            for (int32_t i = 0; i < n; ++i)
                ASSERT_EQ(a[i], b[i]) << i;
            shared.Inverse(b, work.data() + 1);
            for (int32_t i = 0; i < n; ++i)
                ASSERT_NEAR(b[i], x[i], 1e-5) << i;
        }
}

TYPED_TEST(RealFFTTest, SetUpsOfOneSizeTransformToTheSameBits)
{
    // The first set-up of a size works its tables out; the later ones (while it lives, after it is gone, in the
    // same object again) take them over and must give every value the first gave, forward and inverse, including
    // an order whose tables are not kept and the orders beside it.
    using T = TypeParam;
    for (FFTKernel kernel : Kernels())
        for (int32_t order : {2, 7, 11, 15, 16, 17})
        {
            const int32_t n = 1 << order;
            const std::vector<T> x = Noise<T>(n, 500 + order);
            std::vector<T> first = x;
            {
                RealFFTSetup<T> setup(order, FFTScaling::InverseByN, kernel);
                setup.Forward(first.data());
                RealFFTSetup<T> beside(order, FFTScaling::InverseByN, kernel);
                std::vector<T> y = x;
                beside.Forward(y.data());
                ASSERT_EQ(y, first) << "N " << n << " kernel " << int(kernel);
            }
            RealFFTSetup<T> later(order, FFTScaling::Unscaled, kernel);
            ASSERT_TRUE(later.Init(order, FFTScaling::InverseByN, kernel));
            std::vector<T> y = x;
            later.Forward(y.data());
            ASSERT_EQ(y, first) << "N " << n << " kernel " << int(kernel);
            RealFFTSetup<T> again(order, FFTScaling::InverseByN, kernel);
            std::vector<T> a = first, b = first;
            later.Inverse(a.data());
            again.Inverse(b.data());
            ASSERT_EQ(a, b) << "N " << n << " kernel " << int(kernel);
        }
}

TYPED_TEST(RealFFTTest, SetUpsOfAKeptSizeHoldOnlyTheirScratch)
{
    // Up to 2^16 the tables are the process's, shared by every set-up of the size: each set-up holds its scratch
    // alone, which for these sizes is N elements. Beyond, a set-up holds its own tables as well.
    using T = TypeParam;
    for (FFTKernel kernel : Kernels())
    {
        for (int32_t order : {7, 12, 16})
        {
            const RealFFTSetup<T> a(order, FFTScaling::InverseByN, kernel), b(order, FFTScaling::Unscaled, kernel);
            EXPECT_EQ(a.MemoryBytes(), size_t(a.WorkSize()) * sizeof(T)) << order << " kernel " << int(kernel);
            EXPECT_EQ(b.MemoryBytes(), a.MemoryBytes()) << order;
        }
        const RealFFTSetup<T> own(17, FFTScaling::InverseByN, kernel);
        EXPECT_GT(own.MemoryBytes(), size_t(own.WorkSize()) * sizeof(T) * 3 / 2) << "kernel " << int(kernel);
    }
}

TEST(RealFFT, LargestSizeRoundTrips)
{
    const int32_t order = platform::signal::kFFTMaxOrder;
    RealFFTSetup<float> setup(order, FFTScaling::InverseByN);
    ASSERT_EQ(setup.Size(), 1 << order);
    const std::vector<float> x = Noise<float>(setup.Size(), 7);
    std::vector<float> y = x;
    setup.Forward(y.data());
    // Bin 0 is the plain sum.
    double sum = 0;
    for (float v : x)
        sum += v;
    EXPECT_NEAR(y[0], sum, 0.05);
    setup.Inverse(y.data());
    for (int32_t i = 0; i < setup.Size(); i += 997)
        ASSERT_NEAR(y[i], x[i], 1e-5) << i;
}

TEST(RealFFT, KernelsFallBackToWhatCanRun)
{
    // Sizes below 32 run the portable code whatever is asked.
    for (FFTKernel k : {FFTKernel::Best, FFTKernel::Sse2, FFTKernel::Avx2})
    {
        EXPECT_EQ(RealFFTSetup<float>(4, FFTScaling::Unscaled, k).Kernel(), FFTKernel::Portable);
        EXPECT_EQ(RealFFTSetup<double>(4, FFTScaling::Unscaled, k).Kernel(), FFTKernel::Portable);
    }
    EXPECT_EQ(RealFFTSetup<float>(12, FFTScaling::Unscaled, FFTKernel::Portable).Kernel(), FFTKernel::Portable);
    const std::vector<FFTKernel> kernels = Kernels();
    // Best is the widest that runs.
    EXPECT_EQ(RealFFTSetup<float>(12, FFTScaling::Unscaled).Kernel(), kernels.back());
    EXPECT_EQ(RealFFTSetup<double>(12, FFTScaling::Unscaled).Kernel(), kernels.back());
#if defined(__SSE2__)
    EXPECT_GE(static_cast<int>(kernels.back()), static_cast<int>(FFTKernel::Sse2));
#endif
}

TEST(RealFFT, OrdersOutsideTheRangeLeaveTheSetUpEmpty)
{
    RealFFTSetup<float> setup(6, FFTScaling::Unscaled);
    EXPECT_EQ(setup.Size(), 64);
    EXPECT_EQ(setup.Order(), 6);
    EXPECT_EQ(setup.Scaling(), FFTScaling::Unscaled);
    EXPECT_GE(setup.WorkSize(), 0);
    for (int32_t order : {-1, platform::signal::kFFTMaxOrder + 1, 31})
    {
        EXPECT_FALSE(setup.Init(order, FFTScaling::InverseByN)) << order;
        EXPECT_TRUE(setup.IsEmpty());
        EXPECT_EQ(setup.Size(), 0);
        EXPECT_EQ(setup.WorkSize(), 0);
        EXPECT_EQ(setup.MemoryBytes(), 0u);
    }
    float data[4] = {1, 2, 3, 4};
    setup.Forward(data);  // empty: nothing happens
    setup.Inverse(data);
    EXPECT_EQ(data[3], 4.0f);
}

TEST(RealFFT, MovedSetUpKeepsWorkingAndTheSourceIsEmpty)
{
    RealFFTSetup<double> a(7, FFTScaling::InverseByN);
    RealFFTSetup<double> b(std::move(a));
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(b.Size(), 128);
    RealFFTSetup<double> c;
    c = std::move(b);
    EXPECT_TRUE(b.IsEmpty());
    const std::vector<double> x = Noise<double>(128, 9);
    std::vector<double> y = x;
    c.Forward(y.data());
    c.Inverse(y.data());
    for (int32_t i = 0; i < 128; ++i)
        ASSERT_NEAR(y[i], x[i], 1e-12);
}
}
