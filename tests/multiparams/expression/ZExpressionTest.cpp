/*
 * Compiles short formula texts and checks the value, the error message or the refusal that comes
 * back. Variables are bound by address in a table, the table compiles a text into a program, and
 * the program reads those addresses when it is evaluated, so a bound double has to outlive the
 * evaluation. Two helpers serve the plain cases: one hands back a value, the other the message of
 * the exception. The later tests turn to nesting limits, programs kept per text and used from
 * several threads, and random input.
 */
#include "library/multiparams/expression/ZExpression.h"

#include "library/core/ZException.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{
double Eval(const char* text, double x = 0)
{
    ZExpression bindings;
    // Binds the address of the by-value parameter. This holds because the program is compiled and
    // evaluated within the return statement, while x still exists.
    bindings.AddVariable("x", &x);
    return ZExpression::Compile(text, bindings)->Evaluate();
}

// Gives the message of the ZException, or an empty string when the text compiled. Tests that care
// only about a refusal therefore ask for a non-empty result.
std::string CompileError(const std::string& text)
{
    double x = 0;
    ZExpression bindings;
    bindings.AddVariable("x", &x);
    try
    {
        ZExpression::Compile(ZString(text.c_str()), bindings);
    }
    catch (const ZException& e)
    {
        return e.GetMessage().ToUTF8String();
    }
    return {};
}
}

TEST(ZExpression, EvaluatesArithmeticWithPrecedence)
{
    struct Case
    {
        const char* text;
        double x;
        double expected;
    };
    // Some rows pin down how a text is grouped: -2^2 is -(2^2) = -4, so the power binds tighter
    // than the sign, and 2^3^2 is 2^(3^2) = 2^9 = 512, so powers group from the right. "X*2" shows
    // that names ignore case, and round(2.5) = 3 that this half goes up.
    const Case cases[] = {
        {"x", 0.25, 0.25},
        {"2*x", 0.8, 1.6},
        {"1+2*3", 0, 7},
        {"(1+2)*3", 0, 9},
        {"-2^2", 0, -4},
        {"2^3^2", 0, 512},
        {"2^-1", 0, 0.5},
        {" 1 + x / 4 ", 2, 1.5},
        {"X*2", 3, 6},
        {"7%3", 0, 1},
        {"x>0.5", 0.6, 1},
        {"x<=0.5", 0.6, 0},
        {"x==1", 1, 1},
        {"x!=1", 1, 0},
        {"min(x,0.3)", 0.5, 0.3},
        {"max(x,0.3)", 0.5, 0.5},
        {"clamp(x,0,1)", 1.7, 1},
        {"if(x>0.5,10,20)", 0.2, 20},
        {"sqrt(16)", 0, 4},
        {"abs(-x)", 3, 3},
        {"floor(2.7)+ceil(2.2)", 0, 5},
        {"pow(2,10)", 0, 1024},
        {"log10(1000)", 0, 3},
        {"ln(e)", 0, 1},
        {"sin(pi/2)", 0, 1},
        {".5+1e-1", 0, 0.6},
        {"2.5E2", 0, 250},
        {"frac(1.25)", 0, 0.25},
        {"sign(-3)", 0, -1},
        {"round(2.5)", 0, 3},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Eval(c.text, c.x), c.expected, 1e-12) << c.text;
}

TEST(ZExpression, UndefinedResultsAreZeroAtRunTime)
{
    // With x = 0 these reach infinity or NaN in plain floating point: a division or remainder by
    // zero, ln(0), the root of -1, an overflow past the largest double, and an arcsine outside
    // -1..1. Each has to come out as exactly 0.
    const char* texts[] = {"1/x", "x%0", "ln(x)", "sqrt(x-1)", "10^1000", "asin(2)"};
    for (const char* text : texts)
        EXPECT_EQ(Eval(text, 0), 0.0) << text;
    // Division by zero inside a larger sum gives 0 for that part only.
    EXPECT_EQ(Eval("1/x + 2", 0), 2.0);
    // With x = 1 the divisor is 0 only after the subtraction, so the zero cannot be seen in the
    // text; the quotient counts as 0 and 5 remains.
    EXPECT_EQ(Eval("1/(x-x)+5", 1), 5.0);
}

TEST(ZExpression, ErrorsAtCompileTime)
{
    EXPECT_EQ(CompileError("x+1)"), "Expression 'x+1)' terminated before ending.");
    EXPECT_EQ(CompileError("y*2"), "Unknown variable 'y' in expression 'y*2'.");
    EXPECT_EQ(CompileError("foo(x)"), "Unknown function 'foo' in expression 'foo(x)'.");
    EXPECT_EQ(CompileError("min(x)"), "Function 'min' takes 2 arguments.");
    EXPECT_EQ(CompileError(""), "Expression is empty.");
    // From here on only the refusal is checked, so the wording of these messages may change
    // freely.
    EXPECT_FALSE(CompileError("(x+1").empty());
    EXPECT_FALSE(CompileError("x*").empty());
    EXPECT_FALSE(CompileError(".").empty());
    EXPECT_FALSE(CompileError("x$2").empty());
}

TEST(ZExpression, NestingAndLengthAreBounded)
{
    // Deep nesting is refused at compile time instead of overflowing the stack.
    const std::string deep = std::string(10000, '(') + "x" + std::string(10000, ')');
    EXPECT_EQ(CompileError(deep), "Expression '" + deep + "' is nested too deeply.");
    // A chain of signs nests without any parenthesis, so counting parentheses alone would not
    // bound the depth.
    EXPECT_FALSE(CompileError(std::string(5000, '-') + "x").empty());
    std::string power = "x";
    // Each turn puts "1^" in front. As powers group from the right, the text becomes
    // 1^(1^(...^x)), one level deeper per turn.
    for (int i = 0; i < 200; ++i)
        power = "1^" + power;
    EXPECT_FALSE(CompileError(power).empty());
    // Within the bounds: a long flat sum compiles and evaluates.
    std::string sum = "x";
    // 2000 additions on one level show that the limit concerns depth and not length. 0.5 + 2000 is
    // exact in a double, so the comparison can be exact too.
    for (int i = 0; i < 2000; ++i)
        sum += "+1";
    EXPECT_EQ(Eval(sum.c_str(), 0.5), 2000.5);
    // Built from kMaxDepth, so this case moves along when the limit is changed.
    std::string nested =
        std::string(ZExpression::kMaxDepth / 2, '(') + "x" + std::string(ZExpression::kMaxDepth / 2, ')');
    EXPECT_EQ(Eval(nested.c_str(), 3), 3);
}

TEST(ZExpression, BindingsReadTheirSlotsAtEvaluation)
{
    double x = 0, p1 = 0, mp3 = 0;
    ZExpression bindings;
    bindings.ResizeVariables(3);
    bindings.AddVariable("x", &x);
    bindings.AddVariable("p1", &p1);
    bindings.AddVariable("mp3", &mp3);
    // The slots are still 0 here. A program that copied them while compiling would give 0 instead
    // of 1 + 3 * 2 = 7 below.
    auto program = bindings.Compile("mp3 + p1 * x");
    x = 2, p1 = 3, mp3 = 1;
    double result = 0;
    // Only the evaluation runs inside the probe; compiling and the checks stay outside, so they do
    // not count against it.
    const auto counts = testsupport::CountRealtimeViolations([&] { result = program->Evaluate(); });
    EXPECT_TRUE(counts.Clean()) << counts;
    EXPECT_EQ(result, 7);
    // The lookup ignores case and returns the bound address itself; an unknown name gives null.
    EXPECT_EQ(bindings.FindVariable("MP3"), &mp3);
    EXPECT_EQ(bindings.FindVariable("p2"), nullptr);
}

// A text compiled again (its program taken from the ones kept for the process) reads the slots of the table it is
// compiled against, by name: tables of other slots, of the same names in another order, of one slot bound to two
// names and then to one each, with a name more or a renamed one; blanks that leave the same text, and a text
// that fails fails again.
TEST(ZExpression, TextsCompiledAgainBindTheirOwnTablesSlots)
{
    struct Table
    {
        std::vector<std::string> names;
        std::vector<int32_t> slots;  // which of the six values each name reads
        const char* text;
        double expected;  // with the values 1, 2, 4, 8, 16, 32
    };
    // The values follow from the slots. In the second row x = 8, p1 = 16 and mp3 = 32, so 32 + 16
    // * 8 + 0.5 = 160.5; in the third mp3 = 1, x = 2 and p1 = 4, so 1 + 4 * 2 + 0.5 = 9.5. A
    // program still tied to an earlier table's slots or order would miss these numbers. A negative
    // expected value marks a text that must fail, here because mp3 is not bound.
    const Table tables[] = {
        {{"x", "p1", "mp3"}, {0, 1, 2}, "mp3 + p1 * x + 0.5", 6.5},
        {{"x", "p1", "mp3"}, {3, 4, 5}, "mp3 + p1 * x + 0.5", 160.5},
        {{"mp3", "x", "p1"}, {0, 1, 2}, "mp3 + p1 * x + 0.5", 9.5},
        {{"x", "p1", "mp3"}, {0, 0, 2}, "mp3 + p1 * x + 0.5", 5.5},
        {{"x", "p1", "mp3"}, {1, 3, 5}, " mp3 +p1* x+0.5 ", 48.5},
        {{"x", "p1", "mp3", "p2"}, {0, 1, 2, 3}, "mp3 + p1 * x + 0.5", 6.5},
        {{"x", "p1", "mp4"}, {0, 1, 2}, "mp3 + p1 * x + 0.5", -1},
        {{"x", "P1", "mp3"}, {4, 1, 2}, "mp3 + p1 * x + 0.5", 36.5},
        {{"x", "p1", "mp3"}, {0, 1, 2}, "mp3 + p1 * x + 0.5", 6.5},
    };
    // In the second pass each text, the failing one included, has been compiled before.
    for (int32_t pass = 0; pass < 2; ++pass)
        for (const Table& t : tables)
        {
            double values[6] = {1, 2, 4, 8, 16, 32};
            ZExpression bindings;
            bindings.ResizeVariables(int32_t(t.names.size()));
            for (size_t i = 0; i < t.names.size(); ++i)
                bindings.AddVariable(ZString(t.names[i].c_str()), &values[t.slots[i]]);
            if (t.expected < 0)
            {
                EXPECT_THROW(bindings.Compile(t.text), ZException);
                continue;
            }
            const auto program = bindings.Compile(t.text);
            EXPECT_EQ(program->Evaluate(), t.expected) << t.text << " " << t.names[0] << " " << t.slots[0];
            // The first name of every table that compiles occurs in the expression, so raising its
            // slot has to change the result.
            values[t.slots[0]] += 64.0;  // the program reads its slots at evaluation
            EXPECT_NE(program->Evaluate(), t.expected) << t.text;
        }
}

// Threads compiling the same texts at once, each against its own tables: the first compile of a text and the
// copies taken of it meet in the kept programs.
TEST(ZExpression, RaceTextsCompiledOnSeveralThreadsAtOnce)
{
    const char* texts[] = {"x * 3 + p2 - 0.75", "max(p2, x) / 4", "p2 ^ 2 + x * 0.125", "if(x > p2, x, p2) + 1.5"};
    // The threads only count mismatches; the one expectation is checked after all of them have
    // been joined.
    std::atomic<int32_t> wrong{0};
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int32_t round = 0; round < 50; ++round)
                    for (int32_t k = 0; k < 4; ++k)
                    {
                        double x = double(t + round), p2 = double(k);
                        ZExpression bindings;
                        bindings.ResizeVariables(2);
                        bindings.AddVariable("x", &x);
                        bindings.AddVariable("p2", &p2);
                        // The constants and divisors are sums of powers of two and the inputs are
                        // small whole numbers, so these results are exact and can be compared
                        // without a tolerance.
                        const double expected[] = {x * 3 + p2 - 0.75, std::max(p2, x) / 4, p2 * p2 + x * 0.125,
                                                   (x > p2 ? x : p2) + 1.5};
                        // Adding t lets each thread start with a different text, while within a
                        // round every thread still compiles all four.
                        if (bindings.Compile(texts[(k + t) % 4])->Evaluate() != expected[(k + t) % 4])
                            ++wrong;
                    }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(ZExpression, FuzzedTextsNeverCrash)
{
    const char alphabet[] = "x0123456789.+-*/%^()<>=!,eEpisnmaxcl ";
    // A fixed start value gives the same texts in every run, so a failure can be repeated.
    uint64_t state = 12345;
    int compiled = 0;
    for (int round = 0; round < 3000; ++round)
    {
        std::string text;
        state = (state * 25214903917ull + 11) & ((1ull << 48) - 1);
        // The low 16 bits are dropped because they repeat after short periods in a generator taken
        // modulo a power of two. Lengths run from 1 to 24.
        const int length = int((state >> 16) % 24) + 1;
        for (int i = 0; i < length; ++i)
        {
            state = (state * 25214903917ull + 11) & ((1ull << 48) - 1);
            // The - 1 leaves out the terminating null of the array, which would otherwise cut
            // texts short.
            text += alphabet[(state >> 16) % (sizeof(alphabet) - 1)];
        }
        double x = 0.5;
        ZExpression bindings;
        bindings.AddVariable("x", &x);
        try
        {
            const double v = ZExpression::Compile(ZString(text.c_str()), bindings)->Evaluate();
            EXPECT_TRUE(std::isfinite(v)) << text;
            ++compiled;
        }
        catch (const ZException&)
        {
        }
    }
    // Without this the test would also pass if every text were refused and nothing were evaluated.
    EXPECT_GT(compiled, 0);
}
