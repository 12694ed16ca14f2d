#pragma once
#include <cstdint>

// ZAF, the framework's own uncompressed container (little-endian): a 60-byte header ("ZAF1" at 0,
// int32 sample rate at 36, int32 channels at 40, int32 frames at 44, float32 gain at 48), then
// channels x frames int32 samples, planar. Read by ZSampleBuffer::LoadZAF.
namespace ZZafFormat
{
constexpr int32_t kHeaderSize = 60;
constexpr int32_t kSampleRateOffset = 36;
constexpr int32_t kChannelsOffset = 40;
constexpr int32_t kFramesOffset = 44;
constexpr int32_t kGainOffset = 48;
}
