#pragma once
// ZLinkedValue: a value a control shows and changes, in its own storage or in an owner's variable after linking
// (a scroll bar's position, the piano's zoom, a tab set's selection); every write goes through the pointer and
// sets the changed flag. GUI thread only.

#include <cstdint>

template <class T>
class ZLinkedValue
{
public:
    explicit ZLinkedValue(T value = T()) : own_(value) {}
    ZLinkedValue(const ZLinkedValue&) = delete;
    ZLinkedValue& operator=(const ZLinkedValue&) = delete;

    T Get() const { return *value_; }
    void Set(T value)
    {
        *value_ = value;
        changed_ = true;
    }
    // Shows and changes the outside variable (which must outlive the link); null goes back to the own storage.
    void Link(T* outside) { value_ = outside != nullptr ? outside : &own_; }
    bool IsLinked() const { return value_ != &own_; }
    T* GetStorage() { return value_; }
    bool IsChanged() const { return changed_; }
    void SetChanged(bool changed) { changed_ = changed; }

private:
    T own_;
    T* value_ = &own_;
    bool changed_ = true;
};

using ZLinkedInt32 = ZLinkedValue<int32_t>;
using ZLinkedDouble = ZLinkedValue<double>;
