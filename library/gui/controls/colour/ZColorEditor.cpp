/*
 * Builds the colour editor's controls and keeps them on one colour, held twice: as the colour in
 * storage and as seven settings that the sliders work on. A handler turns its input into a ZColor
 * and passes it to SetColor, which writes both and refreshes the controls. SetColor queues no
 * change event; the handlers do so after it, and calls from code stay silent. Build has to run
 * before the first SetColor, which uses the sliders, picker, hex field and boxes.
 */
#include "library/gui/controls/colour/ZColorEditor.h"

#include "library/core/ZRandomState.h"
#include "library/gui/controls/base/ZDescribedControl.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/colour/ZColorButton.h"
#include "library/gui/controls/colour/ZColorPicker.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/statics/ZColorBox.h"
#include "library/gui/controls/statics/ZStaticControl.h"
#include "library/gui/controls/values/ZTracker.h"
#include "library/gui/description/ZGUIFactory.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZStyleQueries.h"
#include "library/gui/runtime/ZButtonItem.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/styles/ZFrameInsetLayout.h"
#include "library/gui/styles/ZPresetPreview.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/text/ZCaption.h"
#include "library/gui/window/ZInputEvent.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/parameters/ZPresetable.h"
#include "library/params/presets/ZPresetManager.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace
{
// Read once, in the editor's constructor: an editor built before the factory is installed stays
// without a bar.
ZColorEditor::BarFactory gBarFactory = nullptr;

// Indexed by Channel, so the order has to match the enum; the sliders take their control names
// from here too.
constexpr const char* kChannelNames[ZColorEditor::kChannelCount] = {"Red", "Green",      "Blue", "Alpha",
                                                                    "Hue", "Saturation", "Value"};
constexpr int32_t kSwatchHeight = 32, kSliderWidth = 64, kPreferredSize = 32;

ZColor FromHSV(int32_t hue, int32_t saturation, int32_t value, uint8_t alpha)
{
    ZColor color(0, 0, 0, alpha);
    color.FromHSV(uint8_t(hue), uint8_t(saturation), uint8_t(value));
    return color;
}

// The colour a preset's "value" holds (none: opaque black).
ZColor PresetColor(const ZXMLNode& element)
{
    return ZColor::FromHexString(element.GetAttributeText(ZXMLKey("value"), ZString()));
}

// The previous colour's box: a click takes it back.
class ZClickableColorBox : public ZColorBox
{
public:
    ZClickableColorBox(ZControl* parent, const ZString& name, std::function<void()> onClick)
        : ZColorBox(parent, name), onClick_(std::move(onClick))
    {
        SetPointerPassive(false);
    }
    bool OnInputEvent(const ZInputEvent& event) override
    {
        if (event.kind == ZInputKind::MouseDown && event.button == ZMouseButton::Left)
            return true;
        if (event.kind == ZInputKind::MouseUp && event.button == ZMouseButton::Left)
        {
            onClick_();
            return true;
        }
        return ZColorBox::OnInputEvent(event);
    }
    ZCursorKind GetCursorAt(ZPoint) const override { return ZCursorKind::Hand; }

private:
    std::function<void()> onClick_;
};

// The editor's colour as its presets keep it; a preset shows as a swatch of its colour.
class ZColorPresetTarget : public ZPresetable, public ZPresetPreview
{
public:
    static constexpr int32_t kPreviewWidth = 48, kPreviewHeight = 24;
    explicit ZColorPresetTarget(ZColorEditor& editor) : editor_(editor) {}
    ZString LoadName(ZXMLNode& element) override
    {
        const ZString name = ZPresetable::LoadName(element);
        return element.FindAttribute(ZXMLKey("name")) != nullptr ? name : PresetColor(element).ToHexString();
    }
    bool StorePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent, bool silent,
                     const ZString& proposedName) override
    {
        // The base goes first and may refuse; then the colour is not written and the refusal is
        // passed on.
        if (!ZPresetable::StorePreset(element, presetIndex, parent, silent, proposedName))
            return false;
        editor_.StorePreset(element);
        return true;
    }
    bool LoadPreset(ZXMLNode& element) override
    {
        // Queues no change event itself; the manager's loaded event, connected in the editor's
        // constructor, does that.
        editor_.LoadPreset(element);
        return true;
    }
    // At the editor's scale.
    bool PreviewPreset(const ZXMLNode& preset, ZCaption& caption) const override
    {
        ZStyleQueries* style = editor_.GetPaintHook().GetStyle();
        const auto w = int32_t(style != nullptr ? style->ScaleX(kPreviewWidth) : kPreviewWidth);
        const auto h = int32_t(style != nullptr ? style->ScaleY(kPreviewHeight) : kPreviewHeight);
        auto picture = std::make_shared<ZBitmap>(w, h);
        const uint32_t color = PresetColor(preset).GetARGB();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                picture->PixelAt(x, y) = color;
        caption.Edit().SetOwnedBitmap(std::move(picture));
        return true;
    }

private:
    ZColorEditor& editor_;
};

// A plain row of the editor's column.
ZControl& AddSection(ZControl& owner, ZLayout& rows, const char* name)
{
    auto* section = new ZPanel(&owner, ZString(name), false);
    section->GetCell().stretchY = 0;
    rows.Add(*section);
    return *section;
}
}  // namespace

void ZColorEditor::SetBarFactory(BarFactory factory) { gBarFactory = factory; }

// Whole division cuts the steps: i = 1 gives 31, i = 4 gives 127 and i = 8 exactly 255, so both
// black and white are in the row.
std::array<uint8_t, 9> ZColorEditor::GreyLevels()
{
    std::array<uint8_t, 9> levels{};
    for (int32_t i = 0; i < 9; ++i)
        levels[size_t(i)] = uint8_t(i * 255 / 8);
    return levels;
}

// Divides by 10, not 9, so the last hue is 229 (9 * 255 / 10) and not 255, which lies beside hue 0
// on the colour circle and would show nearly the same red twice.
std::array<uint8_t, 10> ZColorEditor::SwatchHues()
{
    std::array<uint8_t, 10> hues{};
    for (int32_t j = 0; j < 10; ++j)
        hues[size_t(j)] = uint8_t(j * 255 / 10);
    return hues;
}

// The settings get their range before Build hands their addresses to the sliders, SetColor follows
// once the controls exist, and the bar comes last because its factory is given the finished
// editor.
ZColorEditor::ZColorEditor(ZControl* parent, const ZString& name, ZColor* shared)
    : ZPanel(parent, name, true), color_(shared != nullptr ? shared : &own_),
      target_(std::make_unique<ZColorPresetTarget>(*this)), presets_(std::make_unique<ZPresetManager>())
{
    SetPointerPassive(false);
    for (ZBoundInt& setting : settings_)
    {
        setting.SetKey(ZString("value"));
        setting.SetRange(0, 255);
        setting.SetSteps(1, 10);
        setting.SetDefault(0);
        setting.SetFormat(ZString());  // the plain number
    }
    presets_->SetTarget(target_.get(), ZString("zcolor"), ZString());
    // A loaded preset is a change of the editor too.
    presets_->OnSettingsLoaded().Connect(this, &ZColorEditor::OnPresetLoaded);
    Build();
    SetColor(*color_, true, true);
    if (gBarFactory != nullptr)
        bar_ = gBarFactory(*presets_, *this);
}

ZColorEditor::~ZColorEditor()
{
    // The bar before its manager, the controls before the settings they show.
    bar_.reset();
    // Left to the base class, the child controls would go after this class's members, and the
    // sliders would for a while point at settings that no longer exist.
    DeleteContents();
}

// The picker has to be made before the channel rows, whose check boxes read its mode to know which
// one starts checked.
void ZColorEditor::Build()
{
    GetLook().captionSize = 2;
    AddLayout<ZFrameInsetLayout>();
    auto& buttons = AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    auto& rows = AddLayout<ZLineLayout>(true);
    rows.SetLayoutSpace(4);
    dialogRow_ = new ZPanel(this, ZString("DialogButtons"), false);
    dialogRow_->AddLayout<ZLineLayout>(false).SetLayoutSpace(4);
    dialogRow_->SetVisible(false);
    buttons.Add(*dialogRow_);

    const auto addHeaderButton =
        [this](const char* name, const char* caption, const char* help, void (ZColorEditor::*handler)(ClickPayload*))
    {
        auto item = std::make_unique<ZButtonItem>(ZString(name), ZCaption(ZString(caption), ZTextFlags::Centre));
        // The help goes in before the move, since AttachBinding takes the item over; the click
        // event is then reached through what it returns.
        item->SetHelp(ZString(help));
        AttachBinding(std::move(item)).GetClickedEvent().Connect(this, handler);
    };
    addHeaderButton("Random", "Random",
                    "<name><img icon=randomize> Random</name> button generates a random color, it does not change the "
                    "alpha channel.",
                    &ZColorEditor::OnRandomClicked);
    addHeaderButton("RandomizeWithAlpha", "Random with alpha",
                    "<name><img icon=randomize> Random</name> button generates a random color, it modifies alpha "
                    "channel as well as all color components.",
                    &ZColorEditor::OnRandomWithAlphaClicked);

    ZControl& greys = AddSection(*this, rows, "Greys");
    greys.AddLayout<ZGridLayout>(9);
    // The product repeats the level in red, green and blue: 127 (0x7F) gives 0x7F7F7F, and the sum
    // makes it opaque as 0xFF7F7F7F.
    for (const uint8_t g : GreyLevels())
        AddSwatch(greys, ZColor(0xFF000000u + g * 0x010101u));

    ZControl& hues = AddSection(*this, rows, "Swatches");
    auto& grid = hues.AddLayout<ZGridLayout>(21);
    for (int32_t q = 4; q >= 1; --q)
    {
        // q gives the values 255, 191, 127 and 63, one grid row each, brightest first; n gives the
        // saturations 255 and 127.
        const int32_t value = q * 255 / 4;
        for (int32_t n = 2; n >= 1; --n)
        {
            const int32_t saturation = n * 255 / 2;
            for (const uint8_t hue : SwatchHues())
                AddSwatch(hues, FromHSV(hue, saturation, value, 255));
            // Ten hues, the spacer and ten more fill the 21 columns. A spacer after the second ten
            // as well would be a 22nd cell and shift the rows that follow.
            if (n == 2)
            {
                auto* spacer = new ZControl(&hues, ZString());
                spacer->SetControlType(ZControlType::Empty);
                spacer->SetMinimumSize(20, 1);
                spacer->GetCell().stretchX = 0;
                grid.Add(*spacer);
            }
        }
    }

    picker_ = new ZColorPicker(this, ZString("field"));
    picker_->GetCell().stretchX = picker_->GetCell().stretchY = 0;
    rows.Add(*picker_);
    picker_->GetChangeEvent().Connect(this, &ZColorEditor::OnPickerChanged);

    ZControl& channels = AddSection(*this, rows, "Channels");
    auto& channelGrid = channels.AddLayout<ZGridLayout>(2);
    for (int32_t i = 0; i < kChannelCount; ++i)
    {
        const ZString channelName(kChannelNames[i]);
        ZControl* label = nullptr;
        if (i < kHue)
            label = new ZLabelControl(&channels, channelName + ZString("label"),
                                      ZCaption(channelName, ZStaticControl::kSingleLineFlags));
        else
        {
            auto* box = new ZCheckBox(&channels, channelName + ZString("label"),
                                      ZCaption(channelName, ZTextFlags::VerticalCentre));
            // i - kHue is the picker's mode: Hue 0, Saturation 1, Value 2. The box whose number
            // equals the current mode starts checked.
            modeBoxes_[size_t(i - kHue)] = box;
            box->SetState(ZCheckBoxBinding{nullptr, i - kHue == picker_->mode ? 1 : 0});
            modeGroup_.Add(*box);
            box->GetChangeEvent().Connect(this, &ZColorEditor::OnModeChanged);
            label = box;
        }
        label->GetCell().stretchX = 0;
        channelGrid.Add(*label);
        // The slider works on the setting itself, by address, so a drag has already changed
        // settings_ when the handler runs.
        auto* slider = new ZTracker(&channels, channelName, &settings_[size_t(i)], false, nullptr, false);
        slider->SetMinimumSize(kSliderWidth, 0);
        slider->GetCell().stretchX = 100;
        slider->SetLinkedControl(label);
        sliders_[size_t(i)] = slider;
        channelGrid.Add(*slider);
        // The groups start from different settings: a move of Red rebuilds the colour from the
        // four bytes, a move of Hue from the HSV settings and alpha.
        if (i < kHue)
            slider->GetChangeEvent().Connect(this, &ZColorEditor::OnRGBAChanged);
        else
            slider->GetChangeEvent().Connect(this, &ZColorEditor::OnHSVChanged);
    }

    // The labelled "Hex" row under the sliders, in their grid.
    auto* hexLabel =
        new ZLabelControl(&channels, ZString("hexLabel"), ZCaption(ZString("Hex"), ZStaticControl::kSingleLineFlags));
    hexLabel->GetCell().stretchX = 0;
    channelGrid.Add(*hexLabel);
    hex_ = new ZEdit(&channels, ZString("hex"), ZString(), false);
    hex_->GetCell().stretchX = 100;
    hex_->SetLinkedControl(hexLabel);
    channelGrid.Add(*hex_);
    hex_->GetChangeEvent().Connect(this, &ZColorEditor::OnHexChanged);

    ZControl& boxes = AddSection(*this, rows, "Boxes");
    auto& boxLine = boxes.AddLayout<ZLineLayout>(false);
    boxLine.SetLayoutSpace(10);
    box_ = new ZColorBox(&boxes, ZString("ColorBox"));
    previous_ = new ZClickableColorBox(&boxes, ZString("ColorBoxPrevious"), [this] { OnPreviousColor(); });
    for (ZColorBox* box : {box_, previous_})
    {
        box->SetMinimumSize(48, kSwatchHeight);
        box->GetCell().stretchX = 100;
        box->SetOwnColor(*color_);
        boxLine.Add(*box);
    }
}

ZColorButton& ZColorEditor::AddSwatch(ZControl& row, ZColor color)
{
    auto* swatch = new ZColorButton(&row, ZString());
    swatch->SetColor(color);
    swatch->SetMinimumSize(0, kSwatchHeight);
    swatch->SetTabStop(false);
    swatch->GetClickEvent().Connect(this, &ZColorEditor::OnSwatchClicked);
    // Adds to the row's last layout, so the row needs its grid before the first swatch.
    row.GetLayouts().back()->Add(*swatch);
    return *swatch;
}

// Kind 0 is Ok and 1 Cancel. To be called once, since each call appends another pair, and before
// LayOut, so that the row counts in the minimum size.
void ZColorEditor::AddDialogButtons()
{
    for (const int32_t kind : {0, 1})
    {
        ZButton* button = ZButton::ZButtonOfKind(dialogRow_, ZString(kind == 0 ? "ok" : "cancel"), kind);
        button->SetMinimumSize(0, 24);
        dialogRow_->GetLayouts().back()->Add(*button);
    }
    dialogRow_->SetVisible(true);
}

void ZColorEditor::LayOut()
{
    ComputeMinimumSizes();
    SetSize(std::max(GetWidth(), GetMinimumWidth()), std::max(GetHeight(), GetMinimumHeight()));
    Relayout();
    // Called outright, so the caption is set up for the style even when the size did not change.
    OnSizeChanged();
}

// Packs the settings, not color_, because after a slider move the settings are new while color_
// still holds the old colour. Alpha 255, red 16, green 32 and blue 48 give 0xFF102030.
ZColor ZColorEditor::GetSettingsColor() const
{
    const auto byte = [this](Channel c) { return uint32_t(settings_[size_t(c)].Get()) & 0xFFu; };
    return ZColor(byte(kAlpha) << 24 | byte(kRed) << 16 | byte(kGreen) << 8 | byte(kBlue));
}

// The settings are written before the controls that read them are refreshed. updatePicker is false
// when the picker itself is the source; setPrevious marks a new starting colour, as in
// construction, XML and window state, rather than an edit.
void ZColorEditor::SetColor(ZColor color, bool updatePicker, bool setPrevious)
{
    *color_ = color;
    const uint8_t bytes[4] = {color.GetRed(), color.GetGreen(), color.GetBlue(), color.GetAlpha()};
    for (int32_t i = 0; i < 4; ++i)
    {
        settings_[size_t(i)].MarkSet();
        settings_[size_t(i)].Replace(bytes[i]);
    }
    uint8_t h = 0, s = 0, v = 0;
    color.ToHSV(h, s, v);
    settings_[kValue].Replace(v);
    // Black has no saturation or hue and a grey no hue, so those settings keep their last number.
    // With hue 170 and Value dragged to 0 the colour is black, yet Hue stays 170 and raising Value
    // brings that hue back.
    if (v != 0)
        settings_[kSaturation].Replace(s);
    if (v != 0 && s != 0)
        settings_[kHue].Replace(h);
    for (ZTracker* slider : sliders_)
        slider->UpdateValueDisplay();
    if (updatePicker)
    {
        picker_->value = v;
        if (v != 0)
            picker_->saturation = uint8_t(settings_[kSaturation].Get());
        if (v != 0 && s != 0)
            picker_->hue = uint8_t(settings_[kHue].Get());
        picker_->RenderStrip();
        picker_->RenderField();
        picker_->Invalidate();
    }
    // The field keeps what is being typed into it.
    if (!settingColor_)
        hex_->SetText(color.ToHexString());
    box_->SetOwnColor(color);
    box_->Invalidate();
    if (setPrevious)
    {
        previous_->SetOwnColor(color);
        previous_->Invalidate();
    }
    Invalidate();
}

void ZColorEditor::OnRandom()
{
    ZRandomState::Draw();  // the alpha draw: the Alpha setting stays
    uint32_t color = uint32_t(settings_[kAlpha].Get() & 0xFF) << 24;
    // Blue, green and red, each from bits 16 to 23 of its own draw. With the dropped draw this
    // makes four, as in OnRandomWithAlpha, so the same generator state gives the same three
    // components in both.
    for (const int32_t shift : {0, 8, 16})
        color |= uint32_t((ZRandomState::Draw() >> 16) & 0xFF) << shift;
    SetColor(ZColor(color), true, false);
    QueueChange();
}

void ZColorEditor::OnRandomWithAlpha()
{
    uint32_t color = 0;
    for (const int32_t shift : {24, 0, 8, 16})
        color |= uint32_t((ZRandomState::Draw() >> 16) & 0xFF) << shift;
    SetColor(ZColor(color), true, false);
    QueueChange();
}

void ZColorEditor::OnSwatchClicked(ClickPayload* payload)
{
    // The cast holds because AddSwatch, which connects this handler, connects it to a
    // ZColorButton.
    OnSwatch(*static_cast<const ZColorButton*>(payload->sender));
}

void ZColorEditor::OnSwatch(const ZColorButton& swatch)
{
    SetColor(swatch.GetColor(), true, false);
    QueueChange();
}

void ZColorEditor::OnPickerChange()
{
    // The picked numbers go into the settings first because SetColor skips saturation and hue for
    // a black and hue for a grey; without the copy the sliders would then keep the old ones.
    settings_[kHue].Replace(picker_->hue);
    settings_[kSaturation].Replace(picker_->saturation);
    settings_[kValue].Replace(picker_->value);
    for (ZTracker* slider : sliders_)
        slider->UpdateValueDisplay();
    // The picker is left out because the way through bytes rounds: a dark colour read back by
    // ToHSV can give a slightly different hue, and the marker would jump.
    SetColor(FromHSV(picker_->hue, picker_->saturation, picker_->value, uint8_t(settings_[kAlpha].Get())), false,
             false);
    QueueChange();
}

void ZColorEditor::OnRGBAChange()
{
    SetColor(GetSettingsColor(), true, false);
    QueueChange();
}

void ZColorEditor::SetFromHSV()
{
    SetColor(FromHSV(settings_[kHue].Get(), settings_[kSaturation].Get(), settings_[kValue].Get(),
                     uint8_t(settings_[kAlpha].Get())),
             true, false);
}

void ZColorEditor::OnHSVChange()
{
    SetFromHSV();
    QueueChange();
}

void ZColorEditor::OnHexChange()
{
    // Keeps SetColor from rewriting the field, whose text would otherwise be replaced while it is
    // being typed. Set only around this call, so other paths do refresh the field.
    settingColor_ = true;
    SetColor(ZColor::FromHexString(hex_->GetText()), true, false);
    settingColor_ = false;
    QueueChange();
}

void ZColorEditor::OnPreviousColor()
{
    SetColor(previous_->GetOwnColor(), true, false);
    QueueChange();
}

void ZColorEditor::OnChannelMode()
{
    // A box's place in modeBoxes_ is the mode number; with no box checked the mode stays. The
    // colour is the same afterwards, so no change event is queued.
    const ZCheckBox* checked = modeGroup_.GetChecked();
    for (int32_t m = 0; m < 3; ++m)
        if (modeBoxes_[size_t(m)] == checked)
            picker_->mode = m;
    picker_->RenderStrip();
    picker_->RenderField();
    picker_->Invalidate();
}

void ZColorEditor::StorePreset(ZXMLNode& element) const
{
    element.SetAttribute(ZXMLKey("value"), ZVariant(GetSettingsColor().ToHexString()));
}

// Leaves the previous box alone: a preset counts as an edit, and a click there still goes back to
// the earlier colour.
void ZColorEditor::LoadPreset(const ZXMLNode& element) { SetColor(PresetColor(element), true, false); }

void ZColorEditor::LoadFromXML(const ZXMLNode& node)
{
    ZPanel::LoadFromXML(node);
    if (node.FindAttribute(ZXMLKey("color")) != nullptr)
        SetColor(ZColor::FromHexString(node.GetAttributeText(ZXMLKey("color"), ZString())), true, true);
}

void ZColorEditor::GetPreferredSize(int32_t& widthPx, int32_t& heightPx)
{
    ZStyleQueries* style = GetPaintHook().GetStyle();
    widthPx = int32_t(style != nullptr ? style->ScaleX(kPreferredSize) : kPreferredSize);
    heightPx = int32_t(style != nullptr ? style->ScaleY(kPreferredSize) : kPreferredSize);
}

bool ZColorEditor::StoreWindowState(ZXMLNode& node)
{
    ZPanel::StoreWindowState(node);
    node.SetAttribute(ZXMLKey("color"), ZVariant(GetSettingsColor().ToHexString()));
    return true;
}

void ZColorEditor::LoadWindowState(ZXMLNode& node)
{
    ZPanel::LoadWindowState(node);
    if (!GetWindowStateOptions().enableSaveState)
        return;
    SetColor(ZColor::FromHexString(node.GetAttributeText(ZXMLKey("color"), GetColor().ToHexString())), true, true);
    // The picker's mode is taken again from the check boxes as they stand after the base class has
    // loaded.
    OnChannelMode();
}

// A style that is no ZStyle, or none at all, leaves the caption as it is.
void ZColorEditor::OnSizeChanged()
{
    if (auto* style = dynamic_cast<ZStyle*>(GetPaintHook().GetStyle()))
        style->InitialiseCaption(*this);
}

void ZColorEditor::RegisterElements()
{
    ZGUIFactory& factory = ZGUIFactory::Get();
    factory.SetElementBuilder(ZString("coloreditor"), [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
                              { PlaceDescribedControl(*new ZColorEditor(&parent, ZString()), node, layout); });
    factory.SetElementBuilder(ZString("colorselectbutton"), [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
                              { PlaceDescribedControl(*new ZColorPickButton(&parent, ZString()), node, layout); });
}
