// The 26 blend modes: the rule examples, and every mode of every operation against the scalar reference.

#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "tests/gui/draw/ZDrawTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using namespace drawtest;

namespace
{
// One line of the rule table: a full destination word, the source's three colour bytes, the weight
// from 0 to 255 and the word that must come out. The source has no alpha of its own, since the
// weight takes that place.
struct RuleExample
{
    ZBlendMode mode;
    uint32_t destination;
    uint32_t source;  // B, G, R used
    int weight;
    uint32_t expected;
};

// One pixel blended through a full-coverage mask with the colour's alpha as the weight.
uint32_t BlendThroughMask(ZBlendMode mode, uint32_t destination, uint32_t source, int weight)
{
    ZBitmap target(1, 1);
    target.PixelAt(0, 0) = destination;
    ZAlphaMask mask;
    mask.SetSize(1, 1);
    mask.Fill(255);
    ZDrawerToZBitmap drawer(target);
    ZRect rect{0, 0, 0, 0};
    // The source's top byte is cleared before the weight is shifted into it, so a stray alpha in
    // the table could not change the weight. For example, source 0xFFFFFF with weight 128 becomes
    // the colour 0x80FFFFFF.
    drawer.AlphaMask(rect, mask, ZPoint{0, 0}, ZColor((source & 0xFFFFFFu) | uint32_t(weight) << 24), mode);
    return target.PixelAt(0, 0);
}

// AlphaBlend computes (s * m + d * (255 - m)) >> 8 for weights between the ends: white on black at
// 128 gives 32640 >> 8 = 127, and 100 on 100 at weight 100 gives 25500 >> 8 = 99. At weight 255
// the source arrives exactly. Overlay also adds the weight to the destination alpha: 200 + 40
// gives 240 (0xF0), and 200 + 100 stops at 255. Difference takes source minus destination and
// stops at 0, so 20 over 10 gives 10 and 10 over 20 gives 0.
const RuleExample kRuleExamples[] = {
    {ZBlendMode::AlphaBlend, 0xFF000000, 0xFFFFFF, 255, 0xFFFFFFFF},
    {ZBlendMode::AlphaBlend, 0x40000000, 0xFFFFFF, 255, 0x40FFFFFF},  // destination alpha kept
    {ZBlendMode::AlphaBlend, 0xFF000000, 0xFFFFFF, 128, 0xFF7F7F7F},
    {ZBlendMode::AlphaBlend, 0xFFFFFFFF, 0xFFFFFF, 128, 0xFFFEFEFE},
    {ZBlendMode::AlphaBlend, 0xFF646464, 0x646464, 100, 0xFF636363},  // the mix of equal values loses one step
    {ZBlendMode::Combine, 0xFF7F7F7F, 0xFFFFFF, 255, 0xFFFEFEFE},
    {ZBlendMode::Combine, 0xFFFFFFFF, 0x000000, 255, 0xFFFEFEFE},
    {ZBlendMode::Combine, 0xFF808080, 0x000000, 255, 0xFF000000},
    {ZBlendMode::Combine, 0xFFFFFFFF, 0x7F8080, 255, 0xFFFEFFFF},
    {ZBlendMode::Modulate, 0xFFFFFFFF, 0x123456, 255, 0xFF123456},
    {ZBlendMode::Modulate, 0xFF000000, 0x123456, 255, 0xFF000000},
    {ZBlendMode::Screen, 0xFF000000, 0x123456, 255, 0xFF123456},
    {ZBlendMode::Screen, 0xFFFFFFFF, 0x123456, 255, 0xFFFFFFFF},
    {ZBlendMode::Screen, 0xFFFFFFFF, 0x123456, 100, 0xFFFEFEFE},
    {ZBlendMode::ModulateScreen, 0xFFFFFFFF, 0x123456, 255, 0xFFFFFFFF},
    {ZBlendMode::ModulateScreen, 0xFF000000, 0x123456, 255, 0xFF000000},
    {ZBlendMode::ScreenModulate, 0xFF000000, 0x123456, 255, 0xFF123456},
    {ZBlendMode::Color, 0xFF808080, 0xFF0000, 255, 0xFF808080},  // a grey keeps its grey
    {ZBlendMode::Copy, 0xFF123456, 0xABCDEF, 0, 0x00ABCDEF},
    {ZBlendMode::Overlay, 0xC8000000, 0xFFFFFF, 100, 0xFF636363},
    {ZBlendMode::Overlay, 0xC8000000, 0xFFFFFF, 40, 0xF0272727},
    {ZBlendMode::Overlay, 0x00123456, 0xABCDEF, 0, 0x00ABCDEF},
    {ZBlendMode::Average, 0x00123456, 0xABCDEF, 0, 0x00ABCDEF},
    {ZBlendMode::Average, 0xFF000000, 0xFEFEFE, 255, 0xFF7F7F7F},
    {ZBlendMode::Invert, 0xFF102030, 0x000000, 255, 0xFFEFDFCF},
    {ZBlendMode::Add, 0xFF000000, 0xFFFFFF, 255, 0xFFFFFFFF},
    {ZBlendMode::Add, 0xFF808080, 0xFFFFFF, 255, 0xFFFFFFFF},
    {ZBlendMode::Subtract, 0xFF808080, 0xFFFFFF, 255, 0xFF000000},
    {ZBlendMode::Min, 0xFF102030, 0x302010, 255, 0xFF102010},
    {ZBlendMode::Max, 0xFF102030, 0x302010, 255, 0xFF302030},
    {ZBlendMode::Lighten, 0xFF000000, 0xFFFFFF, 255, 0xFFFFFFFF},
    {ZBlendMode::Lighten, 0xFF28140A, 0x000064, 255, 0xFF8C4623},  // blue 10, green 20, red 40 by 100
    {ZBlendMode::Lighten, 0xFF000000, 0x000064, 255, 0xFF646464},  // black turns grey
    {ZBlendMode::Darken, 0xFF28140A, 0xFFFFFF, 255, 0xFF28140A},
    {ZBlendMode::Darken, 0xFF28140A, 0x000000, 255, 0xFF000000},
    {ZBlendMode::Darken, 0xFF000000, 0x000000, 255, 0xFF000000},
    {ZBlendMode::Difference, 0xFF141414, 0x0A0A0A, 255, 0xFF000000},
    {ZBlendMode::Difference, 0xFF0A0A0A, 0x141414, 255, 0xFF0A0A0A},
    {ZBlendMode::IncContrast, 0xFF891064, 0xFFFFFF, 255, 0xFF891064},
    {ZBlendMode::IncContrast, 0xFF896486, 0x000000, 255, 0xFFFF00F6},  // 137 -> 255, 100 -> 0, 134 -> 246
    {ZBlendMode::IncContrast, 0xFF878787, 0x000000, 255, 0xFFFFFFFF},  // 135 -> 255
    {ZBlendMode::DecContrast, 0xFF00FF42, 0x000000, 255, 0xFF7F7F7F},
    {ZBlendMode::DecContrast, 0xFF00FF42, 0xFFFFFF, 255, 0xFF00FF42},
    {ZBlendMode::LightenByContrast, 0xFF000000, 0xFFFFFF, 255, 0xFFFFFFFF},
    {ZBlendMode::DarkenByContrast, 0xFFFFFFFF, 0x000000, 255, 0xFF000000},
};

// The fixture has no state. It only gives TEST_P and the instantiation below a common name and the
// parameter type.
class BlendRuleExample : public testing::TestWithParam<RuleExample>
{
};

TEST_P(BlendRuleExample, GivesTheListedPixel)
{
    const RuleExample& e = GetParam();
    // Drawer and scalar reference are each held to the listed word, not just to each other, so an
    // error common to both cannot pass. The later tests rely on this, because they take
    // ReferenceBlend as the truth for random pixels.
    EXPECT_EQ(BlendThroughMask(e.mode, e.destination, e.source, e.weight), e.expected)
        << "mode " << kBlendModeNames[int(e.mode)] << std::hex << " d " << e.destination << " s " << e.source << " m "
        << std::dec << e.weight;
    // The scalar reference agrees with the listed result as well.
    EXPECT_EQ(ReferenceBlend(int(e.mode), e.destination, e.source, e.weight), e.expected);
}

// The TEST_P body runs only through this line, once for each row, so a new rule needs no more than
// a new row in the table.
INSTANTIATE_TEST_SUITE_P(Rules, BlendRuleExample, testing::ValuesIn(kRuleExamples));

TEST(BlendModes, WeightZeroLeavesThePixelButInTheCopyingModes)
{
    for (int mode = 1; mode <= 26; ++mode)
    {
        // The two destinations share their colour and differ only in alpha, because some modes
        // treat a destination with alpha 0 as empty and take the source whole.
        for (uint32_t destination : {0xFF336699u, 0x00336699u})
        {
            const uint32_t result = BlendThroughMask(static_cast<ZBlendMode>(mode), destination, 0xC0FFEE, 0);
            // Mode 12 writes at any weight. Modes 13 and 17 copy only onto alpha 0, as the Overlay
            // and Average rows with destination 0x00123456 show. The copied word takes the weight
            // as its alpha, so weight 0 yields 0x00C0FFEE, while every other mode must return the
            // destination untouched.
            const bool copies = mode == 12 || ((mode == 13 || mode == 17) && (destination >> 24) == 0);
            EXPECT_EQ(result, copies ? 0x00C0FFEEu : destination) << kBlendModeNames[mode];
        }
    }
}

// The name array is indexed by the numeric mode, so names and enumerators must keep the same
// order. These checks pin both ends, one mode in the middle and the entry after the last mode.
TEST(BlendModes, NamesStandInValueOrder)
{
    EXPECT_STREQ(kBlendModeNames[0], "None");
    EXPECT_STREQ(kBlendModeNames[1], "AlphaBlend");
    EXPECT_STREQ(kBlendModeNames[12], "Copy");
    EXPECT_STREQ(kBlendModeNames[26], "DarkenByContrast");
    EXPECT_STREQ(kBlendModeNames[27], "");
}

TEST(BlendModes, IntegersOutsideTheModesBecomeNone)
{
    EXPECT_EQ(ToBlendMode(1), ZBlendMode::AlphaBlend);
    EXPECT_EQ(ToBlendMode(26), ZBlendMode::DarkenByContrast);
    EXPECT_EQ(ToBlendMode(27), ZBlendMode::None);
    EXPECT_EQ(ToBlendMode(-1), ZBlendMode::None);
    // The shift binds tighter than the or, so the value is 2 to the 32nd plus 1. Its low 32 bits
    // are 1, and a conversion that narrowed before testing the range would return AlphaBlend.
    EXPECT_EQ(ToBlendMode(int64_t(1) << 32 | 1), ZBlendMode::None);  // not cut to 32 bits
    EXPECT_EQ(ToBlendMode(uint8_t(255)), ZBlendMode::None);
    EXPECT_EQ(ToBlendMode(uint64_t(12)), ZBlendMode::Copy);
    // A cast can put a number in the enum that names no mode, so the predicate has to test both
    // ends of the range.
    EXPECT_FALSE(IsDrawingBlendMode(static_cast<ZBlendMode>(-5)));
    EXPECT_FALSE(IsDrawingBlendMode(static_cast<ZBlendMode>(1000)));
}

// Every operation in every mode against the reference, where the geometry makes each pixel's source colour and
// weight plain: one-to-one blits, same-size stretches, angle 0 rotations, the full arc, full-coverage outlines.
struct OperationCase
{
    // The name does more than label failures: the test below compares it with "BitBlt" and with
    // the prefix "Fill" to pick special expectations. Renaming a row can therefore change what is
    // expected of it.
    const char* name;
    // Draws into the 7 x 7 target in the mode; the source bitmap and mask are 7 x 7 too.
    std::function<void(ZDrawerToZBitmap&, const ZBitmap&, const ZAlphaMask&, ZBlendMode)> draw;
    // The colour and weight that pixel (x, y) receives, or false when the operation leaves it.
    std::function<bool(int32_t x, int32_t y, const ZBitmap&, const ZAlphaMask&, uint32_t& s, int& m)> expect;
};

// The blits' global alpha; the table runs at several values.
uint8_t g_globalAlpha = 200;
// The alpha is 0xB4 = 180, neither clear nor opaque, and the colour bytes 0xE0, 0x66 and 0x1A all
// differ, so swapped channels show up as wrong pixels.
constexpr uint32_t kColor = 0xB4E0661Au;

// The weight joins the pixel's own alpha with the global alpha. That global is read on each call,
// so the same table serves all the values the test sets.
bool FromSource(int32_t x, int32_t y, const ZBitmap& source, const ZAlphaMask&, uint32_t& s, int& m)
{
    s = source.PixelAt(x, y);
    m = MixWeight(A(s), g_globalAlpha);
    return true;
}

bool FromMask(int32_t x, int32_t y, const ZBitmap&, const ZAlphaMask& mask, uint32_t& s, int& m)
{
    s = kColor;
    m = MixWeight(A(kColor), mask.CoverageAt(x, y));
    return true;
}

// Colour and weight are filled in even for inner pixels, where the false result makes the caller
// ignore them. Each border pixel is expected to be blended once, so an outline that drew its
// corners twice would fail in the modes where a second blend changes the result.
bool OnBorder(int32_t x, int32_t y, const ZBitmap&, const ZAlphaMask&, uint32_t& s, int& m)
{
    s = kColor;
    m = A(kColor);
    return x == 0 || y == 0 || x == 6 || y == 6;
}

// The edges are inclusive, so 0 to 6 covers all 7 pixels of a side.
const ZRect kWhole{0, 0, 6, 6};

// Each entry pairs a drawing call with a function that predicts it pixel by pixel, and the two
// must describe the same geometry. The lambdas capture nothing; they read the global alpha when
// they run.
std::vector<OperationCase> OperationCases()
{
    return {
        {"PatBlt",
         [](ZDrawerToZBitmap& d, const ZBitmap& s, const ZAlphaMask&, ZBlendMode m)
         { d.PatBlt(kWhole, s, kWhole, g_globalAlpha, m); },
         FromSource},
        {"BitBlt",
         [](ZDrawerToZBitmap& d, const ZBitmap& s, const ZAlphaMask&, ZBlendMode m) {
             d.BitBltByValue(kWhole, s, ZPoint{0, 0}, g_globalAlpha, m);
         },
         [](int32_t x, int32_t y, const ZBitmap& s, const ZAlphaMask& k, uint32_t& c, int& w)
         {
             // Copy moves whole words, the global alpha unused.
             FromSource(x, y, s, k, c, w);
             // The weight set here serves the other modes. This function is not told the mode, so
             // the test loop itself swaps in the plain source word for Copy.
             return true;
         }},
        {"StretchBlt",
         [](ZDrawerToZBitmap& d, const ZBitmap& s, const ZAlphaMask&, ZBlendMode m)
         { d.StretchBlt(kWhole, s, kWhole, g_globalAlpha, m); },
         FromSource},
        {"StretchBltH",
         [](ZDrawerToZBitmap& d, const ZBitmap& s, const ZAlphaMask&, ZBlendMode m)
         { d.StretchBltH(kWhole, s, kWhole, g_globalAlpha, m); },
         FromSource},
        {"StretchBltV",
         [](ZDrawerToZBitmap& d, const ZBitmap& s, const ZAlphaMask&, ZBlendMode m)
         { d.StretchBltV(kWhole, s, kWhole, g_globalAlpha, m); },
         FromSource},
        {"RotatedBlt",
         [](ZDrawerToZBitmap& d, const ZBitmap& s, const ZAlphaMask&, ZBlendMode m)
         { d.RotatedBlt(kWhole, s, kWhole, 0.0f, g_globalAlpha, m); },
         FromSource},
        {"StretchBltArc",
         [](ZDrawerToZBitmap& d, const ZBitmap& s, const ZAlphaMask&, ZBlendMode m)
         { d.StretchBltArc(kWhole, s, kWhole, 0.0, 2 * std::numbers::pi, g_globalAlpha, m); },
         FromSource},
        {"AlphaMask",
         [](ZDrawerToZBitmap& d, const ZBitmap&, const ZAlphaMask& k, ZBlendMode m) {
             d.AlphaMaskByValue(kWhole, k, ZPoint{0, 0}, ZColor(kColor), m);
         },
         FromMask},
        {"FillRectangle",
         [](ZDrawerToZBitmap& d, const ZBitmap&, const ZAlphaMask&, ZBlendMode m)
         { d.FillRectangle(kWhole, ZColor(kColor), m); },
         [](int32_t, int32_t, const ZBitmap&, const ZAlphaMask&, uint32_t& c, int& w)
         {
             c = kColor;
             w = A(kColor);
             return true;
         }},
        {"Rectangle",
         [](ZDrawerToZBitmap& d, const ZBitmap&, const ZAlphaMask&, ZBlendMode m)
         { d.Rectangle(kWhole, ZColor(kColor), m); },
         OnBorder},
        {"RoundRectangle radius 0",
         [](ZDrawerToZBitmap& d, const ZBitmap&, const ZAlphaMask&, ZBlendMode m)
         { d.RoundRectangle(kWhole, 0, ZColor(kColor), m); },
         OnBorder},
        {"Line",
         [](ZDrawerToZBitmap& d, const ZBitmap&, const ZAlphaMask&, ZBlendMode m) {
             // Both end points are drawn, so x from 0 to 6 fills the whole of row 3.
             d.Line(ZPoint{0, 3}, ZPoint{6, 3}, ZPen{ZColor(kColor), 1, m});
         },
         [](int32_t, int32_t y, const ZBitmap&, const ZAlphaMask&, uint32_t& c, int& w)
         {
             c = kColor;
             w = A(kColor);
             return y == 3;
         }},
        {"LineF",
         [](ZDrawerToZBitmap& d, const ZBitmap&, const ZAlphaMask&, ZBlendMode m) {
             // With whole-number coordinates the line lies on pixel centres: row 3 gets full
             // coverage, and rows 2 and 4 must get none.
             d.LineF(ZPointF{0, 3}, ZPointF{6, 3}, ZPen{ZColor(kColor), 1, m});
         },
         [](int32_t, int32_t y, const ZBitmap&, const ZAlphaMask&, uint32_t& c, int& w)
         {
             c = kColor;
             w = A(kColor);
             return y == 3;
         }},
        {"FillRectangleGradient (one colour)",
         [](ZDrawerToZBitmap& d, const ZBitmap&, const ZAlphaMask&, ZBlendMode m) {
             d.FillRectangleGradient(ZRect{0, 0, 6, 0}, ZColor(kColor), ZColor(kColor), ZGradientDirection::LeftToRight,
                                     m);
         },
         [](int32_t x, int32_t y, const ZBitmap&, const ZAlphaMask&, uint32_t& c, int& w)
         {
             // Inner strips are (b * 255) >> 8 of every byte, the two ends the colour exactly.
             c = (x == 0 || x == 6)
                     ? kColor
                     : Pack(B(kColor) * 255 >> 8, G(kColor) * 255 >> 8, R(kColor) * 255 >> 8, A(kColor) * 255 >> 8);
             // The weight follows the strip's own alpha. Inside, 180 becomes (180 * 255) >> 8 =
             // 179 and the colour bytes 224, 102 and 26 become 223, 101 and 25; columns 0 and 6
             // keep 180. Only row 0 is drawn.
             w = A(c);
             return y == 0;
         }},
    };
}

TEST(BlendModes, EveryOperationInEveryModeFollowsTheRule)
{
    // Global alpha 0 shows which modes still write without any weight, 255 leaves the source alpha
    // as the weight, and 200 gives the mixes in between.
    for (const uint8_t globalAlpha : {uint8_t(200), uint8_t(0), uint8_t(255)})
    {
        g_globalAlpha = globalAlpha;
        SCOPED_TRACE(testing::Message() << "global alpha " << int(globalAlpha));
        ZBitmap source(7, 7);
        FillRandom(source, 11);
        ZAlphaMask mask;
        mask.SetSize(7, 7);
        FillRandom(mask, 12);
        for (const OperationCase& operation : OperationCases())
        {
            for (int mode = 1; mode <= 26; ++mode)
            {
                ZBitmap target(7, 7);
                // The seed depends on the mode, so each mode meets other destination pixels while
                // source and mask stay the same.
                FillRandom(target, 100 + uint32_t(mode));
                // The drawing overwrites the target, so the expected values must come from this
                // earlier copy.
                const std::vector<uint32_t> before = Pixels(target);
                ZDrawerToZBitmap drawer(target);
                operation.draw(drawer, source, mask, static_cast<ZBlendMode>(mode));
                int wrong = 0;
                for (int32_t y = 0; y < 7; ++y)
                {
                    for (int32_t x = 0; x < 7; ++x)
                    {
                        uint32_t s = 0;
                        int m = 0;
                        const uint32_t d = before[size_t(y * 7 + x)];
                        // The expectation starts as the old pixel, so one that the operation
                        // should leave alone is checked as well.
                        uint32_t expected = d;
                        if (operation.expect(x, y, source, mask, s, m))
                        {
                            expected = ReferenceBlend(mode, d, s, m);
                            // Whole-word paths: BitBlt's Copy, FillRectangle's Copy and opaque AlphaBlend.
                            const std::string name = operation.name;
                            // The reference's Copy stores the weight as alpha, so at global alpha
                            // 0 it would expect alpha 0. BitBlt moves the source word with its own
                            // alpha instead.
                            if (name == "BitBlt" && mode == 12)
                                expected = s;
                            // The prefix matches the gradient row as well as the plain fill, so
                            // both take this branch in Copy.
                            if (name.starts_with("Fill") && (mode == 12 || (mode == 1 && A(s) == 255)))
                                expected = s;
                        }
                        // The counter only moves on a mismatch, which limits the output to three
                        // messages for each operation and mode.
                        if (target.PixelAt(x, y) != expected && wrong++ < 3)
                            ADD_FAILURE() << operation.name << " " << kBlendModeNames[mode] << " at " << x << "," << y
                                          << std::hex << ": " << target.PixelAt(x, y) << " instead of " << expected
                                          << " (d " << d << " s " << s << " m " << std::dec << m << ")";
                    }
                }
            }
        }
    }
    // The global outlives this test and the next one draws with it too, so its starting value is
    // put back.
    g_globalAlpha = 200;
}

TEST(BlendModes, ModesOutsideTheRangeDrawNothingInAnyOperation)
{
    ZBitmap source(7, 7);
    FillRandom(source, 21);
    ZAlphaMask mask;
    mask.SetSize(7, 7);
    FillRandom(mask, 22);
    for (const OperationCase& operation : OperationCases())
    {
        // The extreme integers matter because a mode used as a table index without a range check
        // would read far outside the table. Zero is None, and 27 is the first number past the last
        // mode.
        for (int32_t mode : {0, -1, 27, 1000, INT32_MIN, INT32_MAX})
        {
            ZBitmap target(7, 7);
            FillRandom(target, 23);
            const std::vector<uint32_t> before = Pixels(target);
            ZDrawerToZBitmap drawer(target);
            operation.draw(drawer, source, mask, static_cast<ZBlendMode>(mode));
            EXPECT_EQ(Pixels(target), before) << operation.name << " mode " << mode;
        }
    }
}
}
