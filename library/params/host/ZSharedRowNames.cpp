#include "library/params/host/ZSharedRowNames.h"

#include "library/core/threads/ZLock.h"

#include <typeindex>
#include <unordered_map>
#include <utility>

namespace
{
struct Published
{
    ZLock lock;
    std::unordered_map<std::type_index, std::shared_ptr<const ZSharedRowNames>> lists;
};

// Freed with the library; a table still holding a list keeps it alive on its own.
Published& ThePublished()
{
    static Published published;
    return published;
}
}  // namespace

std::shared_ptr<const ZSharedRowNames> ZSharedRowNames::Copy(const std::vector<Name>& names)
{
    auto texts = std::make_unique<ZStringSet>();
    std::vector<Name> copies;
    copies.reserve(names.size());
    for (const Name& name : names)
        copies.push_back(Name{texts->StoreBytes(name.text, name.length), name.length});
    return std::make_shared<const ZSharedRowNames>(std::move(texts), std::move(copies));
}

std::shared_ptr<const ZSharedRowNames> ZSharedRowNames::Find(const std::type_info& kind)
{
    Published& published = ThePublished();
    const ZLockGuard guard = ZLockGuard::Wait(published.lock);
    const auto found = published.lists.find(std::type_index(kind));
    return found != published.lists.end() ? found->second : nullptr;
}

void ZSharedRowNames::Publish(const std::type_info& kind, std::shared_ptr<const ZSharedRowNames> names)
{
    Published& published = ThePublished();
    const ZLockGuard guard = ZLockGuard::Wait(published.lock);
    std::shared_ptr<const ZSharedRowNames>& list = published.lists[std::type_index(kind)];
    if (list == nullptr || list->GetCount() < names->GetCount())
        list = std::move(names);
}
