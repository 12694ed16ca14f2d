#pragma once
// A parameter that holds a text (the late generators' algorithm), a list of further texts and a second text,
// guarded by a lock. Stored as the text attribute of its key.
//
// Threads: any thread may read or set the text; the lock is held only while the string is copied. A reader
// that only needs to know whether the text changed compares GetVersion, which takes no lock.

#include "library/core/threads/ZLock.h"
#include "library/params/parameters/ZParameter.h"

#include <atomic>
#include <cstdint>
#include <vector>

class ZTextListParameter : public ZParameter
{
public:
    ZTextListParameter() = default;
    ~ZTextListParameter() override = default;

    Kind GetKind() const override { return Kind::Text; }
    // A copy of the current text, exactly as stored.
    ZString GetValueText() const override;
    ZString NormalizedToText(double) const override { return GetValueText(); }
    double GetNormalized() const override { return 0.0; }
    double GetDefaultNormalized() const override { return 0.0; }
    void LoadStoreState(ZStoreContext& context, bool commonKey) override;

    // Name, key, help and the default text (which also becomes the text); immediate, requests updates.
    void SetupWithType(ZAudioPluginRoot* owner, const ZString& name, const ZString& key, const ZString& helpText,
                       const ZString& text, int32_t type, int32_t value);
    // Sets the text; when it differs: the version advances, the owner's update is marked and, with notify,
    // the value-changed event runs now on this thread.
    void SetText(const ZString& text, bool notify);
    const ZString& GetDefaultText() const { return defaultText_; }
    // Advances whenever the text changes.
    uint32_t GetVersion() const { return version_.load(std::memory_order_acquire); }

private:
    mutable ZLock lock_;
    ZString text_;
    ZString defaultText_;
    std::vector<ZString> list_;
    ZString second_;
    int32_t type_ = 0;
    std::atomic<uint32_t> version_{0};
};
