#pragma once
// Byte scrambler: hides compressed data from casual inspection by combining every byte with a running key
// byte. Not encryption: the key sequence depends only on its start, so the same call restores the bytes.
// The zlib stream's scramble option calls ZVectorKernels::ScrambleBytes on every piece it writes or reads,
// starting from kScrambleStartKey and carrying the key from piece to piece.

#include "library/kernels/ZKernelDispatch.h"

#include <cstdint>

namespace ZVectorKernels
{
// Fixed forever: every writer and reader of scrambled data must use these three values.
constexpr uint8_t kScrambleAddend = 0x3b;  // key = ((key + addend) mod 256) xor mask, after every byte
constexpr uint8_t kScrambleMask = 0xa5;
constexpr uint8_t kScrambleStartKey = 0x5c;  // the key of a freshly attached zlib stream

using ScrambleBytesFn = void (*)(uint8_t* buffer, int32_t n, uint8_t& key);

// buffer[i] ^= k, then k advances; key is read at the start and written back at the end.
extern ZKernelEntry<ScrambleBytesFn, 154> ScrambleBytes;
}

namespace ZKernelsSSE2
{
void ScrambleBytes(uint8_t* buffer, int32_t n, uint8_t& key);
}
