/*
 * Builds a style's configuration window and passes each choice on to the style through the base
 * class. The lists, switches and colour buttons are bound to members of the panel, so a choice is
 * already stored when its handler runs. Apply gathers those members into values_, hands them to
 * ApplyValues and shows what values_ holds afterwards. The constructor fills the members from the
 * style first, and shows and lays out the panel at its end, once the controls exist.
 */
#include "library/gui/controls/views/ZStyleSettingsPanel.h"

#include "library/core/threads/ZWatchList.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/buttons/ZCaptionButton.h"
#include "library/gui/controls/colour/ZColorButton.h"
#include "library/gui/controls/selectors/ZItemListControl.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/controls/statics/ZStaticControl.h"
#include "library/gui/runtime/ZButtonItem.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/styles/ZFrameInsetLayout.h"
#include "library/gui/styles/ZStyle.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// The order is that of the style's main colour indexes: entry 0 labels GetConfiguredMainColor(0).
// Both must change together.
const char* const kColorLabels[5] = {"Background", "Title & border", "Text & shapes", "Highlights",
                                     "Inactive window overlay"};

const char* const kColorSettingsHelp =
    "<name>Color settings panel</name> contains additional visual settings for the selected style, mainly colors. "
    "This way you can alter the appearance of the selected style. The presets available here are the color schemes "
    "(palettes) available for the style. You can organise them into folders, manage them, export and import them. "
    "<p>When you first look at the schemes for a particular style you will see 8 color schemes contained in the "
    "Root folder. There may be more or there may be some in sub-folders. These first 8 (remember that they run "
    "across, then down) have a special use. When the default style is selected for a plugin then the color scheme "
    "to be used is chosen from these 8 presets, depending on the category into which the software falls (with one "
    "or two exceptions).The recommended conventions for the color schemes are:<p>Blue - dynamics<p>Green - "
    "equalization, filtering<p>Brown - reverb, delay<p>Grey/blue - modulation<p>Red - limiting, saturation, "
    "distortion<p>Cyan/yellow - stereo<p>Purple/pink - time, pitch, unison...<p>Grey - utilities, tools<p>in that "
    "order. For some styles (e.g. Tidewell) the distinguishing color is the Background color (the first of the 4 "
    "or 5); for others (e.g. Ambrette) it is the Highlights color (the fourth of the 4 or 5) and for others (e.g. "
    "Corvale) both are used.";

ZControl* MakePanel(ZControl* opener, ZStyle& style) { return new ZStyleSettingsPanel(opener, style); }

// Read once in each panel's constructor, so a maker installed later takes effect for panels opened
// after that.
ZStyleSettingsPanel::SchemeBarMaker g_schemeBarMaker = nullptr;

// One row of the section's two-column grid: the label (a static text named after the control) and the control.
void AddRow(ZControl& section, const ZString& caption, ZControl& control)
{
    // The grid follows the section's inset.
    ZLayout* grid =
        section.GetLayouts().size() < 2 ? &section.AddLayout<ZGridLayout>(2) : section.GetLayouts().back().get();
    auto* label = new ZStaticControl(&section, control.GetName() + ZString("Label"),
                                     ZCaption(caption, ZStaticControl::kSingleLineFlags), false);
    label->GetCell().stretchY = 0;
    // The label goes into the grid before its control, so that the pair fills one row of the two
    // columns in that order.
    grid->Add(*label);
    control.GetCell().stretchX = 100;
    control.SetLinkedControl(label);
    grid->Add(control);
}

// The style's name, for the textured style; empty for others.
ZString CurrentStyleName(const ZStyle& style)
{
    ZXMLNode settings;
    // The settings are written to a scratch node just to read the name back. The cast lets
    // StoreSettings be called on the const reference.
    const_cast<ZStyle&>(style).StoreSettings(settings);
    return settings.GetAttributeText(ZXMLKey("Style"), ZString());
}
}  // namespace

void ZStyleSettingsPanel::Register()
{
    ZStyle::SetSettingsPanelMaker(&MakePanel);
    ZCaptionButton::Register();
}

void ZStyleSettingsPanel::SetSchemeBarMaker(SchemeBarMaker maker) { g_schemeBarMaker = maker; }

// Defined here, where ZWatchList is a complete type, as destroying schemeBar_ requires; the header
// just declares the class.
ZStyleSettingsPanel::~ZStyleSettingsPanel() = default;

ZButton* ZStyleSettingsPanel::GetInvertButton() const { return dynamic_cast<ZButton*>(invert_->GetButton()); }

ZButton* ZStyleSettingsPanel::GetUpperCaseButton() const { return dynamic_cast<ZButton*>(upperCase_->GetButton()); }

ZStyleSettingsPanel::ZStyleSettingsPanel(ZControl* opener, ZStyle& style)
    : ZBaseStyleConfiguration(opener, style, style.GetOwner())
{
    SetName(ZString("ZStyleSettingsPanel"));
    AddLayout<ZFrameInsetLayout>();
    auto& buttons = AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    auto& rows = AddLayout<ZLineLayout>(true);
    rows.SetLayoutSpace(4);

    // The styles of the folder; the current one selected, compared without regard to case or accents.
    style.ListStyles(names_);
    styles_ = new ZItemListControl(this, ZString("Styles"), nullptr, false, false);
    styles_->SetControlType(ZControlType::Selector);
    styles_->SetListFlags(ZItemListControl::kVertical);
    // The whole part of the square root, at most 4: 10 styles give 3 columns, and 30 give 4
    // instead of 5.
    styles_->SetColumns(std::min(int32_t(std::sqrt(double(names_.GetCount()))), 4));
    styles_->SetMinimumSize(int32_t(style.ScaleX(300)), int32_t(style.ScaleY(200)));
    styles_->SetFontIndex(ZFontSlot::Large2);
    styles_->GetLook().upperCaseAllowed = false;
    styles_->BindSelection(&styleSelection_);
    const ZString current = CurrentStyleName(style);
    for (int32_t i = 0; i < names_.GetCount(); ++i)
    {
        styles_->AddItem(ZCaption(names_[i], ZTextFlags::Centre | ZTextFlags::VerticalCentre));
        const ZString& name = names_[i];
        // Comparing one character beyond the longer name takes in the end of both, so "Dark" does
        // not match "Darker". With no match the selection stays -1; with several the last one
        // wins.
        if (name.CompareRegion(0, current, 0, std::max(name.Length(), current.Length()) + 1) == 0)
            styleSelection_ = i;
    }
    rows.Add(*styles_);
    // Connected after the list is filled and the selection found, so that building the list cannot
    // run the handler on a half-built panel.
    styles_->GetChangeEvent().Connect(this, &ZStyleSettingsPanel::OnStyleChosen);

    auto* size = new ZPanel(this, ZString("size"), true);
    size->SetTitle(ZString("Size"));
    size->GetLook().captionSize = 2;
    // AddRow relies on this inset being the section's sole layout so far: with fewer than two
    // layouts it adds its grid, and for later rows it takes the last layout as the grid.
    size->AddLayout<ZFrameInsetLayout>();
    size->GetCell().stretchY = 0;  // the sections keep their height; the style names take the rest
    rows.Add(*size);
    sizes_ = new ZItemListControl(size, ZString("Resize"), nullptr, false, false);
    // Items are added in the order of kSizePercents, so the selected row is also the index into
    // that table.
    for (const int32_t percent : kSizePercents)
        sizes_->AddItem(ZCaption(ZString((std::to_string(percent) + "%").c_str()), ZTextFlags::Centre));
    sizeSelection_ = SizeIndexFor(style.GetResize());
    sizes_->BindSelection(&sizeSelection_);
    AddRow(*size, ZString("Resize"), *sizes_);
    sizes_->GetChangeEvent().Connect(this, &ZStyleSettingsPanel::OnSizeChosen);

    auto* colors = new ZPanel(this, ZString("colors"), true);
    colors->SetTitle(ZString("Color settings"));
    colors->GetLook().captionSize = 2;
    colors->AddLayout<ZFrameInsetLayout>();
    colors->GetCell().stretchY = 0;
    colors->SetHelp(ZString(kColorSettingsHelp));
    rows.Add(*colors);
    for (int32_t i = 0; i < 5; ++i)
    {
        // The button below gets the address of this entry and edits it in place, so it is filled
        // first. This is why ReadControls does not read the colours.
        values_.mainColors[size_t(i)] = style.GetConfiguredMainColor(i);
        auto* button = new ZColorPickButton(colors, ZString(("maincoloreditor" + std::to_string(i)).c_str()),
                                            &values_.mainColors[size_t(i)]);
        button->SetMinimumSize(int32_t(style.ScaleX(48)), int32_t(style.ScaleY(32)));
        button->SetHelp(ZString("<name>Color</name> button shows a color editor to configure particular color."));
        button->GetChangeEvent().Connect(this, &ZStyleSettingsPanel::OnColorChosen);
        colorButtons_[size_t(i)] = button;
        AddRow(*colors, ZString(kColorLabels[i]), *button);
    }
    // Kept in values_ for now; ShowValues copies both into the members the switches are bound to.
    values_.invert = style.IsInvertColors();
    values_.upperCase = style.IsEnableUpperCase();
    const auto addSwitch = [this, colors](const char* name, const char* caption, const char* help, bool& on)
    {
        // The item gets the address of the bool, so a click is reflected in invertOn_ or
        // upperCaseOn_. AttachBinding takes the item over, and the panel keeps a plain pointer to
        // it.
        auto item =
            std::make_unique<ZButtonItem>(ZString(name), ZCaption(ZString(caption), ZTextFlags::Centre), &on, true);
        item->SetHelp(ZString(help));
        ZButtonItem& attached = colors->AttachBinding(std::move(item));
        attached.GetClickedEvent().Connect(this, &ZStyleSettingsPanel::OnSwitchClicked);
        return &attached;
    };
    invert_ = addSwitch("InvertColors", "Invert",
                        "<name>Invert</name> button toggles between the normal and inverted state, where bright "
                        "colors become dark and vice versa.",
                        invertOn_);
    upperCase_ = addSwitch("EnableUpperCase", "Upper-case",
                           "<name>Upper-case</name> button enables the upper-case transformation, which makes most "
                           "labels displayed in upper-case.",
                           upperCaseOn_);
    // A scheme loaded into the style (applied by the base first) is a change of the panel too.
    GetColorSchemes().GetPresetManager().OnSettingsLoaded().Connect(this, &ZStyleSettingsPanel::OnSchemeChosen);
    if (g_schemeBarMaker != nullptr)
        schemeBar_ = g_schemeBarMaker(GetColorSchemes().GetPresetManager(), *colors);

    ZButton* ok = ZButton::ZButtonOfKind(this, ZString("ok"), 0);
    ok->SetMinimumSize(0, 24);
    ok->SetHelp(ZString("<name><img icon=ok> Ok</name> button accepts the settings and closes the window."));
    ZButton* cancel = ZButton::ZButtonOfKind(this, ZString("cancel"), 1);
    // Cancel restores the opening settings itself before the window closes.
    cancel->SetModalValue(ZButton::kModalNone);
    cancel->SetMinimumSize(0, 24);
    cancel->SetHelp(ZString("<name><img icon=cancel> Cancel</name> button cancels any changes."));
    cancel->GetClickEvent().Connect(this, &ZStyleSettingsPanel::OnCancelClicked);
    buttons.Add(*ok);
    buttons.Add(*cancel);
    // GetColorSection takes entry 1, so the order matters. AfterRelayout uses both entries, so
    // they are set before LayOut.
    sections_ = {size, colors};
    // The schemes listed are those of the selected style.
    GetColorSchemes().SetStyleName(styleSelection_ >= 0 ? names_[styleSelection_] : ZString());
    ShowValues();
    LayOut();
}

void ZStyleSettingsPanel::LayOut()
{
    ComputeMinimumSizes();
    // The panel grows to its minimum but never shrinks: 500 wide with a minimum of 420 stays 500.
    SetSize(std::max(GetWidth(), GetMinimumWidth()), std::max(GetHeight(), GetMinimumHeight()));
    // Called directly, so the captions and cells are laid out even when the size did not change.
    AfterRelayout();
}

void ZStyleSettingsPanel::AfterRelayout()
{
    // The sections' caption bars carry their titles; the lists' cells follow their sizes.
    Relayout();
    // Runs after Relayout, because the captions and cells depend on the sizes it gives. Without a
    // ZStyle the captions are skipped, but the cells are still laid out.
    if (auto* style = dynamic_cast<ZStyle*>(GetPaintHook().GetStyle()))
        for (ZControl* section : sections_)
            style->InitialiseCaption(*section);
    styles_->LayOutCells();
    sizes_->LayOutCells();
}

void ZStyleSettingsPanel::OnCancelClicked(ZEvent32::PayloadType*) { ApplyAndClose(); }

// Goes through the defaults and not OnValuesChanged, so that the new style comes with its own
// colours instead of the ones now in the panel.
void ZStyleSettingsPanel::OnStyleChosen(ZEvent24::PayloadType*) { OnSetDefaults(); }

void ZStyleSettingsPanel::OnSizeChosen(ZEvent24::PayloadType*) { OnValuesChanged(); }

void ZStyleSettingsPanel::OnSwitchClicked(ZEvent32::PayloadType*) { OnValuesChanged(); }

void ZStyleSettingsPanel::OnColorChosen(ZEvent24::PayloadType*) { OnValuesChanged(); }

// The scheme is already in the style, so no values are sent again; this just runs the change
// event.
void ZStyleSettingsPanel::OnSchemeChosen(ZEvent24::PayloadType*) { ExecuteOnChange(); }

void ZStyleSettingsPanel::ReadControls()
{
    // An index outside the list, such as the initial -1, gives an empty name.
    values_.styleName =
        styleSelection_ >= 0 && styleSelection_ < names_.GetCount() ? names_[styleSelection_] : ZString();
    // Keeps the index inside kSizePercents: with nothing selected, -1 becomes 0, the first size.
    values_.sizeIndex = std::clamp(sizeSelection_, 0, int32_t(kSizePercents.size()) - 1);
    values_.invert = invertOn_;
    values_.upperCase = upperCaseOn_;
}

void ZStyleSettingsPanel::ShowValues()
{
    // The buttons point into values_, so a repaint is enough to show new colours; the switches
    // have bools of their own, which are copied below. The selections of the two lists are not
    // written back.
    for (int32_t i = 0; i < 5; ++i)
        colorButtons_[size_t(i)]->Invalidate();
    invertOn_ = values_.invert;
    upperCaseOn_ = values_.upperCase;
    Invalidate();
}

void ZStyleSettingsPanel::Apply(bool setDefaults, bool fromPreset)
{
    // Must come first: ApplyValues gets values_, which does not yet hold the latest list and
    // switch choices. ShowValues follows it, so that any change ApplyValues makes to the colours
    // or switches in values_ is shown.
    ReadControls();
    ApplyValues(values_, setDefaults, fromPreset);
    ShowValues();
}
