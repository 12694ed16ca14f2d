// What a multiparameter shows to the host and to the editor besides its value texts: names, step count,
// help text, choice items, popup editors and its rows in the plug-in's parameter table.

#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "library/runtime/ZResourceRegistry.h"

#include <algorithm>
#include <cmath>

namespace
{
int32_t RoundToInt(double x) { return int32_t(std::nearbyint(x)); }

// The whole number at the start of a text (0 without digits).
int64_t LeadingInteger(const ZString& text)
{
    // Reads only leading digits, so "440.5 Hz" gives 440 and "-5" gives 0. The bound in the loop
    // prevents overflow on long digit runs.
    int64_t n = 0;
    for (int32_t i = 0; i < text.Length() && text[i] >= u'0' && text[i] <= u'9' && n < 1000000000; ++i)
        n = n * 10 + (text[i] - u'0');
    return n;
}
}

// ---- The Value parameter ----

int32_t ZMultiParameterValue::GetStepCount() const
{
    // Zero stands for a continuous value. Switch and trigger are settled before
    // SteppedAsContinuous is asked, so that setting cannot make them continuous.
    const ZMultiParameter& mp = owner_;
    const int32_t mode = mp.GetMode();
    if (mode == ZMultiParameter::kSwitch || mode == ZMultiParameter::kTrigger)
        return 2;
    // Cyclic banks get one extra step because the top of the range is the wrap back to the first
    // bank: 4 banks give 5 steps at 0, 0.25, 0.5, 0.75 and 1.
    if (mode == ZMultiParameter::kBanks && ZMultiParameter::IsChoiceEditorMode(mp.GUIEditorMode))
        return std::clamp(mp.BankCount.load(std::memory_order_relaxed), 1, ZMultiParameter::kMaxBanks) +
               (mp.CyclicMode ? 1 : 0);
    if (mp.SteppedAsContinuous())
        return 0;
    const int32_t n = mp.StepCount.GetCurrentValue();
    return n < 3 ? 0 : n;
}

bool ZMultiParameterValue::HasCustomName() const { return !owner_.Name.IsEmpty(); }

// With name "Cutoff" and group "Filter" the long form is "Filter -> Cutoff" and the short one
// "Cutoff (Filter)". A leading '*' empties the short form only; HasCustomName still reports true
// for such a name.
ZString ZMultiParameterValue::GetDisplayName(bool longForm) const
{
    const ZString& name = owner_.Name;
    const ZString& group = owner_.Group;
    if (name.IsEmpty())
        return ZString();
    if (longForm)
        return group.IsEmpty() ? name : group + ZString(" -> ") + name;
    if (name[0] == u'*')
        return ZString();
    return group.IsEmpty() ? name : name + ZString(" (") + group + ZString(")");
}

ZString ZMultiParameterValue::GetHelpText() const { return owner_.GetHelpText(); }

// Picks the editor from the unit after the last space of the formatted value, so a change to the
// value's text format can change which editor opens. Null means there is no special editor.
ZParameterView* ZMultiParameterBoundValue::CreatePopupEditor(ZParameterView* parent)
{
    ZPopupEditorFactory* factory = GetPopupEditorFactory();
    if (factory == nullptr)
        return nullptr;
    const ZString text = FormatValue();
    const int32_t space = text.FindLastChar(u' ');
    if (space < 0)
        return nullptr;
    const ZString unit = text.Mid(space + 1, text.Length() - space - 1);
    // " ms" alone is three characters long, so the length test demands something in front of the
    // unit.
    if (unit == ZString("ms"))
        return text.Length() > 3 ? factory->CreateTempoSyncEditor(parent, *this) : nullptr;
    // Plain Hz values qualify from 20 up, the lower limit handed to the editor: "440 Hz" opens it,
    // "5 Hz" does not. Values in kHz need no such test.
    if (unit == ZString("kHz") || (unit == ZString("Hz") && LeadingInteger(text) > 19))
        return factory->CreateNoteFrequencyEditor(parent, *this, 20, 20000);
    return nullptr;
}

// ---- The multiparameter ----

void ZMultiParameter::NameValueParameter()
{
    // Numbered from 1 by position, so the name does not depend on the user's Name. AddParameters
    // builds the settings' group from the raw name and therefore calls this first.
    const ZString name = ZString("Param ") + ZString::FromInteger(index_ + 1);
    value_.SetNames(nullptr, name, ZString("~"), ZString());
    value_.SetShortName(name);
}

ZString ZMultiParameter::GetHelpText() const
{
    ZString text = Info;
    if (GUIEditorMode == 31 || GUIEditorMode == 32)
    {
        // The order editors keep their item list before the first '<'.
        const int32_t start = text.Find(u'<');
        text = start < 0 ? ZString() : text.Mid(start, text.Length() - start);
    }
    // A leading '#' marks the rest as the key of a text resource. This comes before the markup
    // test so that the expanded text is tested, not the key.
    if (text.Length() > 0 && text[0] == u'#')
        text = ExpandTextResource(text.Mid(1, text.Length() - 1));
    // Text with both angle brackets is taken as ready markup and keeps its line breaks; only plain
    // text has them turned into paragraphs.
    if (text.Find(u'<') >= 0 && text.Find(u'>') >= 0)
        return text;
    text.ReplaceCharAll(u'\n', ZString("<p>"));
    return text;
}

// StepCount plays no part here: a stepped multiparameter outside these modes still counts as
// continuous, although GetStepCount may report its steps.
bool ZMultiParameter::IsContinuous() const
{
    const int32_t mode = GetMode();
    if (mode == kSwitch || mode == kTrigger)
        return false;
    return !(mode == kBanks && IsChoiceEditorMode(GUIEditorMode));
}

ZCaptionListValue& ZMultiParameter::BuildChoiceItems(ZMultiParameterChoice& choice)
{
    // Items are built once per choice. Later calls return the same binding without refreshing
    // names or index, so the items must be emptied before a changed setting can show.
    if (!choice.items.empty())
        return choice.binding;
    std::vector<ZCaptionText>& items = choice.items;
    int32_t current = 0, preset = 0;
    if (GetMode() != kBanks)
    {
        // Fewer than 3 steps give two items, the texts at 0 and 1. With 5 steps u is 4 and the
        // texts are taken at 0, 0.25, 0.5, 0.75 and 1.
        const int32_t steps = StepCount.GetCurrentValue();
        const int32_t n = steps < 3 ? 2 : steps;
        const int32_t u = steps < 3 ? 1 : n - 1;
        for (int32_t i = 0; i < n; ++i)
            items.push_back(ZCaptionText{ValueToText(double(i) / u)});
        const ZBoundDouble& v = value_.GetValue();
        // The qualified call bypasses any override in the value's own class and takes the base
        // class's result. An empty range counts as 0.
        double x = v.GetMaximum() > v.GetMinimum() ? value_.ZValueParameter::GetNormalized() : 0.0;
        const int32_t hostSteps = value_.GetStepCount();
        // Snaps to the host's grid before choosing the item: with 5 steps 0.3 becomes 0.25 and
        // selects item 1. Counts below 3 are left alone, which also keeps the divisor above zero.
        if (hostSteps >= 3)
            x = std::nearbyint(x * (hostSteps - 1)) / (hostSteps - 1);
        current = RoundToInt(x * u);
        preset = RoundToInt(u * DefaultValue);
    }
    else
    {
        const int32_t banks = std::clamp(BankCount.load(std::memory_order_relaxed), 1, kMaxBanks);
        const bool byNumber = ValueMode.load(std::memory_order_relaxed) == 7;  // "By bank number"
        // A non-empty BankNameCheck entry takes precedence over BankName; with neither, the bank
        // still gets an item with an empty caption, so item indices stay equal to bank indices.
        for (int32_t i = 0; i < banks; ++i)
        {
            ZString name;
            if (byNumber)
                name = ZString::FromInteger(i + 1);
            else if (size_t(i) < BankNameCheck.size() && !BankNameCheck[size_t(i)].IsEmpty())
                name = BankNameCheck[size_t(i)];
            else if (size_t(i) < BankName.size())
                name = BankName[size_t(i)];
            // A leading '~' is a marker, not part of the caption: it is removed and the item
            // flagged as rich text.
            if (name.Length() > 0 && name[0] == u'~')
                items.push_back(ZCaptionText{name.Mid(1, name.Length() - 1), ZMultiParameterChoice::kRichTextCaption});
            else
                items.push_back(ZCaptionText{name});
        }
        // Same mapping as in UpdateLinkedControls, so list and selector agree: with 4 cyclic banks
        // the value 1.0 shows bank 0.
        const int32_t span = CyclicMode ? banks : banks - 1;
        current = RoundToInt(span * value_.GetCurrentValue()) % banks;
        preset = RoundToInt((banks - 1) * DefaultValue);
    }
    // Both branches create at least one item, so last is never negative and the clamps have a
    // valid range.
    const int32_t last = int32_t(items.size()) - 1;
    choice.index.store(std::clamp(current, 0, last), std::memory_order_relaxed);
    choice.defaultIndex = std::clamp(preset, 0, last);
    choice.binding.SetItems(items);
    choice.binding.SetDefaultIndex(choice.defaultIndex);
    return choice.binding;
}

// The value, Enabled and Visible are registered in any case, the remaining settings only when the
// host exposes them. Without a host the limit is 0 and both flags are false, so just those three
// are added.
void ZMultiParameter::AddParameters(ZAudioPluginBase& plugin)
{
    NameValueParameter();
    const int32_t limit = host_ != nullptr ? host_->NumberingLimit : 0;
    const bool numbering = host_ != nullptr && host_->NumberMultiParameters;
    const bool expose = host_ != nullptr && host_->ExposeSettingsAsParameters;
    int32_t version = numbering ? 30 : 0;
    if (index_ < limit)
        version = plugin.GetHostPlugin() != nullptr ? -1 : -2;
    value_.SetNameLengthLimit(version);
    plugin.AddParameter(&value_, ZString());

    const ZString group = ZString::AppendWithDash(ZString("MultiParameters"), value_.GetRawName().ToString());
    const int32_t n = numbering ? 30 : 3;
    plugin.AddParameterWithOptions(&Enabled, group, 100500, 0, true);
    plugin.AddParameterWithOptions(&Visible, group, 0, -1, true);
    if (!expose)
        return;
    auto addProxies = [&](int32_t link, int32_t number)
    {
        // Proxies that do not exist are skipped, so the number of rows can differ between
        // multiparameters.
        for (int32_t j = 0; j < ZRangeProxyParameter::kRangeCount; ++j)
            if (ZRangeProxyParameter* proxy = GetRangeProxy(link, j))
                plugin.AddParameterWithOptions(proxy, group, number, 0, true);
    };
    addProxies(0, n);
    plugin.AddParameterWithOptions(&SwitchTime, group, n, 0, true);
    plugin.AddParameterWithOptions(&Speed, group, 80501, 0, true);
    plugin.AddParameterWithOptions(&StepCount, group, 100400, 0, true);
    for (int32_t link = 1; link < ZRangeProxyParameter::kLinkCount; ++link)
        addProxies(link, 71);
}

void ZMultiParameterHost::RegisterParameters(ZAudioPluginBase& plugin)
{
    for (auto& mp : list_)
        mp->AddParameters(plugin);
}

// Only the visibility flag changes; no parameter is removed and indices stay put. A count of 0
// hides all, one above GetCount() shows all.
void ZMultiParameterHost::SetPublicCount(int32_t count)
{
    for (int32_t i = 0; i < GetCount(); ++i)
        Get(i).GetValueParameter().SetFlagBits(ZParameter::kFlagHostVisible, i < count);
}

bool ZMultiParameterHost::UpdateRangeParameters()
{
    bool changed = false;
    // The call stands left of || on purpose: the other way round, the first change would
    // short-circuit and leave the remaining multiparameters without their update.
    for (auto& mp : list_)
        changed = mp->UpdateRangeParameters() || changed;
    return changed;
}

void ZMultiParameterHost::ReleaseUnusedRangeParameters()
{
    for (auto& mp : list_)
        mp->ReleaseUnusedRangeParameters();
}
