// The textured style's definition: every control-type element read in its order, the fallbacks between them, the
// table of the 25 control types, and the layout operations answered from it.
#include "library/core/ZException.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/styles/ZStyleHelpers.h"
#include "library/gui/styles/ZStyledControls.h"
#include "library/gui/styles/ZTexturedStyle.h"
#include "library/gui/styles/ZWindowsModule.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"

#include <algorithm>

namespace
{
using stylehelp::BoolAttribute;
using stylehelp::Child;
using stylehelp::FindChild;

// The context types of knobs: control, display, editor.
int32_t KnobContextIndex(ZControlType type)
{
    // The results are the column numbers of kVariants and knobContexts_, so their order must stay
    // control, display, editor. Any other type gives -1, which GetKnobElement reads as "no variant
    // here".
    switch (type)
    {
    case ZControlType::Control:
        return 0;
    case ZControlType::Display:
        return 1;
    case ZControlType::Editor:
        return 2;
    default:
        return -1;
    }
}
}  // namespace

// ---- Element groups ----

void ZStyleFrameElement::Clear()
{
    frame.Reset();
    for (ZStyleCaption& caption : captions)
        caption.Reset();
}

void ZStyleKnobElement::Clear()
{
    image.Reset();
    centerImage.Reset();
    selector.Reset();
    valueButton.Reset();
}

// Width of one knob frame before scaling: the natural width divided by the oversampling of the
// first image, so 128 at oversampling 2 gives 64. A state without images gives 0, and an
// oversampling below 1 counts as 1 to keep the division defined. Callers pass the result through
// ScaleSize themselves.
int32_t ZStyleKnobElement::GetFrameSize() const
{
    const ZStyleState& normal = image.Normal();
    if (normal.images.empty())
        return 0;
    return normal.naturalWidth / std::max(normal.images.front()->placement.oversampling, 1);
}

void ZStyleSliderElement::Reset()
{
    track.Reset();
    filled.Reset();
    valueButton.Reset();
    pointer.Reset();
}

void ZStyleCheckElement::Reset()
{
    image.Reset();
    on.Reset();
    off.Reset();
    grayed.Reset();
}

void ZStyleScrollBarElement::Reset()
{
    image.Reset();
    locator.Reset();
    imageDark.Reset();
    locatorDark.Reset();
}

void ZStyleListItemElement::Reset()
{
    image.Reset();
    item.Reset();
    selectedItem.Reset();
}

// ---- Loading ----

void ZTexturedStyle::LoadDefinition(ZWindowsModule* owner)
{
    instances_.clear();
    // Without an owner there is no global scale to ask for, so the style counts as built for 100
    // %.
    builtForScale_ = owner != nullptr ? owner->GetGlobalScale() : 1.0;
    // The order matters: the base class loads first, then the elements are read from the
    // definition, and the type table comes last because it copies numbers out of those elements
    // and keeps pointers to them.
    ZStyle::LoadDefinition(owner);
    ReadControlTypeElements(GetDefinition());
    BuildTypeTable();
}

// Gives back the element a context has to use, which is main itself when the node is missing or
// does not say enabled. In that case variant is left as it was, so readers must go through the
// returned reference and not look at the variant directly.
ZStyleKnobElement& ZTexturedStyle::ReadKnobVariant(ZStyleKnobElement& variant, ZStyleKnobElement& main, ZXMLNode& root,
                                                   const char* name, bool rotator)
{
    ZXMLNode* node = FindChild(root, name);
    if (node == nullptr || !BoolAttribute(*node, "enabled", false))
        return main;
    variant.Clear();
    LoadKnobDefinition(variant, *node, rotator);
    return variant;
}

// Fills the element members from the definition. Optional elements are resolved to pointers to
// other members, not to copies, so an element that stands in for two types is loaded once.
// BuildTypeTable follows these pointers and must not run before this method has set them.
void ZTexturedStyle::ReadControlTypeElements(ZXMLNode& root)
{
    const auto frame = [this, &root](ZStyleFrameElement& element, const char* name)
    {
        element.Clear();
        LoadFrameElement(element, Child(root, name));
    };
    frame(window_, "window");
    frame(panel_, "panel");
    frame(control_, "control");
    // A missing node makes the control frame stand in, captions included. The element passed in is
    // then not cleared, which is why display and editor have to be reached through displayFrame_
    // and editorFrame_.
    const auto optionalFrame = [this, &root](ZStyleFrameElement& element, const char* name)
    {
        ZXMLNode* node = FindChild(root, name);
        if (node == nullptr)
            return static_cast<const ZStyleFrameElement*>(&control_);
        element.Clear();
        LoadFrameElement(element, *node);
        return static_cast<const ZStyleFrameElement*>(&element);
    };
    displayFrame_ = optionalFrame(display_, "display");
    editorFrame_ = optionalFrame(editor_, "editor");
    frame(edit_, "edit");
    // The same scheme for single elements: without a node of their own, values and selectors look
    // like the frame part of the edit field.
    const auto optionalElement = [this, &root](ZStyleElement& element, const char* name)
    {
        ZXMLNode* node = FindChild(root, name);
        if (node == nullptr)
            return static_cast<const ZStyleElement*>(&edit_.frame);
        element.Reset();
        LoadElementStates(element, *node, 0);
        return static_cast<const ZStyleElement*>(&element);
    };
    valueElement_ = optionalElement(value_, "value");
    selectorElement_ = optionalElement(selector_, "selector");
    // The menu node is used twice: here for the frame and its captions, further down for the
    // selector and selected item of its rows.
    frame(menu_, "menu");

    button_.Reset();
    LoadButtonDefinition(button_, Child(root, "button"));
    captionButton_.Reset();
    LoadButtonDefinition(captionButton_, Child(root, "captionbutton"));
    radioButton_.Reset();
    LoadCheckDefinition(radioButton_, Child(root, "radiobutton"));
    checkBox_.Reset();
    LoadCheckDefinition(checkBox_, Child(root, "checkbox"));

    tracker_.Reset();
    LoadSliderDefinition(tracker_, Child(root, "tracker"));
    vTracker_.Reset();
    // This flag, not the control type, makes GetLayout and PaintSlider run along y and count from
    // the bottom up.
    vTracker_.vertical = true;
    ZXMLNode* vertical = FindChild(root, "vtracker");
    // A node that has neither attributes nor children counts as missing, so an empty vtracker
    // element still gets the turned horizontal tracker.
    if (vertical != nullptr && (vertical->GetAttributeCount() > 0 || vertical->GetChildCount() > 0))
        LoadSliderDefinition(vTracker_, *vertical);
    else
    {
        // The horizontal definition is loaded a second time, into the vertical element, and turned
        // there; tracker_ itself stays untouched. The value button is not transposed and keeps its
        // upright form.
        LoadSliderDefinition(vTracker_, Child(root, "tracker"));
        vTracker_.track.Transpose();
        vTracker_.filled.Transpose();
        vTracker_.pointer.Transpose();
    }
    progressBar_.Reset();
    LoadSliderDefinition(progressBar_, Child(root, "progressbar"));

    // Rows are the two forms, columns the contexts in the order of KnobContextIndex. Reordering
    // either side alone would hand knobs the variant of another context.
    static constexpr const char* kVariants[2][3] = {{"knobincontrol", "knobindisplay", "knobineditor"},
                                                    {"rotatorincontrol", "rotatorindisplay", "rotatorineditor"}};
    // Every slot of knobContexts_ ends up pointing at a member, so lookups need no null test. With
    // form 1 and context 2 the name is "rotatorineditor"; if that node is missing or not enabled,
    // knobContexts_[1][2] points to rotator_.
    for (int32_t form = 0; form < 2; ++form)
    {
        const bool rotator = form == 1;
        ZStyleKnobElement& main = rotator ? rotator_ : knob_;
        main.Clear();
        LoadKnobDefinition(main, Child(root, rotator ? "rotator" : "knob"), rotator);
        for (int32_t context = 0; context < 3; ++context)
            knobContexts_[size_t(form)][size_t(context)] = &ReadKnobVariant(
                knobVariants_[size_t(form)][size_t(context)], main, root, kVariants[form][context], rotator);
    }

    hScrollBar_.Reset();
    LoadScrollBarDefinition(hScrollBar_, Child(root, "hscrollbar"));
    vScrollBar_.Reset();
    LoadScrollBarDefinition(vScrollBar_, Child(root, "vscrollbar"));
    tabSet_.Reset();
    LoadListItemDefinition(tabSet_, Child(root, "tabset"));
    menuBar_.Reset();
    LoadListItemDefinition(menuBar_, Child(root, "menubar"));

    ZXMLNode& checkIcons = Child(root, "controlcheckbox");
    LoadStdMask(checkIconOn_, checkIcons.GetRequiredAttribute(ZXMLKey("iconon")).ToString(), true);
    LoadStdMask(checkIconOff_, checkIcons.GetRequiredAttribute(ZXMLKey("iconoff")).ToString(), true);
    LoadStdMask(checkIconGrayed_, checkIcons.GetRequiredAttribute(ZXMLKey("icongrayed")).ToString(), true);
    const ZVariant* alpha = checkIcons.FindAttribute(ZXMLKey("alpha"));
    // Clamped before the narrowing cast: 300 becomes 255, where a bare cast to eight bits would
    // wrap it to 44. Without the attribute the icons are fully opaque.
    checkIconAlpha_ = uint8_t(std::clamp(alpha != nullptr ? alpha->ToInt32() : 255, 0, 255));

    // Lists and menus both have these two row elements: one for the row under the cursor, one for
    // selected rows. PaintItemBackground picks the pair by control type.
    const auto pair = [this](ZXMLNode& node, ZStyleElement& selector, ZStyleElement& selected)
    {
        selector.Reset();
        LoadElementStates(selector, Child(node, "selector"), 0);
        selected.Reset();
        LoadElementStates(selected, Child(node, "selecteditem"), 0);
    };
    pair(Child(root, "listcontrol"), listSelector_, listSelectedItem_);
    pair(Child(root, "menu"), menuSelector_, menuSelectedItem_);
    ZXMLNode& tree = Child(root, "treecontrol");
    treeInvertLineColor_ = BoolAttribute(tree, "invertlinecolor", false);
    const ZVariant* cross = tree.FindAttribute(ZXMLKey("parentcrossoffset"));
    // The distance by which PaintTreeExpander keeps the ends of the cross away from the edges of
    // its rectangle; 3 unless the definition says otherwise.
    treeCrossOffset_ = cross != nullptr ? cross->ToInt32() : 3;
    ZXMLNode& splitter = Child(root, "splitter");
    splitterV_.Reset();
    LoadElementStates(splitterV_, Child(splitter, "vimage"), 0);
    splitterH_.Reset();
    LoadElementStates(splitterH_, Child(splitter, "himage"), 0);
}

// Flattens the loaded elements into one entry per control type, so that borders, offsets and
// inversion can be looked up by index. The entries hold copies of the numbers, therefore a change
// to an element shows up only after the table is built again.
void ZTexturedStyle::BuildTypeTable()
{
    // A type that gets no set call below keeps this empty entry: no borders, no offsets, and no
    // element, in which case UpdateInversionForState takes over the parent's inversion.
    types_.fill(TypeEntry{});
    // Per type: the element the entry's values come from, and the one that paints the type.
    const auto set =
        [this](ZControlType type, const ZStyleElement& source, const ZStyleElement* paints, bool layoutPair)
    {
        // Source and painting element can differ. A tab set takes its borders from its background
        // image, but its inversion from the selected item.
        TypeEntry& entry = types_[size_t(type)];
        entry = TypeEntry{source.borderx,        source.bordery,       source.contentoffsetx,
                          source.contentoffsety, source.invertClicked, paints};
        // Window and Menu pass false here, so their default layout border stays at the zero set by
        // the loop below.
        if (layoutPair)
            SetDefaultLayoutBorder(int32_t(type), ZPoint{source.deflayoutborderx, source.deflayoutbordery});
    };
    // Borders and offsets come from the track in either case; only the element that decides the
    // inversion changes to the value button when the style has one.
    const auto slider = [&set](ZControlType type, const ZStyleSliderElement& s)
    { set(type, s.track, s.valueButtonEnabled ? &s.valueButton : &s.track, true); };
    // Knobs follow the slider's rule, with the image in place of the track. The entries describe
    // the main knobs; the variants of a context are not in the table, and UpdateInversionForState
    // looks them up separately.
    const auto knob = [&set](ZControlType type, const ZStyleKnobElement& k)
    { set(type, k.image, k.valueButtonEnabled ? &k.valueButton : &k.image, true); };
    // Has to run before the set calls, since it would wipe out the layout borders they store.
    for (int32_t type = 0; type < kControlTypeCount; ++type)
        SetDefaultLayoutBorder(type, ZPoint{0, 0});

    set(ZControlType::Window, window_.frame, &window_.frame, false);
    set(ZControlType::Panel, panel_.frame, &panel_.frame, true);
    set(ZControlType::Control, control_.frame, &control_.frame, true);
    set(ZControlType::Display, displayFrame_->frame, &displayFrame_->frame, true);
    set(ZControlType::Editor, editorFrame_->frame, &editorFrame_->frame, true);
    set(ZControlType::Button, button_.image, &button_.image, true);
    set(ZControlType::CaptionButton, captionButton_.image, &captionButton_.image, true);
    set(ZControlType::CheckBox, checkBox_.image, &checkBox_.image, true);
    slider(ZControlType::Tracker, tracker_);
    slider(ZControlType::VTracker, vTracker_);
    knob(ZControlType::Rotator, rotator_);
    knob(ZControlType::Knob, knob_);
    set(ZControlType::HScrollBar, hScrollBar_.image, &hScrollBar_.image, true);
    set(ZControlType::VScrollBar, vScrollBar_.image, &vScrollBar_.image, true);
    set(ZControlType::Edit, edit_.frame, &edit_.frame, true);
    set(ZControlType::Switcher, *valueElement_, valueElement_, true);
    set(ZControlType::Value, *valueElement_, valueElement_, true);
    set(ZControlType::Selector, *selectorElement_, selectorElement_, true);
    slider(ZControlType::ProgressBar, progressBar_);
    set(ZControlType::TabSet, tabSet_.image, &tabSet_.selectedItem, true);
    set(ZControlType::Menu, menu_.frame, &menu_.frame, false);
    set(ZControlType::MenuBar, menuBar_.image, &menuBar_.selectedItem, true);

    // Frames drawn from shapes or unsampled images keep their content clear of the scaled outline.
    const int32_t growX = ScaleSize(8) - 8, growY = ScaleSize(8) - 8;
    // Only the table entry grows, not the element. Where display falls back to the control frame,
    // both types share one element, and growing that would add the amount twice. If ScaleSize(8)
    // gives 12, each border gains 4; at scales where it gives less than 8 the amounts are negative
    // and the test below leaves the borders alone.
    for (const ZControlType type : {ZControlType::Window, ZControlType::Panel, ZControlType::Control,
                                    ZControlType::Display, ZControlType::Editor, ZControlType::Menu})
    {
        // Not null for the six types listed here. A type added to this list needs a case in
        // GetFrameElement as well.
        const ZStyleFrameElement* element = GetFrameElement(type);
        const ZStyleState& normal = element->frame.Normal();
        const bool unsampled = normal.images.empty() || normal.images.front()->placement.oversampling <= 1;
        if (unsampled && (growX > 0 || growY > 0))
        {
            types_[size_t(type)].borderx += growX;
            types_[size_t(type)].bordery += growY;
        }
    }
    // Half the room for the mark and its gap, rounded up: a mark 13 wide with a space of 4 gives
    // (13 + 4 + 1) / 2 = 9. With the border counted on both sides that reserves 18, and shifting
    // the content right by the same 9 moves all of it to the left, where the mark stands. Radio
    // buttons use the same type and so the same room.
    const int32_t half = (checkBox_.on.Normal().shape.width + checkBox_.contentSpace + 1) / 2;
    types_[size_t(ZControlType::CheckBox)].borderx += half;
    types_[size_t(ZControlType::CheckBox)].contentoffsetx += half;
}

// ---- Lookups ----

const ZStyleFrameElement* ZTexturedStyle::GetFrameElement(ZControlType type) const
{
    // Display and editor go through their resolved pointers, so a fallback to the control frame is
    // already applied. PaintBackground uses the result without a null test for the types it sends
    // here; both lists must stay in step.
    switch (type)
    {
    case ZControlType::Window:
        return &window_;
    case ZControlType::Panel:
        return &panel_;
    case ZControlType::Control:
        return &control_;
    case ZControlType::Display:
        return displayFrame_;
    case ZControlType::Editor:
        return editorFrame_;
    case ZControlType::Edit:
        return &edit_;
    case ZControlType::Menu:
        return &menu_;
    default:
        return nullptr;
    }
}

// Null has two reasons that callers treat alike: the type has no frame element, or its frame has
// no caption for this size.
const ZStyleCaption* ZTexturedStyle::GetCaptionElement(ZControlType type, int32_t captionSize) const
{
    const ZStyleFrameElement* frame = GetFrameElement(type);
    return frame != nullptr ? frame->GetCaption(captionSize) : nullptr;
}

// Picks the knob by its surroundings, while GetClientRect and GetOuterSize measure with
// GetMainKnob. Painting and inversion go through here.
ZStyleKnobElement& ZTexturedStyle::GetKnobElement(const ZControl& control)
{
    const bool rotator = control.GetControlType() == ZControlType::Rotator;
    // Window stands for "no special context": it has no index, so a knob without a framed ancestor
    // gets the main element.
    ZControlType context = ZControlType::Window;
    // The nearest framed ancestor decides and ends the walk, even if it has no variant of its own.
    // A knob in a panel inside a display therefore gets the main knob, not the display variant.
    for (const ZControl* p = control.GetParent(); p != nullptr; p = p->GetParent())
    {
        const ZControlType t = p->GetControlType();
        if (t == ZControlType::Window || t == ZControlType::Panel || t == ZControlType::Control ||
            t == ZControlType::Display || t == ZControlType::Editor || t == ZControlType::Edit ||
            t == ZControlType::Menu)
        {
            context = t;
            break;
        }
    }
    const int32_t index = KnobContextIndex(context);
    if (index < 0)
        return rotator ? rotator_ : knob_;
    return *knobContexts_[rotator ? 1 : 0][size_t(index)];
}

// Types other than the two tested fall through to the horizontal tracker, so the caller has to
// make sure it asks for a slider.
const ZStyleSliderElement& ZTexturedStyle::GetSlider(ZControlType type) const
{
    if (type == ZControlType::VTracker)
        return vTracker_;
    if (type == ZControlType::ProgressBar)
        return progressBar_;
    return tracker_;
}

// ---- Geometry ----

ZPoint ZTexturedStyle::GetElementBorder(ZControlType type, int32_t)
{
    // The type indexes the table directly, so values outside it are caught here and get a zero
    // border. The second argument has no influence.
    const auto index = int32_t(type);
    if (index < 0 || index >= kControlTypeCount)
        return ZPoint{0, 0};
    return ZPoint{types_[size_t(index)].borderx, types_[size_t(index)].bordery};
}

// The top border is added only when no window border is there to supply it: a caption height of 20
// with a top border of 3 gives 23 without a window border and 20 with one.
int32_t ZTexturedStyle::GetCaptionHeight(ZControlType type, int32_t captionSize, bool windowBorder)
{
    const ZStyleCaption* caption = GetCaptionElement(type, captionSize);
    if (caption == nullptr)
        return 0;
    return caption->captionHeight + (windowBorder ? 0 : caption->topBorder);
}

bool ZTexturedStyle::IsInverted(const ZControl& control, ZControlState state)
{
    bool inverted = ZStyle::IsInverted(control, state);
    const auto type = int32_t(control.GetControlType());
    // The inequality works as an exclusive or: an element with invertClicked flips what the base
    // class found while it is pressed, so an inverted one turns normal and the other way round.
    if (HasAnyFlag(state, ZControlState::Pressed) && type >= 0 && type < kControlTypeCount)
        inverted = inverted != types_[size_t(type)].invertClicked;
    return inverted;
}

// First finds the content rectangle, from the value button, the knob or the base class, and then
// shifts it by the offsets of the type. Both rectangles are moved by the same amount and keep
// their size.
void ZTexturedStyle::GetClientRect(const ZControl& control, ZRect& outer, ZRect& inner)
{
    const ZControlType type = control.GetControlType();
    bool done = false;
    if (type == ZControlType::Tracker || type == ZControlType::VTracker)
    {
        const auto* value = dynamic_cast<const ZStyledValue*>(&control);
        const ZStyleSliderElement& slider = GetSlider(type);
        if (slider.valueButtonEnabled && value != nullptr && value->IsValueButtonShown())
        {
            const ZRect button = type == ZControlType::Tracker ? GetTrackerValueButtonRect(control)
                                                               : GetVTrackerValueButtonRect(control);
            // GetLayout leaves the button out when a tracker is too narrow for it. The base class
            // then supplies the rectangle.
            if (!button.IsEmpty())
            {
                outer = inner = button;
                done = true;
            }
        }
    }
    else if (type == ZControlType::Rotator || type == ZControlType::Knob)
    {
        const ZStyleKnobElement& knob = GetMainKnob(type == ZControlType::Rotator);
        const int32_t e = ScaleSize(knob.GetFrameSize());
        const int32_t w = control.GetEffectiveWidth();
        // A collapsed control is measured by its plain height here instead of the effective one.
        const int32_t h = control.IsCollapsed() ? control.GetHeight() : control.GetEffectiveHeight();
        const int32_t d = (h - e) / 2;
        const ZPoint border = GetElementBorder(type, 0);
        const int32_t gx = ScaleSize(border.x), gy = ScaleSize(border.y);
        // Right and bottom are the last pixels inside. With w 74, h 60, a frame e of 40 and scaled
        // borders of 2 and 1, d is 10, and a knob with value button gets left 42, top 11, right
        // 71, bottom 48: the 30 pixels beside the knob. Without a value button the text lies on
        // the knob itself and starts at the border.
        outer = ZRect{knob.valueButtonEnabled ? gx + e : gx, d + gy, w - gx - 1, d + e - 1 - gy};
        inner = outer;
        done = true;
    }
    if (!done)
        ZStyle::GetClientRect(control, outer, inner);
    const auto index = int32_t(type);
    if (index < 0 || index >= kControlTypeCount)
        return;
    ZPoint move{types_[size_t(index)].contentoffsetx, types_[size_t(index)].contentoffsety};
    // A pressed button moves its content on top of the fixed offset, so the label follows the
    // button down.
    if ((type == ZControlType::Button || type == ZControlType::CaptionButton) &&
        HasAnyFlag(control.GetStateBits(), ZControlState::Pressed))
    {
        const ZStyleButtonElement& button = GetButton(type == ZControlType::CaptionButton);
        move.x += button.contentMoveX;
        move.y += button.contentMoveY;
    }
    for (ZRect* r : {&outer, &inner})
        *r = ZRect{r->left + move.x, r->top + move.y, r->right + move.x, r->bottom + move.y};
}

ZPoint ZTexturedStyle::GetOuterSize(const ZControl& control, ZPoint content, int32_t selector)
{
    const ZControlType type = control.GetControlType();
    if (type == ZControlType::Rotator || type == ZControlType::Knob)
    {
        const ZStyleKnobElement& knob = GetMainKnob(type == ZControlType::Rotator);
        const int32_t e = ScaleSize(knob.GetFrameSize());
        const ZPoint border = GetElementBorder(type, 0);
        const int32_t gx = ScaleSize(border.x), gy = ScaleSize(border.y);
        // The counterpart of GetClientRect. With a value button the text stands beside the knob
        // and the widths add up: content 30, frame 40 and border 2 give 74. Without one the text
        // lies over the knob and the larger counts: max(34, 40) = 40.
        const int32_t width = knob.valueButtonEnabled ? content.x + e + 2 * gx : std::max(content.x + 2 * gx, e);
        return ZPoint{width, std::max(content.y + 2 * gy, e)};
    }
    if (type == ZControlType::HScrollBar || type == ZControlType::VScrollBar)
    {
        const ZStyleScrollBarElement& bar = GetScrollBar(type == ZControlType::HScrollBar);
        const ZStyleShape& shape = bar.image.Normal().shape;
        const int32_t s = bar.scrollBarSize;
        // The style's bar size and the natural size of the image are lower limits in both
        // directions, whichever way the bar runs.
        return ZPoint{std::max({content.x, s, shape.width}), std::max({content.y, s, shape.height})};
    }
    ZPoint size = ZStyle::GetOuterSize(control, content, selector);
    if (type == ZControlType::ProgressBar)
    {
        // The track's own shape is the lower limit, so a progress bar with little or no content
        // still has room for it.
        const ZStyleState& normal = progressBar_.track.Normal();
        size.x = std::max(size.x, normal.shape.width);
        size.y = std::max(size.y, normal.GetShapeFrameHeight());
    }
    return size;
}

ZPoint ZTexturedStyle::GetCaptionSize(const ZControl& control)
{
    const ZControlType type = control.GetControlType();
    const ZPoint border = GetElementBorder(type, 0);
    const ZStyleCaption* caption = GetCaptionElement(type, control.GetLook().captionSize);
    // No caption still costs height: the upper and lower border together.
    if (caption == nullptr)
        return ZPoint{0, 2 * border.y};
    // Stays 0 until InitialiseCaption has created the panel, which is found by the name given
    // there.
    int32_t width = 0;
    for (const ZControl* child : control.GetChildren())
        if (child->GetName() == ZString("CaptionPanel"))
            width = child->GetRequiredWidth();
    // With the background starting below the caption, the frame's border is not added to the
    // height; otherwise the caption lies on the frame and the border counts too.
    return ZPoint{width, caption->captionHeight + (caption->backgroundUnderCaption ? 0 : border.y)};
}
