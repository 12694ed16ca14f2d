#include "library/gui/shell/ZControlHelpWindow.h"

#include "library/core/ZException.h"
#include "library/core/ZSystem.h"
#include "library/gui/controls/views/ZInformationWindow.h"
#include "library/gui/controls/views/ZScroller.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/shell/ZCustomEditorWindow.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/styles/ZWindowsModule.h"
#include "library/gui/text/ZCaption.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <functional>
#include <vector>

const char* const ZControlHelpWindow::kTagSet =
    "<tagset name=\"name\"><l1><cred></tagset><tagset name=\"shortcut\"><p><cgreen></tagset>"
    "<tagset name=\"shortcutnop\"><cgreen></tagset><tagset name=\"control\"><cgreen></tagset>"
    "<tagset name=\"value\"><cgreen></tagset><tagset name=\"reference\"><cred><i></tagset>"
    "<tagset name=\"symbol\"><cgreen></tagset><tagset name=\"example\"><i></tagset>"
    "<tagset name=\"range\"><cgreen></tagset><tagset name=\"module\"><b><cred></tagset>";

const char* const ZControlHelpWindow::kHint =
    "Move mouse cursor on a control and press F1 to get detailed info about it. If the F1 key is captured by another "
    "application, try using Ctrl+F1 or Ctrl+H.";

namespace
{
const ZVariant* Info(const ZXMLNode& node) { return node.FindAttribute(ZXMLKey("info")); }

ZControl& WindowRoot(ZControl& control)
{
    ZControl* window = control.GetWindow();
    return window != nullptr ? *window : control;
}
}  // namespace

ZString ZControlHelpWindow::CollectSubControlHelp(const ZControl& control)
{
    ZString text;
    // Help roots nest to any depth: walked with a stack of (control, next child) frames, in child order.
    struct Frame
    {
        const ZControl* control;
        size_t next;
    };
    std::vector<Frame> stack;
    if (control.ShowsSubControlHelp())
        stack.push_back(Frame{&control, 0});
    while (!stack.empty())
    {
        Frame& frame = stack.back();
        const std::vector<ZControl*>& children = frame.control->GetChildren();
        if (frame.next >= children.size())
        {
            stack.pop_back();
            continue;
        }
        const ZControl* sub = children[frame.next++];
        if (!sub->IsVisible())
            continue;
        if (sub->IsHelpRoot())
        {
            // Stands for its own sub-controls; its own help is not listed.
            if (sub->ShowsSubControlHelp())
                stack.push_back(Frame{sub, 0});
            continue;
        }
        if (!sub->IsListedInParentHelp())
            continue;
        ZXMLNode node;
        sub->StoreHelp(node);
        if (const ZVariant* info = Info(node))
            text += ZString("<p><s/><left>") + info->ToString();
    }
    return text;
}

ZString ZControlHelpWindow::ComposeHelp(ZControl& control, ZControl*& target)
{
    ZXMLNode node;
    ZControl* c = &control;
    // Each store replaces the "info" written before: the last control on the way up that has help wins.
    while (c->GetWindow() != c && c->UsesParentHelp() && c->GetParent() != nullptr)
    {
        c->StoreHelp(node);
        c = c->GetParent();
    }
    c->StoreHelp(node);
    target = c;
    const ZString sub = CollectSubControlHelp(*c);
    ZString body;
    if (const ZVariant* info = Info(node))
        body = ZString("<p><s/>") + info->ToString();
    body += sub;
    if (!sub.IsEmpty())
        body += ZString("<p/><p><i><cgreen>") + ZString(kHint) + ZString("</cgreen></i>");
    if (body.IsEmpty())
        return ZString();
    return ZString(kTagSet) + body;
}

namespace
{
// The message boxes' widths (unscaled pixels): the text's at most, and the least.
constexpr int32_t kMaxWidthPx = 800;
constexpr int32_t kMinWidthPx = 150;

std::unique_ptr<ZControl> CreateBox(ZControl& over, const ZString& text)
{
    ZCaption caption;
    if (GetCaptionRichTextFactory() != nullptr)
        caption.Edit().SetRichTextFromMarkup(text);
    else
        caption.SetText(text);
    ZControl& root = WindowRoot(over);
    auto box = std::make_unique<ZInformationWindow>(&root, ZString("Help"), caption, ZString("Help"), false, 2, 0);
    // Painted as the message boxes over the same window are: without a style a window system paints it black.
    // Sized as they are too: as wide as the text up to 800 scaled pixels, wrapped there, as tall as it needs.
    PaintWindowWith(*box, ZCustomEditorWindow::StyleForWindowsOver(&root));
    box->GetViewer().SizeToWidth(kMaxWidthPx, kMinWidthPx);
    return box;
}

void RunBox(const std::function<std::unique_ptr<ZControl>()>& create)
{
    std::unique_ptr<ZControl> box;
    try
    {
        box = create();
    }
    catch (const ZException& e)
    {
        ShowWarningMessage(e.GetMessage());
        return;
    }
    if (box != nullptr)
        box->ExecuteModal();
}
}  // namespace

std::unique_ptr<ZControl> ZControlHelpWindow::Create(ZControl& control)
{
    ZControl* target = nullptr;
    const ZString text = ComposeHelp(control, target);
    if (text.IsEmpty())
        return nullptr;
    return CreateBox(*target, text);
}

void ZControlHelpWindow::ShowText(ZControl& over, const ZString& helpText)
{
    RunBox([&] { return CreateBox(over, ZString(kTagSet) + helpText); });
}

void ZControlHelpWindow::Show(ZControl& control)
{
    RunBox([&] { return Create(control); });
}

void ZControlHelpWindow::Install() { SetControlHelpHandler(&Show); }
