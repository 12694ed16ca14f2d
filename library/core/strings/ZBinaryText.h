#pragma once
// The binary text form: "$" followed by base64 ('-' in place of '/'), and the hexadecimal pair form
// that is only read.

#include "library/core/strings/ZString.h"

#include <cstdint>

class ZStream;

// The base64 text of the source's remaining bytes (all of them with fromStart), "$" in front with
// withDollar. Reads in blocks of 192 bytes.
ZString ReadStreamAsBase64Text(ZStream& source, bool fromStart, bool withDollar);

// The base64 text of count bytes, "$" in front with withDollar.
ZString EncodeBase64Text(const uint8_t* bytes, int64_t count, bool withDollar);

// Decodes text and writes the bytes to target; returns the bytes written. With binaryTextForm a text
// that does not start with '$' is read as hexadecimal pairs (a bad digit throws "Invalid character to
// be converted to a number."); otherwise base64, a leading '$' skipped only with binaryTextForm. LF is
// skipped; '=' ends the data; any other character ends it at once, dropping a partial group.
uint32_t WriteBinaryText(ZStream& target, const ZString& text, bool binaryTextForm);

// UTF-8 bytes to text. Malformed bytes become U+10FE00 + byte, which ZString::ToUTF8 writes back as the
// same raw byte, so any byte sequence survives a round trip. More than 2^29 units throw
// "Text too long for a string." (256).
ZString DecodeUTF8Text(const uint8_t* bytes, int64_t count);
