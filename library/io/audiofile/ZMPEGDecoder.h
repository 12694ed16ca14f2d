#pragma once
#include <cstdint>

// ZSampleBuffer::LoadMPEG decodes MPEG audio (layers I to III) through libmad; it is defined with the
// decoder. The whole encoded file is held in memory, so it is bounded:

// Most encoded bytes read; a longer stream fails with "Audio file is too large to load." (0).
inline constexpr int64_t kMaxMPEGInputBytes = int64_t(256) << 20;
// Most decoded bytes (all channels, 4 bytes a sample); decoding stops with the same error beyond.
inline constexpr int64_t kMaxMPEGDecodedBytes = int64_t(1) << 30;
