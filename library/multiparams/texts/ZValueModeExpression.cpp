/*
 * Turns a template with embedded expressions into display text, and typed text back into a number.
 * Compiling splits the template into static text and a list of fields; formatting writes x and the
 * sample rate into the bound slots, evaluates the fields and inserts their texts. Both directions
 * share the same bindings and slots, so the slots have to be written before each evaluation.
 */
#include "library/multiparams/texts/ZValueModeExpression.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZValueText.h"
#include "library/multiparams/ZMultiParameterKeywords.h"

#include <algorithm>

ZValueModeExpression::ZValueModeExpression()
{
    // These two come first so that they take slots 0 and 1; variables the owner adds later follow
    // them.
    x_ = AddOwnVariable(ZString("x"), 0);
    sampleRate_ = AddOwnVariable(ZString("SR"), 0);
}

double* ZValueModeExpression::AddOwnVariable(const ZString& name, double initial)
{
    ownValues_.push_back(initial);
    // Growing a deque at its end leaves references to its elements valid, so addresses bound
    // earlier still hold after further variables are added.
    double* slot = &ownValues_.back();
    bindings_.AddVariable(name, slot);
    return slot;
}

namespace
{
bool IsDecimalsText(const ZString& text)
{
    for (int32_t i = 0; i < text.Length(); ++i)
    {
        const char16_t c = text.At(i);
        if (!((c >= u'0' && c <= u'9') || c == u'-'))
            return false;
    }
    return true;
}

// The decimals a field's number asks for, 0 .. 10: clamped while still a double (any number of digits, or none).
int32_t Decimals(double value)
{
    // The negated test also sends a NaN to 0. Limiting before the cast matters because converting
    // a double beyond the int32 range is undefined: 3 gives 3, 25 gives 10, -4 gives 0.
    if (!(value > 0.0))
        return 0;
    return int32_t(std::min(value, 10.0));
}
}

void ZValueModeExpression::Compile(const ZString& source)
{
    templateSource_ = source;
    // Set before parsing, so a faulty template is not parsed again on every call; its message
    // stays in staticText_.
    compiled_ = true;
    fields_.clear();
    ZString work = source;
    try
    {
        int32_t from = 0;
        for (;;)
        {
            const int32_t t = work.Find(u'{', from);
            if (t < 0)
                break;
            const int32_t close = work.Find(u'}', t + 1);
            if (close < 0)
                throw ZException(ZString("Missing '}'"));
            ZString field = work.Mid(t + 1, close - t - 1);
            // Positions count in the text with the fields cut out: "a{x;1}b{x}" becomes "ab{x}"
            // with position 1, then "ab" with position 2.
            work.ReplaceRange(t, close - t + 1, ZString());
            ZValueTemplateField entry;
            entry.position = t;
            const int32_t semicolon = field.Find(u';');
            ZString expression = field;
            if (semicolon >= 0)
            {
                expression = field.Left(semicolon);
                const ZString format = field.Mid(semicolon + 1, field.Length() - semicolon - 1);
                if (IsDecimalsText(format))
                    entry.decimals = Decimals(format.ToDouble());
                else
                    entry.format = std::max(ZMultiParameterKeywords::UnitWord().Find(format), 0);
            }
            entry.expression = ZExpression::Compile(expression, bindings_);
            fields_.push_back(std::move(entry));
            from = t;
        }
        // Inserting from the back keeps the earlier positions valid. Two fields at one position
        // also come out in template order, since the one inserted last stands in front.
        std::reverse(fields_.begin(), fields_.end());
        staticText_ = work;
    }
    catch (const ZException& e)
    {
        // Fields parsed before the error are dropped, so Format takes its no-fields path and
        // returns the message alone.
        fields_.clear();
        staticText_ = e.GetMessage();
    }
}

ZString ZValueModeExpression::Format(const ZString& source, double x, double sr)
{
    if (!compiled_ || !(source == templateSource_))
        Compile(source);
    if (fields_.empty())
        return staticText_;
    *sampleRate_ = sr;
    *x_ = x;
    ZString result = staticText_;
    for (const ZValueTemplateField& field : fields_)
    {
        const double w = field.expression->Evaluate();
        result.Insert(std::min(field.position, result.Length()), FormatField(w, field.format, field.decimals));
    }
    return result;
}

double ZValueModeExpression::Evaluate(const ZString& source, const ZString& text, double sr)
{
    if (!reverseCompiled_ || !(source == reverseSource_))
    {
        reverseSource_ = source;
        // Set before compiling, so a source that fails is tried once and not again until it
        // changes.
        reverseCompiled_ = true;
        reverse_.reset();
        try
        {
            reverse_ = ZExpression::Compile(source, bindings_);
        }
        catch (const ZException&)
        {
            reverse_.reset();  // falls back to the number typed
        }
    }
    if (reverse_ == nullptr)
        return text.ToDouble();
    *sampleRate_ = sr;
    *x_ = text.ToDouble();
    // Only the compiled result is limited to 0..1; the plain number returned above is passed on as
    // it is.
    return std::clamp(reverse_->Evaluate(), 0.0, 1.0);
}

ZString ZValueModeExpression::FormatField(double w, int32_t format, int32_t decimals)
{
    switch (format)
    {
    case 1:
        return FormatPercent(w);
    case 2:
        return FormatDecibels(w);
    case 3:
        return FormatPan(w);
    case 4:
        return FormatMilliseconds(w);
    case 5:
        return FormatValueWithPercent(w);
    case 6:
        return FormatFrequency(w);
    case 7:
        // For formats 7 to 9 a result below 1 is raised to 1, so zero and negative values do not
        // reach these conversions.
        return FormatFrequencyAsNote(std::max(w, 1.0));
    case 8:
        return FormatCents(std::max(w, 1.0));
    case 9:
        return FormatFrequencyAsNoteCents(std::max(w, 1.0));
    default:
        return ZString::FormatDouble(w, int8_t(decimals));
    }
}
