#include "library/gui/generators/ZGeneratorSubWindow.h"

#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/buttons/ZCaptionButton.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/styles/ZFrameInsetLayout.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/window/ZWindowSystem.h"

#include <algorithm>

namespace
{
ZControl* WindowOf(ZControl& control)
{
    ZControl* c = &control;
    while (c != nullptr && !c->IsWindowControl())
        c = c->GetParent();
    return c;
}
}  // namespace

ZGeneratorSubWindow::ZGeneratorSubWindow(ZControl& editor, const ZString& name, const ZString& title)
    : ZControl(nullptr, name)
{
    SetTitle(title);
    SetControlType(ZControlType::Window);
    ZControl* opener = WindowOf(editor);
    SetRoot(editor.GetRoot() != nullptr ? editor.GetRoot() : ZWindows::Get());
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
}

ZGeneratorSubWindow::~ZGeneratorSubWindow() = default;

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
    captioned_.push_back(panel);
    return panel;
}

void ZGeneratorSubWindow::LayOut()
{
    auto* style = dynamic_cast<ZStyle*>(GetPaintHook().GetStyle());
    // Folded, a panel keeps its caption bar.
    if (style != nullptr)
        for (ZPanel* panel : collapsible_)
            panel->SetCollapsedSize(
                0, style->GetCaptionHeight(panel->GetControlType(), panel->GetLook().captionSize, false) +
                       int32_t(style->ScaleY(6)));
    ComputeMinimumSizes();
    SetSize(std::max(GetWidth(), GetMinimumWidth()), std::max(GetHeight(), GetMinimumHeight()));
    Relayout();
    if (style != nullptr)
        for (ZPanel* panel : captioned_)
            style->InitialiseCaption(*panel);
}
