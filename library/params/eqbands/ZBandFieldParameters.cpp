/*
 * Lets parameters work directly on a filter band's fields while reusing the base classes for
 * conversion and change handling. A value or switch set first copies the field into the base's
 * storage, lets the base act, writes the result back and then calls the owner's hook; the list
 * does its own set. Reads go to the bound field, so changes made to the band elsewhere show at
 * once. The hook runs last because an owner that redesigns in it needs the new field values.
 */
#include "library/params/eqbands/ZBandFieldParameters.h"

#include "library/core/strings/ZValueText.h"
#include "library/params/parameters/ZKeptNameTexts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

// ---- ZBandFieldParameter ----

void ZBandFieldParameter::Bind(double* field, double* effective)
{
    field_ = field;
    effective_ = effective;
    // Starts the parameter's own storage from the band's value. Unbinding leaves that storage as
    // it last stood.
    if (field_ != nullptr)
        value_->Set(*field_);
}

ZString ZBandFieldParameter::LogFrequencyText(double x) const
{
    // The stored value is a base-10 logarithm: 3.0 is shown as 1000 Hz.
    return FormatFrequency(std::pow(10.0, value_->PositionToValue(x)));
}

double ZBandFieldParameter::LogFrequencyPosition(const ZString& text) const
{
    const double hertz = ParseFrequency(text);
    // Zero and negative numbers have no usable logarithm, so they are caught before log10; 1000 Hz
    // gives 3.0, which is then turned into a position.
    return hertz > 0 ? value_->ValueToPosition(std::log10(hertz)) : 0.0;
}

bool ZBandFieldParameter::SetNormalized(double x)
{
    // The band may have been changed directly since the last set, so value_ is brought level with
    // it before the base class works on it.
    if (field_ != nullptr)
        value_->Set(*field_);
    const bool changed = ZValueParameter::SetNormalized(x);
    if (field_ != nullptr)
        *field_ = value_->Get();
    // Runs even when the base reports no change, so the owner hears of every set.
    OnBandEdited();
    return changed;
}

void ZBandFieldParameter::SetEffectiveNormalized(double x)
{
    ZValueParameter::SetEffectiveNormalized(x);
    if (effective_ != nullptr)
        *effective_ = GetEffectiveValue();
    OnBandEdited();
}

void ZBandFieldParameter::CommitEffective()
{
    // Without this refresh an outdated value_ would be written into the effective copy below.
    if (field_ != nullptr)
        value_->Set(*field_);
    ZValueParameter::CommitEffective();
    if (effective_ != nullptr)
        *effective_ = value_->Get();
    OnBandCommitted();
}

double ZBandFieldParameter::GetNormalized() const
{
    return field_ != nullptr ? value_->ValueToPosition(*field_) : ZValueParameter::GetNormalized();
}

double ZBandFieldParameter::GetEffectiveNormalized() const
{
    return effective_ != nullptr ? value_->ValueToPosition(*effective_) : ZValueParameter::GetEffectiveNormalized();
}

// ---- ZBandSwitchParameter ----

bool ZBandSwitchParameter::SetNormalized(double x)
{
    if (field_ != nullptr)
        WriteState(*field_);
    const bool changed = ZSwitchParameter::SetNormalized(x);
    // The qualified call is needed: this class's own GetState reads the bound field, which still
    // holds the old state, and the edit would be lost.
    if (field_ != nullptr)
        *field_ = ZSwitchParameter::GetState();
    OnBandEdited();
    return changed;
}

void ZBandSwitchParameter::SetEffectiveNormalized(double x)
{
    // The bound field is not written here; only the base's effective state and the hook are
    // involved.
    ZSwitchParameter::SetEffectiveNormalized(x);
    OnBandEdited();
}

void ZBandSwitchParameter::CommitEffective()
{
    ZSwitchParameter::CommitEffective();
    OnBandCommitted();
}

double ZBandSwitchParameter::GetNormalized() const
{
    return field_ != nullptr ? (*field_ ? 1.0 : 0.0) : ZSwitchParameter::GetNormalized();
}

// ---- ZBandListParameter ----

int32_t ZBandListParameter::IndexOfPosition(double x) const
{
    const int32_t count = value_.GetCount();
    // With 10 entries x = 0.5 gives 4.5, which ties to 4, and x = 1 gives 9.5, which rounds to 10
    // and is limited to 9. The inner max keeps the upper bound at 0 for an empty list, as
    // std::clamp needs ordered bounds.
    const double i = std::nearbyint(count * x - 0.5);
    return int32_t(std::clamp(i, 0.0, double(std::max(0, count - 1))));
}

bool ZBandListParameter::SetNormalized(double x)
{
    // Compared with the bound field, not with value_, which may lag behind the band.
    const int32_t before = field_ != nullptr ? *field_ : value_.Get();
    const int32_t index = IndexOfPosition(x);
    value_.Set(index);
    if (field_ != nullptr)
        *field_ = index;
    // Posted after the field is written, so a listener that reads the parameter gets the new
    // index. The hook below runs even without a change.
    if (index != before)
        PostValueChanged();
    OnBandEdited();
    return index != before;
}

void ZBandListParameter::SetEffectiveNormalized(double x)
{
    ZListParameter::SetEffectiveNormalized(x);
    OnBandEdited();
}

void ZBandListParameter::CommitEffective()
{
    ZListParameter::CommitEffective();
    OnBandCommitted();
}

double ZBandListParameter::GetNormalized() const
{
    const int32_t count = value_.GetCount();
    // An index outside the list is limited for the reading only; the field keeps it. Index 3 of 10
    // gives 3/9, which IndexOfPosition turns back into 3.
    const int32_t index = std::clamp(field_ != nullptr ? *field_ : value_.Get(), 0, std::max(0, count - 1));
    return count > 1 ? double(index) / double(count - 1) : 0.0;
}

void NameBandParameters(ZParameter* const* parameters, const ZBandParameterRow* rows, int32_t count, int32_t band,
                        bool hidden)
{
    // " 12": the band's number after each row's name.
    char suffix[16] = {' '};
    // Band 12 gives " 12", length 3. The buffer holds any int32, so the conversion cannot run out
    // of room.
    const int32_t suffixLength = int32_t(std::to_chars(suffix + 1, suffix + sizeof(suffix), band).ptr - suffix);
    for (int32_t k = 0; k < count; ++k)
    {
        ZParameter& p = *parameters[k];
        const ZBandParameterRow& row = rows[k];
        // Written on the stack and taken as the process's kept copy; the short name is the row's own literal.
        char text[48];
        // A long name is cut, never the number: with " 12" up to 45 characters of the name fit.
        // The text has no terminator, so its length is passed along.
        const int32_t nameLength = std::min(int32_t(std::strlen(row.name)), int32_t(sizeof(text)) - suffixLength);
        std::memcpy(text, row.name, size_t(nameLength));
        std::memcpy(text + nameLength, suffix, size_t(suffixLength));
        p.SetNames(nullptr, zkepttexts::KeepBytes(text, nameLength + suffixLength), "~", ZString());
        p.SetShortName(ZString::Literal(row.shortName, int32_t(std::strlen(row.shortName))));
        p.SetFlagBits(ZParameter::kFlagImmediate, row.immediate);
        p.SetFlagBits(ZParameter::kFlagSmooth, !row.immediate);
        // Only clears the visible bit; a parameter that is already hidden stays so when hidden is
        // false.
        if (hidden)
            p.SetFlags2(uint8_t(p.GetFlags2() & ~ZParameter::kFlags2Visible));
    }
}
