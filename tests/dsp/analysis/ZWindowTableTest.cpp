#include "library/dsp/analysis/ZWindowTable.h"

#include "tests/support/ZThrown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

// Tables that take a kept window share its points (the one that built it holds its own), one copy between
// them, which none of them writes when it builds another window, throws on an unknown type or goes.
TEST(ZWindowTable, TakenWindowsShareOnePointsTable)
{
    // The overlap processors' window: kept by the first table of the process to want it, before the list can
    // fill (past its limit nothing is kept and nothing shared).
    ZWindowTable plain;
    plain.Build(1024, 2, true);
    ZWindowTable builder;
    builder.keepBuilt = true;
    builder.Set(1024, 2, true);
    auto a = std::make_unique<ZWindowTable>();
    ZWindowTable b;
    a->keepBuilt = b.keepBuilt = true;
    a->Set(1024, 2, true);
    b.Set(1024, 2, true);
    EXPECT_EQ(a->Points(), b.Points());
    const auto same = [&](const ZWindowTable& w)
    {
        ASSERT_EQ(w.GetCount(), 1024);
        for (int32_t i = 0; i < 1024; ++i)
            ASSERT_EQ(w.Points()[i], plain.Points()[i]) << i;
    };
    EXPECT_EQ(testsupport::MessageOf([&] { b.Set(1024, 9, true); }), "Unknown signal window type.");
    same(b);
    b.Set(1024, 2, true);  // unchanged: nothing done
    same(b);
    a->Build(1024, 4, false);  // its own points now
    EXPECT_NE(a->Points(), b.Points());
    same(b);
    a.reset();
    b.Free();
    EXPECT_EQ(b.GetCount(), 0);
    b.Set(1024, 2, true);
    same(b);
    ZWindowTable c;
    c.keepBuilt = true;
    c.Set(1024, 2, true);
    EXPECT_EQ(c.Points(), b.Points());
}

TEST(ZWindowTable, HannWithComplementAddsUpToOneAcrossHalves)
{
    ZWindowTable w;
    w.Build(1024, 2, true);
    for (int32_t i = 0; i < 512; ++i)
        ASSERT_EQ(w.Points()[i] + w.Points()[i + 512], 1.0f) << i;
    EXPECT_NEAR(w.GetSum(), 512.0f, 1e-3f);
}

TEST(ZWindowTable, ShortWindowsOfTheLibraryTypesAreOnes)
{
    for (int32_t type : {2, 3, 6})
    {
        ZWindowTable w;
        w.Build(2, type, false);
        EXPECT_EQ(w.Points()[0], 1.0f);
        EXPECT_EQ(w.Points()[1], 1.0f);
        w.Build(3, type, false);
        EXPECT_NEAR(w.Points()[0], 0.0f, 1e-7f) << type;
        EXPECT_EQ(w.Points()[1], 1.0f);
        EXPECT_NEAR(w.Points()[2], 0.0f, 1e-7f);
    }
}

TEST(ZWindowTable, FormulasOfTheTypes)
{
    const int32_t n = 33;
    const double last = n - 1;
    for (int32_t type = 0; type <= 7; ++type)
    {
        ZWindowTable w;
        w.Build(n, type, false);
        double sum = 0.0, squares = 0.0;
        for (int32_t i = 0; i < n; ++i)
        {
            const double t = i / last;
            double expected = 1.0;
            switch (type)
            {
            case 1:
                expected = 0.53836 - 0.46164 * std::cos(2 * std::numbers::pi * t);
                break;
            case 2:
                expected = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * t);
                break;
            case 3:
                expected = 0.42 - 0.5 * std::cos(2 * std::numbers::pi * t) + 0.08 * std::cos(4 * std::numbers::pi * t);
                break;
            case 4:
                expected = std::sin(std::numbers::pi * t);
                break;
            case 5:
                expected = std::fabs(2 * t - 1) < 1e-10 ? 1.0 : std::sin(2 * t - 1) / (2 * t - 1);
                break;
            case 6:
                expected = 1.0 - std::fabs(2 * t - 1);
                break;
            case 7:
                expected = std::exp(-0.5 * std::pow(5.0 * (i - last / 2) / last, 2.0));
                break;
            default:
                break;
            }
            EXPECT_NEAR(w.Points()[i], expected, 1e-6) << "type " << type << " at " << i;
            sum += w.Points()[i];
            squares += double(w.Points()[i]) * w.Points()[i];
        }
        EXPECT_NEAR(w.GetSum(), sum, 1e-4);
        EXPECT_NEAR(w.GetSumOfSquares(), squares, 1e-4);
    }
    ZWindowTable sinc;
    sinc.Build(33, 5, false);
    EXPECT_EQ(sinc.Points()[16], 1.0f) << "the middle point of an odd sinc window is exactly 1";
}

TEST(ZWindowTable, KaiserFromTheAttenuation)
{
    ZWindowTable w;
    w.Build(513, 8, false);
    const double beta = 0.1102 * (170.0 - 8.7);
    EXPECT_DOUBLE_EQ(ZWindowTable::KaiserBeta(170.0), beta);
    EXPECT_EQ(ZWindowTable::KaiserBeta(19.0), 0.0);
    EXPECT_NEAR(w.Points()[0], 1.0 / ZWindowTable::BesselI0(17.77526), 1e-9);
    EXPECT_EQ(w.Points()[256], w.Points()[257]) << "the peak lies half a point after the middle";
    EXPECT_LT(w.Points()[255], w.Points()[256]);
    EXPECT_NEAR(ZWindowTable::BesselI0(1.0), 1.2660658777520082, 1e-8);
}

TEST(ZWindowTable, TheCacheIsKeyedOnTypeLengthComplementAndAttenuation)
{
    ZWindowTable w;
    w.Set(64, 2, false);
    const float plain = w.Points()[0];
    w.Set(64, 2, true);
    EXPECT_TRUE(w.IsComplement());
    EXPECT_NE(w.Points()[0], plain) << "a changed complement flag builds the right table";
    w.Set(64, 8, false);
    const float kaiser = w.Points()[0];
    w.kaiserAttenuation = 60.0;
    w.Set(64, 8, false);
    EXPECT_NE(w.Points()[0], kaiser) << "a changed attenuation builds the right table";
    EXPECT_NEAR(w.Points()[0], 1.0 / ZWindowTable::BesselI0(ZWindowTable::KaiserBeta(60.0)), 1e-7);
}

TEST(ZWindowTable, KeptWindowsAreTheOnesBuiltForTheirWholeKey)
{
    // The first keeping table of a key builds and keeps, the second takes the kept one: both must be what a plain
    // build gives, so a window kept under another length, type, complement or attenuation shows. One keeping
    // table is reused throughout (growing and shrinking).
    struct Case
    {
        int32_t n;
        int32_t type;
        double attenuation;
    };
    std::vector<Case> cases;
    for (int32_t type = 0; type <= 8; ++type)
        cases.push_back({37, type, 170.0});
    for (const Case c : {Case{1000, 2, 170.0}, Case{1000, 8, 170.0}, Case{37, 8, 60.0}, Case{1000, 8, 60.0}})
        cases.push_back(c);
    ZWindowTable reused;
    reused.keepBuilt = true;
    for (const Case& c : cases)
        for (const bool complement : {false, true})
        {
            ZWindowTable plain;
            plain.kaiserAttenuation = c.attenuation;
            plain.Build(c.n, c.type, complement);
            ZWindowTable first;
            first.keepBuilt = true;
            first.kaiserAttenuation = c.attenuation;
            first.Set(c.n, c.type, complement);
            reused.kaiserAttenuation = c.attenuation;
            reused.Set(c.n, c.type, complement);
            for (const ZWindowTable* w : {&first, &reused})
            {
                const char* which = w == &first ? "first" : "reused";
                ASSERT_EQ(w->GetCount(), c.n) << which;
                EXPECT_EQ(w->GetType(), c.type) << which;
                EXPECT_EQ(w->IsComplement(), complement) << which;
                EXPECT_EQ(w->GetSum(), plain.GetSum()) << which << " type " << c.type << " n " << c.n;
                EXPECT_EQ(w->GetSumOfSquares(), plain.GetSumOfSquares()) << which;
                for (int32_t i = 0; i < c.n; ++i)
                    ASSERT_EQ(w->Points()[i], plain.Points()[i])
                        << which << " type " << c.type << " n " << c.n << " complement " << complement
                        << " attenuation " << c.attenuation << " point " << i;
            }
        }
    // An unknown type is never kept: it throws again and leaves the table as it was.
    ZWindowTable kept;
    kept.keepBuilt = true;
    kept.Set(37, 2, false);
    for (int32_t attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(testsupport::MessageOf([&] { kept.Set(37, 9, false); }), "Unknown signal window type.");
    EXPECT_EQ(kept.GetType(), 2);
}

TEST(ZWindowTable, UnknownTypesThrowBeforeAnythingChanges)
{
    ZWindowTable w;
    w.Build(16, 2, false);
    const float before = w.Points()[3];
    EXPECT_EQ(testsupport::MessageOf([&] { w.Build(16, 9, false); }), "Unknown signal window type.");
    EXPECT_EQ(testsupport::MessageOf([&] { w.Set(32, -1, true); }), "Unknown signal window type.");
    EXPECT_EQ(w.GetType(), 2);
    EXPECT_EQ(w.GetCount(), 16);
    EXPECT_EQ(w.Points()[3], before);
    EXPECT_EQ(testsupport::MessageOf([&] { w.Build(0, 9, false); }), "<nothing thrown>");
    EXPECT_EQ(w.GetCount(), 0);
}

TEST(ZWindowTable, OnePointWindows)
{
    for (int32_t type = 0; type <= 8; ++type)
    {
        ZWindowTable w;
        w.Build(1, type, false);
        EXPECT_TRUE(std::isfinite(w.Points()[0])) << type;
    }
}
