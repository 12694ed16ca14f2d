#pragma once
#include <cstdint>

class ZSampleBuffer;
class ZStream;

// Most bytes of decoded samples (all channels, 4 bytes a sample) one FLAC load collects: a stream from
// outside cannot make the reader grow without bound. Larger streams fail with "Could not load FLAC file.".
inline constexpr int64_t kMaxFLACDecodedBytes = int64_t(1) << 30;

// Decodes a FLAC stream (file or memory) into the buffer through libFLAC, at most about maxFrames frames
// (decoding aborts at the first block that reaches it). Accepts 8 to 64 bits per sample, 11000 to 9999999
// Hz and 1 to 8 channels; samples are widened to the 32-bit range and stored as x / 2147483647. The bit
// depth becomes the stream's. Throws "Error allocating FLAC decoder.", "Error initializing FLAC decoder."
// or "Could not load FLAC file." (0).
void LoadFLAC(ZSampleBuffer& buffer, ZStream& stream, int32_t maxFrames);

// Encodes the buffer as FLAC, compression level 8 with verification: 16 bits when the buffer's bit depth
// is below 24, else 24 bits. 1.0 becomes 32765 or 8388605; samples beyond +-1 are clamped first.
// Throws "Error allocating FLAC encoder.", "Error initializing FLAC encoder.[status]",
// "Error encoding FLAC stream.<state>" or "Error finishing FLAC stream.<state>" (0).
void SaveFLAC(ZSampleBuffer& buffer, ZStream& stream);
