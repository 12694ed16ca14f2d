#pragma once

class ZSampleBuffer;
class ZStream;

// Reads an "AIFF" or "AIFC" form (big-endian integer PCM; compression "sowt" little-endian) into the
// buffer, which is cleared first. Refusals throw "Invalid file contents. ..." (256); short reads of
// the header fields throw "Could not read the required data from stream." (256).
void LoadAIFF(ZSampleBuffer& buffer, ZStream& stream);
