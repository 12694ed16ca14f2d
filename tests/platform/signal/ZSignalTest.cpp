#include "platform/signal/ZSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace sig = platform::signal;

// Counts of zero or below touch nothing: null pointers would fault at the first access.
TEST(ZSignal, NonPositiveCountsReadAndWriteNothing)
{
    for (const int32_t n : {0, -1, std::numeric_limits<int32_t>::min()})
    {
        float* f = nullptr;
        double* d = nullptr;
        sig::Copy(f, f, n);
        sig::Copy(d, d, n);
        sig::Move(f, f, n);
        sig::Move(d, d, n);
        sig::Zero(f, n);
        sig::Zero(d, n);
        sig::Set(f, n, 1.0f);
        sig::Set(d, n, 1.0);
        sig::MulC(f, f, n, 2.0f);
        sig::MulC(d, d, n, 2.0);
        sig::Sqr(f, f, n);
        sig::Sqr(d, d, n);
        sig::AddProduct(f, f, f, n);
        sig::AddProduct(d, d, d, n);
        sig::ThresholdLT(f, f, n, 0.0f);
        sig::ThresholdLT(d, d, n, 0.0);
        sig::Ln(f, f, n);
        sig::Ln(d, d, n);
        sig::Convert(d, f, n);
        sig::Convert(f, d, n);
        EXPECT_EQ(sig::Sum(f, n), 0.0f);
        EXPECT_EQ(sig::Sum(d, n), 0.0);
        EXPECT_EQ(sig::Min(f, n), 0.0f);
        EXPECT_EQ(sig::Min(d, n), 0.0);
        EXPECT_EQ(sig::Max(f, n), 0.0f);
        EXPECT_EQ(sig::Max(d, n), 0.0);
    }
}

TEST(ZSignal, CopyMoveZeroAndSetFillExactlyNValues)
{
    std::vector<double> buffer = {1, 2, 3, 4, 5, 6};
    sig::Move(buffer.data() + 1, buffer.data(), 4);  // overlapping, forwards
    EXPECT_EQ(buffer, (std::vector<double>{1, 1, 2, 3, 4, 6}));
    sig::Move(buffer.data(), buffer.data() + 2, 4);  // overlapping, backwards
    EXPECT_EQ(buffer, (std::vector<double>{2, 3, 4, 6, 4, 6}));

    std::vector<float> out(5, -1.0f);
    const std::vector<float> in = {1.5f, -2.5f, 3.5f};
    sig::Copy(out.data(), in.data(), 3);
    EXPECT_EQ(out, (std::vector<float>{1.5f, -2.5f, 3.5f, -1.0f, -1.0f}));
    sig::Zero(out.data() + 1, 2);
    EXPECT_EQ(out, (std::vector<float>{1.5f, 0.0f, 0.0f, -1.0f, -1.0f}));
    sig::Set(out.data(), 4, 7.0f);
    EXPECT_EQ(out, (std::vector<float>{7.0f, 7.0f, 7.0f, 7.0f, -1.0f}));
}

TEST(ZSignal, ArithmeticPerElement)
{
    std::vector<float> x = {1.0f, -2.0f, 0.5f, 4.0f};
    sig::MulC(x.data(), x.data(), 3, 2.0f);  // in place
    EXPECT_EQ(x, (std::vector<float>{2.0f, -4.0f, 1.0f, 4.0f}));
    std::vector<float> squares(4, 0.0f);
    sig::Sqr(squares.data(), x.data(), 4);
    EXPECT_EQ(squares, (std::vector<float>{4.0f, 16.0f, 1.0f, 16.0f}));
    std::vector<double> acc = {1, 1, 1};
    const std::vector<double> a = {2, 3, -4}, b = {0.5, 2, 0.25};
    sig::AddProduct(acc.data(), a.data(), b.data(), 3);
    EXPECT_EQ(acc, (std::vector<double>{2, 7, 0}));
    std::vector<double> floor(3);
    sig::ThresholdLT(floor.data(), a.data(), 3, 2.5);
    EXPECT_EQ(floor, (std::vector<double>{2.5, 3, 2.5}));
    std::vector<double> logs(2);
    const std::vector<double> e = {1.0, std::exp(2.0)};
    sig::Ln(logs.data(), e.data(), 2);
    EXPECT_EQ(logs[0], 0.0);
    EXPECT_DOUBLE_EQ(logs[1], 2.0);
}

TEST(ZSignal, SumMinAndMax)
{
    // 2^24 + 1 + 1 ... is not representable step by step in float; the double accumulator keeps the ones.
    std::vector<float> values(1001, 1.0f);
    values[0] = 16777216.0f;
    EXPECT_EQ(sig::Sum(values.data(), 1001), 16778216.0f);
    const std::vector<double> mixed = {3, -7.5, 12, 0, -7.5};
    EXPECT_EQ(sig::Sum(mixed.data(), 5), 0.0);
    EXPECT_EQ(sig::Min(mixed.data(), 5), -7.5);
    EXPECT_EQ(sig::Max(mixed.data(), 5), 12.0);
    EXPECT_EQ(sig::Min(mixed.data(), 1), 3.0);
    EXPECT_EQ(sig::Max(mixed.data() + 1, 1), -7.5);
}

TEST(ZSignal, ConvertRoundsDoubleToNearestFloat)
{
    const std::vector<double> wide = {1.0 + 1e-9, 0.1, 16777217.0, -3.0};
    std::vector<float> narrow(4);
    sig::Convert(narrow.data(), wide.data(), 4);
    EXPECT_EQ(narrow[0], 1.0f);
    EXPECT_EQ(narrow[1], 0.1f);
    EXPECT_EQ(narrow[2], 16777216.0f);  // halfway: to even
    EXPECT_EQ(narrow[3], -3.0f);
    std::vector<double> back(4);
    sig::Convert(back.data(), narrow.data(), 4);
    EXPECT_EQ(back[1], double(0.1f));
}
