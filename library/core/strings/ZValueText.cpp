#include "library/core/strings/ZValueText.h"

#include "library/core/ZRounding.h"
#include "library/core/strings/ZFormatter.h"

#include <cmath>
#include <limits>

namespace
{
// 20 / ln 10: decibels from the natural logarithm of a gain.
constexpr double kDecibelsPerNeper = 8.685889638065037;
// 12 / ln 2: semitones from the natural logarithm of a frequency ratio.
constexpr double kSemitonesPerNeper = 17.31234049066756;
// Note numbers are shifted by this much so that notes far below note 0 still divide as positives.
constexpr std::int64_t kNoteShift = 1200;

constexpr ZString kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr ZString kDegreeSign = "\xB0";

ZString Concat(ZString text, const ZString& tail)
{
    text.AppendWide(tail);
    return text;
}

// Semitones from 440 Hz; only for hertz > 0.
double SemitonesFromA4(double hertz) { return std::log(hertz * (1.0 / 440.0)) * kSemitonesPerNeper; }

ZString PercentText(double ratio, const ZString& wide, const ZString& narrow)
{
    ZFormatter f(std::fabs(ratio) >= 0.01 ? wide : narrow);
    f.AppendDouble(ratio * 100.0);
    return f.GetText();
}

ZString DecibelNumber(double gain)
{
    const double dB = std::log(gain) * kDecibelsPerNeper;
    return ZString::FormatDouble(dB, std::fabs(dB) >= 10.0 ? 1 : 2);
}
}

ZString FormatMilliseconds(double seconds)
{
    const double magnitude = std::fabs(seconds);
    if (!(magnitude >= 1e-10))
        return "0 ms";
    const std::int8_t decimals = magnitude >= 0.01 ? 0 : magnitude >= 0.001 ? 1 : magnitude >= 0.0001 ? 2 : 3;
    return Concat(ZString::FormatDouble(seconds * 1000.0, decimals), " ms");
}

ZString FormatSecondsFromMs(std::int32_t milliseconds, bool millisecondsForm)
{
    if (milliseconds == 0)
        return "0 s";
    const std::int64_t ms = milliseconds;
    const std::int64_t magnitude = ms < 0 ? -ms : ms;
    const std::int64_t fraction = magnitude % 1000;
    if (millisecondsForm && fraction != 0)
        return Concat(ZString::FromInteger(ms), "ms");
    // Negative counts keep their sign in front of the whole seconds ("-0,5").
    ZString text = ms < 0 ? ZString("-") : ZString();
    text.AppendWide(ZString::FromInteger(magnitude / 1000));
    if (fraction == 0)
        return Concat(text, " s");
    ZString digits = ZString::FromInteger(fraction, 10, 3, u'0');
    std::int32_t keep = digits.Length();
    while (keep > 1 && digits[keep - 1] == u'0')
        --keep;
    text.Append(u',');
    text.AppendWide(digits.Left(keep));
    return text;
}

ZString FormatPercent(double ratio) { return PercentText(ratio, "{0.1}%", "{0.2}%"); }

ZString FormatPercentSigned(double ratio) { return PercentText(ratio, "{0+.1}%", "{0+.2}%"); }

ZString FormatDecibels(double gain)
{
    if (!(gain >= 1e-10))
        return "silence";
    return Concat(DecibelNumber(gain), " dB");
}

ZString FormatDecibelValue(double gain)
{
    if (!(gain >= 1e-10))
        return "-inf";
    return DecibelNumber(gain);
}

ZString FormatFrequency(double hertz)
{
    const double magnitude = std::fabs(hertz);
    if (!(magnitude >= 9.9999e-6))
        return "0 Hz";
    if (magnitude >= 9999.9999999999)
        return Concat(ZString::FormatDouble(hertz * 0.001, 1), " kHz");
    if (magnitude >= 999.9999999999)
        return Concat(ZString::FormatDouble(hertz, 0), " Hz");
    const std::int8_t decimals = magnitude >= 99.9999999999  ? 1
                                 : magnitude >= 9.9999999999 ? 2
                                 : magnitude >= 0.9999999999 ? 3
                                                             : 4;
    return Concat(ZString::FormatDouble(hertz, decimals), " Hz");
}

ZString FormatLogFrequency(double x)
{
    constexpr double kLn10 = 2.302585092994046;
    return FormatFrequency(std::exp(x * kLn10));
}

double ParseFrequency(const ZString& text)
{
    const double value = text.ToDouble();
    return text.FindNoCase("kHz", 0) >= 0 ? value * 1000.0 : value;
}

ZString FormatNoteName(std::int32_t note)
{
    // Floor division, so negative notes continue the octaves downwards (-1 is "B-2").
    std::int64_t octave = note / 12;
    std::int32_t pitch = note % 12;
    if (pitch < 0)
    {
        pitch += 12;
        --octave;
    }
    return Concat(kNoteNames[pitch], ZString::FromInteger(octave - 1));
}

ZString FormatFrequencyAsNote(double hertz)
{
    if (!(hertz > 0.0))
        return ZString();
    const std::int64_t shifted = RoundToInt32(SemitonesFromA4(hertz) + 69.0) + kNoteShift;
    if (shifted < 0)
        return ZString();
    return Concat(kNoteNames[shifted % 12], ZString::FromInteger(shifted / 12 - 101));
}

namespace
{
// Nearest shifted note (negative when below the lowest note) and the deviation in cents.
std::int32_t NearestNote(double hertz, std::int32_t& cents)
{
    if (!(hertz > 0.0))
        return -1;
    const double a = SemitonesFromA4(hertz) + static_cast<double>(69 + kNoteShift);
    const std::int32_t b = RoundToInt32(a);
    cents = RoundToInt32((a - b) * 100.0);
    return b;
}
}

ZString FormatCents(double hertz)
{
    std::int32_t cents = 0;
    if (NearestNote(hertz, cents) < 0)
        return ZString();
    ZFormatter f("{0+} cents");
    f.AppendInteger(cents);
    return f.GetText();
}

ZString FormatFrequencyAsNoteCents(double hertz)
{
    std::int32_t cents = 0;
    const std::int32_t b = NearestNote(hertz, cents);
    if (b < 0)
        return ZString();
    ZFormatter f("{0}{1} ({2+} cents)");
    f.AppendString(kNoteNames[b % 12]).AppendInteger(b / 12 - 101).AppendInteger(cents);
    return f.GetText();
}

ZString FormatPan(double position)
{
    if (position > 0.0 && position >= 1e-10)
        return Concat(ZString::FromInteger(RoundToInt32(position * 100.0)), "% right");
    if (position < 0.0 && position <= -1e-10)
        return Concat(ZString::FromInteger(RoundToInt32(-position * 100.0)), "% left");
    return "center";
}

ZString FormatValueWithPercent(double phase)
{
    if (!(std::fabs(phase) >= 1e-10))
    {
        ZFormatter f("0{0} (0%)");
        f.AppendString(kDegreeSign);
        return f.GetText();
    }
    ZFormatter f("{0}{1} ({2.1}%)");
    f.AppendInteger(RoundToInt32(phase * 360.0)).AppendString(kDegreeSign).AppendDouble(phase * 100.0);
    return f.GetText();
}
