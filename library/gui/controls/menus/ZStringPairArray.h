#pragma once
// The entries a context or help menu is built from: caption, help line, standard icon and command value, a
// negative value standing for a separator. The parameter menus of the value controls are built from one.
// GUI thread only.
#include "library/core/strings/ZString.h"

#include <cstdint>
#include <vector>

class ZPopupMenu;

class ZStringPairArray
{
public:
    struct Entry
    {
        ZString caption;
        ZString description;  // the help line; may carry markup
        int32_t icon = -1;  // -1: none
        int32_t value = 0;  // negative: a separator
    };

    void Add(const ZString& caption, const ZString& description, int32_t icon, int32_t value);
    void AddSeparator() { Add(ZString(), ZString(), -1, -1); }
    int32_t GetCount() const { return int32_t(entries_.size()); }
    const Entry& GetEntry(int32_t index) const { return entries_[size_t(index)]; }
    // Empties the list; freeStorage also gives its storage back.
    void Clear(bool freeStorage);

    // A menu item per entry (the value as its command), a separator row for a negative value.
    void AppendTo(ZPopupMenu& menu) const;

    // The parameter menu of a value control: "Default value" (command 1) and, when asked, "Help" (command 2).
    static ZStringPairArray ParameterMenu(bool withHelp);
    static constexpr int32_t kCommandDefault = 1;
    static constexpr int32_t kCommandHelp = 2;

private:
    std::vector<Entry> entries_;
};
