/*
 * Turns the text of an expression into a tree of nodes with an operator-precedence parser, and
 * evaluates the operator nodes of that tree. CompileExpressionTree strips blanks and hands the
 * text to an ExpressionParser, which keeps operands and waiting operators on two stacks and starts
 * a nested parser for each bracket and function argument. The nested parsers share one read
 * position, so a parent resumes just behind what its child consumed. The operator table drives
 * both halves: its precedences decide when Reduce builds a node, and its function pointers do the
 * arithmetic in Evaluate.
 */
#include "library/multiparams/expression/ZExpressionNode.h"

#include "library/core/ZException.h"
#include "library/core/ZRandomState.h"
#include "library/core/strings/ZFormatter.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Tolerance of the truth tests and comparisons, and the floor for divisors and logarithm
// arguments. With it 1/0 gives 1e10 instead of infinity, and 0.1+0.2 == 0.3 holds.
constexpr double kExprTiny = 1e-10;

// When either argument is NaN the comparison is false and the second argument comes back, so the
// order of the arguments matters here and in ExprMax.
double ExprMin(double p, double q) { return p < q ? p : q; }
double ExprMax(double p, double q) { return p > q ? p : q; }
// NaN becomes 1, because ExprMin(NaN, 1.0) returns its second argument. This is what to01 yields
// for 0/0, when value and both bounds are equal.
double ExprClamp01(double v) { return ExprMax(ExprMin(v, 1.0), 0.0); }
// NaN counts as false, since it fails the comparison.
bool ExprTrue(double v) { return std::fabs(v) >= kExprTiny; }
double ExprTruth(bool v) { return v ? 1.0 : 0.0; }

// The factor is 1/4294967295, so a draw of 0xFFFFFFFF would scale to exactly 1.0; it is mapped to
// 0 to keep that value out of the results.
double ExprRandomFraction()
{
    const uint64_t u = ZRandomState::Draw() >> 16;
    return u == 0xFFFFFFFFull ? 0.0 : double(u) * 2.3283064370807974e-10;
}

using E = ZExpressionOperator;
// The three builders fill just the function pointer that fits the arity and leave the others null.
// ZExpressionOperation::Evaluate picks the pointer by arity, so the two must agree.
constexpr E ExprUnary(uint32_t precedence, bool function, const char* name, double (*f)(double))
{
    return {1, precedence, function, name, f, nullptr, nullptr};
}
constexpr E ExprBinary(uint32_t precedence, bool function, const char* name, double (*f)(double, double))
{
    return {2, precedence, function, name, nullptr, f, nullptr};
}
constexpr E ExprTernary(uint32_t precedence, bool function, const char* name, double (*f)(double, double, double))
{
    return {3, precedence, function, name, nullptr, nullptr, f};
}

// A lower precedence number binds tighter. Lookup takes the first entry that matches, and treats
// indexes 0 and 1 as the prefix operators, so these two must stay in front of the binary "-". The
// entry "?" has arity 0: it only closes the condition on its left, and ":" later gathers
// condition, then and else as three operands. In limit, from01 and fromm11 the lower bound is
// applied last and wins if the bounds are reversed: limit(5,0,3) is 3, limit(5,4,3) is 4.
constexpr ZExpressionOperator kExprOperators[ZExpressionOperator::kCount] = {
    ExprUnary(0, false, "-", [](double a) { return -a; }),
    ExprUnary(0, false, "!", [](double a) { return ExprTruth(std::fabs(a) < kExprTiny); }),
    ExprBinary(40, false, "+", [](double a, double b) { return a + b; }),
    ExprBinary(40, false, "-", [](double a, double b) { return a - b; }),
    ExprBinary(30, false, "*", [](double a, double b) { return a * b; }),
    ExprBinary(30, false, "/",
               [](double a, double b)
               { return a / (std::fabs(b) < kExprTiny ? (b < 0 ? -kExprTiny : kExprTiny) : b); }),
    ExprBinary(20, false, "^", [](double a, double b) { return std::pow(a, b); }),
    ExprBinary(20, false, "%", [](double a, double b) { return std::fmod(a, ExprMax(b, kExprTiny)); }),
    ExprBinary(10, true, "max", [](double a, double b) { return ExprMax(a, b); }),
    ExprBinary(10, true, "min", [](double a, double b) { return ExprMin(a, b); }),
    ExprTernary(10, true, "limit", [](double a, double b, double c) { return ExprMax(ExprMin(c, a), b); }),
    ExprTernary(10, true, "to01", [](double a, double b, double c) { return ExprClamp01((a - b) / (c - b)); }),
    ExprTernary(10, true, "from01",
                [](double a, double b, double c) { return ExprMax(ExprMin(b + (c - b) * a, c), b); }),
    ExprTernary(10, true, "tom11", [](double a, double b, double c) { return ExprClamp01((a - b) / (c - b)) * 2 - 1; }),
    ExprTernary(10, true, "fromm11",
                [](double a, double b, double c) { return ExprMax(ExprMin(b + (c - b) * (a * 0.5 + 0.5), c), b); }),
    ExprUnary(10, true, "sqrt", [](double a) { return std::sqrt(ExprMax(0.0, a)); }),
    ExprUnary(10, true, "sqr", [](double a) { return a * a; }),
    ExprUnary(10, true, "abs", [](double a) { return std::fabs(a); }),
    ExprUnary(10, true, "exp", [](double a) { return std::exp(a); }),
    ExprUnary(10, true, "sin", [](double a) { return std::sin(a); }),
    ExprUnary(10, true, "cos", [](double a) { return std::cos(a); }),
    ExprUnary(10, true, "tan", [](double a) { return std::tan(a); }),
    ExprUnary(10, true, "sinh", [](double a) { return std::sinh(a); }),
    ExprUnary(10, true, "cosh", [](double a) { return std::cosh(a); }),
    ExprUnary(10, true, "tanh", [](double a) { return std::tanh(a); }),
    ExprUnary(10, true, "inv", [](double a) { return 1.0 / a; }),
    ExprUnary(10, true, "asin", [](double a) { return std::asin(a); }),
    ExprUnary(10, true, "acos", [](double a) { return std::acos(a); }),
    ExprUnary(10, true, "atan", [](double a) { return std::atan(a); }),
    ExprUnary(10, true, "ln", [](double a) { return std::log(ExprMax(a, kExprTiny)); }),
    ExprUnary(10, true, "log10", [](double a) { return std::log10(ExprMax(a, kExprTiny)); }),
    ExprBinary(10, true, "log",
               [](double a, double b) { return std::log(ExprMax(kExprTiny, a)) / std::log(ExprMax(b, kExprTiny)); }),
    ExprUnary(10, true, "sgn", [](double a) { return a == 0 ? 0.0 : (a < 0 ? -1.0 : 1.0); }),
    ExprUnary(10, true, "floor", [](double a) { return std::floor(a); }),
    ExprUnary(10, true, "ceil", [](double a) { return std::ceil(a); }),
    ExprUnary(10, true, "round", [](double a) { return std::floor(a + 0.5); }),
    ExprUnary(10, true, "rand", [](double a) { return a * ExprRandomFraction(); }),
    ExprUnary(10, true, "f01",
              [](double a)
              { return ExprClamp01(std::log(ExprMax(a, kExprTiny)) * 0.14476482730108395 - 0.4336766652213271); }),
    ExprUnary(10, true, "ffrom01",
              [](double a)
              {
                  // The exponent is clamped before exp, so the result stays between about 20 (a =
                  // 0 or less) and 20000 (a = 1 or more); f01 is the inverse over that range.
                  return std::exp(ExprMax(ExprMin(a * 6.907755278982137 + 2.995732273553991, 9.903487552536127),
                                          2.995732273553991));
              }),
    ExprUnary(10, true, "todb", [](double a) { return std::log(ExprMax(a, kExprTiny)) * 8.685889638065037; }),
    ExprUnary(10, true, "fromdb", [](double a) { return std::exp(a * 0.11512925464970228); }),
    ExprBinary(50, false, "==", [](double a, double b) { return ExprTruth(std::fabs(a - b) < kExprTiny); }),
    ExprBinary(50, false, "!=", [](double a, double b) { return ExprTruth(std::fabs(a - b) >= kExprTiny); }),
    ExprBinary(50, false, "<", [](double a, double b) { return ExprTruth(a < b - kExprTiny); }),
    ExprBinary(50, false, "<=", [](double a, double b) { return ExprTruth(a <= b + kExprTiny); }),
    ExprBinary(50, false, ">", [](double a, double b) { return ExprTruth(b < a - kExprTiny); }),
    ExprBinary(50, false, ">=", [](double a, double b) { return ExprTruth(b <= a + kExprTiny); }),
    ExprBinary(60, false, "&&", [](double a, double b) { return ExprTruth(ExprTrue(a) && ExprTrue(b)); }),
    ExprBinary(60, false, "||", [](double a, double b) { return ExprTruth(ExprTrue(a) || ExprTrue(b)); }),
    ExprBinary(60, false, "^^", [](double a, double b) { return ExprTruth(ExprTrue(a) != ExprTrue(b)); }),
    {0, 100, false, "?", nullptr, nullptr, nullptr},
    ExprTernary(100, false, ":", [](double a, double b, double c) { return ExprTrue(a) ? b : c; }),
};

bool IsExprDigit(char16_t c) { return c >= '0' && c <= '9'; }
// ASCII letters only. Name reads letters and digits, so a variable whose name holds another
// character, such as an underscore, is not read as one token.
bool IsExprLetter(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Compares a slice of the text with a table name, case-sensitively. The lengths must be equal
// first, so "sin" does not match the start of "sinh". The slice must lie inside the text.
bool ExprTokenIs(const ZString& text, int32_t start, int32_t length, const char* name)
{
    const int32_t n = int32_t(std::char_traits<char>::length(name));
    if (n != length)
        return false;
    for (int32_t i = 0; i < n; ++i)
        if (text[start + i] != char16_t(uint8_t(name[i])))
            return false;
    return true;
}

// The pattern needs a {0}, which receives the expression text.
[[noreturn]] void ExprFail(const char* pattern, const ZString& text)
{
    ZFormatter f(ZString::Literal(pattern, int32_t(std::char_traits<char>::length(pattern))));
    f.AppendString(text);
    throw ZExceptionFromFormatter(ZString(), f, kErrorGeneral);
}

// One (sub)expression: its operand stack, its operator stack and the scan state.
class ExpressionParser
{
public:
    // The depth is checked before any text is read, which bounds the recursion through
    // ParseExpression. Text, context and position are held by reference and must outlive the
    // parser.
    ExpressionParser(const ZString& text, const ZExpression& context, int32_t& position, int32_t depth)
        : text_(text), context_(context), position_(position), depth_(depth)
    {
        if (depth_ > ZExpressionNode::kMaxDepth)
            ExprFail("Expression '{0}' is nested too deeply.", text_);
    }

    // Reads tokens until the text ends or a ")" or "," closes this level, then reduces what is
    // still waiting. Exactly one operand must remain, and it is the root of the subtree.
    std::unique_ptr<ZExpressionNode> Run()
    {
        const int32_t length = text_.Length();
        while (position_ < length)
        {
            const char16_t c = text_[position_];
            if (c == '(')
            {
                ++position_;
                PushOperand(ParseExpression(text_, context_, position_, depth_ + 1));
            }
            else if (c == ')' || c == ',')
            {
                // The closing character is consumed here, so the caller continues behind it and
                // need not skip it.
                ++position_;
                break;
            }
            else if (IsExprDigit(c) ||
                     (c == '-' && afterOperator_ && position_ + 1 < length && IsExprDigit(text_[position_ + 1])))
            {
                // A minus sign belongs to the literal only directly after an operator: "3*-2"
                // multiplies by the constant -2, while "3-2" subtracts. At the very start the flag
                // is false, and "-2" goes through the prefix operator instead.
                Number();
            }
            else if (IsExprLetter(c))
            {
                Name();
            }
            else
            {
                Symbol();
            }
        }
        // 65535 lies above every precedence in the table, so nothing stays pending; an operator
        // still short of operands now throws.
        Reduce(false, 65535);
        if (operands_.empty())
            ExprFail("Expression '{0}' is empty.", text_);
        // Operands with no operator between them end up here, as in "2x".
        if (operands_.size() > 1)
            ExprFail("Expression '{0}' could not be completely parsed.", text_);
        return std::move(operands_.back());
    }

private:
    // An operator waiting for its operands. The node is created empty when the operator is read
    // and receives its children in Reduce.
    struct Pending
    {
        const ZExpressionOperator* entry;
        std::unique_ptr<ZExpressionOperation> node;
    };

    // Clearing the flag makes a following "-" binary.
    void PushOperand(std::unique_ptr<ZExpressionNode> node)
    {
        operands_.push_back(std::move(node));
        afterOperator_ = false;
    }

    // A number has to start with a digit, optionally after a minus sign.
    void Number()
    {
        const int32_t length = text_.Length();
        const int32_t start = position_;
        if (text_[position_] == '-')
            ++position_;
        while (position_ < length && (IsExprDigit(text_[position_]) || text_[position_] == '.'))
            ++position_;
        if (position_ < length && (text_[position_] == 'e' || text_[position_] == 'E'))
        {
            // The exponent needs an explicit sign: "2e-3" and "2e+3" are read, "2e3" throws.
            if (position_ + 1 >= length || (text_[position_ + 1] != '+' && text_[position_ + 1] != '-'))
                throw ZException("Invalid floating point number.");
            position_ += 2;
            while (position_ < length && IsExprDigit(text_[position_]))
                ++position_;
        }
        PushOperand(std::make_unique<ZExpressionConstant>(text_.Mid(start, position_ - start).ToDouble()));
    }

    void Name()
    {
        const int32_t length = text_.Length();
        const int32_t start = position_;
        while (position_ < length && (IsExprLetter(text_[position_]) || IsExprDigit(text_[position_])))
            ++position_;
        static constexpr std::pair<const char*, double> kConstants[] = {{"pi", 3.141592653589793},
                                                                        {"e", 2.718281828459045},
                                                                        {"ln2", 0.6931471805599453},
                                                                        {"sqrt2", 1.4142135623730951}};
        // Constants are tested before the table and the variables, so a variable named "e" or "pi"
        // is never reached. The whole token is compared, which keeps "ln2" apart from the function
        // ln.
        for (const auto& [name, value] : kConstants)
            if (ExprTokenIs(text_, start, position_ - start, name))
                return PushOperand(std::make_unique<ZExpressionConstant>(value));
        Lookup(start, position_ - start);
    }

    // Takes the first character unconditionally, so the scan moves on even for an unknown symbol.
    // It then stops before anything that can begin an operand, which splits "a*-b" into "*" and
    // "-" and "a&&!b" into "&&" and "!", yet keeps "!=" together.
    void Symbol()
    {
        const int32_t length = text_.Length();
        const int32_t start = position_++;
        while (position_ < length)
        {
            const char16_t c = text_[position_];
            if (IsExprDigit(c) || IsExprLetter(c) || c == '!' || c == '(' || c == '-' || c == ',')
                break;
            ++position_;
        }
        Lookup(start, position_ - start);
    }

    // Resolves a token as operator or function first, then as variable. A token found in neither
    // becomes the constant 0 and raises no error.
    void Lookup(int32_t start, int32_t length)
    {
        const ZExpressionOperator* table = ZExpressionOperator::Table();
        for (int32_t i = 0; i < ZExpressionOperator::kCount; ++i)
        {
            const ZExpressionOperator& entry = table[i];
            if (!ExprTokenIs(text_, start, length, entry.Name))
                continue;
            // Prefix operators count only where an operand is expected; otherwise the search goes
            // on, and "-" finds its binary entry.
            if (i <= 1 && !(operands_.empty() || afterOperator_))
                continue;
            // Builds every waiting operator that binds at least as tightly before this one is
            // pushed. In "2*3+4" the product is built first; in "2+3*4" the sum keeps waiting.
            // Equal precedence groups to the left, so 2^3^2 is (2^3)^2 = 64.
            Reduce(true, entry.Precedence);
            if (entry.Arity > 0)
                operators_.push_back({&entry, std::make_unique<ZExpressionOperation>(entry)});
            if (!entry.Function)
            {
                afterOperator_ = true;
                return;
            }
            // A function name without a bracket is an error even if a variable has the same name.
            if (position_ >= text_.Length() || text_[position_] != '(')
                ExprFail("Invalid function in '{0}'.", text_);
            ++position_;
            // Each nested parse eats its own "," or ")". The arguments land on this level's
            // operand stack in order, and the function stays pending until the next reduction
            // picks them up. A missing argument, as in "max(1)", makes the second parse find no
            // text and throw.
            for (int32_t k = 0; k < entry.Arity; ++k)
                operands_.push_back(ParseExpression(text_, context_, position_, depth_ + 1));
            // The arguments were pushed without PushOperand, so the flag is cleared here.
            afterOperator_ = false;
            return;
        }
        for (int32_t v = 0; v < context_.GetVariableCount(); ++v)
        {
            const ZString& name = context_.GetVariableName(v);
            // The first binding of a name wins. The node gets the variable's index in the table as
            // it stands at compile time.
            if (name.Length() == length && text_.Mid(start, length) == name)
                return PushOperand(std::make_unique<ZExpressionVariable>(v));
        }
        PushOperand(std::make_unique<ZExpressionConstant>(0.0));
    }

    // Pops waiting operators from the top while their precedence number is at most the given one,
    // and replaces their operands with one node each. It stops at the first operator that binds
    // more loosely.
    void Reduce(bool partial, uint32_t precedence)
    {
        while (!operators_.empty())
        {
            Pending& top = operators_.back();
            if (top.entry->Precedence > precedence)
                return;
            const int32_t arity = top.entry->Arity;
            if (int32_t(operands_.size()) < arity)
            {
                // A prefix operator may still be waiting for its operand when the next token
                // arrives: in "-sin(x)" the minus is pending when sin is looked up. A binary
                // operator in that state is an error.
                if (partial && arity < 2)
                    return;
                ZFormatter f("Not enough arguments for '{0}' in '{1}'.");
                f.AppendString(ZString(top.entry->Name));
                f.AppendString(text_);
                throw ZExceptionFromFormatter(ZString(), f, kErrorGeneral);
            }
            // Points into the operand stack, so the children must be moved out before the resize
            // below destroys those entries.
            std::unique_ptr<ZExpressionNode>* first = operands_.data() + operands_.size() - size_t(arity);
            std::unique_ptr<ZExpressionOperation> node = std::move(top.node);
            node->SetOperands(first);
            // Counts what the parser depth cannot see: "1+1+1+1" has no brackets but gains one
            // tree level per operator. The limit bounds the recursion of Evaluate.
            if (node->GetDepth() > ZExpressionNode::kMaxDepth)
                ExprFail("Expression '{0}' is nested too deeply.", text_);
            operands_.resize(operands_.size() - size_t(arity));
            operators_.pop_back();
            operands_.push_back(std::move(node));
        }
    }

    const ZString& text_;
    const ZExpression& context_;
    int32_t& position_;
    const int32_t depth_;
    std::vector<std::unique_ptr<ZExpressionNode>> operands_;
    std::vector<Pending> operators_;
    // True right after an operator symbol, when an operand must follow.
    bool afterOperator_ = false;
};
}

const ZExpressionOperator* ZExpressionOperator::Table() { return kExprOperators; }

// Takes ownership of as many nodes as the arity says, leaving the caller's pointers null, and sets
// the depth to one more than the deepest child.
void ZExpressionOperation::SetOperands(std::unique_ptr<ZExpressionNode>* operands)
{
    int32_t deepest = 0;
    for (int32_t i = 0; i < entry_.Arity; ++i)
    {
        operands_[i] = std::move(operands[i]);
        deepest = std::max(deepest, operands_[i]->GetDepth());
    }
    depth_ = deepest + 1;
}

// All operands are evaluated, so "&&", "||" and ":" do not short-circuit, and a rand in the branch
// not chosen still draws.
double ZExpressionOperation::Evaluate(const ZExpression& context) const
{
    // Last operand first: the order of the random draws.
    switch (entry_.Arity)
    {
    case 1:
        return entry_.Evaluate1(operands_[0]->Evaluate(context));
    case 2:
    {
        // Held in a local because C++ leaves the evaluation order of call arguments open.
        const double b = operands_[1]->Evaluate(context);
        return entry_.Evaluate2(operands_[0]->Evaluate(context), b);
    }
    case 3:
    {
        const double c = operands_[2]->Evaluate(context);
        const double b = operands_[1]->Evaluate(context);
        return entry_.Evaluate3(operands_[0]->Evaluate(context), b, c);
    }
    default:
        return 0.0;
    }
}

std::unique_ptr<ZExpressionNode> ParseExpression(const ZString& text, const ZExpression& context, int32_t& position,
                                                 int32_t depth)
{
    return ExpressionParser(text, context, position, depth).Run();
}

// Removing the blanks first lets the parser ignore them, but also joins "1 2" into 12. The length
// limit applies to what remains.
std::unique_ptr<ZExpressionNode> CompileExpressionTree(const ZString& text, const ZExpression& context)
{
    ZString clean;
    for (int32_t i = 0; i < text.Length(); ++i)
    {
        if (text[i] <= 32)
            continue;
        if (clean.Length() >= ZExpressionNode::kMaxLength)
        {
            ZFormatter f("Expression is longer than {0} characters.");
            f.AppendInteger(ZExpressionNode::kMaxLength);
            throw ZExceptionFromFormatter(ZString(), f, kErrorGeneral);
        }
        clean.Append(text[i]);
    }
    int32_t position = 0;
    std::unique_ptr<ZExpressionNode> tree = ParseExpression(clean, context, position);
    // Text is left over when a "," or ")" without an opening bracket ended the top level early, as
    // in "1)+2".
    if (position < clean.Length())
        ExprFail("Expression '{0}' terminated before ending.", clean);
    return tree;
}
