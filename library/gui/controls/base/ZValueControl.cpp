/*
 * Shows a value, or a range made of a value and a maximum, as a caption with an optional bar, and
 * carries out the edits on it. An edit changes the value object, rebuilds the caption through
 * UpdateValueDisplay, and reports through ExecuteOnChange to the bindings and then to the
 * control's listeners. Values are used through the raw pointers value_ and maximum_, whose objects
 * belong to the control, to a binding or to the caller. Menus and text dialogs answer later
 * through callbacks, which look the value up again.
 */
#include "library/gui/controls/base/ZValueControl.h"

#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/controls/menus/ZStringPairArray.h"
#include "library/gui/description/ZGUIFactory.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/window/ZGUIConfiguration.h"
#include "library/gui/window/ZTimer.h"
#include "library/gui/window/ZWindowSystem.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/values/ZBoundValue.h"

#include <algorithm>
#include <cmath>

namespace
{
// Null until a factory is set; EnterValueByText then does nothing.
ZValueTextEntryFactory gTextEntryFactory = nullptr;
// The tap in progress, shared by every control (GUI thread).
uint64_t gTapStartMs = 0;

constexpr ZTextFlags kValueTextFlags = ZTextFlags::Centre | ZTextFlags::VerticalCentre | ZTextFlags::SingleLine;

// Drops a child element left without attributes and children.
void RemoveIfEmpty(ZXMLNode& node, const ZString& name)
{
    ZXMLNode* child = node.FindSubItem(name);
    // Saving makes the element before the value has written anything, so a value that stores
    // nothing would leave an empty one behind.
    if (child != nullptr && child->GetAttributeCount() == 0 && child->GetChildCount() == 0)
        node.GetChildren().Remove(child, false);
}
}  // namespace

void SetValueTextEntryFactory(ZValueTextEntryFactory factory) { gTextEntryFactory = factory; }

ZValueControl::ZValueControl(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned,
                             ZBoundValue* maximum, bool maximumOwned)
    : ZCaptionControl(parent, name, ZCaption(ZString(), ZTextFlags::None))
{
    SetValueObject(value, valueOwned);
    SetMaximumObject(maximum, maximumOwned);
}

ZValueControl::~ZValueControl()
{
    // The bindings' display values go with them.
    value_ = nullptr;
    maximum_ = nullptr;
    maximumBinding_.reset();
    binding_.reset();
}

uint64_t ZValueControl::GetTapStartMs() { return gTapStartMs; }

void ZValueControl::LoadFromXML(const ZXMLNode& node)
{
    ZCaptionControl::LoadFromXML(node);
    // The value types read their elements through the non-const lookups; they leave the tree as it is.
    if (ZXMLNode* child = node.FindSubItem(ZString("value")))
        SetValueObject(ZGUIFactory::Get().FindValueType(*child).release(), true);
    if (ZXMLNode* child = node.FindSubItem(ZString("maxvalue")))
        SetMaximumObject(ZGUIFactory::Get().FindValueType(*child).release(), true);
    // Rebuilds the caption from the value, replacing the caption text the base class has just
    // loaded, also when the node has no value element.
    InvalidateValue();
}

void ZValueControl::SetValueObject(ZBoundValue* value, bool owned)
{
    // A different object destroys the one owned before. The same object is kept apart, because
    // reset with the pointer already held would delete it and keep it; passing it with owned false
    // hands it back to the caller undeleted.
    if (value != ownedValue_.get())
        ownedValue_.reset(owned ? value : nullptr);
    else if (!owned)
        (void)ownedValue_.release();
    // An object that is not owned must outlive its use here, until another one or null is set.
    value_ = value;
    options_ = uint8_t(owned && value != nullptr ? options_ | kOwnsValue : options_ & ~kOwnsValue);
    InvalidateValue();
}

void ZValueControl::SetMaximumObject(ZBoundValue* maximum, bool owned)
{
    // Ownership follows the same three cases as in SetValueObject.
    if (maximum != ownedMaximum_.get())
        ownedMaximum_.reset(owned ? maximum : nullptr);
    else if (!owned)
        (void)ownedMaximum_.release();
    maximum_ = maximum;
    options_ = uint8_t(owned && maximum != nullptr ? options_ | kOwnsMaximum : options_ & ~kOwnsMaximum);
    // Redisplays as a range, which swaps the two positions at once if the value lies above the new
    // maximum.
    InvalidateValue();
}

void ZValueControl::SetBinding(std::unique_ptr<ZValueControlBinding> binding)
{
    // The display value dies with the old binding, so the pointer is dropped before the assignment
    // below. A value set from elsewhere stays.
    if (binding_ != nullptr && value_ == &binding_->GetDisplayValue())
        value_ = nullptr;
    // The new binding has seen no begin, so it must not get an end; the next BeginGesture opens a
    // gesture for it.
    gestureOpen_ = false;
    binding_ = std::move(binding);
    if (binding_ != nullptr)
        SetValueObject(&binding_->GetDisplayValue(), false);
    else
        InvalidateValue();
}

void ZValueControl::SetMaximumBinding(std::unique_ptr<ZValueControlBinding> binding)
{
    // When the maximum came from the old binding and no new one follows, the control shows a
    // single value again.
    if (maximumBinding_ != nullptr && maximum_ == &maximumBinding_->GetDisplayValue())
        maximum_ = nullptr;
    maximumBinding_ = std::move(binding);
    if (maximumBinding_ != nullptr)
        SetMaximumObject(&maximumBinding_->GetDisplayValue(), false);
    else
        InvalidateValue();
}

// ---- Display ----

void ZValueControl::InvalidateValue()
{
    Invalidate();
    UpdateValueDisplay();
}

void ZValueControl::UpdateValueDisplay()
{
    // Remembers the swap until the caption lock is released, since the change callbacks run
    // outside code that may want the caption.
    bool swapped = false;
    {
        const ZLockGuard guard = ZLockGuard::Wait(GetCaptionLock());
        ZCaption& caption = GetCaptionRef();
        if (value_ == nullptr)
        {
            caption = ZCaption(ZString(), ZTextFlags::VerticalCentre | ZTextFlags::SingleLine);
            return;
        }
        if (maximum_ != nullptr)
        {
            const double low = value_->GetPosition(), high = maximum_->GetPosition();
            // Positions are exchanged, not objects: a value at 0.8 with a maximum at 0.3 becomes
            // 0.3 with 0.8, and the texts below are read after that. kUnordered lets the ends
            // cross.
            if (low > high && !HasOption(kUnordered))
            {
                value_->SetPosition(high);
                maximum_->SetPosition(low);
                swapped = true;
            }
            caption =
                ZCaption(value_->GetDisplayText() + ZString(" .. ") + maximum_->GetDisplayText(), kValueTextFlags);
        }
        else
            caption = ZCaption(value_->GetCaption().text, kValueTextFlags);
        ZCaptionData& data = caption.Edit();
        if ((displayOptions_ & kStyleCaption) != 0)
        {
            ZStyle* style = FindStyle();
            // A style metric goes before the control's own alpha, which serves when no metric is
            // chosen or the window has no style.
            const uint8_t alpha = captionAlphaMetric_ >= 0 && style != nullptr
                                      ? uint8_t(style->GetMetric(captionAlphaMetric_))
                                      : uint8_t(valueCaptionAlpha_);
            data.textAlpha = alpha;
            data.iconAlpha = alpha;
            if (captionColorMetric_ >= 0 && style != nullptr)
            {
                ZColor shape = style->GetColor(1, this, GetStateBits());
                const ZColor button = style->GetValueButtonColor(*this, valueButtonColorize_, valueButtonAlpha_);
                const uint32_t m = uint32_t(style->GetMetric(captionColorMetric_)) & 0xFF;
                // Joins the button's alpha with the metric into one weight from 0 to 255. Adding 1
                // lets full alpha keep the metric whole: alpha 255 with m = 128 gives 128, and
                // with m = 255 it gives 255.
                const uint32_t a = ((uint32_t(button.GetAlpha()) + 1) * m) >> 8;
                // The ends are handled apart because the mix shifts by 8 while its weights add up
                // to 255: at full weight a button channel of 100 would come out as 99.
                if (a == 255)
                    shape.SetRGB(button.GetRed(), button.GetGreen(), button.GetBlue());
                else if (a != 0)
                {
                    // With a = 128, a shape channel of 200 and a button channel of 100 give (200 *
                    // 127 + 100 * 128) >> 8 = 149.
                    const auto mix = [a](uint8_t s, uint8_t b) { return uint8_t((s * (255 - a) + b * a) >> 8); };
                    shape.SetRGB(mix(shape.GetRed(), button.GetRed()), mix(shape.GetGreen(), button.GetGreen()),
                                 mix(shape.GetBlue(), button.GetBlue()));
                }
                data.textColorIndex = -1;
                data.explicitColor = shape;
            }
        }
        data.textFlags = kValueTextFlags;
    }
    // The early return for a null value comes before any swap, so no report is skipped.
    if (swapped)
        ExecuteOnChange();
}

ZString ZValueControl::GetLabelText(bool) const
{
    // The linked control's text comes first, then the control's own label. The unused argument
    // means that value and maximum share one label.
    if (const ZControl* linked = GetLinkedControl())
        if (const auto* captioned = dynamic_cast<const ZCaptionControl*>(linked))
        {
            const ZString text = captioned->GetCaption().GetText();
            if (!text.IsEmpty())
                return text;
        }
    return GetLabelCaption().GetText();
}

ZRect ZValueControl::GetValueBarRect() const
{
    // Zero alpha would paint nothing, so there is no bar to work out.
    if (value_ == nullptr || valueButtonAlpha_ == 0)
        return ZRect{};
    const ZRect inner = GetInnerRect();
    if (inner.IsEmpty())
        return ZRect{};
    // The bar runs from the default to the current step, so a value at its default shows hardly
    // any bar.
    const double p0 = value_->GetDefaultPosition(), p1 = value_->GetSteppedPosition();
    ZRect bar = inner;
    if (HasOption(kHorizontal))
    {
        const double span = inner.right - inner.left;
        // For an inner rectangle from 10 to 110, a default of 0.5 and a value of 0.75 give 60 and
        // 85. The clamp keeps the bar inside for positions outside 0 to 1, and min and max below
        // handle a value under its default.
        int32_t a = std::clamp(inner.left + int32_t(std::lrint(p0 * span)), inner.left, inner.right);
        int32_t b = std::clamp(inner.left + int32_t(std::lrint(p1 * span)), inner.left, inner.right);
        bar.left = std::min(a, b);
        bar.right = std::max(a, b);
    }
    else
    {
        const double span = inner.bottom - inner.top;
        // Counted up from the bottom: with edges 0 and 100, 0.5 and 0.75 give 50 and 25, so the
        // bar covers 25 to 50.
        int32_t a = std::clamp(inner.bottom - int32_t(std::lrint(p0 * span)), inner.top, inner.bottom);
        int32_t b = std::clamp(inner.bottom - int32_t(std::lrint(p1 * span)), inner.top, inner.bottom);
        bar.top = std::min(a, b);
        bar.bottom = std::max(a, b);
    }
    return bar;
}

double ZValueControl::GetNormalizedStep() const { return value_ != nullptr ? value_->GetSteppedPosition() : 0.0; }

double ZValueControl::GetDefaultNormalized() const { return value_ != nullptr ? value_->GetDefaultPosition() : 0.0; }

double ZValueControl::GetMaximumNormalizedStep() const
{
    return maximum_ != nullptr ? maximum_->GetSteppedPosition() : 0.0;
}

void ZValueControl::Paint(ZDrawer& drawer, const ZRect& clip) const
{
    if (PaintBackground(drawer))
        PaintValueContent(drawer, clip);
}

void ZValueControl::PaintValueContent(ZDrawer& drawer, const ZRect& clip) const
{
    // Filled before the caption, so the text lies on top of the bar.
    const ZRect bar = GetValueBarRect();
    if (!bar.IsEmpty())
        if (ZStyle* style = FindStyle())
            drawer.FillRectangle(bar, style->GetValueButtonColor(*this, valueButtonColorize_, valueButtonAlpha_),
                                 ZBlendMode::AlphaBlend);
    // Value texts keep their letter case: the style's upper case is kept off while the caption paints. The flag
    // is the style's view of the control, not its state.
    ZControlLook& look = const_cast<ZValueControl*>(this)->GetLook();
    const bool upper = look.upperCaseAllowed;
    look.upperCaseAllowed = false;
    PaintCaption(drawer, clip);
    look.upperCaseAllowed = upper;
}

// ---- Relative drags ----

namespace
{
ZWindowSystem* SystemOf(const ZControl& control)
{
    const ZControl* window = control.GetWindow();
    // A control without a window, or whose window has no root, falls back to the global windows
    // object, which may be null as well.
    ZWindows* root = window != nullptr && window->GetRoot() != nullptr ? window->GetRoot() : ZWindows::Get();
    return root != nullptr ? root->GetWindowSystem() : nullptr;
}
}  // namespace

double ZValueControl::GetWindowScale() const
{
    const ZWindowSystem* system = SystemOf(*this);
    // Callers divide by this, so a missing system or a scale of zero must answer 1.
    return system != nullptr && system->GetGlobalScale() > 0 ? system->GetGlobalScale() : 1.0;
}

void ZValueControl::HoldPointer(ZPoint& last, ZPoint point)
{
    // Putting the pointer back can itself be reported as a move to the held place, which has
    // nothing to handle.
    if (point == last)
        return;
    const ZControl* window = GetWindow();
    ZWindowSystem* system = SystemOf(*this);
    // With touch input, or without a native window, the pointer cannot be put back, so last
    // follows it and each move is measured from the one before.
    if (GetGUIConfiguration().tabletMode.load(std::memory_order_relaxed) || window == nullptr ||
        !window->HasNativeWindow() || system == nullptr)
    {
        last = point;
        return;
    }
    // The pointer goes back where the drag stands, so that every movement becomes steps.
    const ZPoint origin = GetOriginInWindow();
    // If the system refuses, the pointer is still at point; last has to follow or the same
    // movement would count again.
    if (!system->SetCursorWindowPos(window->GetNativeId(), ZPoint{last.x + origin.x, last.y + origin.y}))
        last = point;
}

// ---- Editing ----

void ZValueControl::ExecuteOnChange()
{
    // The bindings hear of the edit before the listeners, so a listener that reads the bound
    // parameter comes after them.
    if (binding_ != nullptr)
        binding_->OnValueEdited(*this);
    if (maximumBinding_ != nullptr)
        maximumBinding_->OnValueEdited(*this);
    ZControl::ExecuteOnChange();
}

void ZValueControl::BeginGesture()
{
    if (gestureOpen_)
        return;
    // Set before the callbacks, so a nested call returns at once; the flag also pairs one begin
    // with one end.
    gestureOpen_ = true;
    if (binding_ != nullptr)
        binding_->OnGestureBegin(*this);
    if (maximumBinding_ != nullptr)
        maximumBinding_->OnGestureBegin(*this);
}

void ZValueControl::EndGesture()
{
    if (!gestureOpen_)
        return;
    // Cleared first for the same reason: a binding that calls EndGesture again finds nothing open.
    gestureOpen_ = false;
    if (binding_ != nullptr)
        binding_->OnGestureEnd(*this);
    if (maximumBinding_ != nullptr)
        maximumBinding_->OnGestureEnd(*this);
}

void ZValueControl::EditChanged(bool changed)
{
    // An edit that changed nothing, such as a step beyond the end of the range, saves the redraw
    // but is still reported.
    if (changed)
        InvalidateValue();
    ExecuteOnChange();
}

void ZValueControl::ChangeValueBySteps(int32_t n, bool maximum)
{
    ZBoundValue* target = maximum ? maximum_ : value_;
    if (target == nullptr || n == 0)
        return;
    EditChanged(target->StepBy(n, 0));
}

void ZValueControl::SetNormalizedValue(double x, bool maximum)
{
    ZBoundValue* target = maximum ? maximum_ : value_;
    if (target == nullptr)
        return;
    // Callers may pass a position outside the range; 1.2 becomes 1.
    EditChanged(target->SetPosition(std::clamp(x, 0.0, 1.0)));
}

bool ZValueControl::ResetValuesToDefault()
{
    bool changed = false;
    if (value_ != nullptr)
        changed = value_->ResetToDefault();
    if (maximum_ != nullptr)
        changed = maximum_->ResetToDefault() || changed;
    EditChanged(changed);
    return changed;
}

bool ZValueControl::HandleRightClick(const ZInputEvent* event)
{
    if (event != nullptr && value_ != nullptr)
    {
        const uint32_t keys = event->modifiers & (kModifierCtrl | kModifierAlt | kModifierShift);
        // Ctrl alone resets to the default, as does a call without an event or without a value;
        // other combinations open the menu.
        if (keys != kModifierCtrl)
        {
            ShowParameterMenu();
            return true;
        }
    }
    return ResetValuesToDefault();
}

bool ZValueControl::ShowParameterMenu()
{
    auto menu = std::make_unique<ZPopupMenu>(this, GetName() + ZString("Menu"));
    // The help entry is offered just when there is both a help text and a handler, which is why
    // the handler is called below without a test.
    ZStringPairArray::ParameterMenu(!GetHelp().IsEmpty() && GetControlHelpHandler() != nullptr).AppendTo(*menu);
    const int32_t row = menu->ExecuteNear(*this, true);
    // A negative row means that nothing was chosen; the result then stays 0 and the answer is
    // false.
    const ZMenuItem* item = row >= 0 ? menu->GetItems().ItemAt(row) : nullptr;
    const uint64_t result = item != nullptr ? item->GetValue() : 0;
    if (result == ZStringPairArray::kCommandDefault)
    {
        ResetValuesToDefault();
        return true;
    }
    if (result == ZStringPairArray::kCommandHelp)
    {
        GetControlHelpHandler()(*this);
        return true;
    }
    return false;
}

void ZValueControl::TapTime(bool start, bool maximum)
{
    ZBoundValue* target = maximum ? maximum_ : value_;
    if (target == nullptr)
        return;
    // Kept at 1 or more because 0 in gTapStartMs stands for no tap in progress.
    const uint64_t now = std::max<uint64_t>(ZGUIClock::NowMs(), 1);
    if (start)
    {
        gTapStartMs = now;
        return;
    }
    if (gTapStartMs == 0)
        return;
    // The inner min keeps the unsigned difference from wrapping if the clock reads earlier than
    // the start. A start at 1000 and a release at 1500 give 0.5 seconds.
    const double seconds = double(now - std::min(now, gTapStartMs)) * 0.001;
    // Cleared before the value is changed, so one press serves one release.
    gTapStartMs = 0;
    EditChanged(target->SetFromDuration(seconds));
}

int32_t ZValueControl::GetCurrentStep() const
{
    if (value_ == nullptr)
        return 0;
    const int32_t count = value_->GetStepCount();
    // Positions are spread evenly over the steps: with 5 steps, position 0.5 gives 4 * 0.5 = 2,
    // the middle one. Fewer than two steps leave index 0.
    return count >= 2 ? int32_t(std::lrint((count - 1) * value_->GetPosition())) : 0;
}

bool ZValueControl::IsDiscrete() const { return value_ != nullptr && value_->GetStepCount() > 0; }

void ZValueControl::ShowValueList()
{
    if (!HasOption(kValueListAllowed) || value_ == nullptr || value_->GetStepCount() < 1)
        return;
    const int32_t count = value_->GetStepCount();
    const int32_t current = GetCurrentStep();
    // Held in a member because the menu is shown asynchronously and must live on after this method
    // returns.
    valueMenu_ = std::make_unique<ZPopupMenu>(this, GetName() + ZString("Menu"));
    for (int32_t j = 0; j < count; ++j)
    {
        const ZCaptionText text = value_->GetStepCaption(j);
        // Steps without a text get no row, so rows and steps can differ; the item carries the step
        // j as its value.
        if (text.text.IsEmpty())
            continue;
        ZCaption caption(text.text, ZTextFlags::VerticalCentre | ZTextFlags::SingleLine);
        if (j == current)
        {
            caption.Edit().fontIndex = ZFontSlot::Bold;
            caption.Edit().textColorIndex = 2;
        }
        valueMenu_->AddItem(ZMenuItem::ZMenuItemFromCaption(caption, uint64_t(j)));
    }
    valueMenu_->GetChoiceEvent().Connect(this, &ZValueControl::OnValueListChosen);
    valueMenu_->MeasureRows();
    valueMenu_->PlacePopupNear(*this, true);
    valueMenu_->ShowModalAsync();
}

void ZValueControl::OnValueListChosen(ZEvent40::PayloadType* payload)
{
    if (payload == nullptr || value_ == nullptr)
        return;
    const auto step = int64_t(payload->words[1]);
    // The value object may have been replaced while the menu was open, so the step is checked
    // against the present count.
    if (step < 0 || step >= value_->GetStepCount())
        return;
    value_->SetStep(int32_t(step));
    ExecuteOnChange();
    RefreshAfterStep();
}

void ZValueControl::StepChoice(int32_t n)
{
    // IsDiscrete also proves that value_ is set and the count is above zero, which the remainder
    // below needs.
    if (!IsDiscrete() || maximum_ != nullptr)
        return;
    const int32_t count = value_->GetStepCount();
    // Wraps at both ends: with 5 steps, -1 from step 0 gives 499 % 5 = 4, and +1 from step 4 gives
    // 505 % 5 = 0. The added hundred rounds keep the sum from going negative, where the remainder
    // would be negative too.
    value_->SetStep(int32_t((int64_t(GetCurrentStep()) + n + 100 * int64_t(count)) % count));
    ExecuteOnChange();
    RefreshAfterStep();
}

void ZValueControl::RefreshAfterStep()
{
    // A control that is not shown needs its caption brought up to date but no repaint.
    if (IsShownInTree())
        InvalidateValue();
    else
        UpdateValueDisplay();
}

void ZValueControl::EnterValueByText(bool maximum)
{
    ZBoundValue* target = maximum ? maximum_ : value_;
    if (target == nullptr || gTextEntryFactory == nullptr)
        return;
    const ZString label = GetLabelText(maximum);
    ZValueTextRequest request;
    request.title = ZString(maximum ? "Enter new maximum value" : "Enter new value");
    // A label "Gain" makes the title "Enter new value : Gain".
    if (!label.IsEmpty())
        request.title += ZString(" : ") + label;
    request.text = target->GetDisplayText();
    // The request borrows the filter from the value object instead of copying it.
    request.filter = &target->GetTextFilter();
    request.maximum = maximum;
    // The new dialog replaces the previous one.
    textDialog_.reset();
    textDialog_ = gTextEntryFactory(*this, request);
}

void ZValueControl::OnValueTextEntered(const ZString& text, bool maximum)
{
    ZBoundValue* target = maximum ? maximum_ : value_;
    if (target == nullptr)
        return;
    target->ParseValue(text);
    // Typed text may lie outside the range, so it is brought back before the listeners see it.
    target->Clamp();
    ExecuteOnChange();
    // For a range this can also swap the ends, when the typed value lies above the maximum, and
    // the swap is then reported as a further change.
    InvalidateValue();
}

void ZValueControl::ResetToDefault()
{
    // Unlike ResetValuesToDefault this does not report the change itself; listeners hear of it
    // just when the redisplay has to swap the ends.
    if (value_ != nullptr)
        value_->ResetToDefault();
    if (maximum_ != nullptr)
        maximum_->ResetToDefault();
    InvalidateValue();
}

// ---- Window state ----

bool ZValueControl::StoreWindowState(ZXMLNode& node)
{
    const bool base = ZCaptionControl::StoreWindowState(node);
    // Without values the base class alone decides whether there is state to keep; with one the
    // answer is true.
    if (value_ == nullptr && maximum_ == nullptr)
        return base;
    if (value_ != nullptr)
    {
        ZStoreContext context{ZStoreContext::kSaving, &node.SubItem(ZString("Value"))};
        value_->LoadStore(context);
        RemoveIfEmpty(node, ZString("Value"));
    }
    if (maximum_ != nullptr)
    {
        ZStoreContext context{ZStoreContext::kSaving, &node.SubItem(ZString("MaxValue"))};
        maximum_->LoadStore(context);
        RemoveIfEmpty(node, ZString("MaxValue"));
    }
    return true;
}

void ZValueControl::LoadWindowState(ZXMLNode& node)
{
    ZCaptionControl::LoadWindowState(node);
    // A stored step index takes the place of the value elements, which are then not read, and
    // leaves the maximum as it is.
    if (const ZVariant* selected = node.FindAttribute("selected"))
    {
        if (value_ != nullptr)
            value_->SetStep(selected->ToInt32());
    }
    else
    {
        if (value_ != nullptr)
        {
            ZXMLNode* child = node.FindSubItem(ZString("Value"));
            // When there is no "Value" element the value reads from the control's own node.
            ZStoreContext context{0, child != nullptr ? child : &node};
            value_->LoadStore(context);
        }
        if (maximum_ != nullptr)
            if (ZXMLNode* child = node.FindSubItem(ZString("MaxValue")))
            {
                ZStoreContext context{0, child};
                maximum_->LoadStore(context);
            }
    }
    InvalidateValue();
}
