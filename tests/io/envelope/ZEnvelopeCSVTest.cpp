/*
 * Checks the text form of an envelope in both directions. Written turns an envelope into the exact
 * CSV text, ReadInto parses text into an envelope, and ReadError gives the message of a refused
 * text. The tests compare exact output, send random envelopes out and back in, and then try loose
 * and broken input. Refused input has to leave the points and the change counter as they were.
 */
#include "library/io/envelope/ZEnvelopeCSV.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{
std::string Written(const ZEnvelope& envelope)
{
    ZMemoryStream stream;
    ZEnvelopeCSV::Write(envelope, stream);
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetSize()));
}

int32_t ReadInto(ZEnvelope& envelope, const std::string& text, bool replace = true)
{
    ZMemoryStream stream;
    stream.Write(text.data(), int64_t(text.size()));
    // Writing leaves the position at the end of the stream, so without the seek the reader would
    // find nothing.
    stream.Seek(0, ZStream::kSeekStart);
    return ZEnvelopeCSV::Read(envelope, stream, replace);
}

// Returns an empty string when the text is accepted, which then differs from the message a case
// expects.
std::string ReadError(const std::string& text)
{
    ZEnvelope envelope;
    try
    {
        ReadInto(envelope, text);
    }
    catch (const ZException& e)
    {
        return e.GetMessage().ToUTF8String();
    }
    return {};
}

void AddCsvPoint(ZEnvelope& envelope, double x, double y) { envelope.AddPoint(new ZEnvelopePoint(x, y, 0)); }
}

TEST(ZEnvelopeCSV, WritesSixDecimalsAndCrLf)
{
    ZEnvelope envelope;
    AddCsvPoint(envelope, 0.275, 0.2);
    AddCsvPoint(envelope, 0.438, 0.5);
    AddCsvPoint(envelope, 0.775, 0.67);
    EXPECT_EQ(Written(envelope), "0.275000;0.200000\r\n0.438000;0.500000\r\n0.775000;0.670000\r\n");
    ZEnvelope line;
    line.SetLine(0, 1);
    EXPECT_EQ(Written(line), "0.000000;0.000000\r\n1.000000;1.000000\r\n");
    ZEnvelope negative;
    negative.MinY = -1;
    // Rounds to zero at six decimals and has to come out without a minus sign.
    AddCsvPoint(negative, 0.5, -0.0000004);
    AddCsvPoint(negative, 0.75, -0.25);
    EXPECT_EQ(Written(negative), "0.500000;0.000000\r\n0.750000;-0.250000\r\n");
    EXPECT_EQ(Written(ZEnvelope()), "");
}

TEST(ZEnvelopeCSV, ExportThenImportGivesThePointsBack)
{
    std::mt19937_64 random(151);
    for (int round = 0; round < 50; ++round)
    {
        ZEnvelope source;
        source.MinX = -2;
        source.MaxY = 3;
        // From 0 to 39 points, so an envelope without points can go round as well.
        const int n = int(random() % 40);
        for (int i = 0; i < n; ++i)
            AddCsvPoint(source, std::uniform_real_distribution<double>(-2, 1)(random) * 1e6 / 1e6,
                        std::uniform_real_distribution<double>(0, 3)(random));
        source.Validate();
        ZEnvelope target;
        target.MinX = -2;
        target.MaxY = 3;
        // A point that the import must remove: with it left in, the count would be n + 1.
        AddCsvPoint(target, 0.5, 0.5);
        EXPECT_EQ(ReadInto(target, Written(source)), n);
        ASSERT_EQ(target.GetPointCount(), n);
        for (int i = 0; i < n; ++i)
        {
            // Six decimals round by at most half of 0.000001, hence 5e-7.
            EXPECT_NEAR(target.GetPoint(i).x, source.GetPoint(i).x, 5e-7);
            EXPECT_NEAR(target.GetPoint(i).y, source.GetPoint(i).y, 5e-7);
            EXPECT_EQ(target.GetPoint(i).FlagsB, 0x8Cu);
            EXPECT_EQ(target.GetPoint(i).Type, 1);
        }
        // Written again, the text is the same.
        EXPECT_EQ(Written(target), Written(source));
    }
}

TEST(ZEnvelopeCSV, ReadsClampsMergesAndSkipsBlankLines)
{
    ZEnvelope envelope;
    AddCsvPoint(envelope, 0.3, 0.3);
    const int32_t counter = envelope.GetChangeCounter();
    // Four points count, the blank line does not. "2;-1" is clamped to (1, 0) and "-1e-1;1e+0" to
    // (0, 1). With replace false the point at 0.3 stays, which makes five. The last line needs no
    // line end.
    EXPECT_EQ(ReadInto(envelope, "0.5;0.7\n\n 0.1 ; 0.2 \r\n2;-1\n-1e-1;1e+0", false), 4);
    ASSERT_EQ(envelope.GetPointCount(), 5);
    const double expected[5][2] = {{0, 1}, {0.1, 0.2}, {0.3, 0.3}, {0.5, 0.7}, {1, 0}};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(envelope.GetPoint(i).x, expected[i][0]) << i;
        EXPECT_EQ(envelope.GetPoint(i).y, expected[i][1]) << i;
    }
    EXPECT_NE(envelope.GetChangeCounter(), counter);
    // The snapshot has to follow the new points too, here the four read and the one kept.
    EXPECT_EQ(envelope.GetSnapshotCount(), 5);
    // An empty file with replace leaves no points.
    EXPECT_EQ(ReadInto(envelope, ""), 0);
    EXPECT_EQ(envelope.GetPointCount(), 0);
}

TEST(ZEnvelopeCSV, AnythingElseIsRefusedWithItsLineAndChangesNothing)
{
    struct Case
    {
        std::string text;
        std::string message;
    };
    // Blank lines count in the line numbers: the third line is reported as 3 although the second
    // is empty. The quoted text leaves out the line end and is cut to 40 characters plus "...".
    // Decimal commas and tabs as separators are refused.
    const Case cases[] = {
        {"x;y\n", "Line 1 is not a point \"x;y\": 'x;y'."},
        {"0.1;0.2\n0,25;0,75\n", "Line 2 is not a point \"x;y\": '0,25;0,75'."},
        {"0.25,0.75", "Line 1 is not a point \"x;y\": '0.25,0.75'."},
        {"0.5\t0.1", "Line 1 is not a point \"x;y\": '0.5\t0.1'."},
        {"1;2\r\n\r\n0.5;0.7;0.9\r\n", "Line 3 is not a point \"x;y\": '0.5;0.7;0.9'."},
        {"nan;1", "Line 1 is not a point \"x;y\": 'nan;1'."},
        {"1e999;1", "Line 1 is not a point \"x;y\": '1e999;1'."},
        {"1e;1", "Line 1 is not a point \"x;y\": '1e;1'."},
        {".;1", "Line 1 is not a point \"x;y\": '.;1'."},
        {"1;", "Line 1 is not a point \"x;y\": '1;'."},
        {std::string(100, '7') + "x;1", "Line 1 is not a point \"x;y\": '" + std::string(40, '7') + "...'."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadError(c.text), c.message) << c.text;
    ZEnvelope envelope;
    envelope.SetLine(0.2, 0.8);
    const int32_t counter = envelope.GetChangeCounter();
    // The first line is valid, so a reader that added points while parsing would leave three here.
    EXPECT_THROW(ReadInto(envelope, "0.1;0.1\nbad\n"), ZException);
    EXPECT_EQ(envelope.GetPointCount(), 2);
    EXPECT_EQ(envelope.GetPoint(0).y, 0.2);
    EXPECT_EQ(envelope.GetChangeCounter(), counter);
}
