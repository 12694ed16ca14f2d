#pragma once
// Parameter texts kept once per process: every instance names its thousands of parameters alike, so a name, key or
// help text built at run time (a group number joined to a word) is kept here the first time and handed to the
// parameters of later instances as a lasting literal, instead of a heap block copied for each of them.

#include "library/core/strings/ZString.h"

#include <cstdint>

namespace zkepttexts
{

// Bytes of text the store keeps at most; texts beyond it are copied as before.
inline constexpr int32_t kMaxKeptBytes = 1 << 20;

// The text as a ZTinyString: a literal, shared or short text as its copy would be, else the kept copy of its
// characters when they are all Latin-1 and the store has room, else an ordinary copy. Any thread.
ZTinyString Keep(const ZString& text);

// 8-bit text (no zero byte) as a ZString borrowing its kept copy, for texts built on the stack that a
// parameter keeps anyway: Keep then shares the copy without narrowing and hashing it again. An ordinary copy when
// the text is long or the store is full. Any thread.
ZString KeepBytes(const char* text, int32_t length);

// Bytes of text kept so far (tests).
int32_t KeptBytes();

}  // namespace zkepttexts
