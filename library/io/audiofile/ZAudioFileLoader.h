#pragma once
#include "library/core/strings/ZString.h"

#include <cstdint>

class ZSampleBuffer;

// Loads an audio file into the buffer, the reader chosen by the file's extension (case and accents
// ignored): "wav", "aif*", "zaf", "flac", "mp3". Their readers' errors pass unchanged, and an empty
// result is no error. Any other extension tries WAV, AIFF, ZAF, FLAC and (only for "mpg" and "mpeg")
// MPEG in turn; when none accepts the file it throws "Unknown audio format <path>." (0), and when one
// accepts it but yields no samples "Empty audio file." (0).
void LoadAudioFile(ZSampleBuffer& buffer, const ZString& path);

// Each opens the file for reading, runs its reader and closes the file, also when the reader throws.
void LoadAIFFFile(ZSampleBuffer& buffer, const ZString& path);
void LoadZAFFile(ZSampleBuffer& buffer, const ZString& path);
void LoadFLACFile(ZSampleBuffer& buffer, const ZString& path, int32_t maxFrames);
void LoadMPEGFile(ZSampleBuffer& buffer, const ZString& path);
