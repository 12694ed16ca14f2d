// The host parameter table: registration, rebuild, clearing and the lookups by object and by name.
#include "library/core/ZSystem.h"
#include "library/core/strings/ZFormatter.h"
#include "library/params/host/ZAudioPluginBase.h"
#include "library/params/host/ZAudioPluginInterface.h"
#include "library/params/parameters/ZStandardParameters.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace
{
// The 8-bit, zero-terminated form of a name for the index, as ToAnsiBuffer gives it (characters of 256 and above
// folded to their base letter, else their low byte): a literal as it is, else narrowed into room on the stack
// (a load resolves thousands of links by name, and a buffer allocated for each cost more than the search).
class AnsiName
{
public:
    explicit AnsiName(const ZString& name)
    {
        if (name.IsLiteral())
        {
            text_ = name.LiteralText();
            return;
        }
        const int32_t n = name.Length();
        const char16_t* units = name.WideText();
        narrowed_.SetCountForOverwrite(n + 1);
        char* out = narrowed_.Items();
        for (int32_t i = 0; i < n; ++i)
            out[i] = char(units[i] < 256 ? units[i] : FoldAccent(units[i]));
        out[n] = 0;
        text_ = out;
    }
    AnsiName(const AnsiName&) = delete;
    AnsiName& operator=(const AnsiName&) = delete;

    const char* Text() const { return text_; }

private:
    ZArray<char, 160> narrowed_;
    const char* text_ = nullptr;
};

// The parameters a table defines, asked once per row: a pointer set with open addressing (sorting a large
// module's defined list for binary searches cost more than the rest of its connection pass).
class DefinedSet
{
public:
    explicit DefinedSet(const ZArray<ZParameter*>& defined)
    {
        size_t size = 16;
        while (size < 2 * size_t(defined.GetCount()))
            size <<= 1;
        slots_.assign(size, nullptr);
        mask_ = size - 1;
        for (const ZParameter* parameter : defined)
            if (parameter != nullptr)
                for (size_t i = SlotOf(parameter); slots_[i] != parameter; i = (i + 1) & mask_)
                    if (slots_[i] == nullptr)
                    {
                        slots_[i] = parameter;
                        break;
                    }
    }

    bool Contains(const ZParameter* parameter) const
    {
        for (size_t i = SlotOf(parameter); slots_[i] != nullptr; i = (i + 1) & mask_)
            if (slots_[i] == parameter)
                return true;
        return false;
    }

private:
    size_t SlotOf(const ZParameter* parameter) const
    {
        return size_t((uint64_t(reinterpret_cast<uintptr_t>(parameter)) * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    }

    std::vector<const ZParameter*> slots_;
    size_t mask_ = 0;
};
}

// Inline: a table names tens of thousands of rows.
inline const char* ZAudioPluginBase::ShareRowName(const char* made)
{
    if (!naming_.active)
        return made;
    const int32_t at = naming_.next++;
    const int32_t stored = namePool_->GetLengthIfLast(made);
    ZSharedRowNames::Name name{made, stored >= 0 ? stored : int32_t(std::strlen(made))};
    if (at < naming_.keptCount)
    {
        const ZSharedRowNames::Name& kept = naming_.keptNames[at];
        if (kept.length == name.length && std::memcmp(kept.text, made, size_t(name.length)) == 0)
        {
            namePool_->Unstore(made);
            name.text = kept.text;
        }
    }
    naming_.made.push_back(name);
    return name.text;
}

ZAudioPluginBase::Parameter& ZAudioPluginBase::AddParameter(ZParameter* parameter, const ZString& prefix)
{
    return AddRow(parameter, ShareRowName(namePool_->StoreWithDash(prefix, parameter->GetStoredName(true))));
}

ZAudioPluginBase::Parameter& ZAudioPluginBase::AddParameter(ZParameter* parameter, const ZStringSetPrefix& prefix)
{
    return AddRow(parameter, ShareRowName(namePool_->StoreWithDash(prefix, parameter->GetStoredName(true))));
}

ZAudioPluginBase::Parameter& ZAudioPluginBase::AddRow(ZParameter* parameter, const char* interned)
{
    Parameter* record = rowBlocks_->Make(parameter, this, interned, false);
    records_.Add(record);
    ++tableChanges_;
    if (parameter->GetOwner() == nullptr)
        parameter->SetOwner(this);
    return *record;
}

ZAudioPluginBase::Parameter& ZAudioPluginBase::AddParameterWithOptions(ZParameter* parameter, const ZString& name,
                                                                       int32_t maxNameLength, int32_t isPublic,
                                                                       bool keepLonger)
{
    if (!keepLonger || parameter->GetNameLengthLimit() <= maxNameLength)
        parameter->SetNameLengthLimit(maxNameLength);
    if (isPublic >= 0)
        parameter->SetFlagBits(ZParameter::kFlagHostVisible, isPublic != 0);
    return AddParameter(parameter, name);
}

ZAudioPluginBase::Parameter& ZAudioPluginBase::AddParameterAlias(const Parameter& record, const ZString& prefix)
{
    return AddParameterAlias(record, ZStringSetPrefix(prefix));
}

ZAudioPluginBase::Parameter& ZAudioPluginBase::AddParameterAlias(const Parameter& record,
                                                                 const ZStringSetPrefix& prefix)
{
    Parameter* alias =
        rowBlocks_->Make(record.parameter, this, ShareRowName(namePool_->StoreWithDash(prefix, record.name)), true);
    records_.Add(alias);
    ++tableChanges_;
    return *alias;
}

void ZAudioPluginBase::AddParameterGroup(const ZArray<ZParameter*>& parameters, const ZString& prefix)
{
    ZString outer;
    ZString group;
    ZString current = prefix;
    // Most rows share the prefix or the current group's: each is narrowed once, not once per row.
    const ZStringSetPrefix narrowedPrefix(prefix);
    ZStringSetPrefix narrowedCurrent(current);
    for (ZParameter* parameter : parameters)
    {
        const ZParameter::Kind kind = parameter->GetKind();
        if (kind != ZParameter::Kind::Panel)
        {
            // The common row: no text of its own is made (a text made empty clears its whole inline room).
            const uint32_t flags = parameter->GetFlags();
            if ((flags & ZParameter::kFlagRegisteredInGroup) != 0 && (flags & ZParameter::kFlagHeader) == 0)
                // A tab entry heads a whole panel set: it stands directly under the prefix ("Deepverb 1 - LR 2").
                AddParameter(parameter, kind == ZParameter::Kind::Tab ? narrowedPrefix : narrowedCurrent);
            continue;
        }
        // A switchable header is named in the group that holds it ("Late reflections 2", not
        // "Late reflections 2 - Late reflections 2"): a top-level one directly under the prefix, a sub-panel
        // in its top-level group. The group it opens starts after it.
        ZString own = current;
        const auto* panel = static_cast<const ZPanelParameter*>(parameter);
        const bool topLevel = (panel->GetPanelFlags() & ZPanelParameter::kPanelTopLevel) != 0;
        const bool endOfGroup = (panel->GetPanelFlags() & ZPanelParameter::kPanelEndOfGroup) != 0;
        const ZString headerName = parameter->GetName(false);
        if (topLevel)
            own = prefix;
        else if (!endOfGroup)
            own = ZString::AppendWithDash(prefix, outer);
        if (topLevel && endOfGroup)
        {
            outer = ZString();
            group = ZString();
        }
        else if (!topLevel && !endOfGroup)
        {
            group = ZString::AppendWithDash(outer, headerName);
        }
        else if (topLevel)
        {
            group = headerName;
            outer = headerName;
        }
        current = ZString::AppendWithDash(prefix, group);
        narrowedCurrent = ZStringSetPrefix(current);
        const uint32_t flags = parameter->GetFlags();
        if ((flags & ZParameter::kFlagRegisteredInGroup) != 0 && (flags & ZParameter::kFlagHeader) == 0)
            AddParameter(parameter, own);
    }
}

void ZAudioPluginBase::RenameRow(int32_t row, const ZString& name)
{
    Parameter& record = *records_[row];
    record.name = namePool_->Store(name);
}

void ZAudioPluginBase::AddParameterProviders(const ZArray<ZParameterProvider*>& providers, const ZString& prefix)
{
    for (ZParameterProvider* provider : providers)
    {
        const int32_t first = records_.GetCount();
        provider->RegisterParameters(*this);
        if (prefix.IsEmpty())
            continue;
        const ZStringSetPrefix narrowed(prefix);
        for (int32_t row = first; row < records_.GetCount(); ++row)
            records_[row]->name = ShareRowName(namePool_->StoreWithDash(narrowed, records_[row]->name));
    }
}

void ZAudioPluginBase::NameParameters()
{
    AddParameterGroup(defined_, ZString());
    AddParameterProviders(providers_[0], ZString());
    AddParameterProviders(providers_[1], ZString());
}

void ZAudioPluginBase::NameRows()
{
    ++tableChanges_;
    // Room for a row per defined parameter at once (a reverb defines over 1 600), not grown by doubling from one.
    records_.Reserve(records_.GetCount() + defined_.GetCount());
    // A table of a kind named before takes the names it makes alike from that naming; the first of its kind keeps
    // its names for the later ones. Only a naming from empty: rows named otherwise keep their own texts.
    const bool sharing = records_.GetCount() == 0;
    if (sharing)
    {
        naming_.kept = ZSharedRowNames::Find(typeid(*this));
        naming_.keptNames = naming_.kept != nullptr ? naming_.kept->Names() : nullptr;
        naming_.keptCount = naming_.kept != nullptr ? naming_.kept->GetCount() : 0;
        naming_.made.clear();
        // As many names as the kept naming's or the definitions', not grown by doubling from one.
        naming_.made.reserve(
            size_t(std::max(naming_.kept != nullptr ? naming_.kept->GetCount() : 0, defined_.GetCount())));
        naming_.next = 0;
        naming_.active = true;
    }
    struct EndNaming
    {
        Naming& naming;
        ~EndNaming()
        {
            naming.active = false;
            naming.kept.reset();
            naming.keptNames = nullptr;
            naming.keptCount = 0;
            // Its room too: a table keeps no list of its names between namings.
            std::vector<ZSharedRowNames::Name>().swap(naming.made);
        }
    } endNaming{naming_};
    NameParameters();
    if (sharing && naming_.kept == nullptr && naming_.next > 0)
    {
        // The first naming of its kind: every name made lies in the pool (or is a literal), so the pool goes with
        // them, and the table holds them.
        auto made = std::make_shared<const ZSharedRowNames>(std::move(namePool_), std::move(naming_.made));
        namePool_ = std::make_unique<ZStringSet>();
        ZSharedRowNames::Publish(typeid(*this), made);
        sharedNames_ = std::move(made);
    }
    else if (sharing)
    {
        // A naming longer than the kept one (a product names its few own rows before its modules' thousands) is
        // kept for the later ones in copies of its own: its rows point into the kept names and the pool.
        if (naming_.next > naming_.keptCount)
            ZSharedRowNames::Publish(typeid(*this), ZSharedRowNames::Copy(naming_.made));
        sharedNames_ = std::move(naming_.kept);
        // A pool whose every text was given back holds only its page.
        if (namePool_->IsEmpty())
            namePool_ = std::make_unique<ZStringSet>();
    }
    UpdateParameterOrder();
    if ((options_ & kOptionFixedOrder) == 0)
    {
        int32_t taken = 0;
        for (int32_t i = 0; i < records_.GetCount(); ++i)
            if (records_[i]->parameter->HasFlag(ZParameter::kFlagHostVisible))
            {
                std::swap(records_[i], records_[taken]);
                ++taken;
            }
    }
}

void ZAudioPluginBase::ConnectRows()
{
    ++tableChanges_;
    RecyclePendingEvents();
    const bool hears = HearsParameterChanges();
    int32_t visible = 0;
    const DefinedSet defined(defined_);
    // Every connection needs the library lock; held here over a group of rows, they connect under it.
    constexpr int32_t kRowsPerLockHold = 64;
    // The parameter of the row this far ahead is asked for while the current row connects.
    constexpr int32_t kRowsAhead = 8;
    const int32_t count = records_.GetCount();
    const bool automation = adapter_ != nullptr;
    // A host names its module's defined parameters in rows of its own table after the module's, and its host again:
    // the gesture event of a defined row gets a listener in each table, taken in one room at the first. Its apply
    // request gets one in two at most: a host's host names a nested host's rows as aliases, which take none. The
    // other rows (controllers, notes) stay the module's own.
    int32_t tables = 1;
    for (const ZAudioPluginBase* host = hostPlugin_; host != nullptr; host = host->hostPlugin_)
        ++tables;
    // The lines of the events the row will connect to.
    const auto prefetch = [&](const Parameter& row) { row.parameter->PrefetchForRow(hears, automation, !row.alias); };
    for (int32_t i = 0; i < std::min(count, kRowsAhead); ++i)
        prefetch(*records_[i]);
    for (int32_t first = 0; first < count; first += kRowsPerLockHold)
    {
        const ZLibraryLockGuard hold;
        const int32_t end = std::min(count, first + kRowsPerLockHold);
        for (int32_t i = first; i < end; ++i)
        {
            if (i + kRowsAhead < count)
                prefetch(*records_[i + kRowsAhead]);
            Parameter& record = *records_[i];
            ZParameter& parameter = *record.parameter;
            record.row = i;
            record.defined = defined.Contains(&parameter);
            if (parameter.GetOwner() == this)
                parameter.SetOwnerRow(i);
            const uint32_t flags = parameter.GetFlags();
            parameter.SetFlagBits(ZParameter::kFlagBound);
            const int32_t gestures = record.defined ? tables : 1;
            const int32_t requests = std::min(gestures, 2);
            // The row was just made: it watches nothing yet, and each of its parameter's events is another.
            if (hears)
                parameter.GetValueChangedEvent().ConnectNewLocked(&record, &Parameter::OnValueChanged);
            parameter.GetGestureEvent().ConnectNewLocked(&record, &Parameter::OnGesture, gestures);
            if (automation)
                parameter.GetAutomationSyncEvent().ConnectNewLocked(&record, &Parameter::OnAutomationChanged);
            if (!record.alias)
                parameter.GetApplyRequestEvent().ConnectNewLocked(&record, &Parameter::OnEditedFromGUI, requests);
            if ((flags & ZParameter::kFlagHostVisible) != 0)
                ++visible;
        }
    }
    publicCount_.store(visible, std::memory_order_relaxed);
    // After the count: the host's rows are those counted.
    ReserveEventNodesForTable();
}

void ZAudioPluginBase::SetAdapter(ZAudioPluginInterface* adapter)
{
    const bool heard = HearsParameterChanges();
    adapter_ = adapter;
    if (heard || !HearsParameterChanges())
        return;
    const ZLockGuard guard = ZLockGuard::Wait(parameterLock_);
    // Loads without an adapter leave the last values alone: an attaching host starts from the values as they are.
    for (Parameter* record : records_)
    {
        record->SetLastValue(record->parameter->GetNormalized());
        record->parameter->GetValueChangedEvent().ConnectUnique(record, &Parameter::OnValueChanged);
    }
}

void ZAudioPluginBase::TakeLastValues(bool resolveLinks)
{
    for (Parameter* record : records_)
        record->SetLastValue(record->parameter->GetNormalized());
    if (resolveLinks)
        ResolveParameterLinks();
    for (Parameter* record : records_)
        record->parameter->CommitEffective();
}

void ZAudioPluginBase::RebuildParameterList(bool resolveLinks)
{
    if (records_.GetCount() != 0 || (GetEventFlags() & kEventParameterListEnabled) == 0)
        return;
    GetReplacementLog() = ZString();
    {
        const ZLockGuard guard = ZLockGuard::Wait(parameterLock_);
        NameRows();
        ConnectRows();
    }
    TakeLastValues(resolveLinks);
}

ZAudioPluginBase::ZDetachedRows ZAudioPluginBase::DetachParameterRows()
{
    const ZLockGuard guard = ZLockGuard::Wait(parameterLock_);
    ZDetachedRows rows;
    rows.records = std::move(records_);
    rows.tableChanges = tableChanges_++;
    rows.blocks = std::exchange(rowBlocks_, std::make_unique<ZRowBlocks>());
    rows.names = std::exchange(namePool_, std::make_unique<ZStringSet>());
    rows.sharedNames = std::move(sharedNames_);
    rows.publicCount = publicCount_.load(std::memory_order_relaxed);
    publicCount_.store(0, std::memory_order_relaxed);
    nameIndex_.Clear();
    objectIndex_.Clear();
    wordCache_.Clear();
    return rows;
}

bool ZAudioPluginBase::RebuildParameterListKeeping(ZDetachedRows& kept)
{
    if (records_.GetCount() != 0 || (GetEventFlags() & kEventParameterListEnabled) == 0)
    {
        kept.Drop();
        return false;
    }
    GetReplacementLog() = ZString();
    bool same = false;
    {
        const ZLockGuard guard = ZLockGuard::Wait(parameterLock_);
        // The table named again is most often the kept one: room for its rows at once, not grown row by row.
        records_.Reserve(kept.records.GetCount());
        NameRows();
        // The very same rows (parameter, name, alias and place), each still connected to its parameter (one
        // deleted and another made at its address left the old row unconnected).
        same = kept.records.GetCount() == records_.GetCount();
        // The library lock held over a group of rows, as ConnectRows does, not taken for each.
        constexpr int32_t kRowsPerLockHold = 64;
        for (int32_t first = 0; same && first < records_.GetCount(); first += kRowsPerLockHold)
        {
            const ZLibraryLockGuard hold;
            const int32_t end = std::min(records_.GetCount(), first + kRowsPerLockHold);
            for (int32_t i = first; same && i < end; ++i)
            {
                const Parameter& before = *kept.records[i];
                const Parameter& now = *records_[i];
                same = before.parameter == now.parameter && before.alias == now.alias &&
                       std::strcmp(before.name, now.name) == 0 && before.row == i &&
                       before.IsWatchingLocked(&now.parameter->GetGestureEvent());
            }
        }
        if (same)
        {
            // The new rows were never connected: they go without a disconnection each.
            DeleteRows(records_);
            records_ = std::move(kept.records);
            ++tableChanges_;
            // The very rows the lists of the walks were made for, if nothing made them again meanwhile: they
            // serve the kept table, rather than thousands of rows being listed again at every load.
            for (uint32_t* madeAt : {&commitRowsMadeAt_, &commitRowsSetUpAt_, &allRowsMadeAt_})
                if (*madeAt == kept.tableChanges)
                    *madeAt = tableChanges_;
            rowBlocks_ = std::move(kept.blocks);
            namePool_ = std::move(kept.names);
            sharedNames_ = std::move(kept.sharedNames);
            publicCount_.store(kept.publicCount, std::memory_order_relaxed);
            nameIndex_.Clear();
            objectIndex_.Clear();
            wordCache_.Clear();
            RecyclePendingEvents();
        }
        else
        {
            kept.Drop();
            ConnectRows();
        }
    }
    TakeLastValues(false);
    return same;
}

void ZAudioPluginBase::ClearParameters()
{
    ZContainExceptions("ZAudioPluginBase::ClearParameters",
                       [&]
                       {
                           const ZLockGuard guard = ZLockGuard::Wait(parameterLock_);
                           publicCount_.store(0, std::memory_order_relaxed);
                           RecyclePendingEvents();
                           nameIndex_.Clear();
                           objectIndex_.Clear();
                           wordCache_.Clear();
                           DeleteRows(records_);
                           ++tableChanges_;
                           rowBlocks_ = std::make_unique<ZRowBlocks>();
                           namePool_ = std::make_unique<ZStringSet>();
                           sharedNames_.reset();
                       });
}

void ZAudioPluginBase::DeleteRows(ZPointerArray<Parameter>& rows)
{
    ZWatchList::RetireAll(rows);
    for (Parameter* row : rows)
        row->~Parameter();
    rows.Clear(true, true);
}

void ZAudioPluginBase::ZRowBlocks::AddBlock(ZAudioPluginBase* owner)
{
    static_assert(alignof(Parameter) <= kLineBytes && kLastValuesOffset % alignof(std::atomic<double>) == 0);
    static_assert(kRowsPerBlock > 0 && kLastValuesOffset + sizeof(std::atomic<double>) * kRowsPerBlock <= kBlockBytes);
    static_assert(sizeof(owner) <= kRowsOffset);
    blocks_.emplace_back(::operator new (kBlockBytes, std::align_val_t{kBlockBytes}));
    *static_cast<ZAudioPluginBase**>(blocks_.back().get()) = owner;
    used_ = 0;
}

ZParameter* ZAudioPluginBase::GetParameter(int32_t row) const
{
    if (row < 0 || row >= records_.GetCount())
        return nullptr;
    return records_[row]->parameter;
}

int32_t ZAudioPluginBase::IndexOfParameter(const ZParameter* parameter)
{
    if (objectIndex_.GetEntryCount() <= 0)
    {
        objectIndex_.Build(records_.GetCount());
        for (int32_t row = 0; row < records_.GetCount(); ++row)
            objectIndex_.Insert(records_[row]->parameter, row);
    }
    return objectIndex_.Find(parameter);
}

const int32_t* ZAudioPluginBase::LookupParameterName(const ZString& name)
{
    if (nameIndex_.GetEntryCount() < 1 && records_.GetCount() > 0)
    {
        nameIndex_.Assign(records_.GetCount(), [this](int32_t row) { return records_[row]->name; });
    }
    const AnsiName ansi(name);
    return nameIndex_.Find(ansi.Text());
}

ZString ZAudioPluginBase::GetModulePath() const
{
    ZString path = GetName();
    for (const ZAudioPluginBase* host = hostPlugin_; host != nullptr; host = host->hostPlugin_)
        path = ZString::AppendWithDash(host->GetName(), path);
    return path;
}

int32_t ZAudioPluginBase::FindParameterIndex(const ZString& name)
{
    // An empty name names no row (not row 0).
    if (name.IsEmpty())
        return -1;
    if (const int32_t* row = LookupParameterName(name))
        return *row;
    ZString renamed = name;
    if (RenameParameter(renamed))
        if (const int32_t* row = LookupParameterName(renamed))
            return *row;
    ShowWarningMessage(ZFormatter("Parameter doesn't exist! Module '{0}', parameter '{1}'")
                           .AppendString(GetModulePath())
                           .AppendString(name)
                           .GetText());
    if (const int32_t* row = LookupParameterName(ZString("Band 1 ") + name))
        return *row;
    return -1;
}

ZString ZAudioPluginBase::GetParameterFullName(int32_t row) const
{
    if (row < 0 || row >= records_.GetCount())
        return ZString();
    return ZString::FromCString(records_[row]->name);
}

ZString ZAudioPluginBase::GetParameterDisplayName(int32_t row, bool raw) const
{
    if (row < 0 || row >= records_.GetCount())
        return ZString();
    const Parameter& record = *records_[row];
    ZString s = ZString::FromCString(record.name);
    const ZString separator = " - ";
    if (record.parameter->HasCustomName())
    {
        const ZString custom = record.parameter->GetCustomName(raw);
        if (!record.alias || raw)
            return custom;
        const int32_t last = s.FindLastExact(separator, s.Length());
        if (last < 0)
            return s;
        s.ReplaceRange(last + separator.Length(), s.Length() - last - separator.Length(), custom);
        int32_t from = 0;
        for (;;)
        {
            const int32_t at = s.FindNoCase(separator, from);
            if (at < 0)
                break;
            s.ReplaceRange(at, separator.Length(), " ");
            from = at + 1;
        }
        return s;
    }
    if (raw)
        return s;
    const int32_t last = s.FindLastExact(separator, s.Length());
    if (last < 0)
        return s;
    const ZString head = s.Left(last);
    const ZString tail = s.Mid(last + separator.Length(), s.Length());
    return tail + ZString(" (") + head + ZString(")");
}
