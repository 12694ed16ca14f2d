/*
 * Builds modules through factory pointers and keeps the process-wide list from which such pointers
 * can be looked up by type id. A type copies its factory when constructed and Create uses that
 * copy, so later changes to the list do not reach types that already exist. One lock guards both
 * installing and finding.
 */
#include "library/modular/ZModuleType.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"
#include "library/core/threads/ZLock.h"

#include <utility>
#include <vector>

namespace
{
struct InstalledFactory
{
    ZString typeId;
    ZModuleTypeFactory factory;
};

// Never destroyed: hosts may be built and destroyed while static destructors run.
ZLock& FactoryLock()
{
    // Built on the first call, so static initialisers in other translation units can use it
    // whatever order they run in.
    static ZLock* lock = new ZLock();
    return *lock;
}

std::vector<InstalledFactory>& Factories()
{
    static auto* factories = new std::vector<InstalledFactory>();
    return *factories;
}
}  // namespace

ZModuleType::ZModuleType(const ZString& shortName, const ZString& typeId, const ZString& displayName,
                         const ZString& category, ZModuleTypeFactory factory, int32_t inputPins, int32_t outputPins,
                         bool slotFlag)
    : shortName_(shortName), typeId_(typeId), displayName_(displayName), category_(category), inputPins_(inputPins),
      outputPins_(outputPins), slotFlag_(slotFlag), factory_(factory)
{
    // The type id is settled first because the display name falls back to it: a short name alone
    // fills all three.
    if (typeId_.IsEmpty())
        typeId_ = shortName_;
    if (displayName_.IsEmpty())
        displayName_ = typeId_;
}

ZAudioPlugin* ZModuleType::Create(ZModule* module) const
{
    if (factory_ == nullptr)
    {
        ZFormatter f("Module type {0} is not available.");
        f.AppendString(typeId_);
        throw ZException(f.GetText());
    }
    return factory_(module);
}

// Replacing a match in place keeps at most one entry per id, ignoring case. Passing null for an
// unknown id changes nothing and returns null.
ZModuleTypeFactory ZModuleType::InstallFactory(const ZString& typeId, ZModuleTypeFactory factory)
{
    const ZLockGuard guard = ZLockGuard::Wait(FactoryLock());
    auto& list = Factories();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].typeId.EqualsNoCase(typeId))
        {
            const ZModuleTypeFactory previous = list[i].factory;
            if (factory != nullptr)
                list[i].factory = factory;
            else
                list.erase(list.begin() + std::ptrdiff_t(i));
            return previous;
        }
    if (factory != nullptr)
        list.push_back(InstalledFactory{typeId, factory});
    return nullptr;
}

// The result is a plain function pointer copied under the lock, so it can be used after the lock
// is released.
ZModuleTypeFactory ZModuleType::FindInstalledFactory(const ZString& typeId)
{
    const ZLockGuard guard = ZLockGuard::Wait(FactoryLock());
    for (const InstalledFactory& entry : Factories())
        if (entry.typeId.EqualsNoCase(typeId))
            return entry.factory;
    return nullptr;
}
