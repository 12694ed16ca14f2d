#pragma once
// A bounded list of results kept once per process, for work that every instance repeats with the same inputs
// (a window table, a substituted text). Looked up and added under one lock; past the limit, or when memory runs
// out, a result is simply not kept and its next user works it out again. Any thread but the audio thread.

#include <cstddef>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

template <typename Item, size_t Limit>
class ZKeptList
{
public:
    // The process's list of these items. Never destroyed: work may be kept while static destructors run.
    static ZKeptList& ForProcess()
    {
        static auto* kept = new ZKeptList;
        return *kept;
    }

    // Calls use(item) under the lock for the first kept item that match(item) accepts; false when none does.
    template <typename Match, typename Use>
    bool FindAndUse(Match&& match, Use&& use)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        for (const Item& item : items_)
            if (match(item))
            {
                use(item);
                return true;
            }
        return false;
    }

    // Keeps the item make() returns while there is room and match accepts no kept item (two threads that both
    // missed keep one), and only if match accepts it (an item it would never find, such as one keyed by a NaN,
    // would hold a place for nothing). make is not called when there is no room or a match is kept.
    template <typename Match, typename Make>
    void Keep(Match&& match, Make&& make)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (items_.size() >= Limit)
            return;
        for (const Item& item : items_)
            if (match(item))
                return;
        try
        {
            Item item = make();
            if (match(item))
                items_.push_back(std::move(item));
        }
        catch (const std::bad_alloc&)
        {
            // Not kept: the next user works it out again.
        }
    }

private:
    std::mutex lock_;
    std::vector<Item> items_;
};
