/*
 * Turns a style's definition into scaled metrics, colours, fonts, bitmaps and icons, and answers
 * the controls' questions about them. Settings take two steps: ApplySettings writes them into the
 * definition, and LoadDefinition then reads the definition into the members that the queries use.
 * Most resources are loaded in that second step, while icons and cursors are decoded when first
 * asked for. Colours are looked up by index and then adapted to the control's inversion and state;
 * the geometry queries combine the borders with the caption height. The icon sets, the scheme
 * reader and the panel and caption hooks are globals shared by the styles.
 */
#include "library/gui/styles/ZStyle.h"

#include "library/gui/runtime/ZButtonItem.h"

#include "library/core/ZException.h"
#include "library/core/ZRounding.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/core/strings/ZStringArray.h"
#include "library/gui/images/ZJPEGFile.h"
#include "library/gui/images/ZTGAFile.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/styles/ZStyleHelpers.h"
#include "library/gui/styles/ZStyleSettings.h"
#include "library/gui/styles/ZWindowsModule.h"
#include "library/io/files/ZFile.h"
#include "library/io/files/ZFileTypeFilter.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/streams/ZZlibStream.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/runtime/ZLibraryGlobals.h"
#include "library/runtime/ZModule.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// How a metric is scaled when it loads.
enum class MetricScale : uint8_t
{
    None,
    X,
    Y,
};

struct MetricInfo
{
    const char* name;
    int32_t defaultValue;
    MetricScale scale;
};

constexpr MetricScale X = MetricScale::X, Y = MetricScale::Y, N = MetricScale::None;
// A row's position is the metric's index: LoadMetrics fills metrics_[i] from row i, and readers
// cast a ZStyleMetric to that index. A new row therefore has to stand where its enumerator does,
// and a missing one would leave a null name at the end.
const MetricInfo kMetrics[kStyleMetricCount] = {
    {"XSpaceInZContent", 4, X},
    {"YSpaceInZContent", 2, N},
    {"XBorderInZContent", 2, X},
    {"YBorderInZContent", 0, N},
    {"DefLayoutSpace", 1, N},
    {"DefGridLayoutSpace", 8, X},
    {"ScrollerLayoutSpace", 1, X},
    {"LabelSpace", 0, X},
    {"DefaultListBoxItemHeight", 14, N},
    {"ListBoxItemCheckBoxSize", 8, N},
    {"DefaultTreeItemHeight", 14, N},
    {"TreeItemCheckBoxSize", 8, N},
    {"TabSetLeftSize", 12, N},
    {"TabSetRightSize", 12, N},
    {"TabSetOverlapSize", 0, N},
    {"MenuBarLeftSize", 4, N},
    {"MenuBarRightSize", 4, N},
    {"MenuBarOverlapSize", 0, N},
    {"MaxStdIconSizeX", 16, X},
    {"MaxStdIconSizeY", 16, Y},
    {"MaxStdBitmapSizeX", 48, X},
    {"MaxStdBitmapSizeY", 48, Y},
    {"HSplitterSize", 6, Y},
    {"VSplitterSize", 6, X},
    {"WindowBorderSizeX", 3, X},
    // Scaled along x like its pair: both axes scale by the same factor.
    {"WindowBorderSizeY", 3, X},
    {"NoColor2ForTextAndShapes", 255, N},
    {"AutoColorInvertLimit", 128, N},
    {"AutoColorInvertPhysical", 255, N},
    {"BarMeterLineSize", 0, N},
    {"BarMeterAlpha", 0, N},
    {"BarMeterBackgroundAlpha", 0, N},
    {"BarMeterColorize", 0, N},
    {"BarMeterMinLightness", 32, N},
    {"SelectorGradient", 40, N},
    {"SelectorAlpha", 200, N},
    {"ValueButtonAlpha", 50, N},
    {"ValueButtonColorize", 0, N},
    {"GraphGridAlpha", 70, N},
    {"GraphGridSmallAlpha", 35, N},
    {"GraphUnitsAlpha", 140, N},
    {"PointGraphAlpha", 230, N},
    {"PointGraphAxisAlpha", 25, N},
    {"UnitAlphaValueButton", 255, N},
    {"UnitAlphaSwitcher", 255, N},
    {"UnitAlphaTracker", 255, N},
    {"UnitAlphaProgressBar", 255, N},
    {"UnitColorizeValueButton", 0, N},
    {"UnitColorizeSwitcher", 0, N},
    {"UnitColorizeTracker", 0, N},
};

const char* const kStdBitmapNames[kStdBitmapCount] = {"yes", "no", "notice", "question", "exclamation"};

const char* const kMainColorKeys[5] = {"MainColor0", "MainColor1", "MainColor2", "MainColor3", "MainColor4"};

#include "library/gui/styles/ZStdIcons.inc"
const ZStdIconSet kBuiltInSmallIcons{kSmallIconData, kSmallIconSizes};
const ZStdIconSet kBuiltInLargeIcons{kLargeIconData, kLargeIconSizes};
// LoadDefinition copies one of these two pointers into the style, so a changed set reaches a style
// at its next load.
const ZStdIconSet* g_smallIcons = &kBuiltInSmallIcons;
const ZStdIconSet* g_largeIcons = &kBuiltInLargeIcons;
bool ReadSchemeFile(const ZString& styleName, int32_t index, ZXMLNode& out)
{
    // Counts as read whenever ReadScheme returns; a failure shows as a ZException, which
    // ApplyColorScheme catches.
    ZStyleSettings::ReadScheme(styleName, index, out);
    return true;
}
ZStyle::ColorSchemeReader g_colorSchemeReader = &ReadSchemeFile;

using stylehelp::Child;
using stylehelp::InvertBrightness;
using stylehelp::MaxChannel;
using stylehelp::WithAlpha;

// Rebuilt from its own hue with the given saturation and value; alpha kept.
ZColor WithHSV(ZColor c, int32_t saturation, int32_t value)
{
    uint8_t h = 0, s = 0, v = 0;
    c.ToHSV(h, s, v);
    c.FromHSV(h, uint8_t(std::clamp(saturation, 0, 255)), uint8_t(std::clamp(value, 0, 255)));
    return c;
}

uint8_t SaturationOf(ZColor c)
{
    uint8_t h = 0, s = 0, v = 0;
    c.ToHSV(h, s, v);
    return s;
}

// m laid over c by m's alpha; c keeps its own alpha.
ZColor LayOver(ZColor c, ZColor m)
{
    const uint32_t a = m.GetAlpha();
    // Full cover is handled apart because the mix below divides by 256: 255 laid over at alpha 255
    // would come out as 254. For the same reason alpha 0 returns early, or the colour beneath
    // would darken slightly.
    if (a == 255)
    {
        c.SetRGB(m.GetRed(), m.GetGreen(), m.GetBlue());
        return c;
    }
    if (a == 0)
        return c;
    // Truncates: 100 over 200 at alpha 128 gives (200 * 127 + 100 * 128) / 256 = 149.
    const auto mix = [a](uint32_t under, uint32_t over) { return uint8_t((under * (255 - a) + over * a) / 256); };
    c.SetRGB(mix(c.GetRed(), m.GetRed()), mix(c.GetGreen(), m.GetGreen()), mix(c.GetBlue(), m.GetBlue()));
    return c;
}

const ZVariant* Attribute(const ZXMLNode& node, const char* name) { return node.FindAttribute(ZXMLKey(name)); }

int32_t IntAttribute(const ZXMLNode& node, const char* name, int32_t fallback)
{
    const ZVariant* v = Attribute(node, name);
    return v != nullptr ? stylehelp::HeldInteger(v->ToInt32()) : fallback;
}

// Not-a-number and infinities read as the fallback; the rest held within +-65536.
float FloatAttribute(const ZXMLNode& node, const char* name, float fallback)
{
    const ZVariant* v = Attribute(node, name);
    const float f = v != nullptr ? v->ToFloat() : fallback;
    return std::isfinite(f) ? std::clamp(f, -65536.0f, 65536.0f) : fallback;
}

ZString TextAttribute(const ZXMLNode& node, const char* name)
{
    const ZVariant* v = Attribute(node, name);
    return v != nullptr ? v->ToString() : ZString();
}

// An optional '-' and decimal digits, stopping at the first other character; nothing read is 0.
int32_t LeadingInteger(const ZString& text)
{
    int32_t i = 0;
    const bool negative = text.Length() > 0 && text[0] == u'-';
    if (negative)
        i = 1;
    // The value stops growing at INT32_MAX + 1, so a long run of digits cannot overflow the 64
    // bits, while a negative number can still reach INT32_MIN. "12abc" gives 12, and
    // "-99999999999" gives INT32_MIN.
    int64_t value = 0;
    for (; i < text.Length() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - u'0'), int64_t(INT32_MAX) + 1);
    return int32_t(std::clamp<int64_t>(negative ? -value : value, INT32_MIN, INT32_MAX));
}
}  // namespace

const char* GetStyleMetricName(int32_t index)
{
    return index >= 0 && index < kStyleMetricCount ? kMetrics[index].name : "";
}

ZStyle::ZStyle()
{
    // Until LoadDefinition runs, the colours are opaque white and the metrics hold their unscaled
    // defaults.
    for (ZColor& c : colors_)
        c = ZColor(0xFFFFFFFFu);
    for (int32_t i = 0; i < kStyleMetricCount; ++i)
        metrics_[i] = kMetrics[i].defaultValue;
}

ZStyle::~ZStyle() = default;

// ---- The style object ----

void ZStyle::ClearResources()
{
    // The plain pointer is cleared along with the owner, as it may point into the owned library.
    resources_ = nullptr;
    ownedResources_.reset();
}

void ZStyle::LoadResources(ZStream& stream)
{
    // The old library goes first and the new one is kept only once its index has been read. If
    // LoadIndex throws, the style is left without resources, not with a half-read library.
    ClearResources();
    auto library = std::make_unique<ZResourceLibrary>();
    library->LoadIndex(stream);
    ownedResources_ = std::move(library);
    resources_ = ownedResources_.get();
}

ZStyle& ZStyle::GetInstanceForWindow(const ZControl&) { return *this; }

void ZStyle::SetResources(std::unique_ptr<ZResourceLibrary> resources)
{
    // Takes ownership. A null library leaves the style without resources, and the next
    // LoadDefinition then tries the built-in ones.
    ClearResources();
    ownedResources_ = std::move(resources);
    resources_ = ownedResources_.get();
    resourcesShared_ = true;
}

void ZStyle::ShareResources(ZResourceLibrary& resources)
{
    // Only the address is kept, so the library must outlive its use by this style.
    ClearResources();
    resources_ = &resources;
    resourcesShared_ = true;
}

void ZStyle::SaveResources(ZStream& stream) { GetResources().Save(stream); }

ZString ZStyle::GetStylesFolder() const
{
    // An explicitly set folder wins over the folder of the owner's module. The owner is set by
    // LoadDefinition; with neither, the result is empty.
    if (!stylesFolder_.IsEmpty())
        return stylesFolder_;
    if (owner_ != nullptr && owner_->GetModule() != nullptr)
        return GetDirectoryPart(owner_->GetModule()->GetFilePath());
    return ZString();
}

void ZStyle::ListStyles(ZStringArray& titles) const
{
    // The titles are added to what the array already holds, and the sort covers both.
    ZFileTypeFilter filter;
    filter.AddGroup(ZString("Styles"), ZString("zstyle"));
    ZStringArray files;
    ZFile::GetFileList(kListFiles, ZString(), GetStylesFolder(), files, &filter);
    for (int32_t i = 0; i < files.GetCount(); ++i)
        titles.Add(GetFileTitle(files[i]));
    titles.Sort();
}

ZResourceLibrary& ZStyle::GetResources() const
{
    // Throwing here lets callers use the reference without a null test.
    if (resources_ == nullptr)
        throw ZException("Style resources have not been loaded.");
    return *resources_;
}

std::unique_ptr<ZStyle> ZStyle::Clone() const { throw ZException("Service \"Clone style\" is not implemented."); }

const ZStdIconSet& ZStyle::GetBuiltInIconSet(bool large) { return large ? kBuiltInLargeIcons : kBuiltInSmallIcons; }

void ZStyle::SetStdIconSets(const ZStdIconSet* small, const ZStdIconSet* large)
{
    g_smallIcons = small;
    g_largeIcons = large;
}

void ZStyle::SetColorSchemeReader(ColorSchemeReader reader)
{
    // Null brings the built-in reader back.
    g_colorSchemeReader = reader != nullptr ? reader : &ReadSchemeFile;
}

void ZStyle::SetSchemeValues(const ZColor (&colors)[5], bool invert, bool upperCase)
{
    // Changes these members alone: the definition and the colours derived from the main colours
    // stay as they are, and the next LoadDefinition reads the definition over these values.
    for (int32_t i = 0; i < 5; ++i)
    {
        mainColors_[i] = colors[i];
        configuredMainColors_[i] = colors[i];
    }
    invertColors_ = invert;
    enableUpperCase_ = upperCase;
}

namespace
{
ZStyle::SettingsPanelMaker g_settingsPanelMaker = nullptr;

ZStyle::CaptionButtonHooks g_captionButtonHooks;
}  // namespace

void ZStyle::SetSettingsPanelMaker(SettingsPanelMaker maker) { g_settingsPanelMaker = maker; }

void ZStyle::SetCaptionButtonHooks(const CaptionButtonHooks& hooks) { g_captionButtonHooks = hooks; }

const ZStyle::CaptionButtonHooks& ZStyle::GetCaptionButtonHooks() { return g_captionButtonHooks; }

ZControl* ZStyle::GetItemButton(const void* item)
{
    // The pointer must have been made from a ZButtonItem pointer: a cast from void* checks
    // nothing, and an address of another type or of another base class would be misread.
    return item != nullptr ? static_cast<const ZButtonItem*>(item)->GetButton() : nullptr;
}

ZControl* ZStyle::CreateSettingsPanel(ZControl* opener)
{
    // Without a registered maker there is no panel, and the result is null.
    return g_settingsPanelMaker != nullptr ? g_settingsPanelMaker(opener, *this) : nullptr;
}

// ---- Settings ----

void ZStyle::ApplySettings(ZXMLNode& settings)
{
    // Writes to the definition, not to the loaded values: apart from colorScheme_, the style
    // changes when LoadDefinition next runs.
    ZXMLNode& d = GetDefinition();
    // A missing factor is written as 1, so that one applied earlier does not linger in the
    // definition.
    if (const ZVariant* resize = settings.FindAttribute(ZXMLKey("Resize")))
        d.SetAttribute(ZXMLKey("Resize"), *resize);
    else
        d.SetAttribute(ZXMLKey("Resize"), ZVariant(ZString("1")));
    colorScheme_ = LeadingInteger(TextAttribute(settings, "ColorScheme"));
    // Must come before the colours and the invert flag are read, because it may merge a scheme's
    // values into the settings or remove those present.
    ApplyColorScheme(settings);
    // The two flags are written even when absent, as 0, whereas a main colour that is absent
    // leaves the definition's own colour in place.
    d.SetAttribute(ZXMLKey("InvertColors"), ZVariant(IntAttribute(settings, "InvertColors", 0)));
    d.SetAttribute(ZXMLKey("EnableUpperCase"), ZVariant(IntAttribute(settings, "EnableUpperCase", 0)));
    for (const char* key : kMainColorKeys)
        if (const ZVariant* value = settings.FindAttribute(ZXMLKey(key)))
            d.SetAttribute(ZXMLKey(key), *value);
}

void ZStyle::StoreSettings(ZXMLNode& settings)
{
    // Called for its exception: a style without resources does not get as far as writing settings.
    GetResources();
    // The colours as configured, before inversion. Storing the inverted ones together with the
    // flag would have them inverted a second time at the next load.
    for (int32_t i = 0; i < 5; ++i)
        settings.SetAttribute(ZXMLKey(kMainColorKeys[i]), ZVariant(configuredMainColors_[i].ToHexString()));
    settings.SetAttribute(ZXMLKey("InvertColors"), ZVariant(invertColors_));
    settings.SetAttribute(ZXMLKey("EnableUpperCase"), ZVariant(enableUpperCase_));
    settings.SetAttribute(ZXMLKey("Resize"), ZVariant(resize_));
    // A negative scheme is not written, and an attribute already in the settings then stays.
    if (colorScheme_ >= 0)
        settings.SetAttribute(ZXMLKey("ColorScheme"), ZVariant(colorScheme_));
}

bool ZStyle::HasSameSettings(ZXMLNode& settings)
{
    // A missing factor counts as 1, as in ApplySettings, and the small tolerance absorbs rounding
    // in the conversion to and from text.
    const ZVariant* resize = settings.FindAttribute(ZXMLKey("Resize"));
    if (std::abs(resize_ - (resize != nullptr ? resize->ToDouble() : 1.0)) >= 1e-10)
        return false;
    // Changes the passed settings: the scheme's values have to be in place before flags and
    // colours can be compared. The scheme number itself is not compared, just what it leads to.
    ApplyColorScheme(settings);
    if ((IntAttribute(settings, "InvertColors", 0) != 0) != invertColors_ ||
        (IntAttribute(settings, "EnableUpperCase", 0) != 0) != enableUpperCase_)
        return false;
    // Compared with the colours before inversion, which are the ones StoreSettings writes. A
    // colour missing from the settings counts as equal, since applying those settings would leave
    // it alone.
    for (int32_t i = 0; i < 5; ++i)
        if (const ZVariant* value = settings.FindAttribute(ZXMLKey(kMainColorKeys[i])))
            if (!(ZColor::FromHexString(value->ToString()) == configuredMainColors_[i]))
                return false;
    return true;
}

void ZStyle::ApplyColorScheme(ZXMLNode& settings)
{
    // Explicit colours stand unless the settings ask for the scheme's defaults and also name a
    // scheme.
    if (IntAttribute(settings, "SetDefaultColors", 0) == 0 || Attribute(settings, "ColorScheme") == nullptr)
        return;
    const int32_t scheme = IntAttribute(settings, "ColorScheme", 0);
    ZString styleName = TextAttribute(settings, "Style");
    if (styleName.IsEmpty())
        styleName = ZString("Neon");
    bool read = false;
    ZXMLNode preset;
    // A reader that throws a ZException is treated like one that returns false, so an unreadable
    // scheme does not stop the settings from being applied.
    try
    {
        read = g_colorSchemeReader != nullptr && g_colorSchemeReader(styleName, scheme, preset);
    }
    catch (const ZException&)
    {
        read = false;
    }
    if (read)
    {
        settings.MergeAttributes(preset);
        return;
    }
    // With no scheme to read, the colours and the invert flag are taken out, so ApplySettings
    // keeps the definition's own colours and writes the flag as 0.
    settings.RemoveAttribute(ZXMLKey("InvertColors"));
    for (const char* key : kMainColorKeys)
        settings.RemoveAttribute(ZXMLKey(key));
}

void ZStyle::ReadMainColors(const ZXMLNode& node, ZColor (&colors)[5])
{
    // The order matters: the fifth colour, when missing, is the fourth with alpha 0, so the fourth
    // must be filled by then. The other four fall back to an opaque mid grey.
    for (int32_t i = 0; i < 5; ++i)
    {
        if (const ZVariant* value = node.FindAttribute(ZXMLKey(kMainColorKeys[i])))
            colors[i] = ZColor::FromHexString(value->ToString());
        else
            colors[i] = i < 4 ? ZColor(0xFF7F7F7Fu) : WithAlpha(colors[3], 0);
    }
}

// ---- Loading ----

void ZStyle::LoadBuiltInResources()
{
    // A ZException while finding or loading the library is not passed on; empty settings are
    // applied in its place.
    try
    {
        ZResourceLibrary& registry = ZLibraryGlobals::Get().GetResourceLibrary();
        LoadResources(registry.GetResourceStream(registry.FindResource(ZString("zstyle"))));
    }
    catch (const ZException&)
    {
        ZXMLNode empty;
        ApplySettings(empty);
    }
}

void ZStyle::LoadDefinition(ZWindowsModule* owner)
{
    // The steps below build on each other. The owner comes first because LoadScale asks it for the
    // global scale; the scale precedes metrics, icons, bitmaps and fonts, which are sized with it.
    // LoadTextColors needs the main colours and a metric, and LoadColorsElement needs the
    // brightness of the text colour.
    owner_ = owner;
    if (resources_ == nullptr)
        LoadBuiltInResources();
    ZXMLNode& d = GetDefinition();
    LoadMainColors(d);
    LoadScale(d);
    for (int32_t type = 0; type < 3; ++type)
        defaultLayoutBorders_[type] = ZPoint{0, 0};
    LoadMetrics(d);
    // Icons: decoded again, at the size of this scale, when next asked for.
    iconSize_ = ScaleSize(13);
    // The size decides which set is scaled from: at scale 1.3 an icon is 17 pixels and comes from
    // the small set, at 1.4 it is 18 and comes from the large one. Freeing the masks leaves them
    // without a size, which is what makes GetStdIcon decode again.
    iconSet_ = iconSize_ >= 18 ? g_largeIcons : g_smallIcons;
    for (ZAlphaMask& icon : icons_)
        icon.Free();
    LoadStdBitmaps(d);
    LoadFonts(d);
    LoadTextColors();
    LoadColorsElement(d);
    LoadTextShadowAlphas(d);
}

void ZStyle::LoadMainColors(ZXMLNode& d)
{
    invertColors_ = IntAttribute(d, "InvertColors", 0) != 0;
    enableUpperCase_ = IntAttribute(d, "EnableUpperCase", 0) != 0;
    ReadMainColors(d, mainColors_);
    // Copied before the inversion, since StoreSettings and HasSameSettings work with the colours
    // as configured.
    std::copy(std::begin(mainColors_), std::end(mainColors_), std::begin(configuredMainColors_));
    if (invertColors_)
        for (ZColor& c : mainColors_)
            c = InvertBrightness(c);
}

void ZStyle::LoadScale(ZXMLNode& d)
{
    const ZVariant* resize = Attribute(d, "Resize");
    resize_ = resize != nullptr ? resize->ToDouble() : 1.0;
    // Written as a negated comparison so that not-a-number fails it too. The replacement goes back
    // into the definition, keeping it in step with the member.
    if (!(resize_ >= 0.1))
    {
        resize_ = 1.0;
        d.SetAttribute(ZXMLKey("Resize"), ZVariant(resize_));
    }
    // A damaged or hostile factor must not make every picture of the style gigantic.
    resize_ = std::min(resize_, kMaxResize);
    double global = 1.0;
    if (owner_ != nullptr)
        global = owner_->GetGlobalScale();
    // The two factors stay apart: resize_ is the one stored with the settings, while scale_ sizes
    // things. A resize of 1.5 under a global scale of 2 scales by 3 and is still saved as 1.5.
    scale_ = resize_ * global;
}

void ZStyle::LoadMetrics(ZXMLNode& d)
{
    for (int32_t i = 0; i < kStyleMetricCount; ++i)
    {
        const MetricInfo& info = kMetrics[i];
        // An attribute in the definition is scaled like the default it replaces: a
        // WindowBorderSizeX of 4 becomes 6 at scale 1.5.
        int32_t value = IntAttribute(d, info.name, info.defaultValue);
        if (info.scale != MetricScale::None)
            value = ScaleSize(value);
        metrics_[i] = value;
    }
    // This space grows by a fixed step instead of being multiplied: the default 1 becomes 1 + (4 -
    // 2) = 3 at scale 2 and stays 1 at scale 1.
    metrics_[int32_t(ZStyleMetric::DefLayoutSpace)] += ScaleSize(2) - 2;
    // A limit of 0 stands for the default, 128.
    int32_t& limit = metrics_[int32_t(ZStyleMetric::AutoColorInvertLimit)];
    if (limit == 0)
        limit = 128;
}

void ZStyle::LoadStdBitmaps(ZXMLNode& d)
{
    const bool invert = IntAttribute(d, "invertbitmaps", 0) != 0;
    for (int32_t i = 0; i < kStdBitmapCount; ++i)
    {
        // The resource ids are the names with a prefix, such as "bitmapyes".
        LoadStdBitmap(bitmaps_[i], ZString("bitmap") + ZString::FromCString(kStdBitmapNames[i]), true);
        if (invert)
            bitmaps_[i].InvertColors();
    }
}

void ZStyle::LoadStdBitmap(ZBitmap& bitmap, const ZString& id, bool scale)
{
    ZResourceLibrary& resources = GetResources();
    if (resources.HasResource(id))
    {
        ZResource& resource = resources.FindResource(id);
        // The format is found by trying: TGA first, then JPEG if that throws. The stream is asked
        // for again because the first attempt may have read from it. A JPEG failure is not caught
        // here and ends the load.
        try
        {
            LoadTGA(bitmap, resources.GetResourceStream(resource), true);
        }
        catch (const ZException&)
        {
            LoadJPEG(bitmap, resources.GetResourceStream(resource));
        }
    }
    else
    {
        // A missing picture becomes a single transparent pixel, so GetStdBitmap still has a bitmap
        // to hand out.
        bitmap.SetSize(1, 1);
        bitmap.Fill(ZColor(0u));
    }
    // Enlarging starts at 1.5, while any reduction is applied: a 48 pixel picture stays 48 at
    // scale 1.25, becomes 72 at 1.5 and 24 at 0.5.
    if (scale && (scale_ < 0.9999999999 || scale_ + 1e-10 >= 1.5))
        bitmap.Rescale(ScaleSize(bitmap.GetWidth()), ScaleSize(bitmap.GetHeight()), ZInterpolation::Nearest);
}

void ZStyle::LoadStdMask(ZAlphaMask& mask, const ZString& id, bool scale)
{
    ZResourceLibrary& resources = GetResources();
    // Emptied first, so a missing or unreadable resource leaves an empty mask, not the previous
    // one. Unlike LoadStdBitmap, a ZException from reading goes no further.
    mask.Free();
    if (resources.HasResource(id))
    {
        try
        {
            mask.ReadFromStream(resources.GetResourceStream(resources.FindResource(id)));
        }
        catch (const ZException&)
        {
            mask.Free();
        }
    }
    // An empty mask has nothing to scale. Otherwise the scale is applied without the threshold
    // used for bitmaps.
    if (scale && mask.GetWidth() > 0)
        mask.ScaleTo(ScaleSize(mask.GetWidth()), ScaleSize(mask.GetHeight()), ZInterpolation::Nearest);
}

void ZStyle::LoadFontSize(const ZXMLNode& node, float factor, float& width, float& height)
{
    // Without a height both sizes keep what the caller passed in, which is how a face takes over
    // the size of its element.
    const ZVariant* h = Attribute(node, "height");
    if (h == nullptr)
        return;
    height = FloatAttribute(node, "height", 12.0f) * factor;
    width = FloatAttribute(node, "width", 0.0f) * factor;
    // A missing width follows the height. Height 12 with factor 3 gives 36 by 36, and 54 by 54 at
    // scale 1.5.
    if (width < 1)
        width = height;
    // A face is never asked for more than 1024 pixels.
    width = float(ScaleSize(int32_t(std::clamp(width, 0.0f, 1024.0f))));
    height = float(ScaleSize(int32_t(std::clamp(height, 0.0f, 1024.0f))));
}

void ZStyle::LoadFonts(ZXMLNode& d)
{
    const ZXMLNode& fonts = d.GetRequiredSubItem(ZString("fonts"));
    for (int32_t i = 0; i < kFontSlotCount; ++i)
        LoadFont(ZFontSlot(i), fonts);
}

void ZStyle::LoadFont(ZFontSlot slot, const ZXMLNode& fonts)
{
    // Tries the sources in turn until one gives a font: the faces in their listed order, the font
    // in the style's own resources, then the fallback families. If none of them works, the
    // exception ends the load.
    float factor = 1;
    const ZString name = ZString::FromCString(kFontSlotNames[int32_t(slot)]);
    const ZXMLNode* element = fonts.FindSubItem(name);
    // Large4 may be absent and is then large3 at three times the size. For another slot, a missing
    // element goes to GetRequiredSubItem.
    if (element == nullptr && slot == ZFontSlot::Large4)
    {
        element = &fonts.GetRequiredSubItem(ZString("large3"));
        factor = 3;
    }
    else if (element == nullptr)
        element = &fonts.GetRequiredSubItem(name);

    ZFont& font = GetStyleFont(slot);
    float width = 0, height = 12;
    LoadFontSize(*element, factor, width, height);
    const ZXMLNode* firstFace = nullptr;
    bool selected = false;
    // Stops at the first face that can be selected. Entries without a name are skipped, and a face
    // that throws passes the turn to the next.
    for (const ZXMLNode* face = element->GetFirstChild(); face != nullptr && !selected; face = face->GetNext())
    {
        if (!face->IsNamed(ZString("face")) || TextAttribute(*face, "name").IsEmpty())
            continue;
        if (firstFace == nullptr)
            firstFace = face;
        // Sizes carry over from face to face: one without a height gets that of the last face
        // before it that had one, or else the element's.
        LoadFontSize(*face, factor, width, height);
        const ZFontSpec spec{TextAttribute(*face, "name"),
                             IntAttribute(*face, "bold", 0) != 0,
                             IntAttribute(*face, "italic", 0) != 0,
                             true,
                             height,
                             width};
        try
        {
            font.Select(spec);
            selected = true;
        }
        catch (const ZException&)
        {
        }
    }
    // Reached when no listed face could be selected. The size is the one the loop ended with; bold
    // and italic come from the element.
    if (!selected && Attribute(*element, "id") != nullptr)
    {
        try
        {
            ZResourceLibrary& resources = GetResources();
            font.LoadFromStream(resources.GetResourceStream(resources.FindResource(TextAttribute(*element, "id"))),
                                IntAttribute(*element, "bold", 0) != 0, IntAttribute(*element, "italic", 0) != 0,
                                height, width);
            selected = true;
        }
        catch (const ZException&)
        {
        }
    }
    if (!selected)
    {
        bool bold = false, italic = false;
        // The fallback imitates the first listed face, not the last one tried, so its size and
        // styles are read again here.
        if (firstFace != nullptr)
        {
            LoadFontSize(*firstFace, factor, width, height);
            bold = IntAttribute(*firstFace, "bold", 0) != 0;
            italic = IntAttribute(*firstFace, "italic", 0) != 0;
        }
        // Roboto, then the engine's fallback families, then the first installed face.
        if (!font.SelectWithFallback(ZFontSpec{ZString("Roboto"), bold, italic, true, height, width}))
            throw ZException("No fonts are available on the system.");
    }
    // Kept in 64ths: an attribute of 0.5 becomes 32. Neither this nor the two values below are
    // multiplied by the style's scale.
    font.SetSpacing(RoundToInt32(double(FloatAttribute(*element, "spacebetweenchars", 0.0f)) * 64));
    font.SetVerticalShift(IntAttribute(*element, "verticalshift", 0));
    font.SetVerticalSpace(IntAttribute(*element, "verticalspace", 0));
}

void ZStyle::LoadTextColors()
{
    // The table holds five normal colours at 0 to 4 and their inverted partners at 5 to 9, so
    // GetColor inverts by adding 5. This fills the first two of each half.
    ZColor& text = colors_[0];
    // With the metric set, as it is by default, the pair is plain white and black, whatever the
    // main colours are.
    if (metrics_[int32_t(ZStyleMetric::NoColor2ForTextAndShapes)] != 0)
    {
        colors_[0] = colors_[1] = ZColor(0xFFFFFFFFu);
        colors_[5] = colors_[6] = ZColor(0xFF000000u);
        return;
    }
    const ZColor p = mainColors_[2];
    const uint32_t m = MaxChannel(p);
    // A dark colour gets a partner scaled up to full brightness, a bright one gets black. (100,
    // 50, 0) has m 100 and t 255, which gives (255, 127, 0); (200, 100, 0) has t 0 and gives
    // black.
    const uint32_t t = m < 128 ? 255 : 0;
    // A copy, so the partner keeps the alpha of the main colour. Black has no channel to scale by
    // and would divide by zero, so its partner is set to white directly.
    ZColor x = p;
    if (m == 0)
        x.SetRGB(uint8_t(t), uint8_t(t), uint8_t(t));
    else
        x.SetRGB(uint8_t(p.GetRed() * t / m), uint8_t(p.GetGreen() * t / m), uint8_t(p.GetBlue() * t / m));
    // The brighter of the two goes to the normal half, the darker to the inverted half.
    if (m >= 128)
    {
        text = colors_[1] = p;
        colors_[5] = colors_[6] = x;
    }
    else
    {
        text = colors_[1] = x;
        colors_[5] = colors_[6] = p;
    }
}

void ZStyle::LoadColorsElement(ZXMLNode& d)
{
    ZXMLNode& colors = Child(d, "colors");
    // Red, green and blue take the brightness of the text colour, so LoadTextColors must have run.
    // Their inverted partners get a fixed brightness of 128, and hue and saturation stay as read.
    const int32_t v = MaxChannel(colors_[0]);
    const char* const names[3] = {"red", "green", "blue"};
    for (int32_t i = 0; i < 3; ++i)
    {
        const ZColor read = ZColor::FromHexString(TextAttribute(colors, names[i]));
        colors_[2 + i] = WithHSV(read, SaturationOf(read), v);
        colors_[7 + i] = WithHSV(read, SaturationOf(read), 128);
    }
    // Factors on a colour's alpha, used by ScaleAlphaForState; a missing one is 1 and changes
    // nothing.
    stateAlphas_[0] = FloatAttribute(colors, "disabledalpha", 1.0f);
    stateAlphas_[1] = FloatAttribute(colors, "focusedalpha", 1.0f);
    stateAlphas_[2] = FloatAttribute(colors, "highlightedalpha", 1.0f);
    stateAlphas_[3] = FloatAttribute(colors, "clickedalpha", 1.0f);
}

void ZStyle::LoadTextShadowAlphas(ZXMLNode& d)
{
    ZXMLNode& rendering = Child(d, "contentrendering");
    for (int32_t type = 0; type < kControlTypeCount; ++type)
        textShadowAlphas_[type] =
            uint8_t(IntAttribute(Child(rendering, kControlTypeNames[type]), "textshadowalpha", 0));
}

// ---- Queries ----

const ZAlphaMask* ZStyle::GetStdIcon(int32_t index, const ZControl*, ZControlState)
{
    // An index out of range gives null, whereas an icon with no data or one that cannot be decoded
    // gives an empty mask, so callers have to expect both.
    if (index < 0 || index >= kStdIconCount)
        return nullptr;
    ZAlphaMask& icon = icons_[index];
    // Decodes on first use; later calls find a mask with a size and return it at once. A failed
    // decoding leaves the mask empty and is therefore tried again at the next call.
    if ((icon.GetWidth() == 0 || icon.GetHeight() == 0) && iconSet_ != nullptr && iconSet_->sizes[index] > 0)
    {
        try
        {
            ZMemoryStream packed;
            // The cast is there for the stream's parameter type; the constant icon data is just
            // read through it.
            packed.AttachMemory(const_cast<uint8_t*>(iconSet_->data[index]), iconSet_->sizes[index]);
            ZZlibStream inflater;
            inflater.Attach(&packed, false, 100);
            icon.ReadFromStream(inflater);
            icon.ScaleTo(iconSize_, iconSize_, ZInterpolation::Bicubic);
        }
        catch (const ZException&)
        {
            icon.Free();
        }
    }
    return &icon;
}

ZCursorImage* ZStyle::GetCursor(ZCursorKind kind)
{
    if (!IsStandardCursorKind(kind))
        return nullptr;
    ZCursorImage& record = cursors_[size_t(int32_t(kind))];
    // The missing pixels mark a cursor not yet decoded. If decoding throws, the image is emptied
    // and the record is returned without pixels, so the next request tries again.
    if (record.image.GetPixels() == nullptr)
    {
        try
        {
            ZCursorImage::DecodeBuiltIn(kind, record.image, record.hotX, record.hotY);
            // Values attached to the record earlier are dropped before the new tag is set.
            record.DetachAll();
            record.alphaThreshold = kStyleCursorAlphaThreshold;
            record.AttachValue(kStyleCursorTag, uint64_t(int32_t(kind)));
        }
        catch (const ZException&)
        {
            record.image.Free();
        }
    }
    return &record;
}

const ZBitmap* ZStyle::GetStdBitmap(int32_t index, const ZControl*, ZControlState)
{
    return index >= 0 && index < kStdBitmapCount ? &bitmaps_[index] : nullptr;
}

const ZGlyphLayout* ZStyle::GetFont(ZFontSlot slot, const ZControl* control, ZControlState)
{
    // The Control slot means the control's own choice, or the normal font when there is no
    // control.
    if (slot == ZFontSlot::Control)
        slot = control != nullptr ? control->GetFontIndex() : ZFontSlot::Normal;
    ZFont& font = GetStyleFont(slot);
    // The font object is shared by the controls that use its slot, so the upper-case switch is set
    // at each request and holds until the next one. Use the result before asking for the same slot
    // on behalf of another control.
    font.SetUpperCase(enableUpperCase_ && (control == nullptr || control->GetLook().upperCaseAllowed));
    return &font;
}

ZFont& ZStyle::GetStyleFont(ZFontSlot slot) { return fonts_[size_t(std::clamp(int32_t(slot), 0, kFontSlotCount - 1))]; }

ZColor ZStyle::ScaleAlphaForState(ZColor color, ZControlState state) const
{
    // The factors of the states that apply are multiplied: a disabled, hovered control with 0.5
    // for each turns an alpha of 200 into 50.
    float factor = 1.0f;
    if (!HasAnyFlag(state, ZControlState::Enabled))
        factor *= stateAlphas_[0];
    if (HasAnyFlag(state, ZControlState::Focused))
        factor *= stateAlphas_[1];
    if (HasAnyFlag(state, ZControlState::Hovered))
        factor *= stateAlphas_[2];
    if (HasAnyFlag(state, ZControlState::Pressed))
        factor *= stateAlphas_[3];
    float alpha = float(color.GetAlpha()) * factor;
    // Not-a-number is the one value unequal to itself and becomes 0; the rest is held to 0 to 255,
    // because converting a float outside the integer's range is undefined.
    alpha = alpha == alpha ? std::clamp(alpha, 0.0f, 255.0f) : 0.0f;
    return WithAlpha(color, uint32_t(alpha));
}

ZColor ZStyle::GetColor(int32_t index, const ZControl* control, ZControlState state)
{
    // Without a control the colour is returned as it stands. An index of 5 or more already names
    // an inverted colour and is not shifted again.
    index = std::clamp(index, 0, 9);
    if (control == nullptr)
        return colors_[index];
    if (index < 5 && IsInverted(*control, state))
        index += 5;
    return ScaleAlphaForState(colors_[index], state);
}

ZColor ZStyle::GetContrastColor(ZColor color, const ZControl* control, ZControlState state)
{
    color = ScaleAlphaForState(color, state);
    const int32_t m = MaxChannel(color);
    const bool inverted = control != nullptr && IsInverted(*control, state);
    // Tells whether colour 1, as this control sees it, is the light one of its pair; an inverted
    // control turns the answer round.
    const bool light = (MaxChannel(colors_[1]) >= 129) != inverted;
    // A colour is changed when its brightness lies 140 or more from the wanted end. On the light
    // side 100 is 155 away and is raised to 255, while 120 stays; on the dark side 200 is lowered
    // to 96. The saturation is capped at 128 as well.
    if (std::abs(m - (light ? 255 : 0)) >= 140)
        color = WithHSV(color, std::min<int32_t>(SaturationOf(color), 128), light ? 255 : 96);
    return color;
}

int32_t ZStyle::GetMetric(int32_t index) { return index >= 0 && index < kStyleMetricCount ? metrics_[index] : 0; }

int32_t ZStyle::ScaleSize(int32_t size) const
{
    // A scale less than 0.01 from 1 counts as 1, so sizes are then returned untouched.
    return std::abs(scale_ - 1.0) >= 0.01 ? RoundToInt32(double(size) * scale_) : size;
}

// Rounds ties to the even number: at scale 1.5, 5 gives 8 and 3 gives 4. At scale 1 the value
// keeps its fraction.
double ZStyle::ScaleX(double value) { return std::abs(scale_ - 1.0) >= 0.01 ? RoundHalfToEven(value * scale_) : value; }

double ZStyle::ScaleY(double value) { return ScaleX(value); }

uint8_t ZStyle::GetTextShadowAlpha(const ZControl* control)
{
    if (control == nullptr)
        return 0;
    const auto type = int32_t(control->GetControlType());
    return type >= 0 && type < kControlTypeCount ? textShadowAlphas_[type] : 0;
}

// ---- Colours ----

ZColor ZStyle::GetShadeColor(const ZControl*)
{
    // Halves the alpha: 255 becomes (255 * 128 + 128) / 256 = 128.
    const ZColor shade = mainColors_[4];
    return WithAlpha(shade, (uint32_t(shade.GetAlpha()) * 128 + 128) / 256);
}

ZColor ZStyle::GetButtonColor(const ZControl& control, int32_t colorize, int16_t alpha, bool alwaysAlpha)
{
    ZColor c = GetColor(int32_t(ZStyleColor::Shape), &control, control.GetStateBits());
    // Tints toward the fourth main colour. The tint borrows its brightness from the button, so on
    // a black one it would stay black; saturation and brightness are raised to at least 64 first.
    if (colorize > 0)
    {
        uint8_t h = 0, s = 0, v = 0;
        c.ToHSV(h, s, v);
        c.FromHSV(h, s < 65 ? 64 : s, v < 65 ? 64 : v);
        const ZColor main = mainColors_[3];
        // Adding 1 to the alpha makes an opaque colour pass the amount through exactly: 256 * 128
        // / 256 = 128. The amount is masked to a byte, so its useful range is 1 to 255.
        ZColor m = WithAlpha(main, ((uint32_t(main.GetAlpha()) + 1) * uint32_t(colorize & 255)) / 256);
        m = WithHSV(m, SaturationOf(m), MaxChannel(c));
        c = LayOver(c, m);
    }
    // The control's own tint comes second and lies over the first. Its saturation is multiplied by
    // the button's, so on a grey button it turns grey; its brightness is the button's as well.
    const ZColor z(control.GetColorize());
    if (z.GetAlpha() != 0)
    {
        const ZColor tinted = WithHSV(z, ((int32_t(SaturationOf(z)) + 1) * SaturationOf(c)) / 256, MaxChannel(c));
        c = LayOver(c, tinted);
    }
    // Alpha 0 leaves the colour alone unless alwaysAlpha is set, in which case it makes the button
    // fully transparent. A negative alpha takes the metric, so an opaque colour gets 256 * 50 /
    // 256 = 50 by default.
    if (alpha != 0 || alwaysAlpha)
    {
        const uint32_t d =
            alpha < 0 ? uint32_t(metrics_[int32_t(ZStyleMetric::ValueButtonAlpha)]) : uint32_t(alpha & 255);
        c = WithAlpha(c, ((uint32_t(c.GetAlpha()) + 1) * d) / 256);
    }
    return c;
}

ZColor ZStyle::GetValueButtonColor(const ZControl& control, int16_t colorizeAmount, int16_t alpha)
{
    // A negative amount takes the metric; 0 means no tint.
    const int32_t k = colorizeAmount < 0 ? metrics_[int32_t(ZStyleMetric::ValueButtonColorize)] : colorizeAmount;
    return GetButtonColor(control, k, alpha, false);
}

ZColor ZStyle::GetItemButtonColor(const ZControl& control, int16_t colorizeAmount, int16_t alpha)
{
    const int32_t k = colorizeAmount < 0 ? metrics_[int32_t(ZStyleMetric::ValueButtonColorize)] : colorizeAmount;
    // Differs from GetValueButtonColor in one case: an alpha of 0 is applied here, giving a
    // transparent button, and ignored there.
    return GetButtonColor(control, k, alpha, true);
}

ZColor ZStyle::GetBarMeterColor(const ZControl& control)
{
    ZColor c = GetColor(int32_t(ZStyleColor::Shape), &control, control.GetStateBits());
    const int32_t k = metrics_[int32_t(ZStyleMetric::BarMeterColorize)];
    // With the metric at 0 neither the minimum lightness nor the tint is applied.
    if (k == 0)
        return c;
    uint8_t h = 0, s = 0, v = 0;
    c.ToHSV(h, s, v);
    // The lightness is raised before tinting because the tint below takes its brightness from this
    // colour, as in GetButtonColor.
    c.FromHSV(h, s <= 64 ? 64 : s,
              uint8_t(std::clamp(std::max<int32_t>(metrics_[int32_t(ZStyleMetric::BarMeterMinLightness)], v), 0, 255)));
    const ZColor main = mainColors_[0];
    ZColor m = WithAlpha(main, (uint32_t(k) * (uint32_t(main.GetAlpha()) + 1)) / 256);
    m = WithHSV(m, SaturationOf(m), MaxChannel(c));
    return LayOver(c, m);
}

// ---- Geometry ----

bool ZStyle::IsInverted(const ZControl& control, ZControlState)
{
    // The two flags cancel out: a control is inverted when exactly one of them is set.
    return control.GetLook().elementInverted != control.GetLook().ownInvert;
}

ZPoint ZStyle::GetControlBorder(const ZControl& control, int32_t selector)
{
    // A window border replaces the border of the control's type, whichever selector is asked for.
    if (control.GetLook().windowBorder)
        return ZPoint{metrics_[int32_t(ZStyleMetric::WindowBorderSizeX)],
                      metrics_[int32_t(ZStyleMetric::WindowBorderSizeY)]};
    return GetElementBorder(control.GetControlType(), selector);
}

void ZStyle::SetCaptionTop(const ZControl& control, ZRect& rect)
{
    const ZControlLook& look = control.GetLook();
    // The caption height replaces the top border instead of adding to it; GetOuterSize counts the
    // same way.
    if (look.captionSize != 0)
        rect.top = GetCaptionHeight(control.GetControlType(), look.captionSize, look.windowBorder);
}

int32_t ZStyle::OuterFromInner(const ZControl& control, int32_t axis, int32_t size)
{
    // Undoes InnerFromOuter: with a border of 3, 100 becomes 106 and back. The caption is not part
    // of either.
    const ZPoint border = GetControlBorder(control, 0);
    return size + 2 * (axis == 0 ? border.x : border.y);
}

int32_t ZStyle::InnerFromOuter(const ZControl& control, int32_t axis, int32_t size)
{
    const ZPoint border = GetControlBorder(control, 0);
    return size - 2 * (axis == 0 ? border.x : border.y);
}

void ZStyle::GetClientRect(const ZControl& control, ZRect& outer, ZRect& inner)
{
    // While collapsed the content keeps its expanded layout.
    const int32_t w = control.GetWidth();
    const int32_t h = control.GetHeight();
    // The right and bottom edges are inclusive: a width of 100 with a border of 3 runs from 3 to
    // 96, which is 94 pixels and matches InnerFromOuter.
    const ZPoint b = GetControlBorder(control, 0);
    outer = ZRect{b.x, b.y, w - 1 - b.x, h - 1 - b.y};
    SetCaptionTop(control, outer);
    if (control.GetLook().windowBorder)
        inner = outer;
    else
    {
        // Without a window border the inner rectangle has a border of its own, chosen by selector
        // 1.
        const ZPoint c = GetControlBorder(control, 1);
        inner = ZRect{c.x, c.y, w - 1 - c.x, h - 1 - c.y};
    }
    SetCaptionTop(control, inner);
}

bool ZStyle::IsInCaption(const ZControl& control, ZPoint point)
{
    const ZControlLook& look = control.GetLook();
    // Only the height is tested, so a point beside or above the control counts as well. Without a
    // caption, the top border of selector 1 takes its place.
    if (look.captionSize != 0)
        return point.y < GetCaptionHeight(control.GetControlType(), look.captionSize, false);
    return point.y < GetControlBorder(control, 1).y;
}

ZPoint ZStyle::GetOverhang(const ZControl& control)
{
    const auto type = int32_t(control.GetControlType());
    if (type < 0 || type >= kControlTypeCount)
        return ZPoint{0, 0};
    const ZPoint b = GetControlBorder(control, 0);
    // A negative border means that the control draws beyond its edge: -2 gives an overhang of 4,
    // both sides together, and a positive border gives 0.
    return ZPoint{std::max(0, -2 * b.x), std::max(0, -2 * b.y)};
}

ZPoint ZStyle::GetDefaultLayoutBorder(const ZControl& control)
{
    const auto type = int32_t(control.GetControlType());
    return type >= 0 && type < kControlTypeCount ? defaultLayoutBorders_[type] : ZPoint{0, 0};
}

ZPoint ZStyle::GetCaptionSize(const ZControl& control)
{
    const ZControlLook& look = control.GetLook();
    if (look.captionSize != 0)
        return ZPoint{0, GetCaptionHeight(control.GetControlType(), look.captionSize, look.windowBorder)};
    // Without a caption the height is that of the top and bottom borders together, which is what
    // remains when the content has no height.
    return ZPoint{0, 2 * GetControlBorder(control, 1).y};
}

void ZStyle::CollapseHeight(ZControl& control)
{
    // The minimum height is given up together with the height, and neither is remembered here;
    // expanding again needs both from elsewhere.
    control.SetMinimumSize(control.GetMinimumWidth(), 0);
    control.SetBounds(control.GetX(), control.GetY(), control.GetWidth(), 0);
}

ZPoint ZStyle::GetOuterSize(const ZControl& control, ZPoint innerSize, int32_t selector)
{
    const ZPoint b = GetControlBorder(control, selector);
    const ZControlLook& look = control.GetLook();
    // The caption stands in for the top border, so the vertical border is added once. An inner
    // size of 100 by 50 with a border of 3 gives 106 by 73 under a caption of 20, and 106 by 56
    // without one.
    if (look.captionSize != 0)
        return ZPoint{innerSize.x + 2 * b.x,
                      GetCaptionHeight(control.GetControlType(), look.captionSize, look.windowBorder) + innerSize.y +
                          b.y};
    return ZPoint{innerSize.x + 2 * b.x, innerSize.y + 2 * b.y};
}
