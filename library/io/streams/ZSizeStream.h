#pragma once
#include "library/core/streams/ZStream.h"

#include <cstdint>
#include <memory>

// A window of a fixed number of bytes over another stream (the target): a consumer can never read or
// write past its part. Archive items and image parts are read through one.
class ZSizeStream : public ZStream
{
public:
    ZSizeStream() = default;
    // Deletes an owned target.
    ~ZSizeStream() override;

    // seekable: the target supports Seek and GetPosition, so the window may be positioned; the window
    // then starts at the target's current position. owns: the window deletes the target when released.
    void Init(ZStream* target, int64_t limit, bool seekable, bool owns);
    // Deletes an owned target, forgets any other; the window is left without target.
    void ReleaseTarget();

    ZStream* GetSubStream() override { return target_; }
    // What fits is written; a remainder beyond the window then throws (256).
    void Write(const void* bytes, int64_t count) override;
    int64_t Read(void* buffer, int64_t count) override;
    // Clamped to 0 .. limit. A window that is not seekable accepts only its current position.
    void Seek(int64_t offset, int32_t origin) override;
    int64_t GetPosition() override { return position_; }
    void Flush() override;
    bool IsEnd() override { return position_ == limit_; }
    int64_t GetSize() override { return limit_; }
    bool IsValid() override { return target_ != nullptr; }

private:
    // Throws code 258 when the window has no target.
    ZStream& Target() const;

    ZStream* target_ = nullptr;
    std::unique_ptr<ZStream> ownedTarget_;  // set when Init was told to own the target
    bool seekable_ = false;
    int64_t start_ = 0;
    int64_t position_ = 0;
    int64_t limit_ = 0;
};
