/*
 * Keeps menu entries in the order they were added and replays them into a popup menu without
 * changing the list, so one list can fill several menus.
 */
#include "library/gui/controls/menus/ZStringPairArray.h"

#include "library/gui/controls/base/ZValueControl.h"
#include "library/gui/controls/menus/ZPopupMenu.h"

void ZStringPairArray::Add(const ZString& caption, const ZString& description, int32_t icon, int32_t value)
{
    entries_.push_back(Entry{caption, description, icon, value});
}

void ZStringPairArray::Clear(bool freeStorage)
{
    entries_.clear();
    if (freeStorage)
        entries_.shrink_to_fit();
}

void ZStringPairArray::AppendTo(ZPopupMenu& menu) const
{
    for (const Entry& entry : entries_)
    {
        // The sign is tested before the cast, since -1 widened to uint64_t equals
        // ZPopupMenu::kNoResult, the menu's mark for no choice. Value 0 is an ordinary command.
        if (entry.value < 0)
            menu.AddSeparator();
        else
            menu.AddItem(entry.caption, entry.description, entry.icon, uint64_t(entry.value));
    }
}

ZStringPairArray ZStringPairArray::ParameterMenu(bool withHelp)
{
    ZStringPairArray entries;
    entries.Add(ZString("Default value"), ZString("Resets the parameter to its default value."),
                ZValueControl::kIconReset, kCommandDefault);
    if (withHelp)
        entries.Add(ZString("Help"), ZString("Displays information about the parameter."), ZValueControl::kIconHelp,
                    kCommandHelp);
    return entries;
}
