#pragma once
// ZEnvelopeCSV: an envelope's points as CSV text, one point a line, "x;y" with six decimals ("0.275000;0.200000"),
// each line ended by CR LF. Only x and y travel; imported points take the defaults of a new point (type "Mode 2",
// flags 0x8C, no curvature or smoothing). The envelope graph menu's "Export CSV" and "Import CSV" open the files
// and call these.

#include "library/io/envelope/ZEnvelope.h"

#include <cstdint>

class ZStream;

class ZEnvelopeCSV
{
public:
    // One line "{0.6};{1.6}" per point, in the envelope's order; magnitudes below 1e-6 are written as 0.000000.
    // Holds the envelope's lock while it reads the points. Throws the stream's ZException.
    static void Write(const ZEnvelope& envelope, ZStream& stream);

    // Reads every line first: each must be a point "x;y", two decimal numbers ('.' as the decimal point, an
    // optional sign and exponent) separated by ';', CR and blanks around them ignored; blank lines are skipped.
    // Anything else is refused with ZException "Line {0} is not a point \"x;y\": '{1}'." and the envelope is
    // left as it was. Then, under the envelope's lock: with replace the old points go; each point is clamped into
    // the ranges and added, the points sorted and the envelope updated. Returns the points added. The caller
    // runs the change event.
    static int32_t Read(ZEnvelope& envelope, ZStream& stream, bool replace);
};
