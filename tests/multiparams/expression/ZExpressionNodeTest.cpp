/*
 * Checks the expression language from its text to its value. Eval and Error compile a text against
 * a context with one variable, x; the first goes on to evaluate the tree, the second returns the
 * message of a failed compilation. Tables of cases fix precedence, tolerances, limits and error
 * texts, while separate tests cover random draws, nesting and length, and evaluation on the audio
 * thread. The last test feeds randomly altered texts through the same two steps.
 */
#include "library/multiparams/expression/ZExpressionNode.h"

#include "library/core/ZException.h"
#include "library/core/ZRandomState.h"
#include "tests/support/ZFuzzRounds.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
// The context is given the address of x, not its value. The parameter lives until the function
// returns, so the pointer is valid for the whole evaluation.
double Eval(const std::string& text, double x = 0)
{
    ZExpression context;
    context.AddVariable("x", &x);
    return CompileExpressionTree(ZString(text.c_str()), context)->Evaluate(context);
}

// Only compiles, never evaluates. An empty result means that the text was accepted; exceptions of
// other types pass through and fail the test.
std::string Error(const std::string& text)
{
    double x = 0;
    ZExpression context;
    context.AddVariable("x", &x);
    try
    {
        CompileExpressionTree(ZString(text.c_str()), context);
    }
    catch (const ZException& e)
    {
        return e.GetMessage().ToUTF8String();
    }
    return {};
}

struct Case
{
    const char* text;
    double x;
    double expected;
};
}

TEST(ZExpressionNode, TheExamplesOfTheLanguage)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Whitespace is dropped before parsing, so "2 3" is 23 and "sqrt 2" is the constant sqrt2. A
    // leading sign binds tighter than a power (-2^2 is 4, 0-2^2 is -4), powers group from the left
    // (2^3^2 is 8^2 = 64) and % comes before * (2*7%4 is 2*3 = 6). Unknown names read 0. Division
    // and logarithms raise a zero to 1e-10, so 1/0 is 1e10 and log10(0) is -10, but inv(0) is not
    // protected and gives infinity.
    const Case cases[] = {
        {"sin(x*pi)*0.5+0.5", 0.5, 1.0},
        {"sqrt 2", 0, std::sqrt(2.0)},
        {"2 3", 0, 23},
        {"xy", 5, 0},
        {"-2^2", 0, 4},
        {"-x^2", 3, 9},
        {"0-2^2", 0, -4},
        {"2^-2", 0, 0.25},
        {"2^-x", 3, 0.125},
        {"2^3^2", 0, 64},
        {"2*7%4", 0, 6},
        {"1?0:1?2:3", 0, 3},
        {"0?1:0?2:3", 0, 3},
        {"x--1", 2, 3},
        {"x---1", 2, 1},
        {"2^-max(1,2)", 0, 4},
        {"2^--x", 1, -0.5},
        {"1/0", 0, 1e10},
        {"0/0", 0, 0},
        {"inv(0)", 0, inf},
        {"sqrt(-4)", 0, 0},
        {"ln(0)", 0, -23.025850929940457},
        {"log10(0)", 0, -10},
        {"log(8,2)", 0, 3},
        {"todb(0)", 0, -200},
        {"round(-2.5)", 0, -2},
        {"sgn(0)", 0, 0},
        {"0.1+0.2==0.3", 0, 1},
        {"!1e-11", 0, 1},
        {"sin(x", 0, 0},
        {"(x+1", 2, 3},
        {"x)", 4, 4},
        {"max(1)2", 0, 2},
        {"E", 0, 0},
        {"1e+5", 0, 100000},
        {"1.2.3", 0, 1.2},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Eval(c.text, c.x), c.expected) << c.text;
    // A negative divisor is raised to 1e-10 as well, so this is not the remainder by 3.
    EXPECT_EQ(Eval("5%-3"), std::fmod(5.0, 1e-10));
}

TEST(ZExpressionNode, EveryOperatorFunctionAndConstant)
{
    // Comparisons allow a small tolerance: 2 - 1e-11 counts as equal to 2, so x<2 is 0 and x>=2 is
    // 1. The range functions clamp, so to01(9,2,6) is 1 and from01(2,2,6) is 6; inside the range
    // to01(3,2,6) is (3 - 2) / 4 = 0.25. A tiny negative divisor keeps its sign: 1/-1e-11 gives
    // -1e10.
    const Case cases[] = {
        {"-x", 2, -2},
        {"!x", 0, 1},
        {"!x", 0.5, 0},
        {"1+x", 2, 3},
        {"5-x", 2, 3},
        {"3*x", 2, 6},
        {"7/x", 2, 3.5},
        {"1/-1e-11", 0, -1e10},
        {"x^3", 2, 8},
        {"7%x", 4, 3},
        {"max(x,3)", 2, 3},
        {"min(x,3)", 2, 2},
        {"limit(x,0,1)", 1.5, 1},
        {"limit(x,0,1)", -0.5, 0},
        {"limit(x,2,1)", 5, 2},  // the lower bound wins
        {"to01(x,2,6)", 3, 0.25},
        {"to01(x,2,6)", 9, 1},
        {"from01(x,2,6)", 0.25, 3},
        {"from01(x,2,6)", 2, 6},
        {"tom11(x,2,6)", 3, -0.5},
        {"fromm11(x,2,6)", 0, 4},
        {"sqrt(x)", 9, 3},
        {"sqr(x)", -3, 9},
        {"abs(x)", -3, 3},
        {"exp(x)", 1, std::exp(1.0)},
        {"sin(x)", 1, std::sin(1.0)},
        {"cos(x)", 1, std::cos(1.0)},
        {"tan(x)", 1, std::tan(1.0)},
        {"sinh(x)", 1, std::sinh(1.0)},
        {"cosh(x)", 1, std::cosh(1.0)},
        {"tanh(x)", 1, std::tanh(1.0)},
        {"inv(x)", 4, 0.25},
        {"asin(x)", 0.5, std::asin(0.5)},
        {"acos(x)", 0.5, std::acos(0.5)},
        {"atan(x)", 0.5, std::atan(0.5)},
        {"ln(x)", 2, std::log(2.0)},
        {"log10(x)", 100, 2},
        {"log(x,10)", 1000, 3},
        {"sgn(x)", -4, -1},
        {"sgn(x)", 4, 1},
        {"floor(x)", -1.5, -2},
        {"ceil(x)", -1.5, -1},
        {"round(x)", 2.5, 3},
        {"rand(0)", 0, 0},
        {"f01(20)", 0, 0},
        {"f01(20000)", 0, 1},
        {"ffrom01(0)", 0, 20},
        {"ffrom01(1)", 0, 20000},
        {"ffrom01(2)", 0, 20000},
        {"todb(x)", 10, 20},
        {"fromdb(x)", 20, 10},
        {"x==2", 2, 1},
        {"x!=2", 2, 0},
        {"x<2", 2 - 1e-11, 0},
        {"x<2", 1.9, 1},
        {"x<=2", 2 + 1e-11, 1},
        {"x>2", 2.1, 1},
        {"x>=2", 2 - 1e-11, 1},
        {"x&&1", 1e-11, 0},
        {"x&&1", 2, 1},
        {"x||0", 0, 0},
        {"x||0", 3, 1},
        {"x^^1", 1, 0},
        {"x^^1", 0, 1},
        {"x?10:20", 1, 10},
        {"x?10:20", 0, 20},
        {"pi", 0, 3.141592653589793},
        {"e", 0, 2.718281828459045},
        {"ln2", 0, 0.6931471805599453},
        {"sqrt2", 0, 1.4142135623730951},
        {"1+2*3-4/2", 0, 5},
        {"1<2&&3<4", 0, 1},
        {"2+3==5", 0, 1},
    };
    // The permitted error grows with the expected value: 1e-9 around zero, but about 10 for the
    // case that expects -1e10.
    for (const Case& c : cases)
        EXPECT_NEAR(Eval(c.text, c.x), c.expected, 1e-9 * (1 + std::fabs(c.expected))) << c.text << " x " << c.x;
    EXPECT_EQ(ZExpressionOperator::Table()[51].Name, std::string(":"));
    // A not-a-number condition selects the third operand.
    EXPECT_EQ(Eval("(0/0*inv(0))?1:2"), 2);
}

// Operands are evaluated from the last to the first. In rand(1)-rand(2) the right-hand call
// therefore takes the first draw and the left-hand one the second; swapping the order would change
// the result for the same seed.
TEST(ZExpressionNode, RandomDrawsFromTheSharedStateLastOperandFirst)
{
    ZRandomState::Set(12345);
    const uint64_t first = ZRandomState::Step(12345);
    const uint64_t second = ZRandomState::Step(first);
    // Mirrors how a draw turns the state into a fraction: the low 16 bits are dropped and the rest
    // is scaled.
    auto fraction = [](uint64_t state) { return double(state >> 16) * 2.3283064370807974e-10; };
    ZRandomState::Set(12345);
    EXPECT_DOUBLE_EQ(Eval("rand(1)-rand(2)"), fraction(second) - 2 * fraction(first));
    // Seeds again so that this expression also begins with the first draw.
    ZRandomState::Set(12345);
    EXPECT_DOUBLE_EQ(Eval("rand(10)"), 10 * fraction(first));
}

TEST(ZExpressionNode, ErrorTexts)
{
    struct ErrorCase
    {
        std::string text;
        std::string message;
    };
    // An exponent needs an explicit sign, so 1e5 fails where 1e+5 compiles, and 2exp(1) fails as a
    // number because its e is taken for an exponent. A closing parenthesis too many is accepted at
    // the very end of a text, as "x)" shows above, but not with more text behind it. Messages
    // quote the text without its whitespace, as the last case shows.
    const ErrorCase cases[] = {
        {"1e5", "Invalid floating point number."},
        {"2e", "Invalid floating point number."},
        {"2exp(1)", "Invalid floating point number."},
        {"sin+1", "Invalid function in 'sin+1'."},
        {"x*", "Not enough arguments for '*' in 'x*'."},
        {"limit", "Invalid function in 'limit'."},
        {"", "Expression '' is empty."},
        {"()", "Expression '()' is empty."},
        {"sin()", "Expression 'sin()' is empty."},
        {"max(1)", "Expression 'max(1)' is empty."},
        {"2#3", "Expression '2#3' could not be completely parsed."},
        {".5", "Expression '.5' could not be completely parsed."},
        {"max(1,2,3)", "Expression 'max(1,2,3)' could not be completely parsed."},
        {"Sin(x)", "Expression 'Sin(x)' could not be completely parsed."},
        {"x)+1", "Expression 'x)+1' terminated before ending."},
        {"1,2", "Expression '1,2' terminated before ending."},
        {"x )+ 1", "Expression 'x)+1' terminated before ending."},
    };
    for (const ErrorCase& c : cases)
        EXPECT_EQ(Error(c.text), c.message) << c.text;
}

TEST(ZExpressionNode, LengthAndNestingAreBounded)
{
    const int depth = ZExpressionNode::kMaxDepth;
    EXPECT_EQ(Eval(std::string(depth - 1, '(') + "x" + std::string(depth - 1, ')'), 3), 3);
    // The missing closing parentheses are no error in themselves, so the depth is the only reason
    // for this text to be refused.
    const std::string deep = std::string(depth + 1, '(') + "x";
    EXPECT_EQ(Error(deep), "Expression '" + deep + "' is nested too deeply.");
    // Operators count as nesting too: a chain of prefix signs, of powers and of arguments.
    const std::string signs = std::string(1000, '!') + "x";
    EXPECT_EQ(Error(signs), "Expression '" + signs + "' is nested too deeply.");
    std::string sum = "x";
    // A sum nests one level deeper with each term. 300 additions are refused while the 200 further
    // down still compile and give 0.5 + 200 = 200.5.
    for (int i = 0; i < 300; ++i)
        sum += "+1";
    EXPECT_FALSE(Error(sum).empty());
    std::string calls = "x";
    for (int i = 0; i < 300; ++i)
        calls = "sin(" + calls + ")";
    EXPECT_FALSE(Error(calls).empty());
    sum = "x";
    for (int i = 0; i < 200; ++i)
        sum += "+1";
    EXPECT_EQ(Eval(sum, 0.5), 200.5);
    // Length: whitespace does not count.
    EXPECT_EQ(Eval(std::string(100000, ' ') + "x", 2), 2);
    EXPECT_EQ(Error(std::string(ZExpressionNode::kMaxLength + 1, '1')), "Expression is longer than 16384 characters.");
    // The four characters of "1e+0" bring this to exactly kMaxLength, which is still accepted; the
    // text before it was one character longer.
    EXPECT_EQ(Eval(std::string(ZExpressionNode::kMaxLength - 4, '0') + "1e+0"), 1);
}

TEST(ZExpressionNode, VariablesReadTheirSlotsAndEvaluationIsRealtimeSafe)
{
    double x = 0, y = 0;
    ZExpression context;
    context.AddVariable("x", &x);
    context.AddVariable("Y", &y);
    // Compiled while both variables are 0 and evaluated after they change, so the result shows
    // that the tree reads the variables at evaluation time. Compilation stays outside the measured
    // expression.
    const auto tree = CompileExpressionTree("x*Y+y", context);
    x = 3, y = 4;
    double result = 0;
    EXPECT_REALTIME_SAFE(result = tree->Evaluate(context));
    EXPECT_EQ(result, 12);  // "y" is not "Y": it reads 0
}

// Mutated texts: each compiles or throws a ZException; whatever compiles evaluates (no crash, no hang, bounded
// memory under the sanitizers). `make fuzz` runs a long budget (AUROVANE_FUZZ_ROUNDS); the regular run 3000.
TEST(ZExpressionFuzz, MutatedTextsCompileOrThrow)
{
    static const char* const kSeeds[] = {"sin(x*pi)*0.5+0.5",
                                         "limit(x,0,1)?to01(x,2,6):-x^2",
                                         "2^-max(1,2)%3",
                                         "log(8,2)+rand(x)",
                                         "((x)))",
                                         "1e+5==x||!x&&x^^1",
                                         "fromm11(x,-1,1)"};
    static const char kAlphabet[] = "0123456789.eE+-*/^%!=<>&|?:(),xXpisnqrtlogmaxdbf ";
    // The fixed seed makes every run produce the same texts in the same order, so a failure can be
    // repeated.
    fuzzrounds::SplitMix64 generator{0xE5};
    auto random = [&] { return generator.Next(); };
    const int64_t rounds = fuzzrounds::Rounds(3000);
    double x = 0.5;
    ZExpression context;
    context.AddVariable("x", &x);
    int64_t compiled = 0;
    for (int64_t round = 0; round < rounds; ++round)
    {
        std::string text = kSeeds[random() % std::size(kSeeds)];
        const int edits = 1 + int(random() % 8);
        for (int e = 0; e < edits; ++e)
        {
            // The position may equal the length, which lets an insertion append at the end.
            // Erasing and overwriting need an existing character and check for that themselves.
            const size_t at = text.empty() ? 0 : random() % (text.size() + 1);
            const char c = kAlphabet[random() % (sizeof(kAlphabet) - 1)];
            switch (random() % 4)
            {
            case 0:
                text.insert(at, 1, c);
                break;
            case 1:
                if (!text.empty() && at < text.size())
                    text.erase(at, 1);
                break;
            case 2:
                if (at < text.size())
                    text[at] = c;
                break;
            default:
                // Repeats a piece: long and deep texts.
                if (!text.empty())
                {
                    const size_t from = random() % text.size();
                    const std::string piece = text.substr(from, 1 + random() % 6);
                    // One edit can add up to 399 pieces of at most six characters. The bound of
                    // 20000 lies above the 16384 that the compiler accepts, so several such edits
                    // can also produce texts that are too long.
                    for (int k = int(random() % 400); k > 0 && text.size() < 20000; --k)
                        text.insert(at <= text.size() ? at : text.size(), piece);
                }
                break;
            }
        }
        // Only ZException counts as a proper refusal; an exception of another type leaves the loop
        // and fails the test.
        try
        {
            const auto tree = CompileExpressionTree(ZString(text.c_str()), context);
            // Gives x a value from -10.00 to 10.00 after compiling; the tree sees it through the
            // address registered in the context.
            x = double(int64_t(random() % 2001) - 1000) / 100.0;
            const double value = tree->Evaluate(context);
            (void)value;
            ++compiled;
        }
        catch (const ZException&)
        {
        }
    }
    // Guards against a test in which every text is refused and nothing is ever evaluated.
    EXPECT_GT(compiled, 0);
}
