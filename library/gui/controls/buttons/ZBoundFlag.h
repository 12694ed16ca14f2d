#pragma once
// ZBoundFlag: a byte a control shows and changes, in its own storage or in an owner's variable after linking;
// every write goes through the pointer and sets the changed flag. GUI thread only.

#include <cstdint>

class ZBoundFlag
{
public:
    explicit ZBoundFlag(uint8_t value = 0) : own_(value) {}
    ZBoundFlag(const ZBoundFlag&) = delete;
    ZBoundFlag& operator=(const ZBoundFlag&) = delete;

    uint8_t Get() const { return *value_; }
    void Set(uint8_t value)
    {
        *value_ = value;
        changed_ = true;
    }
    // Shows and changes the outside byte (which must outlive the link); null goes back to the own byte.
    void Link(uint8_t* outside) { value_ = outside != nullptr ? outside : &own_; }
    bool IsLinked() const { return value_ != &own_; }
    bool IsLinkedTo(const uint8_t* outside) const { return value_ == outside; }
    uint8_t* GetStorage() { return value_; }
    bool IsChanged() const { return changed_; }
    void SetChanged(bool changed) { changed_ = changed; }

private:
    uint8_t own_;
    uint8_t* value_ = &own_;
    bool changed_ = true;
};
