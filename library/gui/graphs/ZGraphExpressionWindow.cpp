/*
 * Samples a typed formula into the target item's envelope. A change of the text or of the knob
 * leads to ApplyExpression, which compiles first, then replaces all points under the envelope's
 * lock, and announces the result once the lock is released. Ok takes the same path once more
 * before it ends the modal run.
 */
#include "library/gui/graphs/ZGraphExpressionWindow.h"

#include "library/core/ZException.h"
#include "library/core/threads/ZLock.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/values/ZKnob.h"
#include "library/gui/graphs/ZEnvelopeGraphItem.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/window/ZWindowSystem.h"
#include "library/multiparams/expression/ZExpression.h"
#include "library/multiparams/expression/ZExpressionNode.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int32_t kEditWidth = 320;
}

ZGraphExpressionWindow::ZGraphExpressionWindow(ZControl& parent, ZEnvelopeGraphItem& target)
    : ZControl(nullptr, ZString("GraphExpression")), target_(target),
      count_(ZValueBinding<int32_t>(kDefaultPoints), kMinPoints, kMaxPoints)
{
    SetRoot(parent.GetRoot());
    const ZString title("Expression evaluator");
    SetTitle(title);
    count_.SetKey(ZString("value"));
    count_.SetSteps(1, 10);
    SetHelp(ZString("<name>Expression evaluator</name> lets you generate points based on a mathematic formula. The "
                    "only input variable is 'x', so as an example you may write 'ln(x^3 + 1) - sin(x*x)'."));

    auto& buttons = AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    ok_ = ZButton::ZButtonOfKind(this, ZString("Ok"), 0);
    ok_->SetModalValue(ZButton::kModalNone);
    ok_->GetClickEvent().Connect(this, &ZGraphExpressionWindow::OnOkClicked);
    buttons.Add(*ok_);
    auto& rows = AddLayout<ZLineLayout>(true);
    editor_ = new ZEdit(this, ZString("Editor"), ZString(), false);
    editor_->SetMinimumSize(kEditWidth, 0);
    editor_->GetChangeEvent().Connect(this, &ZGraphExpressionWindow::OnInputChanged);
    rows.Add(*editor_);
    // The knob works on count_ through this pointer, so count_ has to live longer than the knob.
    knob_ = new ZKnob(this, ZString("Count"), &count_, false);
    knob_->SetLabelCaption(ZCaption(ZString("Number of points"), ZTextFlags::Centre));
    knob_->GetChangeEvent().Connect(this, &ZGraphExpressionWindow::OnInputChanged);
    rows.Add(*knob_);

    SetControlType(ZControlType::Window);
    // Comes after every control has joined its layout, because the window below is made from the
    // required width and height.
    ComputeMinimumSizes();
    MakeWindow(parent.GetWindow(), title, ZPoint{0, 0}, std::max(GetRequiredWidth(), kEditWidth + 20),
               GetRequiredHeight(), ZNativeWindowOptions{});
}

ZGraphExpressionWindow::~ZGraphExpressionWindow()
{
    // The controls go before the count they show.
    DeleteContents();
    NotifyDestroyed();
}

bool ZGraphExpressionWindow::ApplyExpression()
{
    double x = 0;
    ZExpression context;
    // The context receives the address of x, so each assignment in the loop below changes what the
    // tree reads at its next Evaluate.
    context.AddVariable(ZString("x"), &x);
    std::unique_ptr<ZExpressionNode> tree;
    try
    {
        // Compiled before the lock is taken and the points are cleared, so a half-typed formula
        // leaves the previous curve in place.
        tree = CompileExpressionTree(editor_->GetText(), context);
    }
    catch (const ZException&)
    {
        return false;
    }
    ZEnvelope& envelope = target_.GetEnvelope();
    // At least two points, which keeps the divisor n - 1 in the loop above zero.
    const int32_t n = std::clamp(count_.Get(), int32_t(kMinPoints), int32_t(kMaxPoints));
    {
        // Held from the clearing to the final Update, so that other holders of this lock never
        // meet a partly filled envelope.
        const ZLockGuard guard = ZLockGuard::Wait(envelope.GetLock());
        envelope.ClearPoints();
        envelope.AdvanceChangeCounter();
        for (int32_t i = 0; i < n; ++i)
        {
            // The first point falls on MinX and the last on MaxX: with n = 5 over 0 to 1, x runs
            // 0, 0.25, 0.5, 0.75, 1.
            x = i * (envelope.MaxX - envelope.MinX) * (1.0 / (n - 1)) + envelope.MinX;
            const double value = tree->Evaluate(context);
            // The test for NaN has to come first: std::min returns its first argument when the
            // comparison fails, so a NaN would otherwise come out as MaxY. Infinities need no
            // test, as the clamp takes them to the nearer bound.
            const double y =
                std::isnan(value) ? envelope.MinY : std::max(envelope.MinY, std::min(envelope.MaxY, value));
            envelope.AddPoint(new ZEnvelopePoint(x, y, 0));
        }
        envelope.SortPoints();
        envelope.Update();
        envelope.AdvanceChangeCounter();
    }
    ZEvent24::PayloadType payload{nullptr, &target_, {uint64_t(int64_t(-1))}};
    // Runs after the guard's scope has closed, so handlers are not called under the lock taken
    // above.
    envelope.GetChangeEvent().ExecuteImmediately(&payload);
    ExecuteOnChange();
    return true;
}

void ZGraphExpressionWindow::OnOkClicked(ZEvent32::PayloadType*)
{
    // The result does not hold the window open: with a text that fails to compile, Ok still closes
    // it and the envelope keeps the points it had.
    ApplyExpression();
    EndModal(ZButton::kModalOk);
}
