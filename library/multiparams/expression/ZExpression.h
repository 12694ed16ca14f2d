#pragma once
// ZExpression: the small arithmetic language of link expressions and value-mode texts. A text is
// compiled once (off the audio thread) against a table of named variables, each bound to a double
// slot the caller owns; the compiled program is then evaluated any number of times from any thread,
// reading the slots, without allocating and without recursion.
//
// Language: decimal numbers (1, 0.5, .5, 2e-3), variables, the constants pi and e, + - * / % ^ (power,
// right-associative), unary + and -, comparisons < <= > >= == != (1 or 0), parentheses and the
// functions sin cos tan asin acos atan sinh cosh tanh exp ln log log10 log2 sqrt abs sign floor ceil
// round frac (one argument), min max pow atan2 (two), clamp (three), if (three: cond, then, else).
// Names ignore ASCII case. Characters up to code 32 are removed before parsing.
//
// Faults: a syntax error, an unknown name or a wrong argument count throws ZException at compile time;
// nesting deeper than kMaxDepth is refused. At run time every result that is not finite (division by
// zero, log of 0, sqrt of a negative number, overflow) is 0.
//
// The graph editors' expression language (ZExpressionNode.h: case-sensitive names, its own operator table) is
// compiled against the same table of bindings.

#include "library/core/strings/ZString.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZExpressionProgram;

class ZExpression
{
public:
    static constexpr int32_t kMaxDepth = 64;  // nesting of parentheses, calls and operators
    static constexpr int32_t kMaxStack = 128;  // values live at once during evaluation
    static constexpr int32_t kMaxNameLength = 63;  // a name of the table fits its 128-byte entry

    ZExpression() = default;
    ZExpression(const ZExpression&) = delete;
    ZExpression& operator=(const ZExpression&) = delete;

    // Empties the table and reserves room for n bindings.
    void ResizeVariables(int32_t n);
    // Binds name to the double at slot (the slot must outlive every program compiled against this table).
    void AddVariable(const ZString& name, double* slot);
    void Clear()
    {
        names_.clear();
        slots_.clear();
    }
    int32_t GetVariableCount() const { return int32_t(names_.size()); }
    const ZString& GetVariableName(int32_t index) const { return names_[size_t(index)]; }
    double* GetVariableSlot(int32_t index) const { return slots_[size_t(index)]; }

    // Compiles text against the bindings. Throws ZException: "Expression '{0}' terminated before ending."
    // when text is left over, or the parser's own message.
    static std::unique_ptr<ZExpressionProgram> Compile(const ZString& text, const ZExpression& bindings);
    std::unique_ptr<ZExpressionProgram> Compile(const ZString& text) const { return Compile(text, *this); }

    // The slot of a name (ASCII case ignored), or null; the index of its first binding, or -1.
    double* FindVariable(const ZString& name) const;
    int32_t FindVariableIndex(const ZString& name) const;

private:
    friend class ZExpressionCompiler;
    std::vector<ZString> names_;
    std::vector<double*> slots_;
};

// A compiled expression: a flat postfix program over constants and bound slots.
class ZExpressionProgram
{
public:
    enum Op : uint8_t
    {
        kConst,
        kVar,
        kNeg,
        kAdd,
        kSub,
        kMul,
        kDiv,
        kMod,
        kPow,
        kLess,
        kLessEqual,
        kGreater,
        kGreaterEqual,
        kEqual,
        kNotEqual,
        kCall1,
        kCall2,
        kCall3,
    };
    struct Instruction
    {
        Op op;
        uint8_t function = 0;  // for the calls
        double constant = 0;
        const double* slot = nullptr;
    };

    // Any thread; no allocation, no lock. Not finite results become 0.
    double Evaluate() const noexcept;
    int32_t GetInstructionCount() const { return int32_t(code_.size()); }

private:
    friend class ZExpressionCompiler;
    friend class ZExpression;
    std::vector<Instruction> code_;
};
