#include "library/modules/reverb/algorithm/ZAlgorithmParser.h"

#include "tests/modules/reverb/algorithm/ZAlgorithmTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"
#include "tests/support/ZThrown.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

using algotest::Shape;

namespace
{
struct ParseCase
{
    const char* text;
    int32_t count;
    const char* expected;  // tree shape, or the error message
};

std::string Outcome(const char* text, int32_t count)
{
    std::string result;
    const testsupport::Thrown thrown =
        testsupport::Catch([&] { result = Shape(ParseAlgorithmText(ZString::FromCString(text), count).get()); });
    return thrown.thrown ? thrown.message : result;
}

const std::string kHundredCombs = []
{
    std::string s = "serial[";
    for (int i = 0; i < 100; ++i)
        s += i ? ",comb" : "comb";
    return s + "]";
}();
}

TEST(ZAlgorithmParserTest, TextsGiveTreesOrTheirErrors)
{
    const ParseCase cases[] = {
        {"", 4, "null"},
        {"  \t\n ", 4, "null"},
        {";;;", 4, "null"},
        {"comb", 4, "comb"},
        {"comb;allpass", 4, "serial[comb,allpass]"},
        {"comb allpass", 4, "Unknown processor 'comballpass'."},
        {"comb(0.5)allpass", 4, "serial[comb,allpass]"},
        {"1comb", 4, "serial[comb]"},
        {"3[comb;allpass]", 4, "serial[serial[comb,allpass],serial[comb,allpass],serial[comb,allpass]]"},
        {"101comb", 4, "Count above 100 cannot be accepted."},
        {"99999999999999999999comb", 4, "Count above 100 cannot be accepted."},
        {"#comb", 4, "serial[comb,comb,comb,comb]"},
        {"#comb", 0, "serial"},
        {"#comb", -3, "serial"},
        {"0comb[allpass]", 4, "serial[serial[allpass]]"},
        {"0nosuchname", 4, "serial"},
        {"SERIAL[Comb]", 4, "serial[comb]"},
        {"serial[comb]", 4, "serial[comb]"},
        {"comb[allpass]", 4, "Could not add 'allpass', parent doesn't accept subprocessors."},
        {"comb[[allpass]]", 4, "Could not add '', parent doesn't accept subprocessors."},
        {"parallel[comb;allpass", 4, "parallel[comb,allpass]"},
        {"comb];allpass", 4, "serial[comb]"},
        {"3", 4, "Unexpected end of the algorithm."},
        {"p[2", 4, "Unexpected end of the algorithm."},
        {"p[2#]", 4, "Incorrect algorithm definition at '#]'."},
        {"-2comb", 4, "Incorrect algorithm definition at '-2comb'."},
        {"comb)", 4, "Incorrect algorithm definition at ')'."},
        {"p[comb;*x]", 4, "Incorrect algorithm definition at '*x]'."},
        {"nosuch", 4, "Unknown processor 'nosuch'."},
        {"combx", 4, "Unknown processor 'combx'."},
        {"[]", 4, "serial"},
        {"s", 4, "serial"},
        {"b[c;a]", 4, "bypass[comb,allpass]"},
        {"st[a;a]", 4, "serialtap[allpass,allpass]"},
        {"pw(1;-1)[d(10);d(20)]", 4, "parallelw[delay,delay]"},
        {"stw[a]", 4, "serialtapw[allpass]"},
        {"stfb(0.5;20)[delay(5)]", 4, "stfb[delay]"},
        {"cn[a];cnb;xn;xnb;cni[a;a];xni", 4,
         "serial[combn[allpass],combnb,xcombn,xcombnb,combni[allpass,allpass],xcombni]"},
        {"an[d(1)];cb;x;xb;l(-6);lc(0.5);v(2;0.7)", 4,
         "serial[allpassn[delay],combb,xcomba,xcombb,level,levelc,vibrato]"},
        {"2p[2c]", 4, "serial[parallel[comb,comb],parallel[comb,comb]]"},
        // The reverb ring takes no children; its per-line form does.
        {"reverb[comb]", 4, "Could not add 'comb', parent doesn't accept subprocessors."},
        {"r(3)[comb]", 4, "Could not add 'comb', parent doesn't accept subprocessors."},
        {"fdn4[comb]", 4, "Could not add 'comb', parent doesn't accept subprocessors."},
        {"a[comb]", 4, "Could not add 'comb', parent doesn't accept subprocessors."},
    };
    // The second pass builds each accepted text from what the first kept (by text and count) and must give the
    // same tree; a refused text is read again and refused again.
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        for (const ParseCase& c : cases)
            EXPECT_EQ(Outcome(c.text, c.count), c.expected) << c.text << " pass " << pass;
        EXPECT_EQ(Outcome("100comb", 4), kHundredCombs) << "pass " << pass;
    }
}

// Blanks, tabs and line ends may stand anywhere, even inside names; any other control character is no part of a
// text and is refused where it stands, not passed over into a name.
TEST(ZAlgorithmParserTest, ControlCharactersOtherThanBlanksAreRefused)
{
    const ParseCase cases[] = {
        {"45transie\x12nt(8", 4, "Incorrect algorithm definition at '\x12nt(8'."},
        {"co\x01mb", 4, "Incorrect algorithm definition at '\x01mb'."},
        {"comb(0.5;\03320)", 4, "Incorrect algorithm definition at '\03320)'."},
        {"comb;\x7f", 4, "Incorrect algorithm definition at '\x7f'."},
        {"co\tm\r\nb ; all pass", 4, "serial[comb,allpass]"},
        {"p[ c ;\013 a ]", 4, "Incorrect algorithm definition at '\013a]'."},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(Outcome(c.text, c.count), c.expected) << c.text;
}

TEST(ZAlgorithmParserTest, ErrorsCarryAnEmptyFirstTextAndCodeZero)
{
    try
    {
        ParseAlgorithmText("nosuch", 1);
        FAIL() << "no exception";
    }
    catch (const ZException& e)
    {
        EXPECT_TRUE(e.GetFirst().IsEmpty());
        EXPECT_EQ(e.GetCode(), 0);
    }
}

TEST(ZAlgorithmParserTest, EveryCopyReceivesTheSameParameterText)
{
    // Twice: the second tree is built from what the first parse kept.
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        auto root = ParseAlgorithmText("2comb(0.7;25)", 1);
        auto& serial = dynamic_cast<ZAlgorithmSerial&>(*root);
        ASSERT_EQ(serial.GetChildCount(), 2);
        for (int32_t i = 0; i < 2; ++i)
        {
            auto& comb = dynamic_cast<ZAlgorithmComb&>(serial.GetChild(i));
            EXPECT_FLOAT_EQ(comb.GetGainText().gain, 0.7f) << pass;
            EXPECT_FLOAT_EQ(comb.GetExplicitDelay().delay, 0.025f) << pass;
        }
    }
    // A first item wrapped in a serial after it was built keeps its parameters and its children's.
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        auto root = ParseAlgorithmText("p[comb(0.3;12);2comb(0.6)];comb(0.4;7)", 1);
        ASSERT_EQ(Shape(root.get()), "serial[parallel[comb,comb,comb],comb]");
        auto& serial = dynamic_cast<ZAlgorithmSerial&>(*root);
        auto& parallel = dynamic_cast<ZAlgorithmSerial&>(serial.GetChild(0));
        const float gains[] = {0.3f, 0.6f, 0.6f};
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(dynamic_cast<ZAlgorithmComb&>(parallel.GetChild(i)).GetGainText().gain, gains[i]) << pass;
        EXPECT_FLOAT_EQ(dynamic_cast<ZAlgorithmComb&>(parallel.GetChild(0)).GetExplicitDelay().delay, 0.012f);
        auto& last = dynamic_cast<ZAlgorithmComb&>(serial.GetChild(1));
        EXPECT_FLOAT_EQ(last.GetGainText().gain, 0.4f) << pass;
        EXPECT_FLOAT_EQ(last.GetExplicitDelay().delay, 0.007f) << pass;
    }
    // An unclosed list takes the rest of the text.
    auto open = ParseAlgorithmText("comb(0.5", 1);
    EXPECT_FLOAT_EQ(dynamic_cast<ZAlgorithmComb&>(*open).GetGainText().gain, 0.5f);
    EXPECT_FALSE(dynamic_cast<ZAlgorithmComb&>(*open).GetExplicitDelay().hasDelay);
}

TEST(ZAlgorithmParserTest, ParseAlgorithmConsumesOneItemWithoutParent)
{
    ZString text("comb(0.5)[]allpass");
    auto first = ParseAlgorithm(text, 1, nullptr);
    // The comb accepts no children, so its empty group is refused only when it has an item.
    EXPECT_EQ(Shape(first.get()), "comb");
    EXPECT_EQ(text.ToUTF8String(), "allpass");
    ZString multiplied("2comb");
    EXPECT_EQ(testsupport::MessageOf([&] { ParseAlgorithm(multiplied, 1, nullptr); }),
              "Incorrect algorithm - multiply without parent processor.");
}

TEST(ZAlgorithmParserTest, NestingAndNodeCountAreBoundedBeforeBuilding)
{
    std::string deep;
    for (int i = 0; i < kAlgorithmMaxDepth; ++i)
        deep += "[";
    deep += "comb";
    EXPECT_FALSE(testsupport::Catch([&] { ParseAlgorithmText(ZString::FromCString(deep.c_str()), 1); }).thrown);
    const std::string tooDeep = "[" + deep;
    EXPECT_EQ(testsupport::MessageOf([&] { ParseAlgorithmText(ZString::FromCString(tooDeep.c_str()), 1); }),
              "Algorithm groups nested more than 64 deep cannot be accepted.");
    // 100 x 100 x 100 combs: refused by the count before a single node is built.
    const auto counts = testsupport::CountRealtimeViolations(
        [&]
        {
            EXPECT_EQ(testsupport::MessageOf([&] { ParseAlgorithmText("100[100[100comb]]", 1); }),
                      "Algorithm with more than 100000 processors cannot be accepted.");
        });
    EXPECT_LT(counts.allocations, 100);
    // Exactly at the bound is accepted: 10 x (1 + 99 x 101) nodes.
    EXPECT_FALSE(testsupport::Catch([&] { ParseAlgorithmText("10[99[100comb]]", 1); }).thrown);
    EXPECT_EQ(testsupport::MessageOf([&] { ParseAlgorithmText("11[99[100comb]]", 1); }),
              "Algorithm with more than 100000 processors cannot be accepted.");
}

// Random and mutated texts: the parser answers with a tree or a ZException, never anything else; the sanitizer
// build checks that nothing leaks.
TEST(ZAlgorithmParserTest, FuzzedTextsOnlyThrowZException)
{
    const char* seeds[] = {"p[c;c;c;c]a;a",          "stfb(0.5;20)[a;a;d(5)]", "3[cn(0.4;7)[a(0.2;3)];x]",
                           "pw(c;1;2)[c;b(0.3)[a]]", "v(2;0.7)l(-6)lc(0.5)",   "an[an[an[a]]]"};
    const char alphabet[] = "[];()#0123456789acdlpsvbwxnf.-;; ";
    std::mt19937 random(12345);
    int32_t trees = 0;
    for (int32_t round = 0; round < 3000; ++round)
    {
        std::string text = seeds[random() % std::size(seeds)];
        const int32_t edits = 1 + int32_t(random() % 6);
        for (int32_t e = 0; e < edits; ++e)
        {
            const size_t at = text.empty() ? 0 : random() % (text.size() + 1);
            const char c = alphabet[random() % (sizeof(alphabet) - 1)];
            switch (random() % 3)
            {
            case 0:
                text.insert(at, 1, c);
                break;
            case 1:
                if (at < text.size())
                    text.erase(at, 1);
                break;
            default:
                if (at < text.size())
                    text[at] = c;
            }
        }
        try
        {
            auto root = ParseAlgorithmText(ZString::FromCString(text.c_str()), int32_t(random() % 5));
            if (root != nullptr)
            {
                ++trees;
                algotest::Tree tree{std::move(root), {}};
                tree.Configure(algotest::Settings(), 2);
                float left[64] = {1.0f};
                float right[64] = {};
                float* channels[] = {left, right};
                tree.root->Process(channels, channels, 64, 2);
            }
        }
        catch (const ZException&)
        {
        }
    }
    EXPECT_GT(trees, 100);
}
