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

    // Keeps the item make() returns while there is room (make is not called when there is none).
    template <typename Make>
    void Keep(Make&& make)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (items_.size() >= Limit)
            return;
        try
        {
            items_.push_back(make());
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
