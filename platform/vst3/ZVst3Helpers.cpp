/*
 * Fills the fixed-size records a VST 3 host reads, keeps a plug-in's parameters and controller
 * references, and answers the factory calls that list and create its classes. Text passes through
 * the Copy functions, so fields end up zero-terminated and zero-padded. Parameters sit in a vector
 * in registration order, with a map from id to position beside it; both change together. The
 * factory registers classes first, then hands out records by index and objects by class id,
 * deleting itself when its count reaches zero.
 */
#include "platform/vst3/ZVst3Helpers.h"

#include <algorithm>
#include <bit>

namespace platform::vst3
{
void CopyText8(char8* field, size_t size, const char* text)
{
    std::memset(field, 0, size);
    if (text == nullptr || size == 0)
        return;
    // One byte stays reserved for the terminator: with size 8, a ten-character text keeps its
    // first 7 bytes and field[7] stays 0 from the fill above.
    const size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(field, text, n);
}

void CopyText16(char16* field, size_t capacity, const char16* text, size_t length)
{
    // Filling the whole field first supplies the terminator as well as the padding, because the
    // copy below never reaches the last unit.
    std::fill(field, field + capacity, char16(0));
    if (text == nullptr || capacity == 0)
        return;
    std::copy(text, text + std::min(length, capacity - 1), field);
}

void CopyText16(char16* field, size_t capacity, const std::u16string& text)
{
    CopyText16(field, capacity, text.data(), text.size());
}

std::u16string WidenAscii(const char* text)
{
    std::u16string wide;
    // Going through uint8 stops a signed char from sign-extending: byte 0xE9 becomes unit 0x00E9,
    // not 0xFFE9.
    for (; text != nullptr && *text != 0; ++text)
        wide += char16(uint8(*text));
    return wide;
}

std::u16string ReadText16(const char16* text, size_t limit)
{
    std::u16string result;
    // The limit is tested before the unit is read, so a full field without a terminator is not
    // read past its end.
    for (size_t i = 0; text != nullptr && i < limit && text[i] != 0; ++i)
        result += text[i];
    return result;
}

bool IsNullAddress(const void* address) { return address == nullptr; }

// One bit stands for one speaker, so an arrangement of binary 11 counts as 2 channels.
int32 CountSpeakers(SpeakerArrangement arrangement) { return int32(std::popcount(arrangement)); }

bool ParameterContainer::Add(const ParameterInfo& info)
{
    if (index_.count(info.id) != 0)
        return false;
    // The size before the push is the position the new entry will get, so this line must come
    // before push_back. Entries are not removed one by one, which keeps stored positions valid.
    index_[info.id] = entries_.size();
    entries_.push_back({info, info.defaultNormalizedValue});
    return true;
}

void ParameterContainer::RemoveAll()
{
    entries_.clear();
    index_.clear();
}

ParameterContainer::Entry* ParameterContainer::GetByIndex(int32 index)
{
    return index >= 0 && size_t(index) < entries_.size() ? &entries_[size_t(index)] : nullptr;
}

ParameterContainer::Entry* ParameterContainer::Find(ParamID id)
{
    // The result points into the vector: an Add that reallocates it, or RemoveAll, leaves the
    // pointer dangling, so don't keep it across either.
    const auto it = index_.find(id);
    return it != index_.end() ? &entries_[it->second] : nullptr;
}

bool ParameterContainer::SetNormalized(ParamID id, ParamValue value)
{
    Entry* entry = Find(id);
    if (entry == nullptr)
        return false;
    // NaN is the one value unequal to itself, and clamp would let it through; it becomes 0.
    // Otherwise 1.3 is stored as 1 and -0.2 as 0.
    entry->value = value != value ? 0.0 : std::clamp(value, 0.0, 1.0);
    return true;
}

void Bus::FillInfo(BusInfo& info, BusDirection direction) const
{
    info.mediaType = mediaType;
    info.direction = direction;
    // Derived at call time from the arrangement or the event channel count, so it follows a later
    // change of arrangement.
    info.channelCount = GetChannelCount();
    CopyText16(info.name, 128, name);
    info.busType = busType;
    info.flags = flags;
}

Bus* BusList::Get(int32 index)
{
    return index >= 0 && size_t(index) < buses_.size() ? &buses_[size_t(index)] : nullptr;
}

void Unit::FillInfo(UnitInfo& info) const
{
    info.id = id;
    info.parentUnitId = parent;
    CopyText16(info.name, 128, name);
    info.programListId = programList;
}

void ProgramList::FillInfo(ProgramListInfo& info) const
{
    info.id = id;
    CopyText16(info.name, 128, name);
    info.programCount = programCount;
}

tresult EditControllerState::Initialize(FUnknown* context)
{
    // Tested before the null check: a second call gets kResultFalse whatever it passes, until
    // Terminate drops the context.
    if (context_)
        return kResultFalse;
    if (context == nullptr)
        return kInvalidArgument;
    context_.Reset(context);
    return kResultOk;
}

void EditControllerState::Terminate()
{
    parameters_.RemoveAll();
    handler2_.Reset();
    handler_.Reset();
    context_.Reset();
}

void EditControllerState::SetComponentHandler(IComponentHandler* handler)
{
    if (handler == handler_.Get())
        return;
    handler2_.Reset();
    handler_.Reset(handler);
    // The query already counted a reference for the result, so the pointer is adopted without
    // another addRef; counting again would keep the handler alive for good.
    if (handler != nullptr)
        handler2_.Reset(QueryInterfaceOf<FUnknown>(handler, kIID_IComponentHandler2), false);
}

PluginFactory::PluginFactory(const PFactoryInfo& info, void (*onDestroyed)(PluginFactory*))
    : info_(info), onDestroyed_(onDestroyed)
{
}

void PluginFactory::RegisterClass(const PClassInfo2& info, CreateFunction create)
{
    // Registration order is the index the host sees. Ids are not compared here; createInstance
    // takes the first entry that matches.
    classes_.push_back({info, create});
}

tresult PluginFactory::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    if (kIID_FUnknown.Matches(iid) || kIID_IPluginFactory.Matches(iid) || kIID_IPluginFactory2.Matches(iid) ||
        kIID_IPluginFactory3.Matches(iid))
    {
        // The caller receives its own reference and must release it.
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    return kNoInterface;
}

uint32 PluginFactory::addRef() { return ++references_; }

uint32 PluginFactory::release()
{
    const uint32 left = --references_;
    if (left == 0)
    {
        // The hook runs while the object is still whole. The count to return was copied to a
        // local, since no member may be read after the delete.
        if (onDestroyed_ != nullptr)
            onDestroyed_(this);
        delete this;
    }
    return left;
}

tresult PluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (info == nullptr)
        return kInvalidArgument;
    *info = info_;
    return kResultOk;
}

int32 PluginFactory::countClasses() { return int32(classes_.size()); }

tresult PluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    if (info == nullptr || index < 0 || size_t(index) >= classes_.size())
        return kInvalidArgument;
    // The longer record begins with the same fields as PClassInfo, so copying just the shorter
    // size gives a complete first-generation record.
    std::memcpy(info, &classes_[size_t(index)].info, sizeof(PClassInfo));
    return kResultOk;
}

tresult PluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    if (info == nullptr || index < 0 || size_t(index) >= classes_.size())
        return kInvalidArgument;
    *info = classes_[size_t(index)].info;
    return kResultOk;
}

tresult PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    if (info == nullptr || index < 0 || size_t(index) >= classes_.size())
        return kInvalidArgument;
    const PClassInfo2& from = classes_[size_t(index)].info;
    std::memset(info, 0, sizeof(*info));
    std::memcpy(info->cid, from.cid, 16);
    info->cardinality = from.cardinality;
    CopyText8(info->category, sizeof(info->category), from.category);
    CopyText16(info->name, 64, WidenAscii(from.name));
    info->classFlags = from.classFlags;
    CopyText8(info->subCategories, sizeof(info->subCategories), from.subCategories);
    CopyText16(info->vendor, 64, WidenAscii(from.vendor));
    CopyText16(info->version, 64, WidenAscii(from.version));
    CopyText16(info->sdkVersion, 64, WidenAscii(from.sdkVersion));
    return kResultOk;
}

tresult PluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr)
        return kInvalidArgument;
    for (const ClassEntry& entry : classes_)
    {
        // The id is 16 raw bytes, not text: it may contain zeros, so a string comparison would
        // stop early.
        if (std::memcmp(entry.info.cid, cid, 16) != 0)
            continue;
        FUnknown* instance = entry.create != nullptr ? entry.create() : nullptr;
        if (instance == nullptr)
            return kInternalError;
        const tresult result = instance->queryInterface(iid, obj);
        // Drops the creation reference. After a successful query the caller's reference remains;
        // after a failed one this was the last, unless the object holds others, and the object
        // goes away.
        instance->release();
        if (result != kResultOk)
            *obj = nullptr;
        return result;
    }
    return kNoInterface;
}

tresult PluginFactory::setHostContext(FUnknown* context)
{
    // Reset counts the new context before releasing the old one, so passing the same context again
    // is harmless.
    hostContext_.Reset(context);
    return kResultOk;
}
}
