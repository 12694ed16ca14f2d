#pragma once
#include "library/core/strings/ZString.h"

#include <cstdint>

// Texts of values shown to the user: times, percentages, levels, frequencies, notes, pan and phase.
// Decimal texts use '.'; roundings go to the nearest integer, ties to even. Stateless; any thread.

// "250 ms", "2.5 ms", "0.050 ms"; "0 ms" for |seconds| < 1e-10.
ZString FormatMilliseconds(double seconds);
// "5 s", "1,5" (no unit), or with the milliseconds form "1500ms"; "0 s" for 0.
ZString FormatSecondsFromMs(std::int32_t milliseconds, bool millisecondsForm);
// "50.0%", "0.50%".
ZString FormatPercent(double ratio);
// As FormatPercent, with '+' on values above zero: "+25.0%".
ZString FormatPercentSigned(double ratio);
// "-6.02 dB", "-40.0 dB"; "silence" below 1e-10.
ZString FormatDecibels(double gain);
// The decibel number alone; "-inf" below 1e-10.
ZString FormatDecibelValue(double gain);
// "440.0 Hz", "1234 Hz", "12.3 kHz"; "0 Hz" near zero.
ZString FormatFrequency(double hertz);
// FormatFrequency of 10 to the power x: the text of a value that is a frequency's decimal logarithm.
ZString FormatLogFrequency(double x);
// Leading number of the text, times 1000 when the text holds "kHz" (any ASCII case).
double ParseFrequency(const ZString& text);
// "C4" for note 60, "A4" for 69 (440 Hz), "C-1" for 0.
ZString FormatNoteName(std::int32_t note);
// Nearest note of a frequency, "A4"; empty below the lowest note (and for 0 or negative hertz).
ZString FormatFrequencyAsNote(double hertz);
// Deviation from the nearest note, "+20 cents"; empty below the lowest note.
ZString FormatCents(double hertz);
// "A4 (+20 cents)"; empty below the lowest note.
ZString FormatFrequencyAsNoteCents(double hertz);
// "center", "50% right", "25% left" for positions -1 (left) to 1 (right).
ZString FormatPan(double position);
// A phase as a fraction of a cycle: "90° (25.0%)".
ZString FormatValueWithPercent(double phase);
