#include "library/gui/graphs/ZVectorEditor.h"

#include "library/core/strings/ZFormatter.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/draw/ZStyleQueries.h"
#include "library/gui/graphs/ZGraphHint.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/window/ZInputEvent.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kPreferredSize = 64;
constexpr double kSame = 1e-10;

// Both numbers of "x,y" or "x;y"; false when neither pattern gives two.
bool ParsePair(const ZString& text, double& x, double& y)
{
    for (const char* pattern : {"{0},{1}", "{0};{1}"})
    {
        ZFormatParser parser{ZString(pattern), text};
        if (parser.GetMatchedCount() < 2)
            continue;
        double a = x, b = y;
        parser.ReadDouble(a).ReadDouble(b);
        if (parser.GetMatchedCount() >= 2)
        {
            x = a;
            y = b;
            return true;
        }
    }
    return false;
}
}  // namespace

ZVectorEditor::ZVectorEditor(ZControl* parent, const ZString& name, double* value)
    : ZControl(parent, name), value_(value != nullptr ? value : own_)
{
    SetControlType(ZControlType::Display);
}

ZVectorEditor::~ZVectorEditor() = default;

void ZVectorEditor::SetVector(double x, double y)
{
    if (std::fabs(x - value_[0]) < kSame && std::fabs(y - value_[1]) < kSame)
        return;
    const double length = std::sqrt(x * x + y * y);
    value_[0] = length != 0 ? x / length : x;
    value_[1] = length != 0 ? y / length : y;
    Invalidate();
}

void ZVectorEditor::LoadFromXML(const ZXMLNode& node)
{
    ZControl::LoadFromXML(node);
    if (const ZVariant* value = node.FindAttribute("value"))
    {
        double x = value_[0], y = value_[1];
        if (ParsePair(value->ToString(), x, y))
            SetVector(x, y);
    }
}

void ZVectorEditor::GetPreferredSize(int32_t& widthPx, int32_t& heightPx)
{
    ZStyleQueries* style = GetPaintHook().GetStyle();
    widthPx = int32_t(style != nullptr ? style->ScaleX(kPreferredSize) : kPreferredSize);
    heightPx = int32_t(style != nullptr ? style->ScaleY(kPreferredSize) : kPreferredSize);
}

void ZVectorEditor::Paint(ZDrawer& drawer, const ZRect&) const
{
    const ZColor c1 = drawer.GetColor(1);
    const ZColor c2 = GraphColorWithAlpha(c1, ((c1.GetAlpha() + 1) * 120) >> 8);
    const ZRect r = GetClientRect();
    const ZPoint centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    const int32_t radius = std::min(r.right - r.left + 1, r.bottom - r.top + 1) / 2;
    drawer.FillCircle(centre, 3, c2, ZBlendMode::AlphaBlend);
    drawer.Circle(centre, radius, c2, ZBlendMode::AlphaBlend);
    const double y = (Options & kYUpwards) != 0 ? -value_[1] : value_[1];
    drawer.Line(centre, ZPoint{int32_t(centre.x + radius * value_[0]), int32_t(centre.y + radius * y)},
                ZPen{c1, 1, ZBlendMode::AlphaBlend});
}

void ZVectorEditor::PointAt(int32_t x, int32_t y)
{
    const ZRect r = GetClientRect();
    const double dx = x - (r.left + r.right) / 2;
    const double centreY = (r.top + r.bottom) / 2;
    const double dy = (Options & kYUpwards) != 0 ? centreY - y : y - centreY;
    const double d = dx * dx + dy * dy;
    value_[0] = d != 0 ? dx / std::sqrt(d) : dx;
    value_[1] = d != 0 ? dy / std::sqrt(d) : dy;
    Invalidate();
    QueueChange();
}

bool ZVectorEditor::OnInputEvent(const ZInputEvent& event)
{
    // A quick second press comes as a double click: it points as well.
    const bool press = event.kind == ZInputKind::MouseDown || event.kind == ZInputKind::DoubleClick;
    if (press && event.button == ZMouseButton::Left)
    {
        // The window captures the mouse for the pressed control, so a drag reaches here outside it too.
        pressed_ = true;
        PointAt(event.x, event.y);
        return true;
    }
    if (event.kind == ZInputKind::MouseMove)
    {
        Invalidate();
        if (pressed_)
            PointAt(event.x, event.y);
        return true;
    }
    if (event.kind == ZInputKind::MouseUp && event.button == ZMouseButton::Left)
        pressed_ = false;
    return ZControl::OnInputEvent(event);
}

void ZVectorEditor::StoreHelp(ZXMLNode& node) const
{
    ZControl::StoreHelp(node);
    node.SetAttribute("controlname", ZVariant(ZString("Vector editor")));
    node.SetAttribute("control", ZVariant(ZString("Vector editor is a simple control used to specify a 2D vector.")));
    node.AppendChild(ZString("controlitem")).GetValue() =
        ZVariant(ZString("<control>Click and drag using the left mouse button</control> to set the vector direction."));
}

bool ZVectorEditor::StoreWindowState(ZXMLNode& node)
{
    ZControl::StoreWindowState(node);
    node.SetAttribute("x", ZVariant(value_[0]));
    node.SetAttribute("y", ZVariant(value_[1]));
    return true;
}

void ZVectorEditor::LoadWindowState(ZXMLNode& node)
{
    ZControl::LoadWindowState(node);
    const ZVariant* y = node.FindAttribute("y");
    const ZVariant* x = node.FindAttribute("x");
    SetVector(x != nullptr ? x->ToDouble() : value_[0], y != nullptr ? y->ToDouble() : value_[1]);
}
