/*
 * Turns a formula text into a postfix program and evaluates it on a stack of doubles. ZExpression
 * holds names bound to double slots. Compile strips the blanks, looks for a kept program with the
 * same text, names and decimal point, and otherwise runs ZExpressionCompiler, whose recursive
 * descent emits the instructions in evaluation order. Variables have to be added before Compile,
 * because the program takes over their slot pointers; Evaluate then reads the slots afresh on each
 * run. Errors in the text are thrown while compiling, whereas Evaluate is noexcept and turns a
 * result that is not finite into 0.
 */
#include "library/multiparams/expression/ZExpression.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZKeptList.h"
#include "library/core/strings/ZFormatter.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The argument count does two jobs in the compiler: it checks a call and selects the instruction,
// and so which of Call1, Call2 and Call3 runs.
struct FunctionInfo
{
    const char* name;
    uint8_t arguments;
};

// The index into this table is the instruction's function number.
constexpr FunctionInfo kFunctions[] = {
    {"sin", 1},  {"cos", 1},  {"tan", 1},  {"asin", 1},  {"acos", 1},  {"atan", 1},  {"sinh", 1},
    {"cosh", 1}, {"tanh", 1}, {"exp", 1},  {"ln", 1},    {"log", 1},   {"log10", 1}, {"log2", 1},
    {"sqrt", 1}, {"abs", 1},  {"sign", 1}, {"floor", 1}, {"ceil", 1},  {"round", 1}, {"frac", 1},
    {"min", 2},  {"max", 2},  {"pow", 2},  {"atan2", 2}, {"clamp", 3}, {"if", 3},
};
// The count follows the table, but the case labels below are written by hand: 0 to 20 take one
// argument, 21 to 24 two, 25 and 26 three. A row inserted in the middle shifts the numbers behind
// it, and the labels have to move along.
constexpr int32_t kFunctionCount = int32_t(sizeof(kFunctions) / sizeof(kFunctions[0]));

bool IsNameStart(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char16_t c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char16_t c) { return c >= '0' && c <= '9'; }

// Case is ignored, so "SIN" and "sin" name the same function.
bool NameEquals(const ZString& name, const char* literal)
{
    return name.EqualsNoCase(ZString::Literal(literal, int32_t(std::char_traits<char>::length(literal))));
}

// NaN and both infinities become 0, so ln(0) and sqrt(-1) evaluate to 0 and don't spread through
// the rest of the formula.
double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

// Arguments outside a function's domain are not tested here; Evaluate passes the result through
// Finite.
double Call1(uint8_t f, double a)
{
    switch (f)
    {
    case 0:
        return std::sin(a);
    case 1:
        return std::cos(a);
    case 2:
        return std::tan(a);
    case 3:
        return std::asin(a);
    case 4:
        return std::acos(a);
    case 5:
        return std::atan(a);
    case 6:
        return std::sinh(a);
    case 7:
        return std::cosh(a);
    case 8:
        return std::tanh(a);
    case 9:
        return std::exp(a);
    case 10:
    // "ln" and "log" are both the natural logarithm: log(100) is about 4.605, while log10(100) is
    // 2.
    case 11:
        return std::log(a);
    case 12:
        return std::log10(a);
    case 13:
        return std::log2(a);
    case 14:
        return std::sqrt(a);
    case 15:
        return std::fabs(a);
    case 16:
        return a > 0 ? 1.0 : (a < 0 ? -1.0 : 0.0);
    case 17:
        return std::floor(a);
    case 18:
        return std::ceil(a);
    case 19:
        return std::round(a);
    case 20:
        // Measured from the floor, so a negative input gives a positive fraction: frac(-1.25) =
        // -1.25 + 2 = 0.75.
        return a - std::floor(a);
    default:
        return 0;
    }
}

double Call2(uint8_t f, double a, double b)
{
    switch (f)
    {
    case 21:
        return a < b ? a : b;
    case 22:
        return a > b ? a : b;
    case 23:
        return std::pow(a, b);
    case 24:
        return std::atan2(a, b);
    default:
        return 0;
    }
}

double Call3(uint8_t f, double a, double b, double c)
{
    switch (f)
    {
    case 25:
        // The arguments are value, low, high. The low bound is tested first and wins when the
        // bounds are reversed: clamp(0, 5, 1) is 5.
        return a < b ? b : (a > c ? c : a);
    case 26:
        // Only selects: both branches were already evaluated onto the stack, as the program has no
        // jumps.
        return a != 0 ? b : c;
    default:
        return 0;
    }
}
}

// Recursive descent over the blank-free text, emitting postfix code and tracking both the nesting
// depth (bounded, so no text can overflow the native stack) and the evaluation stack height.
class ZExpressionCompiler
{
public:
    ZExpressionCompiler(const ZString& text, const ZExpression& bindings, ZExpressionProgram& program,
                        std::vector<int32_t>& bindingOf)
        : text_(text), bindings_(bindings), code_(program.code_), bindingOf_(bindingOf)
    {
    }

    // The whole text must be consumed. In "1)" the expression ends before the bracket, and the
    // rest raises the error.
    void Run()
    {
        if (text_.Length() == 0)
            Fail("Expression is empty.");
        Comparison();
        if (pos_ < text_.Length())
        {
            ZFormatter f("Expression '{0}' terminated before ending.");
            f.AppendString(text_);
            throw ZExceptionFromFormatter(ZString(), f, kErrorGeneral);
        }
    }

private:
    // Past the end it returns 0, which matches no operator, digit or name character, so the
    // parsing loops stop without a length test of their own.
    char16_t Peek(int32_t ahead = 0) const
    {
        const int32_t i = pos_ + ahead;
        return i < text_.Length() ? text_[i] : char16_t(0);
    }

    // The position counts from 1 in the blank-free text, not in the text as typed: "1 + * 2" is
    // read as "1+*2" and fails at position 3.
    [[noreturn]] void Fail(const char* pattern)
    {
        ZFormatter f(ZString::Literal(pattern, int32_t(std::char_traits<char>::length(pattern))));
        f.AppendString(text_);
        f.AppendInteger(pos_ + 1);
        throw ZExceptionFromFormatter(ZString(), f, kErrorGeneral);
    }

    // Unary and Call both enter, and each recursion of the grammar passes through Unary. "((1))"
    // reaches depth 3, and a function call adds a level of its own.
    void Enter()
    {
        if (++depth_ > ZExpression::kMaxDepth)
            Fail("Expression '{0}' is nested too deeply.");
    }
    void Leave() { --depth_; }

    // Appends the instruction and its binding together, so that both vectors share one index.
    // stackChange replays the effect on the evaluation stack: for "1+2*3" the height goes 1, 2, 3,
    // 2, 1. The program runs straight through, so the height checked here is the one Evaluate
    // reaches.
    void Emit(ZExpressionProgram::Op op, int32_t stackChange, uint8_t function = 0, double constant = 0,
              const double* slot = nullptr, int32_t binding = -1)
    {
        code_.push_back(ZExpressionProgram::Instruction{op, function, constant, slot});
        bindingOf_.push_back(binding);
        height_ += stackChange;
        if (height_ > ZExpression::kMaxStack)
            Fail("Expression '{0}' is too long.");
    }

    // The loosest level, grouping from the left with results of 1 or 0: 3>2>1 is (3>2)>1, that is
    // 1>1, which gives 0.
    void Comparison()
    {
        Additive();
        for (;;)
        {
            ZExpressionProgram::Op op;
            const char16_t c = Peek(), d = Peek(1);
            int32_t length = 1;
            // The two-character operators are tried first; otherwise "<=" would be taken as "<"
            // and its "=" would fail as an operand. A single "=" is no operator and ends the
            // comparison.
            if (c == '<' && d == '=')
                op = ZExpressionProgram::kLessEqual, length = 2;
            else if (c == '>' && d == '=')
                op = ZExpressionProgram::kGreaterEqual, length = 2;
            else if (c == '=' && d == '=')
                op = ZExpressionProgram::kEqual, length = 2;
            else if (c == '!' && d == '=')
                op = ZExpressionProgram::kNotEqual, length = 2;
            else if (c == '<')
                op = ZExpressionProgram::kLess;
            else if (c == '>')
                op = ZExpressionProgram::kGreater;
            else
                return;
            pos_ += length;
            Additive();
            Emit(op, -1);
        }
    }

    // Both operands are emitted before their operator, and the loop groups from the left: 10-4-3
    // is (10-4)-3 = 3.
    void Additive()
    {
        Term();
        while (Peek() == '+' || Peek() == '-')
        {
            const auto op = Peek() == '+' ? ZExpressionProgram::kAdd : ZExpressionProgram::kSub;
            ++pos_;
            Term();
            Emit(op, -1);
        }
    }

    void Term()
    {
        Unary();
        while (Peek() == '*' || Peek() == '/' || Peek() == '%')
        {
            const char16_t c = Peek();
            const auto op =
                c == '*' ? ZExpressionProgram::kMul : (c == '/' ? ZExpressionProgram::kDiv : ZExpressionProgram::kMod);
            ++pos_;
            Unary();
            Emit(op, -1);
        }
    }

    // A sign applies to the whole power behind it, since the recursion parses the power before
    // kNeg is emitted: -2^2 is -4. The exponent goes through Unary as well, so 2^3^2 is 2^9 = 512.
    void Unary()
    {
        Enter();
        if (Peek() == '-')
        {
            ++pos_;
            Unary();
            Emit(ZExpressionProgram::kNeg, 0);
        }
        else if (Peek() == '+')
        {
            ++pos_;
            Unary();
        }
        else
        {
            Primary();
            if (Peek() == '^')
            {
                ++pos_;
                Unary();  // right-associative; 2^-1 allowed
                Emit(ZExpressionProgram::kPow, -1);
            }
        }
        Leave();
    }

    void Number()
    {
        const int32_t start = pos_;
        while (IsDigit(Peek()))
            ++pos_;
        if (Peek() == '.')
        {
            ++pos_;
            while (IsDigit(Peek()))
                ++pos_;
        }
        // A lone point is refused, while "5." and ".5" both pass.
        if (pos_ - start == 1 && text_[start] == '.')
            Fail("Syntax error in expression '{0}' at position {1}.");
        // The letter counts as an exponent only when a digit follows, with or without a sign. In
        // "2e" the number ends at 2, and the leftover letter makes Run fail.
        if ((Peek() == 'e' || Peek() == 'E') &&
            (IsDigit(Peek(1)) || ((Peek(1) == '-' || Peek(1) == '+') && IsDigit(Peek(2)))))
        {
            pos_ += 2;
            while (IsDigit(Peek()))
                ++pos_;
        }
        // strtod reads with the decimal point of the current locale, which is why Compile makes
        // that character part of the key of a kept program.
        const std::string digits = text_.Mid(start, pos_ - start).ToUTF8String();
        Emit(ZExpressionProgram::kConst, 1, 0, std::strtod(digits.c_str(), nullptr));
    }

    void Primary()
    {
        const char16_t c = Peek();
        if (IsDigit(c) || c == '.')
            return Number();
        if (c == '(')
        {
            ++pos_;
            Comparison();
            if (Peek() != ')')
                Fail("Syntax error in expression '{0}' at position {1}: ')' expected.");
            ++pos_;
            return;
        }
        if (!IsNameStart(c))
            Fail("Syntax error in expression '{0}' at position {1}.");
        const int32_t start = pos_;
        while (IsNameChar(Peek()))
            ++pos_;
        const ZString name = text_.Mid(start, pos_ - start);
        // An opening bracket decides for a function before the variables are searched, so a
        // variable may share its name with a function.
        if (Peek() == '(')
            return Call(name);
        // Bindings come before the constants: a variable named "e" or "pi" hides the constant.
        if (const int32_t binding = bindings_.FindVariableIndex(name); binding >= 0)
            return Emit(ZExpressionProgram::kVar, 1, 0, 0, bindings_.slots_[size_t(binding)], binding);
        if (NameEquals(name, "pi"))
            return Emit(ZExpressionProgram::kConst, 1, 0, 3.14159265358979323846);
        if (NameEquals(name, "e"))
            return Emit(ZExpressionProgram::kConst, 1, 0, 2.71828182845904523536);
        ZFormatter f("Unknown variable '{0}' in expression '{1}'.");
        f.AppendString(name);
        f.AppendString(text_);
        throw ZExceptionFromFormatter(ZString(), f, kErrorGeneral);
    }

    void Call(const ZString& name)
    {
        int32_t function = -1;
        for (int32_t i = 0; i < kFunctionCount && function < 0; ++i)
            if (NameEquals(name, kFunctions[i].name))
                function = i;
        if (function < 0)
        {
            ZFormatter f("Unknown function '{0}' in expression '{1}'.");
            f.AppendString(name);
            f.AppendString(text_);
            throw ZExceptionFromFormatter(ZString(), f, kErrorGeneral);
        }
        ++pos_;  // '('
        Enter();
        int32_t count = 0;
        // An empty list skips the loop and leaves count at 0, so "sin()" is reported as a wrong
        // number of arguments.
        if (Peek() != ')')
        {
            for (;;)
            {
                Comparison();
                ++count;
                if (Peek() != ',')
                    break;
                ++pos_;
            }
        }
        if (Peek() != ')')
            Fail("Syntax error in expression '{0}' at position {1}: ')' expected.");
        ++pos_;
        Leave();
        const int32_t expected = kFunctions[function].arguments;
        if (count != expected)
        {
            ZFormatter f("Function '{0}' takes {1} arguments.");
            f.AppendString(name);
            f.AppendInteger(expected);
            throw ZExceptionFromFormatter(ZString(), f, kErrorGeneral);
        }
        const auto op = expected == 1 ? ZExpressionProgram::kCall1
                                      : (expected == 2 ? ZExpressionProgram::kCall2 : ZExpressionProgram::kCall3);
        // The arguments are replaced by one result, so a function of three lowers the height by 2.
        Emit(op, 1 - expected, uint8_t(function));
    }

    const ZString& text_;
    const ZExpression& bindings_;
    std::vector<ZExpressionProgram::Instruction>& code_;
    std::vector<int32_t>& bindingOf_;  // per instruction, the binding its slot is; -1 without one
    int32_t pos_ = 0;
    int32_t depth_ = 0;
    int32_t height_ = 0;
};

// Reserves room only; the list stays without entries until AddVariable fills it. A negative n
// reserves nothing.
void ZExpression::ResizeVariables(int32_t n)
{
    Clear();
    names_.reserve(size_t(n > 0 ? n : 0));
    slots_.reserve(size_t(n > 0 ? n : 0));
}

// The slot is kept as a bare pointer and read by Evaluate, so it has to outlive the programs
// compiled with it.
void ZExpression::AddVariable(const ZString& name, double* slot)
{
    names_.push_back(name.Length() > kMaxNameLength ? name.Left(kMaxNameLength) : name);
    slots_.push_back(slot);
}

// Ignores case; of two equal names the one added first is found.
int32_t ZExpression::FindVariableIndex(const ZString& name) const
{
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i].EqualsNoCase(name))
            return int32_t(i);
    return -1;
}

double* ZExpression::FindVariable(const ZString& name) const
{
    const int32_t i = FindVariableIndex(name);
    return i >= 0 ? slots_[size_t(i)] : nullptr;
}

namespace
{
// Programs kept by their blank-free text, the bindings' names and the decimal point the numbers were read
// with: the program depends on these alone, its slots on where each name is bound (every instance's links
// compile the same few texts again and again). Bounded: past the limit a text is compiled and not kept; a text
// that fails is never kept (it is compiled again, to throw again).
struct KeptProgram
{
    // The text, the names and the decimal point form the key. The order of the names counts,
    // because bindingOf holds positions in that list.
    ZString text;
    std::vector<ZString> names;
    char decimalPoint = 0;
    std::vector<ZExpressionProgram::Instruction> code;  // the slots of those with a binding left null
    std::vector<int32_t> bindingOf;
};

constexpr size_t kKeptProgramLimit = 64;
}  // namespace

std::unique_ptr<ZExpressionProgram> ZExpression::Compile(const ZString& text, const ZExpression& bindings)
{
    ZString compact;
    for (int32_t i = 0; i < text.Length(); ++i)
        if (text[i] > 32)
            compact.Append(text[i]);
    auto program = std::make_unique<ZExpressionProgram>();
    const char* point = std::localeconv()->decimal_point;
    const char decimalPoint = point != nullptr ? point[0] : '.';
    const auto matches = [&](const KeptProgram& k)
    { return k.decimalPoint == decimalPoint && k.text == compact && k.names == bindings.names_; };
    const auto take = [&](const KeptProgram& k)
    {
        // The kept code is copied, and each variable instruction then gets the slot of these
        // bindings, so two instances share a text but read their own values.
        program->code_ = k.code;
        for (size_t i = 0; i < k.code.size(); ++i)
            if (k.bindingOf[i] >= 0)
                program->code_[i].slot = bindings.slots_[size_t(k.bindingOf[i])];
    };
    ZKeptList<KeptProgram, kKeptProgramLimit>& kept = ZKeptList<KeptProgram, kKeptProgramLimit>::ForProcess();
    if (kept.FindAndUse(matches, take))
        return program;
    std::vector<int32_t> bindingOf;
    ZExpressionCompiler(compact, bindings, *program, bindingOf).Run();
    program->code_.shrink_to_fit();
    kept.Keep(matches,
              [&]
              {
                  KeptProgram k{compact.Owned(), {}, decimalPoint, program->code_, bindingOf};
                  k.names.reserve(bindings.names_.size());
                  for (const ZString& name : bindings.names_)
                      k.names.push_back(name.Owned());
                  // A slot belongs to the instance that compiled first, so the kept copy must not
                  // hold on to it; take fills the gaps before a program is handed out.
                  for (size_t i = 0; i < k.code.size(); ++i)
                      if (k.bindingOf[i] >= 0)
                          k.code[i].slot = nullptr;
                  return k;
              });
    return program;
}

double ZExpressionProgram::Evaluate() const noexcept
{
    // A local array, so evaluation allocates nothing. Emit refused programs higher than kMaxStack,
    // so there is no bounds test below.
    double stack[ZExpression::kMaxStack + 1];
    int32_t top = -1;
    for (const Instruction& in : code_)
    {
        switch (in.op)
        {
        case kConst:
            stack[++top] = in.constant;
            break;
        case kVar:
            stack[++top] = *in.slot;
            break;
        case kNeg:
            stack[top] = -stack[top];
            break;
        case kCall1:
            stack[top] = Finite(Call1(in.function, stack[top]));
            break;
        case kCall2:
            --top;
            // Arguments were pushed from left to right: after top is lowered, the first lies at
            // top and the second just above it. The result overwrites the first.
            stack[top] = Finite(Call2(in.function, stack[top], stack[top + 1]));
            break;
        case kCall3:
            top -= 2;
            stack[top] = Finite(Call3(in.function, stack[top], stack[top + 1], stack[top + 2]));
            break;
        default:
        {
            // The right operand was pushed last and comes off first; subtraction, division and the
            // comparisons depend on this order.
            const double b = stack[top--];
            const double a = stack[top];
            double r = 0;
            switch (in.op)
            {
            case kAdd:
                r = a + b;
                break;
            case kSub:
                r = a - b;
                break;
            case kMul:
                r = a * b;
                break;
            case kDiv:
                r = b != 0 ? a / b : 0.0;
                break;
            case kMod:
                // fmod keeps the sign of the left operand: -7 % 3 is -1. A zero divisor gives 0,
                // as in division.
                r = b != 0 ? std::fmod(a, b) : 0.0;
                break;
            case kPow:
                r = std::pow(a, b);
                break;
            case kLess:
                r = a < b;
                break;
            case kLessEqual:
                r = a <= b;
                break;
            case kGreater:
                r = a > b;
                break;
            case kGreaterEqual:
                r = a >= b;
                break;
            case kEqual:
                r = a == b;
                break;
            case kNotEqual:
                r = a != b;
                break;
            default:
                break;
            }
            // Applied after each operator, not just at the end: 10^400 overflows to infinity and
            // becomes 0, so 10^400+5 gives 5.
            stack[top] = Finite(r);
        }
        }
    }
    // A compiled formula leaves exactly one value, at index 0; a program without instructions
    // leaves top at -1 and returns 0. Finite is needed once more because kVar and kNeg pass a
    // slot's value on unchecked.
    return top == 0 ? Finite(stack[0]) : 0.0;
}
