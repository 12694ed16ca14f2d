/*
 * Moves display settings between members and stored attributes, and turns channel levels into the
 * bar values of a level meter. Each LoadSettings works in both directions, chosen by the context's
 * IsSaving. Saving writes only what differs from the defaults; loading goes through the strict
 * readers into locals and assigns the members last, because a reader throws on a bad value.
 * ZLevelMeterSource stores nothing of its own: its two setters share one routine that fills the
 * bars, and GetBar reads them back.
 */
#include "library/gui/analysers/ZMeterSource.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZVariant.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
// Being declared as never returning lets ReadBoolSetting end with this call instead of a return
// value.
[[noreturn]] void ThrowBadMeterSetting(const char* key, const ZString& text)
{
    throw ZException(ZFormatter(ZString("Invalid value \"{0}\" for the display setting {1}."))
                         .AppendString(text)
                         .AppendString(ZString(key))
                         .GetText());
}

// Text made only of blanks comes back empty, which the bool, float and colour readers all reject.
std::string MeterSettingTrimmed(const ZString& text)
{
    std::string s = text.ToUTF8String();
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}
}  // namespace

// ---- ZMeterDataSource ----

bool ZMeterDataSource::HasSettings(const ZStoreContext&) const { return false; }
// The name covers both directions: ZMeterSource::LoadSettings calls it for saving and for loading,
// and only when HasSettings returned true.
void ZMeterDataSource::StoreSettings(ZStoreContext&) {}
bool ZMeterDataSource::AllowsMenuEntries(const ZPopupMenu&) const { return true; }

// ---- ZMeterSource ----

ZMeterSource::ZMeterSource(const ZString& name) : name_(name) {}

ZMeterSource::~ZMeterSource() = default;

bool ZMeterSource::ReadBoolSetting(ZXMLNode& node, const char* key, bool defaultValue)
{
    if (!node.HasAttribute(ZXMLKey(key)))
        return defaultValue;
    // GetCachedAttribute takes no key and relies on the HasAttribute call just before it, so no
    // other lookup may come between the two.
    const ZVariant& value = node.GetCachedAttribute();
    if (!value.IsText())
    {
        if (value.IsBinary())
            ThrowBadMeterSetting(key, ZString("(binary)"));
        return value.ToBool();
    }
    std::string s = MeterSettingTrimmed(value.ToString());
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // UTF-8 bytes above 127 would be as signed char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (s == "1" || s == "true")
        return true;
    if (s == "0" || s == "false")
        return false;
    // Other text, such as "yes" or an empty value, is refused and does not fall back to the
    // default.
    ThrowBadMeterSetting(key, value.ToString());
}

float ZMeterSource::ReadFloatSetting(ZXMLNode& node, const char* key, float defaultValue)
{
    if (!node.HasAttribute(ZXMLKey(key)))
        return defaultValue;
    const ZVariant& value = node.GetCachedAttribute();
    double parsed = 0.0;
    if (value.IsText())
    {
        const std::string s = MeterSettingTrimmed(value.ToString());
        char* end = nullptr;
        // The whole trimmed text must be a number: for "0.5x" strtod stops at the x, short of the
        // end, and the value is refused. Empty text skips strtod, and the test below then throws
        // before it looks at the null end pointer.
        parsed = s.empty() ? NAN : std::strtod(s.c_str(), &end);
        if (s.empty() || end != s.c_str() + s.size())
            ThrowBadMeterSetting(key, value.ToString());
    }
    else if (value.IsBinary())
        ThrowBadMeterSetting(key, ZString("(binary)"));
    else
        parsed = value.ToDouble();
    // Catches the "inf" and "nan" that strtod accepts, and numeric attributes as well as text. The
    // limit lies just below the largest float, so the cast cannot overflow: 1e39 throws.
    if (!std::isfinite(parsed) || std::fabs(parsed) > 3.4e38)
        ThrowBadMeterSetting(key, value.ToString());
    return float(parsed);
}

void ZMeterSource::LoadSettings(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        if (dataSource_ != nullptr && dataSource_->HasSettings(context))
        {
            ZStoreContext child = context.For(node.SubItem(ZString("Source")));
            dataSource_->StoreSettings(child);
        }
        // Only a value that differs from the default is written; an attribute already there stays.
        if (displayMaximum_ != displayMaximumDefault_)
            node.SetAttribute(ZXMLKey("DisplayMaximum"), ZVariant(displayMaximum_ != 0));
        return;
    }
    // Read everything first: a bad value leaves the source as it was.
    const bool displayMaximum = ReadBoolSetting(node, "DisplayMaximum", displayMaximumDefault_ != 0);
    // The child element may be absent; the data source is then not called and keeps its state.
    if (dataSource_ != nullptr && dataSource_->HasSettings(context))
        if (ZXMLNode* source = node.FindSubItem(ZString("Source")))
        {
            ZStoreContext child = context.For(*source);
            dataSource_->StoreSettings(child);
        }
    // Assigned last, so that an exception from the data source's own load also leaves the flag
    // unchanged.
    displayMaximum_ = displayMaximum ? 1 : 0;
}

void ZMeterSource::AddContextMenuItems(ZPopupMenu& menu)
{
    // Only an attached data source can refuse the entry; with none attached it is added.
    if (dataSource_ != nullptr && !dataSource_->AllowsMenuEntries(menu))
        return;
    menu.AddItem(ZString("Maximum value"), ZString("Displays maximum value instead of current temporary maximum"),
                 displayMaximum_ != 0 ? 93 : 92, kCommandDisplayMaximum);
}

bool ZMeterSource::OnMenuCommand(ZPopupMenu&, uint64_t command)
{
    if (command != kCommandDisplayMaximum)
        return false;
    // The flag must stay exactly 0 or 1, since saving compares it directly with the default's
    // byte.
    displayMaximum_ = displayMaximum_ != 0 ? 0 : 1;
    return true;
}

// ---- ZGraphLayer ----

ZGraphLayer::ZGraphLayer(const ZString& name) : ZMeterSource(name) {}

// Reading stops at the first character that is not a hexadecimal digit, so "#FF8000C0" has no
// leading digits and throws. A long run of digits may overflow v, which is harmless: the value is
// unsigned and more than eight digits are refused.
ZColor ZGraphLayer::ParseStoredColor(const ZString& text)
{
    const std::string s = MeterSettingTrimmed(text);
    uint64_t v = 0;
    size_t digits = 0;
    for (; digits < s.size() && std::isxdigit(static_cast<unsigned char>(s[digits])); ++digits)
        v = v * 16 + uint64_t(std::isdigit(static_cast<unsigned char>(s[digits]))
                                  ? s[digits] - '0'
                                  : std::tolower(static_cast<unsigned char>(s[digits])) - 'a' + 10);
    if (digits == 0 || digits > 8)
        ThrowBadMeterSetting("Color", text);
    // Stored as RRGGBBAA; held as AARRGGBB.
    const auto rgba = uint32_t(v);
    // Moves the alpha from the lowest byte to the highest: FF8000C0 becomes C0FF8000. The short
    // text "FF" has the value 000000FF and becomes FF000000, opaque black.
    return ZColor((rgba >> 8) | (rgba << 24));
}

void ZGraphLayer::LoadSettings(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        if (visible_ != visibleDefault_)
            node.SetAttribute(ZXMLKey("Visible"), ZVariant(visible_ != 0));
        // Neighbouring floats around 0.5 lie about 3e-8 or more apart, so there even the smallest
        // change passes this test and is written.
        if (std::fabs(double(alpha_) - double(alphaDefault_)) >= 1e-10)
            node.SetAttribute(ZXMLKey("Alpha"), ZVariant(alpha_));
        if (hasColor_ != 0 && !(color_ == colorDefault_))
            node.SetAttribute(ZXMLKey("Color"), ZVariant(color_.ToHexString()));
        return;
    }
    const bool visible = ReadBoolSetting(node, "Visible", visibleDefault_ != 0);
    const float alpha = ReadFloatSetting(node, "Alpha", alphaDefault_);
    // Loading without a "Color" attribute resets the colour to its default; it does not keep the
    // current one.
    ZColor color = colorDefault_;
    if (hasColor_ != 0 && node.HasAttribute(ZXMLKey("Color")))
        color = ParseStoredColor(node.GetCachedAttribute().ToString());
    // All three values have been read by now, so a bad colour cannot leave a new visibility or
    // opacity behind.
    visible_ = visible ? 1 : 0;
    alpha_ = alpha;
    if (hasColor_ != 0)
        color_ = color;
}

// ---- ZLevelMeterSource ----

ZLevelMeterSource::ZLevelMeterSource(const ZString& name, int32_t channels, bool firstDisplay, bool secondDisplay,
                                     double firstShared, double secondShared)
    : ZMeterSource(name), channels_(std::max(0, channels)), shared_{firstShared, secondShared}
{
    // A display that is not present keeps empty bar vectors: Set skips it and GetBar throws for
    // any of its channels.
    displays_[0].present = firstDisplay;
    displays_[1].present = secondDisplay;
    for (Display& display : displays_)
        if (display.present)
        {
            display.first.resize(size_t(channels_));
            display.second.resize(size_t(channels_));
        }
}

// The display index is clamped, so 5 reads display 1, while a bad channel throws. Set differs here
// and silently ignores a bad channel.
const ZLevelBar& ZLevelMeterSource::GetBar(int32_t display, int32_t channel, bool second) const
{
    const Display& d = displays_[std::clamp(display, 0, 1)];
    const std::vector<ZLevelBar>& bars = second ? d.second : d.first;
    if (channel < 0 || size_t(channel) >= bars.size())
        throw ZException(ZString("Level meter channel out of range."));
    return bars[size_t(channel)];
}

void ZLevelMeterSource::SetLevels(int32_t channel, double first, double second) { Set(channel, first, second, false); }

void ZLevelMeterSource::SetLevelsClamped(int32_t channel, double first, double second)
{
    Set(channel, first, second, true);
}

void ZLevelMeterSource::Set(int32_t channel, double a, double b, bool clamp)
{
    if (channel < 0 || channel >= channels_)
        return;
    // The flag is raised even when the number stays the same, so a bar set to its initial 0.0
    // still counts as set.
    const auto setValue = [](double& target, bool& flag, double value)
    {
        if (target != value)
            target = value;
        flag = true;
    };
    for (int32_t index = 0; index < 2; ++index)
    {
        Display& display = displays_[index];
        if (!display.present)
            continue;
        ZLevelBar& first = display.first[size_t(channel)];
        ZLevelBar& second = display.second[size_t(channel)];
        // The first display takes the second shared value; the other takes both.
        for (ZLevelBar* bar : {&first, &second})
        {
            // With the default 0.25 and 0.5, bars here get 0.5 and keep 0.0 in the second place;
            // bars of the other display get 0.25 and 0.5.
            if (index == 0)
                bar->shared[0] = shared_[1];
            else
            {
                bar->shared[0] = shared_[0];
                bar->shared[1] = shared_[1];
            }
        }
        double shownA = a, shownB = b;
        if (clamp)
        {
            // The tolerance counts values within 1e-10 of 1 as over, while 0.999 passes unchanged.
            // The negated comparison also turns NaN into 1.01.
            if (!(shownA + 1e-10 < 1.0))
                shownA = 1.01;
            if (!(shownB + 1e-10 < 1.0))
                shownB = 1.01;
            // Only the clamped path sets the kinds and the first bar's upper bound; a later
            // SetLevels leaves both as they are.
            for (ZLevelBar* bar : {&first, &second})
            {
                bar->kinds[0] = 2;
                if (index == 0)
                    bar->kinds[1] = 1;
                else
                {
                    bar->kinds[1] = 4;
                    bar->kinds[2] = 1;
                }
            }
            setValue(first.upperBound, first.upperBoundSet, 1.01);
        }
        setValue(first.value, first.valueSet, shownA);
        setValue(second.value, second.valueSet, shownB);
        // Taken from the clamped value, so it must follow the clamping: 0.5 gives 0.50001, and an
        // over gives 1.01001.
        setValue(second.upperBound, second.upperBoundSet, shownB + 1e-5);
    }
}
