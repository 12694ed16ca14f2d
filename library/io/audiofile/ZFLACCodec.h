#pragma once
#include <cstdint>

class ZSampleBuffer;
class ZStream;

// Decodes a FLAC stream (file or memory) into the buffer through libFLAC, at most about maxFrames frames
// (decoding aborts at the first block that reaches it). Accepts 8 to 64 bits per sample, 11000 to 9999999
// Hz and 1 to 8 channels; samples are widened to the 32-bit range and stored as x / 2147483647, straight
// into channels allocated once at the length the stream information declares. The bit depth becomes the
// stream's. The limits of ZDecodedChannels.h apply before decoding. Throws "Error allocating FLAC
// decoder.", "Error initializing FLAC decoder.", "Could not load FLAC file.", "Audio file is too large to
// load." or "Out of memory." (0); the buffer is then left as it was.
void LoadFLAC(ZSampleBuffer& buffer, ZStream& stream, int32_t maxFrames);

// Encodes the buffer as FLAC, compression level 8 with verification: 16 bits when the buffer's bit depth
// is below 24, else 24 bits. 1.0 becomes 32765 or 8388605; samples beyond +-1 are clamped first.
// Throws "Error allocating FLAC encoder.", "Error initializing FLAC encoder.[status]",
// "Error encoding FLAC stream.<state>" or "Error finishing FLAC stream.<state>" (0).
void SaveFLAC(ZSampleBuffer& buffer, ZStream& stream);
