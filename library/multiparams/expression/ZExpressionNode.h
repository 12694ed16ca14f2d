#pragma once
// The graph editors' expression language: a text such as "sin(x*pi)*0.5+0.5" compiled once into a tree of
// evaluation nodes over a table of bindings (ZExpression), then evaluated as often as the variables change.
//
// Language: numbers (a digit first: "0.5", "2e-3" and "1e+5", never ".5" or "1e5"), the constants pi, e, ln2 and
// sqrt2, the variables of the table, prefix - and !, + - * / ^ % (all left-associative, "^" binding tighter than
// "*" and a prefix "-" tighter than "^"), comparisons == != < <= > >= and && || ^^ (1 or 0, within 1e-10),
// c?a:b, and the functions of the operator table (max min limit to01 from01 tom11 fromm11 sqrt sqr abs exp sin
// cos tan sinh cosh tanh inv asin acos atan ln log10 log sgn floor ceil round rand f01 ffrom01 todb fromdb). Names
// are case-sensitive; a name or symbol that matches nothing reads 0.
//
// Bounds: texts up to kMaxLength characters (after whitespace removal) and nesting up to kMaxDepth levels (groups,
// arguments and operators within operators), so compiling and the recursive evaluation stay within a small,
// fixed stack; evaluation visits every node once and always ends. Errors throw ZException with the text.

#include "library/core/strings/ZString.h"
#include "library/multiparams/expression/ZExpression.h"

#include <cstdint>
#include <memory>

// One entry of the operator table: the prefix and infix operators, the functions and "?" / ":".
struct ZExpressionOperator
{
    int32_t Arity;  // 0 to 3
    uint32_t Precedence;  // smaller binds tighter
    bool Function;
    const char* Name;
    double (*Evaluate1)(double a);
    double (*Evaluate2)(double a, double b);
    double (*Evaluate3)(double a, double b, double c);

    static constexpr int32_t kCount = 52;
    // The table, in search order.
    static const ZExpressionOperator* Table();
};

class ZExpressionNode
{
public:
    static constexpr int32_t kMaxLength = 16384;
    static constexpr int32_t kMaxDepth = 256;

    virtual ~ZExpressionNode() = default;
    // The value for the current variable values of the table compiled against (or one with the same variable
    // order). Any thread; never throws, allocates nothing. Operands are evaluated last to first.
    virtual double Evaluate(const ZExpression& context) const = 0;

    // Levels of nodes below and including this one.
    int32_t GetDepth() const { return depth_; }

protected:
    int32_t depth_ = 1;
};

class ZExpressionConstant final : public ZExpressionNode
{
public:
    explicit ZExpressionConstant(double value) : value_(value) {}
    double Evaluate(const ZExpression&) const override { return value_; }

private:
    double value_;
};

class ZExpressionVariable final : public ZExpressionNode
{
public:
    explicit ZExpressionVariable(int32_t index) : index_(index) {}
    double Evaluate(const ZExpression& context) const override { return *context.GetVariableSlot(index_); }

private:
    int32_t index_;
};

// An operator or function with its operands, the first being the leftmost in the text.
class ZExpressionOperation final : public ZExpressionNode
{
public:
    explicit ZExpressionOperation(const ZExpressionOperator& entry) : entry_(entry) {}
    double Evaluate(const ZExpression& context) const override;

    const ZExpressionOperator& GetOperator() const { return entry_; }
    void SetOperands(std::unique_ptr<ZExpressionNode>* operands);

private:
    const ZExpressionOperator& entry_;
    std::unique_ptr<ZExpressionNode> operands_[3];
};

// Parses text (free of characters up to code 32) from position up to and including the first unmatched ")" or
// ",", or to its end; position is advanced. depth: the nesting the text is read at (0 at the top).
std::unique_ptr<ZExpressionNode> ParseExpression(const ZString& text, const ZExpression& context, int32_t& position,
                                                 int32_t depth = 0);

// Removes whitespace, parses from 0 and throws "Expression '{0}' terminated before ending." when the top level
// ended before the text did. Refuses texts longer than kMaxLength. Set-up thread (allocates).
std::unique_ptr<ZExpressionNode> CompileExpressionTree(const ZString& text, const ZExpression& context);
