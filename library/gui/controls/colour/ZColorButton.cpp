/*
 * Draws a colour swatch as a button and, in the picking variant, edits that colour through a modal
 * window. The colour is reached through one pointer, aimed at the button's own field or at shared
 * storage, so painting, loading and storing need not know which it is. During the modal run the
 * editor works on a colour of its own; its change event copies the new value into the button, and
 * the code after the run keeps it or puts the first one back.
 */
#include "library/gui/controls/colour/ZColorButton.h"

#include "library/core/ZException.h"
#include "library/gui/controls/colour/ZColorEditor.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/draw/ZStyleQueries.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/styles/ZWindowsModule.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>

namespace
{
constexpr int32_t kPreferredWidth = 32, kPreferredHeight = 16;
}

ZColorButton::ZColorButton(ZControl* parent, const ZString& name, ZColor* shared)
    : ZButton(parent, name, ZCaption()), color_(shared != nullptr ? shared : &own_)
{
}

void ZColorButton::SetColor(ZColor color)
{
    // Marked before the comparison, so choosing the colour the button already has, such as the
    // initial one, still counts as set.
    set_ = true;
    if (*color_ == color)
        return;
    *color_ = color;
    Invalidate();
}

void ZColorButton::ShareColor(ZColor* shared)
{
    color_ = shared != nullptr ? shared : &own_;
    // Dropping the storage leaves the mark as it was. Nothing is copied between the two colours,
    // so the button then shows its own last one.
    set_ = shared != nullptr || set_;
    Invalidate();
}

void ZColorButton::LoadFromXML(const ZXMLNode& node)
{
    ZButton::LoadFromXML(node);
    if (node.FindAttribute(ZXMLKey("color")) != nullptr)
        SetColor(ZColor::FromHexString(node.GetAttributeText(ZXMLKey("color"), ZString())));
}

void ZColorButton::GetPreferredSize(int32_t& widthPx, int32_t& heightPx)
{
    ZStyleQueries* style = GetPaintHook().GetStyle();
    widthPx = int32_t(style != nullptr ? style->ScaleX(kPreferredWidth) : kPreferredWidth);
    heightPx = int32_t(style != nullptr ? style->ScaleY(kPreferredHeight) : kPreferredHeight);
}

void ZColorButton::Paint(ZDrawer& drawer, const ZRect&) const
{
    // With width 32, right is 31: the frame spans columns 4 to 27 and the fill 5 to 26. The tests
    // drop what has no room: at 10 pixels (right 9) the frame still fits from 4 to 5, the fill
    // does not.
    const int32_t right = GetEffectiveWidth() - 1, bottom = GetEffectiveHeight() - 1;
    const ZColor frame = drawer.GetColor(1);
    if (right - 4 >= 4 && bottom - 4 >= 4)
        drawer.Rectangle(ZRect{4, 4, right - 4, bottom - 4}, frame, ZBlendMode::AlphaBlend);
    if (right - 5 >= 5 && bottom - 5 >= 5)
        drawer.FillRectangle(ZRect{5, 5, right - 5, bottom - 5}, color_->WithAlpha(frame.GetAlpha()),
                             ZBlendMode::AlphaBlend);
}

bool ZColorButton::StoreWindowState(ZXMLNode& node)
{
    ZButton::StoreWindowState(node);
    node.SetAttribute(ZXMLKey("color"), ZVariant(color_->ToHexString()));
    return true;
}

void ZColorButton::LoadWindowState(ZXMLNode& node)
{
    ZButton::LoadWindowState(node);
    if (node.FindAttribute(ZXMLKey("color")) != nullptr)
        SetColor(ZColor::FromHexString(node.GetAttributeText(ZXMLKey("color"), ZString())));
}

ZColorPickButton::~ZColorPickButton() = default;

void ZColorPickButton::Click(ZPoint windowPoint)
{
    ZColorButton::Click(windowPoint);
    const ZColor before = GetColor();
    int32_t result = ZButton::kModalCancel;
    {
        ZColorEditor editor(nullptr, ZString("ColorEditor"));
        editor.SetRoot(GetRoot());
        editor.AddDialogButtons();
        editor.SetControlType(ZControlType::Window);
        const ZString title("Select a color");
        editor.SetTitle(title);
        editor.SetCentreOnOpen(true);
        editor.MakeWindow(GetWindow(), title, ZPoint{0, 0}, 1, 1, ZNativeWindowOptions{});
        // The window paints with the style of the button's window.
        PaintWindowWith(editor, dynamic_cast<ZStyle*>(GetPaintHook().GetStyle()));
        editor.LayOut();
        editor.SetColor(before, true, true);
        editor.GetChangeEvent().Connect(this, &ZColorPickButton::OnEditorChange);
        editor_ = &editor;
        try
        {
            result = editor.ExecuteModal();
        }
        catch (const ZException&)
        {
            result = ZButton::kModalCancel;
        }
        // Cleared while the editor still exists, so neither GetOpenEditor nor a late change event
        // can reach a destroyed one.
        editor_ = nullptr;
        if (result == ZButton::kModalOk)
            SetColor(editor.GetSettingsColor());
    }
    // Edits were already written during the run, into shared storage too, so a cancel or a caught
    // ZException has to write the first colour back.
    if (result != ZButton::kModalOk)
        SetColor(before);
    QueueChange();
}

void ZColorPickButton::OnEditorChange(ZEvent24::PayloadType*)
{
    if (editor_ == nullptr)
        return;
    SetColor(editor_->GetSettingsColor());
    QueueChange();
}
