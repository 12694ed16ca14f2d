#pragma once
// ZValueModeExpression: the compiled state of a multiparameter's "Expression" value mode. It owns the
// variables "x" (the value shown) and "SR" (the processing sample rate) and keeps the text template
// and the reverse expression compiled until their source texts change.
//
// Threads: used by whichever thread asks for a text; the owner's re-entry guards keep one conversion
// at a time, nothing else protects it.

#include "library/core/strings/ZString.h"
#include "library/multiparams/expression/ZExpression.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// One "{expression;format}" field of a template.
struct ZValueTemplateField
{
    std::unique_ptr<ZExpressionProgram> expression;
    int32_t position = 0;  // insertion point in the static text
    int32_t decimals = 2;  // 0..10, format 0 only
    int32_t format = 0;  // index into ZMultiParameterKeywords::UnitWord
};

class ZValueModeExpression
{
public:
    ZValueModeExpression();
    ZValueModeExpression(const ZValueModeExpression&) = delete;
    ZValueModeExpression& operator=(const ZValueModeExpression&) = delete;

    // Binds a variable of its own (initial value) and returns its slot; "x" is slot 0, "SR" slot 1.
    double* AddOwnVariable(const ZString& name, double initial);
    double* GetXSlot() const { return x_; }
    double* GetSampleRateSlot() const { return sampleRate_; }
    const ZExpression& GetBindings() const { return bindings_; }

    // The template filled for value x at sample rate sr; recompiled when source differs from the last.
    // A template that does not parse or compile shows the error message instead.
    ZString Format(const ZString& source, double x, double sr);
    // The reverse expression evaluated at x = text as a number, clamped to 0..1; without a compiled
    // expression (empty or faulty source) the text as a number.
    double Evaluate(const ZString& source, const ZString& text, double sr);

    // The text of field value w by format and decimals.
    static ZString FormatField(double w, int32_t format, int32_t decimals);

private:
    void Compile(const ZString& source);

    ZExpression bindings_;
    std::deque<double> ownValues_;  // stable addresses for the bound slots
    double* x_ = nullptr;
    double* sampleRate_ = nullptr;

    bool compiled_ = false;
    ZString templateSource_;
    ZString staticText_;
    std::vector<ZValueTemplateField> fields_;  // last field of the template first

    bool reverseCompiled_ = false;
    ZString reverseSource_;
    std::unique_ptr<ZExpressionProgram> reverse_;
};
