#pragma once

class ZSampleBuffer;
class ZStream;

// Reads an "AIFF" or "AIFC" form into the buffer, which is cleared first. "AIFF" and the "AIFC" types
// "NONE", "twos", "in24" and "in32" hold big-endian integers, "sowt" little-endian integers, "fl32" and
// "fl64" (either case) big-endian floats (the buffer's floating-point flag is then set), and "raw " 8-bit
// offset-binary samples. Refusals throw "Invalid file contents. ..." (256); short reads of the header
// fields throw "Could not read the required data from stream." (256); any other compression type throws
// "Unsupported AIFC compression type "<type>"." (0), and so does "raw " with another sample size than 8.
void LoadAIFF(ZSampleBuffer& buffer, ZStream& stream);
