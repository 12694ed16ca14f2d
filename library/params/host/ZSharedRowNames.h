#pragma once
// ZSharedRowNames: the row names of a table of a kind (the plug-in class that names it), kept for the later tables
// of that kind: the first naming's, then any longer one's. Every instance of a product names its tens of thousands of
// rows alike (and the five reverb modules of one instance theirs), so a later table points a row at the kept text equal
// to the name it made instead of keeping a copy. A list is never changed once published; a table holds it while its
// rows point into it, so that the texts outlive every such row. A published list holds its texts itself, so that the
// process keeps one list per kind and those its tables still use, however often a kind's naming grows.
//
// Threads: Find and Publish from any thread (instances are made on several); a published list is read-only.

#include "library/core/strings/ZStringSet.h"

#include <memory>
#include <typeinfo>
#include <vector>

class ZSharedRowNames
{
public:
    // A name and its length, so that a later naming compares a name it made without scanning for the end.
    struct Name
    {
        const char* text;
        int32_t length;
    };

    // The names of one naming in the order they were made, with the texts they point into.
    ZSharedRowNames(std::unique_ptr<ZStringSet> texts, std::vector<Name> names)
        : texts_(std::move(texts)), names_(std::move(names))
    {
    }
    // A list of its own with copies of the names (texts elsewhere that may go).
    static std::shared_ptr<const ZSharedRowNames> Copy(const std::vector<Name>& names);

    int32_t GetCount() const { return int32_t(names_.size()); }
    const Name& At(int32_t index) const { return names_[size_t(index)]; }
    const Name* Names() const { return names_.data(); }

    // The list published for the kind, null while none is.
    static std::shared_ptr<const ZSharedRowNames> Find(const std::type_info& kind);
    // Publishes the list for the kind unless one as long is there already (later namings take the longest).
    static void Publish(const std::type_info& kind, std::shared_ptr<const ZSharedRowNames> names);

private:
    std::unique_ptr<ZStringSet> texts_;
    std::vector<Name> names_;
};
