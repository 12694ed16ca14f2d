// Painting controls by their type: the element of the type in the control's state, framed controls with their
// caption band and title, check boxes with their marks, sliders with track, filled span, value button and pointer,
// scroll bars with their locator, and the resize grip of a window.
#include "library/core/ZException.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/draw/ZFrameStyle.h"
#include "library/gui/runtime/ZButtonItem.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/styles/ZStyleHelpers.h"
#include "library/gui/styles/ZStyledControls.h"
#include "library/gui/styles/ZTexturedStyle.h"
#include "library/gui/text/ZCaption.h"
#include "library/gui/text/ZFont.h"
#include "library/gui/window/ZInputEvent.h"

#include <algorithm>
#include <cmath>

namespace
{
// Right and bottom are the last pixels inside, so a control of 100 by 20 gives 0, 0, 99, 19, and
// one without width ends at -1 and counts as empty.
ZRect WholeRect(const ZControl& control)
{
    return ZRect{0, 0, control.GetEffectiveWidth() - 1, control.GetEffectiveHeight() - 1};
}

// The name is the only link to the panel, and GetCaptionSize searches for the same one. Both have
// to change together with the name in the ZCaptionPanel constructor.
ZControl* FindCaptionPanel(const ZControl& control)
{
    for (ZControl* child : control.GetChildren())
        if (child->GetName() == ZString("CaptionPanel"))
            return child;
    return nullptr;
}

using stylehelp::WithAlpha;

// The gap after the last header button of a group, at 100 %.
constexpr int32_t kCaptionGroupGap = 8;
}  // namespace

// ---- Inversion ----

void ZTexturedStyle::UpdateInversion(ZControl& control) { UpdateInversionForState(control, control.GetStateBits()); }

void ZTexturedStyle::UpdateInversionForState(ZControl& control, ZControlState state)
{
    // The caption panel and its title area carry this flag: PaintCaption sets the panel's
    // inversion from the caption element, and this general update must not overwrite it.
    if (control.GetLook().keepInversion)
        return;
    const ZControlType type = control.GetControlType();
    const ZStyleElement* element = nullptr;
    // Knobs skip the table because their element depends on where they stand; the table knows only
    // the main knobs.
    if (type == ZControlType::Knob || type == ZControlType::Rotator)
        element = &GetKnobElement(control).valueButton;
    else if (int32_t(type) >= 0 && int32_t(type) < kControlTypeCount)
        element = types_[size_t(type)].element;
    if (element == nullptr)
    {
        // A control without an element shows its parent's background and therefore takes over its
        // inversion. The parent has to be up to date first, and a control without a parent counts
        // as not inverted.
        const ZControl* parent = control.GetParent();
        control.GetLook().elementInverted = parent != nullptr && parent->GetLook().elementInverted;
        return;
    }
    // The element's state is chosen by the state passed in, not by the control's own bits, so a
    // caller can ask for a state the control is not in.
    element->GetStateFor(state).ApplyInversion(control, *this);
}

// ---- Backgrounds ----

bool ZTexturedStyle::PaintBackground(const ZControl& control, ZDrawer& drawer)
{
    // Chooses the painting by control type. The result is false only after PaintSlider has already
    // painted the control's own content, to get the pointer on top of it; the other branches
    // return true.
    const ZRect r = WholeRect(control);
    if (r.IsEmpty())
        return true;
    const ZControlState state = drawer.GetControlState();
    const ZControlType type = control.GetControlType();
    const auto* value = dynamic_cast<const ZStyledValue*>(&control);
    switch (type)
    {
    case ZControlType::Window:
        // The grip follows the frame, which would otherwise cover it.
        window_.Paint(control, drawer, *this, r, state);
        PaintGrip(control, drawer, r);
        return true;
    case ZControlType::Panel:
    case ZControlType::Control:
    case ZControlType::Display:
    case ZControlType::Editor:
    case ZControlType::Edit:
    case ZControlType::Menu:
        GetFrameElement(type)->Paint(control, drawer, *this, r, state);
        return true;
    case ZControlType::Button:
    case ZControlType::CaptionButton:
        GetButton(type == ZControlType::CaptionButton).image.Paint(&control, drawer, r, state, true);
        return true;
    case ZControlType::CheckBox:
        PaintCheckBox(control, drawer, r, state);
        return true;
    case ZControlType::Tracker:
    case ZControlType::VTracker:
    {
        // kNoSliderValue leaves a side of the filled span at the end of the track. A single value
        // sets only the far side, so the span runs from the start to the value; with a maximum
        // object it runs from the value to the maximum.
        double from = kNoSliderValue, to = kNoSliderValue;
        if (value != nullptr && value->HasValueObject())
        {
            if (value->HasMaximumObject())
            {
                from = value->GetNormalizedStep();
                to = value->GetMaximumNormalizedStep();
            }
            else
                to = value->GetNormalizedStep();
        }
        // A control that is no ZStyledValue counts as showing its button. The functions for the
        // value button rectangles assume the same, so the painted button and the reported one
        // agree.
        return PaintSlider(control, drawer, GetSlider(type), from, to, state,
                           value == nullptr || value->IsValueButtonShown());
    }
    case ZControlType::ProgressBar:
    {
        // The span starts at an explicit 0.0, and a control that is no ZStyledProgress is drawn
        // with an empty progress.
        const auto* progress = dynamic_cast<const ZStyledProgress*>(&control);
        return PaintSlider(control, drawer, progressBar_, 0.0, progress != nullptr ? progress->GetProgress() : 0.0,
                           state, false);
    }
    case ZControlType::Rotator:
    case ZControlType::Knob:
        GetKnobElement(control).Paint(*this, drawer, control, state);
        return true;
    case ZControlType::HScrollBar:
    case ZControlType::VScrollBar:
        PaintScrollBar(control, drawer, r, state);
        return true;
    case ZControlType::Switcher:
    case ZControlType::Value:
        valueElement_->Paint(&control, drawer, r, state, true);
        return true;
    case ZControlType::Selector:
        selectorElement_->Paint(&control, drawer, r, state, true);
        return true;
    case ZControlType::TabSet:
    case ZControlType::MenuBar:
        GetListItems(type == ZControlType::MenuBar).image.Paint(&control, drawer, r, state, true);
        return true;
    default:
        return true;
    }
}

void ZTexturedStyle::PaintGrip(const ZControl& control, ZDrawer& drawer, const ZRect& r)
{
    // Three conditions have to hold together: a window, one that can be resized, and a look that
    // asks for the grip.
    if (!control.IsWindowControl() || !control.IsResizable(false) || !control.GetLook().grip)
        return;
    // An outline of 2 or more pixels pushes the triangle inwards by its width; a thinner one
    // counts as 1.
    const int32_t lineWidth = window_.frame.Normal().shape.lineWidth;
    const int32_t a = lineWidth >= 2 ? lineWidth : 1;
    const TypeEntry& entry = types_[size_t(ZControlType::Window)];
    // One and a half times the smaller border, but at least a + 5, so the grip stays visible on
    // thin frames. Borders of 8 and 6 with a = 1 give max(6, 9) = 9. The triangle has its right
    // angle in the lower right corner.
    const int32_t s = std::max(a + 5, std::min(entry.borderx, entry.bordery) * 15 / 10);
    drawer.FillTriangle(ZPoint{r.right - s, r.bottom - a - 1}, ZPoint{r.right - a - 1, r.bottom - a - 1},
                        ZPoint{r.right - a - 1, r.bottom - s}, ZColor(0xFF000000u), ZBlendMode::AlphaBlend);
}

void ZTexturedStyle::PaintCheckBox(const ZControl& control, ZDrawer& drawer, const ZRect& r, ZControlState state)
{
    const auto* check = dynamic_cast<const ZStyledCheck*>(&control);
    const ZStyleCheckElement& set = GetCheck(check != nullptr && check->IsRadio());
    set.image.Paint(&control, drawer, r, state, true);
    // Read from the element and not from the type table, whose border for check boxes already
    // includes half the room of the mark.
    const int32_t bx = set.image.borderx;
    // Radio buttons also use the width of the check box mark as their column. BuildTypeTable
    // reserves the room by the same width, so both kinds of marks line up.
    const int32_t w = checkBox_.on.Normal().shape.width;
    if (const ZCaption* picture = check != nullptr ? check->GetStateImage() : nullptr)
    {
        // A picture of the control's own replaces the mark, not the background. The column is
        // widened if the picture is broader than the usual mark.
        int32_t mw = 0, mh = 0;
        picture->MeasureText(drawer, mw, mh);
        picture->Paint(drawer, ZRect{bx, 0, bx + std::max(w, mw), r.bottom}, -1, 255);
        return;
    }
    const int32_t checkState = check != nullptr ? check->GetCheckState() : 0;
    const ZStyleElement& mark = checkState == 1 ? set.on : checkState == 2 ? set.grayed : set.off;
    const ZStyleState& normal = mark.Normal();
    const int32_t mw = normal.shape.width;
    // A bound state is drawn as a square of its shape's width; otherwise the shape gives its own
    // height.
    const int32_t mh = normal.IsBound() ? mw : normal.shape.height;
    // Centres the mark in the column: with bx 4, w 13 and a mark of 9 the left edge is (8 + 13 - 9
    // + 1) / 2 = 6, which leaves 2 pixels on either side.
    const int32_t left = (2 * bx + w - mw + 1) / 2;
    const int32_t top = (control.GetEffectiveHeight() - mh) / 2;
    mark.Paint(&control, drawer, ZRect{left, top, left + mw - 1, top + mh - 1}, state, false);
}

void ZTexturedStyle::PaintScrollBar(const ZControl& control, ZDrawer& drawer, const ZRect& r, ZControlState state)
{
    const bool horizontal = control.GetControlType() == ZControlType::HScrollBar;
    const ZStyleScrollBarElement& bar = GetScrollBar(horizontal);
    // Depends on the surroundings: the dark images are used if all three channels of the parent's
    // shape colour are below 128. Without a parent the normal images stay.
    bool dark = false;
    if (const ZControl* parent = control.GetParent())
    {
        const ZColor shape = GetColor(int32_t(ZStyleColor::Shape), parent, parent->GetStateBits());
        dark = std::max({shape.GetRed(), shape.GetGreen(), shape.GetBlue()}) < 128;
    }
    (dark ? bar.imageDark : bar.image).Paint(&control, drawer, r, state, true);
    const auto* scroll = dynamic_cast<const ZStyledScrollBar*>(&control);
    // Without the scroll bar's own class there is no position to show, so only the background is
    // drawn.
    if (scroll == nullptr)
        return;
    // The bar works out its locator from the sizes the style prescribes, taken along its
    // direction, so this has to come before the locator rectangle is built.
    const ZPoint thumb = scroll->UpdateThumb(horizontal ? bar.arrowSize.x : bar.arrowSize.y,
                                             horizontal ? bar.minLocatorSize.x : bar.minLocatorSize.y);
    // Along the bar the locator covers the thumb's first to last position, across it the full
    // thickness.
    const ZRect locator = horizontal ? ZRect{thumb.x, 0, thumb.y, r.bottom} : ZRect{0, thumb.x, r.right, thumb.y};
    (dark ? bar.locatorDark : bar.locator).Paint(&control, drawer, locator, state, true);
}

// ---- Framed controls and captions ----

ZCaptionPanel::ZCaptionPanel(ZControl& captioned)
    : ZControl(&captioned, ZString("CaptionPanel")), captioned_(&captioned)
{
}

namespace
{
// One hook for all caption panels, not one per window or style. As long as it is null, the panel
// passes the key combination on like any other click.
ZCaptionPanel::ExportHook gExportHook = nullptr;
}  // namespace

void ZCaptionPanel::SetExportHook(ExportHook hook) { gExportHook = hook; }
ZCaptionPanel::ExportHook ZCaptionPanel::GetExportHook() { return gExportHook; }

bool ZCaptionPanel::OnInputEvent(const ZInputEvent& event)
{
    // The caption buttons leave the right button to the panel; a second click soon after comes as a double click.
    const uint32_t exportKeys = kModifierCtrl | kModifierShift;
    const bool press = event.kind == ZInputKind::MouseDown || event.kind == ZInputKind::DoubleClick;
    // Comparing with the whole mask demands Ctrl and Shift together; further modifiers do not
    // disturb it.
    if (press && event.button == ZMouseButton::Right && (event.modifiers & exportKeys) == exportKeys &&
        gExportHook != nullptr)
    {
        // A captioned control inside a window exports the whole window. Only without a window does
        // the control itself go to the hook.
        ZControl* window = captioned_->GetWindow();
        gExportHook(window != nullptr ? *window : *captioned_, event.modifiers);
        return true;
    }
    if (event.kind != ZInputKind::DoubleClick || event.button != ZMouseButton::Left)
        return ZControl::OnInputEvent(event);
    ZControl& c = *captioned_;
    const ZControlLook& look = c.GetLook();
    const bool ctrl = (event.modifiers & kModifierCtrl) != 0;
    // The first matching action wins: collapsing, then maximizing, then the size of the layout.
    // The bits 0x10 and 0x02 are the ones UpdateCaptionButtons tests for its buttons, so a double
    // click does what a permitted button would do. Ctrl skips only the maximizing and thereby
    // reaches the last action.
    if (look.collapsible && (look.captionOptions & 0x10) != 0)
        c.ToggleCollapsed();
    else if (c.IsWindowControl() && !ctrl && (look.captionOptions & 0x02) != 0 && c.IsResizable(true))
        c.ToggleMaximize();
    else if (c.IsWindowControl())
    {
        // Back to the size its layout asks for, where it stands.
        if (c.IsMaximized())
            c.Restore();
        // The minimum sizes must be computed before they are read, and a maximized window is
        // restored before it gets a size. Layout and repaint come last because they depend on the
        // new size.
        c.ComputeMinimumSizes();
        c.SetSize(c.GetMinimumWidth(), c.GetMinimumHeight());
        c.Relayout();
        c.Invalidate();
    }
    else
        return ZControl::OnInputEvent(event);
    return true;
}

void ZStyleFrameElement::Paint(const ZControl& control, ZDrawer& drawer, ZTexturedStyle& style, const ZRect& rect,
                               ZControlState state) const
{
    // Without a caption for the control's size the frame takes the whole rectangle, and there is
    // no title to paint.
    const ZStyleCaption* caption = GetCaption(control.GetLook().captionSize);
    if (caption == nullptr)
    {
        frame.Paint(&control, drawer, rect, state, true);
        return;
    }
    const int32_t h = caption->captionImageHeight;
    if (caption->backgroundUnderCaption)
    {
        // Caption and frame share no pixel here: the caption takes the rows up to h - 1, the frame
        // starts at h. A transparent caption therefore shows what is behind the control, not the
        // frame. A collapsed control consists of its caption alone.
        caption->Paint(&control, drawer, ZRect{rect.left, rect.top, rect.right, h - 1}, state, true);
        if (!control.IsCollapsed())
            frame.Paint(&control, drawer, ZRect{rect.left, h, rect.right, rect.bottom}, state, true);
    }
    else
    {
        // Here the frame fills the whole area first and the caption is laid over its upper rows.
        frame.Paint(&control, drawer, rect, state, true);
        // The clip is needed for paintHighCaption: the caption is then painted into a rectangle
        // reaching 256 rows below the top, of which only the rows up to h - 1 may appear. Without
        // it the caption would run over the content.
        ZClipRectGuard clip(drawer, ZRect{rect.left, rect.top, rect.right, h - 1}, true);
        if (!clip.IsEmpty())
            caption->Paint(&control, drawer,
                           ZRect{rect.left, rect.top, rect.right, caption->paintHighCaption ? rect.top + 256 : h - 1},
                           state, true);
    }
    // Last, so that the title lies on both the frame and the caption.
    style.PaintCaption(control, drawer, *caption, state);
}

void ZTexturedStyle::PaintCaption(const ZControl& control, ZDrawer& drawer, const ZStyleCaption& caption,
                                  ZControlState state)
{
    // The title is drawn only if InitialiseCaption has prepared a visible panel; until then the
    // caption band stays without text.
    ZControl* panel = FindCaptionPanel(control);
    if (panel == nullptr || !panel->IsVisible() || panel->GetChildren().empty())
        return;
    // Relies on the title area being the panel's first child. It only marks the place; the text is
    // drawn onto the control.
    const ZControl& title = *panel->GetChildren().front();
    // Panel and title positions add up because each is relative to its parent. A panel at 6, a
    // title at 0 and no further offset give 6 in the control's coordinates.
    const int32_t left = panel->GetX() + title.GetX();
    const int32_t top = panel->GetY() + title.GetY() + caption.textOffset;
    ZRect area{left, top, left + title.GetWidth() - 1, top + title.GetHeight() - 1};
    if (area.IsEmpty())
        return;
    // A ZException, for instance from the font, costs only the title; the rest of the control is
    // still painted. Exceptions of other types pass through.
    try
    {
        ZClipRectGuard clip(drawer, area, true);
        if (clip.IsEmpty())
            return;
        // Has to precede the colour: IsInverted and GetColor are asked for the panel, whose
        // inversion is set here.
        caption.GetStateFor(state).ApplyInversion(*panel, *this);
        // Black text on an inverted caption and white on a normal one, or else the style's text
        // colour for the panel.
        ZColor color = caption.textColorBW ? ZColor(IsInverted(*panel, state) ? 0xFF000000u : 0xFFFFFFFFu)
                                           : GetColor(int32_t(ZStyleColor::Text), panel, panel->GetStateBits());
        float factor = 1.0f;
        if (!HasAnyFlag(state, ZControlState::Enabled))
            factor *= GetStateAlpha(0);
        if (HasAnyFlag(state, ZControlState::Focused))
            factor *= GetStateAlpha(1);
        if (HasAnyFlag(state, ZControlState::Hovered))
            factor *= GetStateAlpha(2);
        const float clicked = HasAnyFlag(state, ZControlState::Pressed) ? GetStateAlpha(3) : 1.0f;
        // The state factors multiply with the colour's own alpha. The clamp keeps the product
        // within a byte when a factor is above 1.
        const float alpha = std::clamp(factor * (float(color.GetAlpha()) * clicked), 0.0f, 255.0f);
        color = WithAlpha(color, uint32_t(alpha));
        // A font number outside the slots is brought to the nearest valid one before it is used as
        // a slot.
        const auto slot = ZFontSlot(std::clamp(caption.captionFont, 0, kFontSlotCount - 1));
        const ZGlyphLayout* font = GetFont(slot, &control, state);
        const ZString text = control.GetTitle();
        if (caption.centerText)
        {
            // Takes half the free space off each side: an area from 0 to 99 with a text 60 wide
            // has 39 free and becomes 20 to 79. A text too wide for the area gives a negative
            // number, and the area stays as it is, so the text starts at its left.
            const int32_t free = area.right - area.left - GetStyleFont(slot).GetTextWidth(text);
            if (free >= 0)
                area = ZRect{area.left + (free + 1) / 2, area.top, area.right - (free + 1) / 2, area.bottom};
        }
        drawer.AlignedTextOut(*font, area, text, ZTextFlags::VerticalCentre | ZTextFlags::SingleLine, color,
                              ZBlendMode::AlphaBlend);
    }
    catch (const ZException&)
    {
    }
}

// Creates the caption panel on the first call and only brings it up to date on later ones. It can
// therefore be called again whenever size, title buttons or caption size have changed.
void ZTexturedStyle::InitialiseCaption(ZControl& control)
{
    const ZStyleCaption* caption = GetCaptionElement(control.GetControlType(), control.GetLook().captionSize);
    ZControl* panel = FindCaptionPanel(control);
    if (caption == nullptr)
    {
        // The panel is hidden and not deleted, so its buttons are still there when a caption comes
        // back.
        if (panel != nullptr)
            panel->SetVisible(false);
        return;
    }
    if (panel == nullptr)
    {
        // The caption bar: a plain panel with the title area; the style paints the title onto the control.
        panel = new ZCaptionPanel(control);
        // Created before the buttons on purpose: PaintCaption and the layout below take the
        // panel's first child for the title area.
        auto* title = new ZControl(panel, ZString("Dummy"));
        title->SetPointerPassive(true);  // its clicks are the bar's
        for (ZControl* part : {panel, title})
        {
            // Neither part may paint a background, as the caption band is drawn by the control's
            // frame, and neither may have its inversion recomputed by the general update.
            part->SetControlType(ZControlType::NoBackground);
            part->GetLook().keepInversion = true;
        }
    }
    const int32_t width = control.GetEffectiveWidth();
    // The borders of the caption's content are taken off the control's width and the height of the
    // caption image. The height h left over is also the side length of a square button.
    const int32_t w = width - caption->contentLeftBorder - caption->contentRightBorder;
    const int32_t h = caption->captionImageHeight - caption->contentTopBorder - caption->contentBottomBorder;
    panel->SetBounds(caption->contentLeftBorder, caption->contentTopBorder, w, h);
    // Must come before UpdateCaptionButtons, which hands the panel's font on to the buttons; their
    // widths are then measured with that font.
    panel->SetFontIndex(control.GetFontIndex());
    UpdateCaptionButtons(control, *panel);
    // The title area takes what the buttons leave, the buttons stand at the right in their order: square, or as
    // wide as a text they show (a header item naming the current preset, a switch) with their element's borders.
    const auto widthOf = [this, h](ZControl& button)
    {
        // A preferred width no larger than h means an icon or a very short text and gives a square
        // button. Anything wider gets its element's borders and 4 more pixels.
        int32_t textWidth = 0, textHeight = 0;
        button.GetPreferredSize(textWidth, textHeight);
        return textWidth > h ? OuterFromInner(button, 0, textWidth) + 4 : h;
    };
    // A header item that ends a group keeps a gap after its button, unless the button is the bar's first.
    const int32_t gap = ScaleSize(kCaptionGroupGap);
    const auto gapAfter = [&control, gap](const ZControl& button, bool first)
    {
        if (first)
            return 0;
        // Window buttons such as Close belong to no header item, so the search finds nothing and
        // they get no gap.
        for (const auto& item : control.GetButtonItems())
            if (item->GetButton() == &button)
                return item->IsGroupEnd() ? gap : 0;
        return 0;
    };
    // Two passes: the first adds up the widths, the second places the buttons. Both must skip the
    // same children and count the gaps alike, or the last button would miss the right edge.
    int32_t buttonsWidth = 0;
    bool first = true;
    for (ZControl* child : panel->GetChildren())
        if (child != panel->GetChildren().front() && child->IsVisible())
        {
            buttonsWidth += widthOf(*child) + gapAfter(*child, first);
            first = false;
        }
    // With w 200, h 20, three square buttons and a gap of 8 after the second, the buttons take 68
    // and the title gets 132. If they need more than w, the title shrinks to nothing and is not
    // given a negative width.
    panel->GetChildren().front()->SetBounds(0, 0, std::max(0, w - buttonsWidth), h);
    // In the same example the buttons start at 132, 152 and 180, and the last ends at 200. Buttons
    // that need more than w start left of the panel, so the row still ends at its right edge.
    int32_t x = w - buttonsWidth;
    first = true;
    for (ZControl* child : panel->GetChildren())
        if (child != panel->GetChildren().front() && child->IsVisible())
        {
            const int32_t width = widthOf(*child);
            child->SetBounds(x, 0, width, h);
            x += width + gapAfter(*child, first);
            first = false;
        }
    panel->SetVisible(true);
    panel->UpdatePlacement();
}

// Brings the buttons in line with the control's state and returns how many are shown. A button is
// made the first time it is wanted and afterwards only shown, hidden or refreshed, so repeated
// calls add no duplicates. Placing them is left to InitialiseCaption.
int32_t ZTexturedStyle::UpdateCaptionButtons(ZControl& control, ZControl& panel)
{
    const CaptionButtonHooks& hooks = GetCaptionButtonHooks();
    const ZControlLook& look = control.GetLook();
    const bool window = control.IsWindowControl();
    struct Button
    {
        const char* name;
        int32_t icon;
        bool visible;
        std::function<void()> action;
    };
    // The name is the key by which an existing button is found again, and the number goes to the
    // hook as the icon. The actions outlive this call: they hold the hooks as a copy and the
    // control by reference, which works because the buttons are created under the control's own
    // panel.
    const Button kinds[] = {
        {"Collapse", 31, look.collapsible && (look.captionOptions & 0x10) != 0,
         [&control] { control.ToggleCollapsed(); }},
        {"Minimize", 29, window && (look.captionOptions & 0x04) != 0 && control.IsTopmostModalChain(),
         [&control]
         {
             if (control.HasNativeWindow() && control.IsTopmostModalChain())
                 control.Minimize();
         }},
        {"Maximize", 33, window && (look.captionOptions & 0x02) != 0 && control.IsResizable(true),
         [&control, &panel, hooks]
         {
             // Checked again at the click, since the action is stored when the button is made and
             // the control may have changed since.
             if (!control.HasNativeWindow() || !control.IsResizable(true))
                 return;
             control.ToggleMaximize();
             // Shows the state reached, not the one intended: the switch is set from IsMaximized
             // after the call.
             if (ZControl* button = panel.FindChild(ZString("Maximize")); button != nullptr && hooks.setSwitched)
                 hooks.setSwitched(*button, control.IsMaximized());
         }},
        {"Close", 26, window && (look.captionOptions & 0x01) != 0,
         [&control]
         {
             // A refusal from QueryClose leaves the window open.
             if (control.QueryClose())
                 control.CloseByButton();
         }},
    };
    int32_t shown = 0;
    // The control's header items first, in the order of their order values, then the window's own buttons.
    std::vector<ZButtonItem*> items;
    for (const auto& item : control.GetButtonItems())
        items.push_back(item.get());
    // Sorts a list of plain pointers, so the control keeps its items in their own order and
    // remains their owner.
    SortButtonItemsByOrder(items);
    for (ZButtonItem* item : items)
    {
        ZControl* button = item->GetButton();
        if (button == nullptr && item->IsVisible() && hooks.makeItem != nullptr)
        {
            // The button is stored in the item, which is how the next call finds it and how
            // InitialiseCaption matches buttons to group ends. An item that has not been visible
            // yet gets no button.
            button = hooks.makeItem(panel, *item);
            item->SetButton(button);
        }
        // Still null if the item is hidden, no hook is set or the hook made nothing; the item is
        // then skipped and not counted.
        if (button == nullptr)
            continue;
        button->SetVisible(item->IsVisible());
        button->SetEnabled(item->IsEnabled());
        button->SetFontIndex(panel.GetFontIndex());
        if (item->IsVisible())
            ++shown;
    }
    for (const Button& kind : kinds)
    {
        ZControl* button = nullptr;
        for (ZControl* child : panel.GetChildren())
            if (child->GetName() == ZString(kind.name))
                button = child;
        // Made only when wanted for the first time. A button that exists already keeps its action
        // and is merely hidden if its kind is no longer allowed.
        if (button == nullptr && kind.visible && hooks.make != nullptr)
            button = hooks.make(panel, ZString(kind.name), kind.icon, kind.action);
        if (button == nullptr)
            continue;
        button->SetVisible(kind.visible);
        button->SetFontIndex(panel.GetFontIndex());
        // Icon 33 is the maximize button. Its switch is set on each pass, so it is also right
        // after the window was maximized in another way, such as a double click on the caption.
        if (kind.icon == 33 && hooks.setSwitched != nullptr)
            hooks.setSwitched(*button, control.IsMaximized());
        if (kind.visible)
            ++shown;
    }
    return shown;
}

void ZTexturedStyle::RemoveCaption(ZControl& control)
{
    if (ZControl* panel = FindCaptionPanel(control))
    {
        // Taken out of the control's children before it is deleted, so the control does not keep a
        // pointer to it. A later InitialiseCaption starts with a new panel.
        panel->SetParent(nullptr);
        delete panel;
    }
}

// ---- Sliders ----

ZStyleSliderElement::Layout ZStyleSliderElement::GetLayout(const ZRect& rect, bool valueButtonShown,
                                                           ZStyle& style) const
{
    // Divides the rectangle into value button and track and finds the positions for values 0 and
    // 1. Start is where the value is 0: the left end, or the bottom of a vertical slider, whose
    // start is therefore larger than its end. Painting, mouse positions and the content rectangle
    // all use this one calculation.
    Layout layout;
    ZRect& t = layout.track;
    t = rect;
    if (valueButtonShown && valueButtonEnabled)
    {
        const ZStyleState& button = valueButton.Normal();
        if (vertical)
        {
            // The vertical button stands below the track and gets at least the scaled height of
            // 16, even if its shape is lower.
            const int32_t height = std::max(button.GetShapeFrameHeight(), style.ScaleSize(16));
            layout.valueButton = ZRect{t.left, t.bottom - height, t.right, t.bottom};
            t.bottom = layout.valueButton.top - 1;
        }
        else if (double(button.shape.width) * 1.3 <= double(t.right - t.left + 1))
        {
            // Reached only if the track has 1.3 times the button's width: a button of 50 needs at
            // least 65 pixels. Below that the layout has no value button and the track keeps the
            // full width.
            layout.valueButton = ZRect{t.right - button.shape.width, t.top, t.right, t.bottom};
            t.right = layout.valueButton.left - 1;
        }
    }
    if (vertical)
    {
        // This border shortens the track itself, whereas valueBorderSize further down moves only
        // the start and end of the values within it.
        t.top += borderSize;
        t.bottom -= borderSize;
        layout.start = t.bottom;
        layout.end = t.top;
    }
    else
    {
        t.left += borderSize;
        t.right -= borderSize;
        layout.start = t.left;
        layout.end = t.right;
    }
    if (pointerEnabled)
    {
        const ZStyleState& p = pointer.Normal();
        int32_t pw = p.shape.width, ph = p.GetShapeFrameHeight();
        if (!vertical)
        {
            const int32_t height = t.bottom - t.top + 1;
            // The pointer can grow with the track but is not shrunk to it. If both directions may
            // be resized, the width follows in proportion and must be computed before ph is
            // overwritten: 10 by 20 in a track of 40 gives ((10 + 1) * 40 - 1) / 20 = 21.
            if (resizePointerY != 0 && height > ph)
            {
                if (resizePointerX != 0 && ph > 0)
                    pw = ((pw + 1) * height - 1) / ph;
                ph = height;
            }
            // Half a pointer is kept free at both ends, so the pointer centred on the lowest or
            // highest value still lies inside the track.
            layout.start += pw / 2;
            layout.end -= pw / 2;
        }
        else
        {
            const int32_t width = t.right - t.left + 1;
            // The same with the axes exchanged: here the width leads and the height follows.
            if (resizePointerX != 0 && width > pw)
            {
                if (resizePointerY != 0 && pw > 0)
                    ph = ((ph + 1) * width - 1) / pw;
                pw = width;
            }
            layout.start -= ph / 2;
            layout.end += ph / 2;
        }
        layout.pointerSize = ZPoint{pw, ph};
    }
    if (vertical)
    {
        // The signs are reversed against the horizontal case because the start lies at the bottom.
        layout.start -= valueBorderSize;
        layout.end += valueBorderSize;
    }
    else
    {
        layout.start += valueBorderSize;
        layout.end -= valueBorderSize;
    }
    return layout;
}

// Paints value button, track, filled span and pointer from one layout. False means that the
// control's content was painted here as well, between the track and the pointer.
bool ZTexturedStyle::PaintSlider(const ZControl& control, ZDrawer& drawer, const ZStyleSliderElement& slider,
                                 double from, double to, ZControlState state, bool valueButtonShown)
{
    const ZRect r = WholeRect(control);
    const ZStyleSliderElement::Layout layout = slider.GetLayout(r, valueButtonShown, *this);
    if (!layout.valueButton.IsEmpty())
        slider.valueButton.Paint(&control, drawer, layout.valueButton, state, true);
    ZRect t = layout.track;
    const bool vertical = slider.vertical;
    // Negative for a vertical slider, so the same formula moves upwards there. With a start of 10
    // and an end of 110 it is 99, and the value 0.5 lands on 10 + 49 = 59.
    const int32_t travel = layout.end - layout.start - 1;
    const auto pos = [&layout, travel](double v) { return layout.start + int32_t(double(travel) * v); };
    // The filled span runs from d to f in rising pixel order and covers the whole track until a
    // value limits it. In the vertical case a lower value lies further down, so from sets the
    // lower end f and to the upper end d.
    int32_t d = vertical ? t.top : t.left;
    int32_t f = vertical ? t.bottom : t.right;
    if (!vertical)
    {
        if (from != kNoSliderValue)
            d = pos(from);
        if (to != kNoSliderValue)
            f = pos(to);
    }
    else
    {
        if (from != kNoSliderValue)
            f = pos(from);
        if (to != kNoSliderValue)
            d = pos(to);
    }
    // A pointer that does not grow with the height leaves the track at its natural thickness,
    // centred across the slider: 10 pixels in a range of 0 to 39 take 15 to 24.
    if (slider.pointerEnabled && slider.resizePointerY == 0)
    {
        const ZStyleState& normal = slider.track.Normal();
        if (vertical)
        {
            t.left = (t.left + t.right - normal.shape.width + 1) / 2;
            t.right = t.left + normal.shape.width - 1;
        }
        else
        {
            const int32_t height = normal.GetShapeFrameHeight();
            t.top = (t.top + t.bottom - height + 1) / 2;
            t.bottom = t.top + height - 1;
        }
    }
    // Only the clip is cut to the piece; the element is painted into the whole track each time.
    // Its ends and pattern therefore stay in place while the value moves, where painting into the
    // part would squeeze them. An empty part, as at the ends of the range, is skipped.
    const auto piece = [&](const ZStyleElement& element, int32_t first, int32_t last)
    {
        const ZRect part = vertical ? ZRect{r.left, first, r.right, last} : ZRect{first, r.top, last, r.bottom};
        if (part.IsEmpty())
            return;
        ZClipRectGuard clip(drawer, part, true);
        if (!clip.IsEmpty())
            element.Paint(&control, drawer, t, state, true);
    };
    // An overlay is laid over the complete track. Otherwise the track is left out under the filled
    // span, so it does not shine through a transparent filling.
    if (slider.selectorOverlay != 0)
    {
        slider.track.Paint(&control, drawer, t, state, true);
        piece(slider.filled, d, f);
    }
    else if (vertical)
    {
        // One pixel further on either side of the span, so track and filling do not overlap.
        piece(slider.track, f + 1, t.bottom);
        piece(slider.track, t.top, d - 1);
        piece(slider.filled, d, f);
    }
    else
    {
        piece(slider.track, t.left, d - 1);
        piece(slider.track, f + 1, t.right);
        piece(slider.filled, d, f);
    }
    // The progress bar is recognized by its address, so the caller has to pass the member itself
    // and not a copy.
    if (!slider.pointerEnabled || &slider == &progressBar_)
        return true;
    // The content is painted now because the pointer has to lie above it. From here on each return
    // is false, including the one for a control without a value object, which gets no pointer.
    control.Paint(drawer, drawer.GetClipRect());
    const auto* value = dynamic_cast<const ZStyledValue*>(&control);
    if (value == nullptr || !value->HasValueObject())
        return false;
    const int32_t pw = layout.pointerSize.x, ph = layout.pointerSize.y;
    const auto pointerAt = [&](int32_t at)
    {
        ZRect p;
        if (vertical)
        {
            // Across the slider the pointer is centred on the track, along it on the given
            // position.
            p.left = (t.left + t.right - pw + 1) / 2;
            p.right = p.left + pw - 1;
            p.top = at - ph / 2;
            p.bottom = p.top + ph - 1;
        }
        else
        {
            p.top = (t.top + t.bottom - ph + 1) / 2;
            p.bottom = p.top + ph - 1;
            p.left = at - pw / 2;
            p.right = at + pw - pw / 2 - 1;
        }
        slider.pointer.Paint(&control, drawer, p, state, true);
    };
    // The end set by to: the value itself, or the maximum if there is one. The second pointer then
    // marks the other end, which holds the lower value.
    pointerAt(vertical ? d : f);
    if (value->HasMaximumObject())
        pointerAt(vertical ? f : d);
    return false;
}

// The reverse of the painted position, using the same layout and therefore the same room for
// button, borders and pointer. With a start of 10 and an end of 110, position 60 gives 0.5. The
// result is not limited: positions outside the range give values below 0 or above 1.
double ZTexturedStyle::TrackerPositionToValue(const ZControl& control, int32_t position)
{
    const auto* value = dynamic_cast<const ZStyledValue*>(&control);
    const ZStyleSliderElement::Layout layout =
        tracker_.GetLayout(ZRect{0, 0, control.GetEffectiveWidth() - 1, control.GetEffectiveHeight() - 1},
                           value == nullptr || value->IsValueButtonShown(), *this);
    // A slider with no travel would divide by zero; it reports the lowest value.
    if (layout.end == layout.start)
        return 0;
    return double(position - layout.start) / double(layout.end - layout.start);
}

// Empty if the button is hidden, not part of the style or left out for lack of width.
// GetClientRect tests for that before it uses the rectangle.
ZRect ZTexturedStyle::GetTrackerValueButtonRect(const ZControl& control)
{
    const auto* value = dynamic_cast<const ZStyledValue*>(&control);
    return tracker_.GetLayout(WholeRect(control), value == nullptr || value->IsValueButtonShown(), *this).valueButton;
}

// The vertical layout has no test for room, so here only a hidden or disabled button is left out
// of the layout.
ZRect ZTexturedStyle::GetVTrackerValueButtonRect(const ZControl& control)
{
    const auto* value = dynamic_cast<const ZStyledValue*>(&control);
    return vTracker_.GetLayout(WholeRect(control), value == nullptr || value->IsValueButtonShown(), *this).valueButton;
}
