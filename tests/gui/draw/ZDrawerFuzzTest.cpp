// Every operation with random geometry (polygons of 0, 1, 2, a few and 10 000 corners, self-crossing or not) (negative,
// huge and not-a-number coordinates, sizes, radii and angles, random and invalid modes): nothing is written outside the
// clip rectangle, nothing is read outside a source (AddressSanitizer watches the reads and writes), and drawing
// allocates nothing.

#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/draw/ZPolygonFiller.h"
#include "tests/gui/draw/ZDrawTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace drawtest;

namespace
{
// Hands out all random input from one seeded generator, so a round's values depend on every draw
// before it: adding or removing a draw changes all later rounds. Ordinary values near the small
// target are mixed with extreme ones, because extreme input alone would seldom reach the clip.
class FuzzGeometry
{
public:
    explicit FuzzGeometry(uint32_t seed) : random_(seed) {}

    // Half of the results lie in -20 to 59, around the 40 by 30 target. The others sit within 2 of
    // either end of the int32 range, anywhere in it, or in -199 to 0, so that sums and differences
    // of coordinates run out of 32 bits.
    int32_t Coordinate()
    {
        switch (random_() % 8)
        {
        case 0:
            return INT32_MIN + int32_t(random_() % 3);
        case 1:
            return INT32_MAX - int32_t(random_() % 3);
        case 2:
            return int32_t(random_());
        case 3:
            return -int32_t(random_() % 200);
        default:
            return int32_t(random_() % 80) - 20;
        }
    }
    // Six draws in ten give -20.00 to 59.99 in steps of a hundredth. The others are not-a-number,
    // an infinity, a finite value far beyond any integer type, or an integer coordinate, which may
    // be an end of the int32 range.
    double Real()
    {
        switch (random_() % 10)
        {
        case 0:
            return std::numeric_limits<double>::quiet_NaN();
        case 1:
            return (random_() % 2 ? 1 : -1) * std::numeric_limits<double>::infinity();
        case 2:
            return (random_() % 2 ? 1e300 : -1e300);
        case 3:
            return double(Coordinate());
        default:
            return double(int32_t(random_() % 8000) - 2000) / 100.0;
        }
    }
    // The four edges are drawn independently, so the rectangle may be inverted, and its width may
    // not fit in 32 bits.
    ZRect Rect() { return ZRect{Coordinate(), Coordinate(), Coordinate(), Coordinate()}; }
    ZBlendMode Mode()
    {
        // Picks 0 to 25 become the modes 1 to 26. The last four index the invalid list, which
        // holds the neighbours just outside that range, a negative value and the lowest int32.
        const uint32_t pick = random_() % 30;
        if (pick < 26)
            return static_cast<ZBlendMode>(pick + 1);
        const int32_t invalid[] = {0, -1, 27, INT32_MIN};
        return static_cast<ZBlendMode>(invalid[pick - 26]);
    }
    uint32_t Next() { return random_(); }

private:
    std::mt19937 random_;
};

// Sends the same mask for each character and ignores the flags. It keeps only a reference, so the
// mask must outlive the font.
class FuzzFont : public ZGlyphLayout
{
public:
    explicit FuzzFont(const ZAlphaMask& glyph) : glyph_(glyph) {}
    bool HasSelectedFace() const override { return true; }
    void LayOutGlyphs(const ZRect& rect, const ZString& text, ZTextFlags, ZGlyphSink& sink) const override
    {
        // Each glyph starts 5 further left than the one before. The rectangle's left may already
        // be INT32_MIN, so the step is taken in 64 bits and held at INT32_MIN, since a 32-bit
        // subtraction would overflow here instead of testing the drawer.
        for (int32_t i = 0; i < text.Length(); ++i)
            sink.OnGlyph(glyph_, int32_t(std::max<int64_t>(int64_t(rect.left) - i * 5, INT32_MIN)), rect.top);
    }

private:
    const ZAlphaMask& glyph_;
};

TEST(ZDrawerFuzzTest, RandomGeometryStaysInsideTheClipAndTheSources)
{
    FuzzGeometry g(20261229);
    constexpr int kRounds = 10000;
    for (int round = 0; round < kRounds; ++round)
    {
        ZBitmap target(40, 30);
        FillRandom(target, uint32_t(round));
        // Left and right are drawn from -5 to 44, top and bottom from -5 to 34, so the clip may
        // hang over the target's border or be inverted and hold nothing.
        const ZRect clip{int32_t(g.Next() % 50) - 5, int32_t(g.Next() % 40) - 5, int32_t(g.Next() % 50) - 5,
                         int32_t(g.Next() % 40) - 5};
        ZBitmap source(1 + int32_t(g.Next() % 9), 1 + int32_t(g.Next() % 9));
        FillRandom(source, uint32_t(round) + 7);
        ZAlphaMask mask;
        mask.SetSize(1 + int32_t(g.Next() % 9), 1 + int32_t(g.Next() % 9));
        FillRandom(mask, uint32_t(round) + 9);
        // One round in three replaces the mask's runs with ones whose first member is -2 to 9 and
        // whose other two may be anywhere in the int32 range, although the mask is at most 9 by 9.
        if (g.Next() % 3 == 0)
            mask.SetRuns({{int32_t(g.Next() % 12) - 2, g.Coordinate(), g.Coordinate()},
                          {int32_t(g.Next() % 12) - 2, g.Coordinate(), g.Coordinate()}});
        const ZBitmap before(target);
        ZDrawerToZBitmap drawer(target);
        drawer.SetClipRect(clip);
        // Read back from the target after SetClipRect, because the requested clip may reach beyond
        // the bitmap. The comparison below needs the limits that are really in force.
        const ZRect visible = target.GetClipRect();
        const ZColor color(g.Next());
        const ZPen pen{color, int32_t(g.Next() % 4), g.Mode()};
        const FuzzFont font(mask);
        // Bitmaps, mask, font and pen are made before this call, so their allocations are not
        // counted; only what runs inside the callback is.
        const auto counts = testsupport::CountRealtimeViolations(
            [&]
            {
                // The round number picks the operation, not the generator, so the 10000 rounds are
                // spread evenly: about 588 for each of the 17 cases.
                switch (round % 17)
                {
                case 0:
                    // The language leaves open the order in which a call's arguments are
                    // evaluated, so which rectangle gets which draw may differ between builds.
                    // Within braces, as in Rect, the order is left to right.
                    drawer.PatBlt(g.Rect(), source, g.Rect(), uint8_t(g.Next()), g.Mode());
                    break;
                case 1:
                    drawer.BitBltByValue(g.Rect(), source, ZPoint{g.Coordinate(), g.Coordinate()}, uint8_t(g.Next()),
                                         g.Mode());
                    break;
                case 2:
                    drawer.AlphaMaskByValue(g.Rect(), mask, ZPoint{g.Coordinate(), g.Coordinate()}, color, g.Mode());
                    break;
                case 3:
                    drawer.StretchBlt(g.Rect(), source, g.Rect(), uint8_t(g.Next()), g.Mode());
                    break;
                case 4:
                    drawer.StretchBltH(g.Rect(), source, g.Rect(), uint8_t(g.Next()), g.Mode());
                    break;
                case 5:
                    drawer.StretchBltV(g.Rect(), source, g.Rect(), uint8_t(g.Next()), g.Mode());
                    break;
                case 6:
                    drawer.RotatedBlt(g.Rect(), source, g.Rect(), float(g.Real()), uint8_t(g.Next()), g.Mode());
                    break;
                case 7:
                    drawer.StretchBltArc(g.Rect(), source, g.Rect(), g.Real(), g.Real(), uint8_t(g.Next()), g.Mode());
                    break;
                case 8:
                    drawer.Line(ZPoint{g.Coordinate(), g.Coordinate()}, ZPoint{g.Coordinate(), g.Coordinate()}, pen);
                    break;
                case 9:
                    // The drawer is new in each round, so the first call has no earlier point to
                    // continue from, and the second follows the first.
                    drawer.LineTo(ZPoint{g.Coordinate(), g.Coordinate()}, pen);
                    drawer.LineTo(ZPoint{g.Coordinate(), g.Coordinate()}, pen);
                    break;
                case 10:
                    drawer.LineF(ZPointF{g.Real(), g.Real()}, ZPointF{g.Real(), g.Real()}, pen);
                    break;
                case 11:
                    drawer.LineToF(ZPointF{g.Real(), g.Real()}, pen);
                    drawer.LineToF(ZPointF{g.Real(), g.Real()}, pen);
                    break;
                case 12:
                    drawer.Rectangle(g.Rect(), color, g.Mode());
                    break;
                case 13:
                    drawer.FillRectangle(g.Rect(), color, g.Mode());
                    break;
                case 14:
                    drawer.FillRectangleGradient(g.Rect(), color, ZColor(g.Next()),
                                                 ZGradientDirection(int32_t(g.Next() % 3)), g.Mode());
                    break;
                case 15:
                    drawer.RoundRectangle(g.Rect(), g.Coordinate(), color, g.Mode());
                    break;
                default:
                    // The string is built inside the counted callback, so its construction falls
                    // under the count too.
                    drawer.AlignedTextOut(font, g.Rect(), ZString("abc"), ZTextFlags::None, color, g.Mode());
                    drawer.SetPixel(ZPoint{g.Coordinate(), g.Coordinate()}, color);
                    break;
                }
            });
        // A failed count lets the round go on to the pixel check, whereas the first wrong pixel
        // ends the test instead of reporting up to 1200 of them.
        EXPECT_TRUE(counts.Clean()) << "round " << round << ": " << counts;
        for (int32_t y = 0; y < 30; ++y)
        {
            for (int32_t x = 0; x < 40; ++x)
            {
                // The clip's edges are inclusive. If right is less than left, each x meets one of
                // the first two conditions, so an empty clip demands that the whole bitmap is
                // unchanged.
                if (x < visible.left || x > visible.right || y < visible.top || y > visible.bottom)
                {
                    ASSERT_EQ(target.PixelAt(x, y), before.PixelAt(x, y))
                        << "round " << round << " at " << x << "," << y;
                }
            }
        }
    }
}

// Nothing but the pixels inside the clip rectangle may change.
void ExpectOnlyTheClipChanged(const ZBitmap& target, const ZBitmap& before, const ZRect& visible, int round)
{
    // A failed ASSERT leaves only this helper, at the first wrong pixel; the calling test goes on
    // with its next step.
    for (int32_t y = 0; y < target.GetHeight(); ++y)
        for (int32_t x = 0; x < target.GetWidth(); ++x)
        {
            if (x < visible.left || x > visible.right || y < visible.top || y > visible.bottom)
            {
                ASSERT_EQ(target.PixelAt(x, y), before.PixelAt(x, y)) << "round " << round << " at " << x << "," << y;
            }
        }
}

TEST(ZDrawerFuzzTest, RandomCurvesAndPolygonsStayInsideTheClipAndAllocateNothing)
{
    FuzzGeometry g(20261230);
    ZPolygonFiller::ForThisThread();  // the thread's edge list is made once, before any drawing
    constexpr int kRounds = 6000;
    for (int round = 0; round < kRounds; ++round)
    {
        ZBitmap target(40, 30);
        FillRandom(target, uint32_t(round));
        const ZRect clip{int32_t(g.Next() % 50) - 5, int32_t(g.Next() % 40) - 5, int32_t(g.Next() % 50) - 5,
                         int32_t(g.Next() % 40) - 5};
        // Corner lists made before drawing: 0, 1, 2, a few, or 10 000 corners (every 97th round).
        const int32_t sizes[] = {0, 1, 2, 3, 5, 8, 13};
        // 97 leaves remainder 1 when divided by 8, so successive long lists fall on successive
        // cases of the switch below: round 0 on case 0, round 97 on case 1, round 194 on case 2.
        // Each operation thus meets 10 000 corners.
        const int32_t count = round % 97 == 0 ? 10000 : sizes[g.Next() % 7];
        ZArray<ZPoint> points;
        ZArray<ZPointF> pointsF;
        for (int32_t i = 0; i < count; ++i)
        {
            // Three corners in four lie near the target, so that edges really cross the clip; the
            // fourth may be as extreme as the generator allows.
            const bool near = g.Next() % 4 != 0;
            points.Add(near ? ZPoint{int32_t(g.Next() % 60) - 10, int32_t(g.Next() % 50) - 10}
                            : ZPoint{g.Coordinate(), g.Coordinate()});
            pointsF.Add(near ? ZPointF{double(int32_t(g.Next() % 6000) - 1000) / 100.0,
                                       double(int32_t(g.Next() % 5000) - 1000) / 100.0}
                             : ZPointF{g.Real(), g.Real()});
        }
        const ZBitmap before(target);
        ZDrawerToZBitmap drawer(target);
        drawer.SetClipRect(clip);
        const ZRect visible = target.GetClipRect();
        const ZColor color(g.Next());
        const ZPen pen{color, 1, g.Mode()};
        // In one round of three the origin is extreme as well, so adding it to a corner can leave
        // the int32 range.
        const ZPoint origin = g.Next() % 3 ? ZPoint{0, 0} : ZPoint{g.Coordinate(), g.Coordinate()};
        // Four radii in five are -5 to 54, negative ones included. The rest are cut to less than
        // 60000 in size by the remainder, which keeps the sign.
        const auto radius = [&] { return g.Next() % 5 ? int32_t(g.Next() % 60) - 5 : g.Coordinate() % 60000; };
        const auto counts = testsupport::CountRealtimeViolations(
            [&]
            {
                switch (round % 8)
                {
                case 0:
                    drawer.FillRoundRectangle(g.Rect(), g.Coordinate(), color, g.Mode());
                    break;
                case 1:
                    drawer.Circle(ZPoint{g.Coordinate(), g.Coordinate()}, radius(), color, g.Mode());
                    break;
                case 2:
                    drawer.FillCircle(ZPoint{g.Coordinate(), g.Coordinate()}, radius(), color, g.Mode());
                    break;
                case 3:
                    drawer.FillTriangle(ZPoint{g.Coordinate(), g.Coordinate()}, ZPoint{g.Coordinate(), g.Coordinate()},
                                        ZPoint{g.Coordinate(), g.Coordinate()}, color, g.Mode());
                    break;
                case 4:
                    drawer.FillPolygon(points, color, g.Mode(), origin);
                    break;
                case 5:
                    drawer.FillPolygonF(pointsF, color, g.Mode(), origin);
                    break;
                case 6:
                    drawer.PolyLine(points, pen, origin);
                    break;
                default:
                    drawer.PolyLineF(pointsF, pen, origin);
                    break;
                }
            });
        EXPECT_TRUE(counts.Clean()) << "round " << round << ": " << counts;
        ExpectOnlyTheClipChanged(target, before, visible, round);
        // The graphs grow the caller's series, so they run outside the allocation count.
        if (count >= 2 && round % 5 == 0)
        {
            ZSolidColorSource colors(color, color);
            // Even rounds pass the same array as both series, so the growing and restoring must
            // also work when the two are one object. The count check after it demands that added
            // points are taken off again.
            if (round % 2)
                drawer.PaintHorizontalGraph(pointsF, g.Coordinate(), colors, g.Mode(), origin);
            else
                drawer.PaintHorizontalIntervalGraph(pointsF, pointsF, color, g.Mode(), origin);
            ASSERT_EQ(pointsF.GetCount(), count);
            ExpectOnlyTheClipChanged(target, before, visible, round);
        }
    }
}
}
