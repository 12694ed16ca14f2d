#pragma once
// ZParameterRange: the link from one modulation source (a multiparameter, a modulator, the parameter
// lock) to one target parameter of the plug-in's host table. It names its target by full name, keeps
// the resolved row, and maps a source value to the target's normalised value: optional shape curve,
// optional expression before or after the range, inversion, and a range built from Value, Range and
// MaxValue in one of five modes. Multiparameter links also carry one value per bank.
//
// Threads: the settings are written under the owning part's lock (loads, editor actions) and read by
// whoever applies the link while holding it (the audio thread takes it with a try). The expression
// holder and its variable slots are touched only under the link's expression lock, a spin flag that is
// held for an evaluation or a pointer swap, never while compiling.

#include "library/core/strings/ZString.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/multiparams/expression/ZExpression.h"
#include "library/multiparams/links/ZParameterRangeValue.h"
#include "library/params/parameters/ZParameter.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ZAudioPluginBase;

// The shape curve of a link (the compiled envelope of the graph editors implements it). Evaluate is
// called by whichever thread applies the link; it allocates nothing.
class ZLinkShape
{
public:
    virtual ~ZLinkShape() = default;
    virtual double Evaluate(double u) = 0;
    // Loads or saves the curve in the link's "Shape" element.
    virtual void Store(ZStoreContext& context) = 0;
};

// A lock for very short sections on any thread, the audio thread included: it spins, never sleeps.
class ZSpinFlag
{
public:
    void Lock() noexcept
    {
        while (flag_.test_and_set(std::memory_order_acquire))
        {
        }
    }
    bool TryLock() noexcept { return !flag_.test_and_set(std::memory_order_acquire); }
    void Unlock() noexcept { flag_.clear(std::memory_order_release); }

private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

class ZSpinGuard
{
public:
    explicit ZSpinGuard(ZSpinFlag& flag) : flag_(flag) { flag_.Lock(); }
    ~ZSpinGuard() { flag_.Unlock(); }
    ZSpinGuard(const ZSpinGuard&) = delete;
    ZSpinGuard& operator=(const ZSpinGuard&) = delete;

private:
    ZSpinFlag& flag_;
};

// The compiled expression of a link with its variables: x, and the p<n> / mp<n> names found in the text.
class ZLinkExpression
{
public:
    struct Reference
    {
        int32_t start = 0;  // position of the name in the lower-cased text
        int32_t length = 0;
        int32_t index = -1;  // the number in the name minus 1; -1 without a number
        int32_t kind = 0;  // 1: mp (a multiparameter), 0: p (a link of the same multiparameter)
        double value = 0;  // the slot the bound name reads
        double lastValue = 0;  // what it held at the last evaluation
    };

    // Compiles text (see the class comment of ZParameterRange). Throws what the compiler throws; the
    // holder is then invalid. Allocates: never on the audio thread.
    void Build(const ZString& text);
    void Clear();

    bool IsValid() const { return !invalid_; }
    // Caller holds the link's expression lock. The program reads x and the references' slots only, through pure
    // functions: for the same bits of each, under the same floating-point mode, the last result is given again (a
    // load pushes every multiparameter's value as it mostly was, and followers push theirs once more).
    double Evaluate(double x);
    std::vector<Reference>& GetReferences() { return references_; }
    const ZString& GetLastText() const { return lastText_; }

private:
    ZExpression bindings_;
    // Stable addresses: the program reads the slots through pointers.
    std::vector<Reference> references_;
    double xSlot_ = 0;
    ZString lastText_;
    std::unique_ptr<ZExpressionProgram> program_;
    bool invalid_ = true;
    bool lastKnown_ = false;  // lastX_, lastMode_ and lastResult_ are those of the program as it is
    unsigned lastMode_ = 0;
    double lastX_ = 0, lastResult_ = 0;
};

namespace zparameterrange_detail
{
inline constexpr int32_t kBankSlots = 129;
inline constexpr std::array<double, kBankSlots> kUnsetBankValues = []
{
    std::array<double, kBankSlots> values{};
    for (double& value : values)
        value = 0.5;
    return values;
}();
}  // namespace zparameterrange_detail

class ZParameterRange
{
public:
    static constexpr int32_t kBankSlots = zparameterrange_detail::kBankSlots;
    static constexpr int32_t kModeCount = 5;

    explicit ZParameterRange(ZAudioPluginBase* owner);
    ~ZParameterRange();
    ZParameterRange(const ZParameterRange&) = delete;
    ZParameterRange& operator=(const ZParameterRange&) = delete;

    // The range mapping of a bipolar s in [-1, 1] (not clamped).
    static double MapRange(double s, int32_t mode, double value, double range, double maxValue);
    // The shape curve at u (the line u without a curve).
    double Shape(double u) { return shape_ != nullptr ? shape_->Evaluate(u) : u; }
    // The normalised target value for a unipolar source u (shape, expression, invert, range, post
    // expression). first is the first link of the owner's list (for UseFirstRange), or null. Any thread;
    // no allocation.
    double Apply(double u, const ZParameterRange* first);
    // The range step alone for a bipolar s with this link's own or the first link's settings, clamped.
    double ApplyRange(double s, const ZParameterRange* first) const;
    // Evaluates the expression at x under the expression lock; x unchanged without a usable expression.
    double ApplyExpression(double x);

    // Sets the target row from ParameterName (rewritten to the current full name); false for an empty name.
    bool ResolveTarget();
    // The target parameter, or null when the row is outside the owner's table.
    ZParameter* GetTarget() const;
    // SetNormalized(t) on the target and, when that reports a change, SetEffectiveNormalized(t).
    void SetTarget(double t);

    // Creates or rebuilds the expression from ParameterExpression. Never on the audio thread. Compile
    // errors are swallowed here (the link then has no usable expression) unless rethrow is set.
    void UpdateExpression(bool rethrow = false);
    // Runs f(holder) under the expression lock when a usable expression exists; returns whether it did.
    template <class F>
    bool WithExpression(F&& f)
    {
        ZSpinGuard guard(expressionLock_);
        if (expression_ == nullptr || !expression_->IsValid())
            return false;
        f(*expression_);
        return true;
    }

    // Loads or saves the link's attributes on the context's element. Expression compile errors leave it.
    void LoadStore(ZStoreContext& context);

    void SetShape(std::unique_ptr<ZLinkShape> shape) { shape_ = std::move(shape); }
    ZLinkShape* GetShape() const { return shape_.get(); }

private:
    // The numbers of Value, MaxValue and Range, lent to them (declared first, so that they outlive them): a link is
    // made for every modulation target a load names, three heap blocks fewer each.
    ZLinkNumber<ZBoundPercent> valueNumber_{*this, 0.0, 0.0, 1.0};
    ZLinkNumber<ZBoundPercent> maxValueNumber_{*this, 1.0, 0.0, 1.0};
    ZLinkNumber<ZBoundDouble> rangeNumber_{*this, 1.0, 0.0, 1.0};

public:
    ZAudioPluginBase* owner = nullptr;
    std::atomic<int32_t> targetIndex{0};
    ZString ParameterName;
    ZString Name;
    ZParameterRangeValue Value{valueNumber_, 0.0};
    ZParameterRangeValue MaxValue{maxValueNumber_, 1.0};
    ZValueParameter Range{ZValueParameter::LentValue{rangeNumber_}};
    int32_t FullRange = 4;
    bool Invert = false;
    bool UseFirstRange = false;
    std::atomic<bool> ParameterEnabled{true};
    bool ShapeEnabled = false;
    double ValueBackup = -1;
    ZString ParameterExpression{"x"};
    bool ParameterExpressionEnabled = false;
    bool ParameterExpressionPostProcess = false;

    // Multiparameter links: one value per bank, 0.5 until set. Most links never use banks: a link makes its kilobyte
    // of them at the first write (the control thread, under the plug-in's locks) and keeps it, as a block or the
    // editor may read them meanwhile.
    const double* GetBankValues() const
    {
        const double* banks = bankValues_.load(std::memory_order_acquire);
        return banks != nullptr ? banks : zparameterrange_detail::kUnsetBankValues.data();
    }
    double* MakeBankValues();
    // Every bank back at 0.5.
    void ResetBankValues();
    // And the bank interpolation flag.
    bool bankInterpolate = true;

private:
    std::unique_ptr<ZLinkShape> shape_;
    std::unique_ptr<ZLinkExpression> expression_;
    ZSpinFlag expressionLock_;
    std::atomic<double*> bankValues_{nullptr};
};
