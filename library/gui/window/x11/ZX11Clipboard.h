#pragma once
// The clipboard store over an X connection's CLIPBOARD selection. Unicode text travels as UTF8_STRING (and is
// read back from it, or from STRING for 8-bit text); other formats under targets of their own. The connection's
// event loop answers other clients while we own the clipboard; a read waits at most the time-out for the owner.
// GUI thread only.

#include "library/gui/window/ZClipboard.h"

namespace platform
{
class ZX11Connection;
}

class ZX11Clipboard : public ZClipboardStore
{
public:
    // The owner's answer is awaited this long at most.
    static constexpr int32_t kReadTimeoutMs = 1000;

    // The connection must outlive the store.
    explicit ZX11Clipboard(platform::ZX11Connection& connection) : connection_(connection) {}

    Result Put(int32_t format, const uint8_t* bytes, int64_t size, ZString& reason) override;
    Result Get(int32_t format, ZBuffer& bytes, ZString& reason) override;

private:
    platform::ZX11Connection& connection_;
};
