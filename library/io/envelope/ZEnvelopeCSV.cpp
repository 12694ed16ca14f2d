/*
 * Converts envelope points to text lines and back. Reading has two phases: each line is parsed
 * into a local vector with no lock held, and the envelope is locked and changed only once the
 * whole stream has passed, so a refused line throws before a point is touched. Number syntax is
 * checked by hand first, then the string's own conversion supplies the value. Writing keeps the
 * lock for its whole loop, stream output included.
 */
#include "library/io/envelope/ZEnvelopeCSV.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZStream.h"
#include "library/core/strings/ZFormatter.h"
#include "library/core/threads/ZLock.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
bool IsCsvBlank(char16_t c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsCsvDigit(char16_t c) { return c >= '0' && c <= '9'; }

// A decimal number and nothing else: sign, digits with at most one '.', an exponent.
bool ReadCsvNumber(const ZString& line, int32_t from, int32_t to, double& value)
{
    while (from < to && IsCsvBlank(line[from]))
        ++from;
    while (to > from && IsCsvBlank(line[to - 1]))
        --to;
    int32_t i = from;
    if (i < to && (line[i] == '-' || line[i] == '+'))
        ++i;
    int32_t digits = 0;
    while (i < to && IsCsvDigit(line[i]))
        ++i, ++digits;
    if (i < to && line[i] == '.')
        for (++i; i < to && IsCsvDigit(line[i]); ++i)
            ++digits;
    // "5." and ".5" pass, while a lone "-" or "." has no digit and fails.
    if (digits == 0)
        return false;
    if (i < to && (line[i] == 'e' || line[i] == 'E'))
    {
        ++i;
        if (i < to && (line[i] == '-' || line[i] == '+'))
            ++i;
        int32_t exponent = 0;
        while (i < to && IsCsvDigit(line[i]))
            ++i, ++exponent;
        if (exponent == 0)
            return false;
    }
    // Leftover characters refuse the field: "1,5" stops at the comma instead of being read as 1.
    if (i != to)
        return false;
    value = line.Mid(from, to - from).ToDouble();
    // Valid syntax does not bound the size: 1e999 is well formed but has no finite double.
    return std::isfinite(value);
}

[[noreturn]] void RefuseCsvLine(int32_t lineNumber, const ZString& line)
{
    ZFormatter f("Line {0} is not a point \"x;y\": '{1}'.");
    f.AppendInteger(lineNumber);
    f.AppendString(line.Length() > 40 ? line.Left(40) + ZString("...") : line);
    throw ZExceptionFromFormatter(ZString(), f, kErrorGeneral);
}
}

void ZEnvelopeCSV::Write(const ZEnvelope& envelope, ZStream& stream)
{
    const ZLockGuard guard = ZLockGuard::Wait(envelope.GetLock());
    // Also drops the sign of a tiny negative: -2e-7 becomes plain 0.0.
    auto value = [](double v) { return std::fabs(v) < 1e-6 ? 0.0 : v; };
    for (int32_t i = 0; i < envelope.GetPointCount(); ++i)
    {
        const ZEnvelopePoint& point = envelope.GetPoint(i);
        ZFormatter f("{0.6};{1.6}");
        f.AppendDouble(value(point.x));
        f.AppendDouble(value(point.y));
        stream.WriteLine(f.GetText());
    }
}

int32_t ZEnvelopeCSV::Read(ZEnvelope& envelope, ZStream& stream, bool replace)
{
    std::vector<std::pair<double, double>> read;
    ZString line;
    // The counter advances on skipped blank lines too, so a refusal names the line's position in
    // the stream.
    for (int32_t lineNumber = 1; ZStream::ReadLineInto(stream, line); ++lineNumber)
    {
        int32_t end = line.Length();
        while (end > 0 && IsCsvBlank(line[end - 1]))
            --end;
        if (end == 0)
            continue;
        // The first ';' splits the line. In "1;2;3" the second one lands in the y field, which
        // then fails as a number.
        const int32_t separator = line.Find(u';', 0);
        double x = 0, y = 0;
        if (separator < 0 || !ReadCsvNumber(line, 0, separator, x) || !ReadCsvNumber(line, separator + 1, end, y))
            RefuseCsvLine(lineNumber, line);
        read.emplace_back(x, y);
    }

    const ZLockGuard guard = ZLockGuard::Wait(envelope.GetLock());
    if (replace)
    {
        envelope.ClearPoints();
        envelope.AdvanceChangeCounter();
    }
    for (const auto& [x, y] : read)
    {
        // With a range of 0 to 1, an x of 1.2 is stored as 1 rather than refused.
        auto* point = new ZEnvelopePoint(std::max(envelope.MinX, std::min(envelope.MaxX, x)),
                                         std::max(envelope.MinY, std::min(envelope.MaxY, y)), 0);
        envelope.AddPoint(point);
    }
    envelope.SortPoints();
    envelope.Update();
    return int32_t(read.size());
}
