/*
 * Implements values that are an index into a short list of names, and the text shown for notes,
 * menu rows and file items. Text, positions and steps are each turned into an index, which is
 * written to the binding; most writers then call Clamp to bring it back into the list. The list
 * and the pitch mode share the rounding and wheel helpers, but differ on unknown text: the list
 * keeps its index, the mode goes to 0. The Boolean results tell whether the index changed, not
 * whether the input was valid.
 */
#include "library/params/values/ZBoundList.h"

#include "library/core/strings/ZFormatter.h"
#include "library/core/strings/ZKeywordTable.h"
#include "library/core/strings/ZValueText.h"
#include "library/io/xml/ZXMLEntityTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr ZXMLKey kKeyId("id");
constexpr ZXMLKey kKeyDefault("default");
constexpr ZXMLKey kKeyValue("value");

int32_t StepOfWheel(int32_t count)
{
    // A quarter of the wheel count, but at least one step, so small movements still count: 3 gives
    // 1, 9 gives 2, -8 gives -2. The sign is put back below, and 0 stays 0.
    const int32_t steps = std::max(std::abs(count) / 4, 1);
    return count < 0 ? -steps : count > 0 ? steps : 0;
}

// round(n x p - 0.5), ties to even, limited to 0 .. n - 1.
int32_t RoundedIndex(double position, int32_t n)
{
    // Each item gets an equal share of 0 .. 1. With n = 4, position 0.3 gives 0.7 and so index 1,
    // while 1.0 gives 3.5, which rounds to 4 and is limited to 3.
    const double r = std::nearbyint(n * position - 0.5);
    // The negated test sends NaN to 0 as well, and an empty list ends here for a finite position.
    if (!(r > 0))
        return 0;
    // The limit is compared as a double before the cast, so a huge position can't overflow
    // int32_t.
    return r >= n - 1 ? std::max(n - 1, 0) : int32_t(r);
}
}

// ---- ZBoundList ----

ZBoundList::ZBoundList() = default;

ZBoundList::ZBoundList(const char* const* names, int32_t count, int32_t defaultIndex,
                       const ZValueBinding<int32_t>& binding)
    : count_(std::max(count, 0)), default_(defaultIndex), binding_(binding), names_(names)
{
    // A value the binding already carries wins over defaultIndex. Neither is clamped here.
    if (!binding.IsSet())
        binding_.Set(defaultIndex);
}

ZString ZBoundList::GetItemText(int32_t index) const
{
    if (index < 0 || index >= count_ || names_ == nullptr || names_[index] == nullptr)
        return ZString();
    return ZString::FromCString(names_[index]);
}

int32_t ZBoundList::FindItem(const ZString& text) const
{
    // Null entries are skipped but keep their index, so later names don't shift.
    for (int32_t i = 0; i < count_; ++i)
        if (names_[i] != nullptr && CompareTextNoCase(ZTextRef(names_[i]), ZTextRef(text)) == 0)
            return i;
    return -1;
}

void ZBoundList::SetItems(const char* const* names, int32_t count)
{
    names_ = names;
    count_ = std::max(count, 0);
    // Only the current index is brought into the new list; default_ stays as it was and may lie
    // outside it.
    Clamp();
}

int32_t ZBoundList::IndexOfPosition(double position) const { return RoundedIndex(position, count_); }

void ZBoundList::SetText(const ZString& text)
{
    // Unknown text leaves the index alone, so Clamp then only corrects an index that was already
    // out of range.
    ParseValue(text);
    Clamp();
}

bool ZBoundList::ResetToDefault()
{
    binding_.MarkSet();
    const bool changed = Get() != default_;
    if (changed)
        Set(default_);
    // Needed when default_ lies outside the list: with 3 items and a default of 5, the index ends
    // at 2.
    Clamp();
    return changed;
}

void ZBoundList::LoadDescription(ZXMLNode& node)
{
    if (const ZVariant* attribute = node.FindAttribute(kKeyId))
        LoadId(attribute->ToString());
}

bool ZBoundList::ParseValue(const ZString& text)
{
    const int32_t index = FindItem(text);
    if (index < 0)
        return false;
    // Comes before the equality test, so that naming the current item still marks the value as
    // set.
    binding_.MarkSet();
    if (index == Get())
        return false;
    Set(index);
    return true;
}

void ZBoundList::Clamp()
{
    const int32_t value = Get();
    // An empty list has no valid index; 0 stands in, and GetItemText returns empty text for it.
    if (count_ == 0)
    {
        if (value != 0)
            Set(0);
        return;
    }
    if (value < 0)
        Set(0);
    else if (value >= count_)
        Set(count_ - 1);
}

bool ZBoundList::StepBy(int32_t count, int32_t)
{
    binding_.MarkSet();
    const int32_t before = Get();
    // The sum is formed in 64 bits so that a large count can't overflow; Clamp then limits it to
    // the list. With 3 items, 1 + 5 becomes 6 and ends at 2. Stepping up from the last item
    // returns false.
    Set(int32_t(std::clamp<int64_t>(int64_t(before) + count, INT32_MIN, INT32_MAX)));
    Clamp();
    return Get() != before;
}

bool ZBoundList::StepFine(int32_t count)
{
    binding_.MarkSet();
    const int32_t before = Get();
    Set(int32_t(std::clamp<int64_t>(int64_t(before) + StepOfWheel(count), INT32_MIN, INT32_MAX)));
    Clamp();
    return Get() != before;
}

double ZBoundList::GetPosition() const
{
    // With fewer than two items the divisor below would be 0 or negative.
    if (count_ < 2)
        return 0;
    // Items are spread evenly from 0 to 1, and IndexOfPosition maps each of these positions back
    // to its item: with 4 items, index 1 is at 0.333, and 4 x 0.333 - 0.5 = 0.83 rounds to 1.
    return double(std::clamp(Get(), 0, count_ - 1)) / double(count_ - 1);
}

bool ZBoundList::SetPosition(double position)
{
    binding_.MarkSet();
    const int32_t index = IndexOfPosition(position);
    const bool changed = index != Get();
    if (changed)
        Set(index);
    Clamp();
    return changed;
}

double ZBoundList::ParsePosition(const ZString& text) const
{
    const int32_t index = FindItem(text);
    // Unknown text gives the same position as the first item.
    if (index < 0 || count_ < 2)
        return 0;
    return double(index) / double(count_ - 1);
}

bool ZBoundList::SetStep(int32_t index)
{
    binding_.MarkSet();
    if (index == Get())
        return false;
    Set(index);
    return true;
}

void ZBoundList::PositionsToValues(double* positions, int32_t count) const
{
    // Converts in place: each position is overwritten by its index.
    for (int32_t i = 0; i < count; ++i)
        positions[i] = IndexOfPosition(positions[i]);
}

void ZBoundList::PositionsToValues(float* positions, int32_t count) const
{
    for (int32_t i = 0; i < count; ++i)
        positions[i] = float(IndexOfPosition(positions[i]));
}

// ---- ZPitchDetectionModeValue ----

ZPitchDetectionModeValue::ZPitchDetectionModeValue(int32_t defaultIndex, const ZValueBinding<int32_t>& binding)
    : binding_(binding), default_(std::clamp(defaultIndex, 0, 2))
{
    if (!binding.IsSet())
        binding_.Set(default_);
    // Limits a mode that came in with the binding, since only defaultIndex has been clamped so
    // far.
    Clamp();
}

ZString ZPitchDetectionModeValue::NameOf(int32_t index)
{
    if (index < 0 || index > 2)
        return ZString();
    return ZKeywords::PitchDetectionMode().GetKeywordString(index);
}

int32_t ZPitchDetectionModeValue::ModeOf(const ZString& text)
{
    if (text.IsEmpty())
        return 0;
    // Find reports an unknown name as a negative index, which becomes mode 0.
    return std::max(ZKeywords::PitchDetectionMode().Find(text), 0);
}

int32_t ZPitchDetectionModeValue::IndexOfPosition(double position) { return RoundedIndex(position, 3); }

void ZPitchDetectionModeValue::SetText(const ZString& text)
{
    ParseValue(text);
    Clamp();
}

bool ZPitchDetectionModeValue::ResetToDefault()
{
    binding_.MarkSet();
    const bool changed = Get() != default_;
    if (changed)
        binding_.Set(default_);
    Clamp();
    return changed;
}

void ZPitchDetectionModeValue::LoadDescription(ZXMLNode& node)
{
    if (const ZVariant* attribute = node.FindAttribute(kKeyId))
        LoadId(attribute->ToString());
    // The lookup must stay directly ahead of GetCachedAttribute, which takes no key.
    const bool hasDefault = node.HasAttribute(kKeyDefault);
    if (hasDefault)
    {
        default_ = ModeOf(node.GetCachedAttribute().ToString());
        // The default is written as the current mode first, so that "value" can override it below.
        binding_.Set(default_);
    }
    if (const ZVariant* attributeValue = node.FindAttribute(kKeyValue))
    {
        binding_.Set(ModeOf(attributeValue->ToString()));
        // Without "default", the loaded value also becomes the default. "Spectrum" as the value
        // alone sets both to 1; with "Robust" as the default, only the current mode becomes 1.
        if (!hasDefault)
            default_ = Get();
    }
    Clamp();
}

bool ZPitchDetectionModeValue::ParseValue(const ZString& text)
{
    const int32_t mode = ModeOf(text);
    const bool changed = mode != Get();
    // Written even when the mode is unchanged, unlike ZBoundList::ParseValue, which only marks the
    // binding as set.
    binding_.Set(mode);
    return changed;
}

void ZPitchDetectionModeValue::Clamp()
{
    const int32_t value = Get();
    if (value < 0)
        binding_.Set(0);
    else if (value > 2)
        binding_.Set(2);
}

bool ZPitchDetectionModeValue::StepBy(int32_t count, int32_t)
{
    const int32_t before = Get();
    // Limiting to one past either end is enough, as Clamp does the rest: 1 + 5 becomes 3, then 2.
    binding_.Set(int32_t(std::clamp<int64_t>(int64_t(before) + count, -1, 3)));
    Clamp();
    return Get() != before;
}

bool ZPitchDetectionModeValue::StepFine(int32_t count)
{
    const int32_t before = Get();
    // For a mode in 0 .. 2 the sum fits 32 bits, because the wheel step is at most a quarter of
    // the count.
    binding_.Set(std::clamp(before + StepOfWheel(count), -1, 3));
    Clamp();
    return Get() != before;
}

bool ZPitchDetectionModeValue::SetPosition(double position)
{
    const int32_t index = IndexOfPosition(position);
    const bool changed = index != Get();
    binding_.Set(index);
    Clamp();
    return changed;
}

// The three modes lie at 0, 0.5 and 1, as in GetPosition.
double ZPitchDetectionModeValue::ParsePosition(const ZString& text) const { return ModeOf(text) * 0.5; }

bool ZPitchDetectionModeValue::SetStep(int32_t index)
{
    const bool changed = index != Get();
    binding_.Set(index);
    return changed;
}

void ZPitchDetectionModeValue::PositionsToValues(double* positions, int32_t count) const
{
    for (int32_t i = 0; i < count; ++i)
        positions[i] = IndexOfPosition(positions[i]);
}

void ZPitchDetectionModeValue::PositionsToValues(float* positions, int32_t count) const
{
    for (int32_t i = 0; i < count; ++i)
        positions[i] = float(IndexOfPosition(positions[i]));
}

// ---- ZBoundMIDINote ----

ZBoundMIDINote::ZBoundMIDINote(const ZValueBinding<int32_t>& binding) : ZBoundInt(binding, -1, 127) {}

ZString ZBoundMIDINote::FormatNote(int32_t note)
{
    // Every negative note reads "Off", not just -1.
    if (note < 0)
        return "Off";
    return ZFormatter("{0} ({1})").AppendInteger(note).AppendString(FormatNoteName(note)).GetText();
}

ZParameterView* ZBoundMIDINote::CreatePopupEditor(ZParameterView* parent)
{
    ZPopupEditorFactory* factory = GetPopupEditorFactory();
    // Without a factory there is no editor, and the caller receives null.
    return factory != nullptr ? factory->CreatePianoEditor(parent, *this) : nullptr;
}

// ---- Labels ----

ZString FormatLabelledRow(const ZString& text, int32_t iconIndex, bool bold, std::span<const char* const> iconNames)
{
    ZString icon;
    // Without a valid index the icon text stays empty, but the row keeps its icon cell.
    if (iconIndex >= 0 && size_t(iconIndex) < iconNames.size())
        icon = ZFormatter("<img icon={0} align=center valign=center>")
                   .AppendString(ZString::FromCString(iconNames[size_t(iconIndex)]))
                   .GetText();
    // Escaping has to come before "<b>" is added, or the tag itself would be escaped and shown as
    // text.
    ZString label = EscapeXMLText(text);
    if (bold)
        label = ZString("<b>") + label;
    return ZFormatter("<tr padding=0 cellspaces=0 height=100%><td valign=center width=MaxStdIconSizeX fillalpha=50 "
                      "padding=3><center>{0}</center></td><td valign=center><left>{1}</td></tr>")
        .AppendString(icon)
        .AppendString(label)
        .GetText();
}

int32_t ZFileListItem::Compare(const ZString& text) const
{
    // Only the name takes part; items that differ just in second text or icon compare as equal.
    return CompareTextNatural(ZTextRef(name_), ZTextRef(text));
}
