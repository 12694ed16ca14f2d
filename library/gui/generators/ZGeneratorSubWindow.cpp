/*
 * Builds the common shell of the generator's sub-windows: a window with a caption bar, a Close
 * button, framed panels and, on request, presets. NewBox records its panels in two lists that
 * LayOut reads, so LayOut has to follow the creation of the panels it should prepare. Preset calls
 * arrive at the private Target, which forwards them to the window's own StorePreset, LoadPreset
 * and Randomize; NamePreset goes back through Target to the storing of the base class.
 */
#include "library/gui/generators/ZGeneratorSubWindow.h"

#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/buttons/ZCaptionButton.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/graphs/ZEnvelopePresets.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/styles/ZEditorWindowCaption.h"
#include "library/gui/styles/ZFrameInsetLayout.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/window/ZWindowSystem.h"
#include "library/params/parameters/ZPresetable.h"
#include "library/params/values/ZBoundValue.h"

#include <algorithm>

namespace
{
// The search starts with the control itself, so a window gives itself; the result is null when
// there is no window above.
ZControl* WindowOf(ZControl& control)
{
    ZControl* c = &control;
    while (c != nullptr && !c->IsWindowControl())
        c = c->GetParent();
    return c;
}
}  // namespace

// The presets' target: the window's operations.
class ZGeneratorSubWindow::Target final : public ZPresetable
{
public:
    explicit Target(ZGeneratorSubWindow& window) : window_(window) {}
    bool StorePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent, bool silent,
                     const ZString& proposedName) override
    {
        return window_.StorePreset(element, presetIndex, parent, silent, proposedName);
    }
    bool LoadPreset(ZXMLNode& element) override { return window_.LoadPreset(element); }
    void Randomize() override { window_.Randomize(); }
    bool Name(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent, bool silent, const ZString& proposed)
    {
        // The qualified call skips this class's override. Through the override, a window whose
        // StorePreset calls NamePreset would come back to itself without end.
        return ZPresetable::StorePreset(element, presetIndex, parent, silent, proposed);
    }

private:
    ZGeneratorSubWindow& window_;
};

ZGeneratorSubWindow::ZGeneratorSubWindow(ZControl& editor, const ZString& name, const ZString& title)
    : ZControl(nullptr, name), target_(std::make_unique<Target>(*this))
{
    SetTitle(title);
    SetControlType(ZControlType::Window);
    ZControl* opener = WindowOf(editor);
    SetRoot(editor.GetRoot() != nullptr ? editor.GetRoot() : ZWindows::Get());
    // Without a window system no native window is made; the control is only marked as a window and
    // tied to its opener, if there is one. The 1 by 1 size is provisional, as LayOut raises it to
    // the minimum.
    if (GetRoot() != nullptr && GetRoot()->GetWindowSystem() != nullptr)
        MakeWindow(opener, title, ZPoint{0, 0}, 1, 1, ZNativeWindowOptions{});
    else
    {
        SetWindowControl(true);
        if (opener != nullptr)
            SetOwnerWindow(opener);
    }
    SetCentreOnOpen(true);
    GetWindowStateOptions().saveSubControlState = false;
    // The panels' caption bars carry buttons: collapse and the switches the windows attach.
    ZCaptionButton::Register();
    auto& bottom = AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    ZButton* close = NewButton(*this, "Close", "Close", "");
    close->GetClickEvent().Connect(this, &ZGeneratorSubWindow::OnCloseClicked);
    bottom.Add(*close);
    // The caption bar with the title and the preset bar's buttons.
    AddEditorWindowCaption(*this);
}

ZGeneratorSubWindow::~ZGeneratorSubWindow()
{
    // The bar's buttons are header items of this window: the bar goes first.
    presetBar_.reset();
}

void ZGeneratorSubWindow::AttachPresets(const ZString& baseName)
{
    // The target is set even when no bar factory is installed. The randomizer is attached only
    // together with a bar, and before the bar is built.
    presets_.SetTarget(target_.get(), baseName, ZString());
    if (ZEnvelopePresets::BarFactory bar = ZEnvelopePresets::GetBarFactory(); bar != nullptr)
    {
        if (ZEnvelopePresets::RandomizerFactory random = ZEnvelopePresets::GetRandomizerFactory(); random != nullptr)
            random(presets_, *this, true);
        presetBar_ = bar(presets_, *this);
    }
}

bool ZGeneratorSubWindow::NamePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent, bool silent,
                                     const ZString& proposedName)
{
    return target_->Name(element, presetIndex, parent, silent, proposedName);
}

ZBoundDouble* ZGeneratorSubWindow::ShapeValue(ZBoundDouble* value, double& field, double defaultValue, bool centred)
{
    value->SetKey(ZString("value"));
    // This is one 4000th of the range: for -1 to 1 the steps are 0.0005 and 0.005.
    const double step = (value->GetMaximum() - value->GetMinimum()) * 0.00025;
    value->SetSteps(step, step * 10.0);
    value->SetDefault(defaultValue);
    if (centred)
        value->SetOriginFraction(0.5);
    // Clamping comes before the read, so that field receives the value already limited to the
    // range.
    value->Clamp();
    field = value->Get();
    return value;
}

ZButton* ZGeneratorSubWindow::NewButton(ZControl& parent, const char* name, const char* caption, const char* help)
{
    auto* button = new ZButton(&parent, ZString(name), ZCaption(ZString(caption), kLabelText | ZTextFlags::Centre));
    button->SetHelp(ZString(help));
    return button;
}

ZPanel* ZGeneratorSubWindow::NewBox(ZControl& parent, const char* name, const char* title, const char* help,
                                    bool collapsible)
{
    auto* panel = new ZPanel(&parent, ZString(name), true);
    panel->SetTitle(ZString(title));
    panel->GetLook().captionSize = 2;
    panel->SetHelp(ZString(help));
    if (collapsible)
    {
        panel->GetLook().collapsible = true;
        panel->GetLook().captionOptions = uint8_t(panel->GetLook().captionOptions | 0x10);
        collapsible_.push_back(panel);
    }
    // The contents stand inside the frame, below the caption with its buttons.
    panel->AddLayout<ZFrameInsetLayout>();
    // Each box is listed here, collapsible or not, because LayOut initialises the captions of both
    // kinds.
    captioned_.push_back(panel);
    return panel;
}

void ZGeneratorSubWindow::LayOut()
{
    // Without a ZStyle the folded sizes and the panel captions are skipped, but the window is
    // still sized and laid out.
    auto* style = dynamic_cast<ZStyle*>(GetPaintHook().GetStyle());
    // Folded, a panel keeps its caption bar.
    if (style != nullptr)
        for (ZPanel* panel : collapsible_)
            panel->SetCollapsedSize(
                0, style->GetCaptionHeight(panel->GetControlType(), panel->GetLook().captionSize, false) +
                       int32_t(style->ScaleY(6)));
    SizeEditorWindowCaption(*this);
    ComputeMinimumSizes();
    // The size only grows: a new 1 by 1 window takes its minimum, and a window already larger
    // keeps its size on a further call.
    SetSize(std::max(GetWidth(), GetMinimumWidth()), std::max(GetHeight(), GetMinimumHeight()));
    Relayout();
    if (style != nullptr)
        for (ZPanel* panel : captioned_)
            style->InitialiseCaption(*panel);
    PlaceEditorWindowCaption(*this);
}
