#include "library/gui/shell/ZControlStructure.h"

#include "library/core/ZException.h"
#include "library/core/ZSystem.h"
#include "library/core/strings/ZFormatter.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/shell/ZWindowScreenshot.h"
#include "library/gui/window/ZInputEvent.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <vector>

namespace
{
ZString Pair(int32_t x, int32_t y)
{
    return ZFormatter(ZString("{0.6},{1.6}")).AppendInteger(x).AppendInteger(y).GetText();
}

void Flag(ZXMLNode& element, const char* name, bool value)
{
    element.SetAttribute(ZXMLKey(name), ZVariant(ZString(value ? "1" : "0")));
}

// The wait cursor for the time of an export, gone again however it ends.
class HoverScope
{
public:
    explicit HoverScope(ZWindows* root) : root_(root)
    {
        if (root_ != nullptr)
            root_->BeginWaitCursor();
    }
    ~HoverScope()
    {
        if (root_ != nullptr)
            root_->EndWaitCursor();
    }
    HoverScope(const HoverScope&) = delete;
    HoverScope& operator=(const HoverScope&) = delete;

private:
    ZWindows* root_;
};
}  // namespace

bool ZControlStructure::IsShown(const ZControl& control)
{
    return control.GetEffectiveWidth() > 0 && control.GetEffectiveHeight() > 0 && control.IsShownInTree();
}

bool ZControlStructure::IsEnabledInTree(const ZControl& control)
{
    for (const ZControl* c = &control; c != nullptr; c = c->GetParent())
        if (!c->IsEnabled())
            return false;
    return true;
}

int32_t ZControlStructure::CountDescendants(const ZControl& control)
{
    int32_t count = 0;
    std::vector<const ZControl*> pending{&control};
    while (!pending.empty())
    {
        const ZControl* c = pending.back();
        pending.pop_back();
        for (const ZControl* child : c->GetChildren())
        {
            ++count;
            pending.push_back(child);
        }
    }
    return count;
}

void ZControlStructure::WriteNode(const ZControl& control, ZXMLNode& element)
{
    // Depth first without recursion: a deep tree costs no stack.
    struct Step
    {
        const ZControl* control;
        ZXMLNode* element;
    };
    std::vector<Step> pending{{&control, &element}};
    while (!pending.empty())
    {
        const Step step = pending.back();
        pending.pop_back();
        const ZControl& c = *step.control;
        ZXMLNode& e = *step.element;
        e.SetAttribute(ZXMLKey("ID"), ZVariant(c.GetName()));
        e.SetAttribute(ZXMLKey("SUBCONTROLS"), ZVariant(ZString::FromInteger(CountDescendants(c))));
        if (!IsShown(c))
            Flag(e, "Visible", false);
        if (!c.IsVisible())
            Flag(e, "VisibleControl", false);
        if (!IsEnabledInTree(c))
            Flag(e, "Enabled", false);
        if (c.UsesParentHelp())
            Flag(e, "UseParentHelp", true);
        if (c.IsHelpRoot())
            Flag(e, "HelpRoot", true);
        if (!c.ShowsSubControlHelp())
            Flag(e, "ShowSubControlHelp", false);
        if (c.IsCollapsed())
            Flag(e, "Collapsed", true);
        if (!c.IsResizableHorizontally())
            Flag(e, "ResizableX", false);
        if (!c.IsResizableVertically())
            Flag(e, "ResizableY", false);
        e.SetAttribute(ZXMLKey("Pos"), ZVariant(Pair(c.GetX(), c.GetY())));
        e.SetAttribute(ZXMLKey("MinSize"), ZVariant(Pair(c.GetRequiredWidth(), c.GetRequiredHeight())));
        e.SetAttribute(ZXMLKey("Size"), ZVariant(Pair(c.GetEffectiveWidth(), c.GetEffectiveHeight())));
        const ZPoint total = c.GetOriginInWindow();
        e.SetAttribute(ZXMLKey("TotalPos"), ZVariant(Pair(total.x, total.y)));
        e.SetAttribute(ZXMLKey("LayoutRatio"), ZVariant(Pair(c.GetCell().stretchX, c.GetCell().stretchY)));
        for (const auto& layout : c.GetLayouts())
        {
            ZString names;
            for (const ZControl* placed : layout->GetControls())
                names += placed->GetName() + ZString(", ");
            e.AppendChild(ZString("layout")).GetValue() = ZVariant(names);
        }
        std::vector<Step> children;
        for (const ZControl* child : c.GetChildren())
            children.push_back(Step{child, &e.AppendChild(ZString("control"))});
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

ZString ZControlStructure::Write(const ZControl& control)
{
    const ZString folder = GetSystemFolder(kFolderPrivateTemporary);
    const ZString path = CombinePath(folder, ZString("ControlStructure_") + control.GetName() + ZString(".xml"));
    ZXMLNode root(ZString("ControlStructure"));
    WriteNode(control, root);
    ZXMLDocument::SaveXMLTextToFile(root, path, false);
    return path;
}

void ZControlStructure::Export(const ZControl& control)
{
    const HoverScope hover(control.GetRoot());
    try
    {
        Write(control);
    }
    catch (const ZException& e)
    {
        ShowWarningMessage(e.GetMessage());
    }
}

void HandleCaptionExportClick(ZControl& window, uint32_t modifiers, const ZModule* module)
{
    const ZControl* host = window.GetWindow();
    if (host == nullptr || !host->HasNativeWindow())
        return;
    if ((modifiers & kModifierCtrl) == 0 || (modifiers & kModifierShift) == 0)
        return;
    if ((modifiers & kModifierAlt) != 0)
        ZControlStructure::Export(window);
    else
        ZWindowScreenshot::Save(window, module);
}
