/*
 * Turns a finished render into text and files. FormatReport passes the plug-in's description, the
 * render figures and up to two analyses through the small Json writer into one string, which
 * WriteTextFile can put on disk. AnalyseLateDecay needs the report of the whole response first,
 * because it counts its starting point from the onset found there. SaveAudio hands a buffer to the
 * FLAC writer or builds a WAV image byte by byte, and LoadAudio brings a file back as channels of
 * floats.
 */
#include "tools/host/ZRenderReport.h"

#include "library/core/ZException.h"
#include "library/io/audiofile/ZAudioFileLoader.h"
#include "library/io/audiofile/ZFLACCodec.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "library/io/streams/ZFileStream.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace
{
// Raises the file helpers' errors as ZException with kErrorInvalidData. Being noreturn, it ends
// the path, so the code after a failed test needs no else.
[[noreturn]] void Fail(const std::string& text)
{
    throw ZException(ZString::FromCString(text.c_str()), kErrorInvalidData);
}

// A small JSON writer: objects and arrays with commas placed for the caller.
class Json
{
public:
    std::string Text() const { return out_.str(); }

    Json& Open(const char* key, char bracket)
    {
        Key(key);
        out_ << bracket;
        // Set only after Key has placed the comma that belongs to the container itself; from here
        // on it speaks for the items inside.
        first_ = true;
        ++depth_;
        return *this;
    }
    Json& Close(char bracket)
    {
        // The depth drops before the line break, so the closing bracket lines up with the line
        // that opened the container.
        --depth_;
        Newline();
        out_ << bracket;
        // The closed container was itself an item, so the next sibling needs a comma, even if
        // nothing was written between the brackets.
        first_ = false;
        return *this;
    }
    Json& Number(const char* key, double value)
    {
        Key(key);
        // JSON has no NaN or infinity, so these become null. FormatReport relies on this and
        // passes NAN for a figure that does not hold. Finite values keep six significant digits:
        // 0.123456789 is written as 0.123457.
        if (std::isfinite(value))
        {
            char text[32];
            std::snprintf(text, sizeof(text), "%.6g", value);
            out_ << text;
        }
        else
            out_ << "null";
        return *this;
    }
    Json& Integer(const char* key, int64_t value)
    {
        Key(key);
        out_ << value;
        return *this;
    }
    Json& Bool(const char* key, bool value)
    {
        Key(key);
        out_ << (value ? "true" : "false");
        return *this;
    }
    Json& String(const char* key, const std::string& value)
    {
        Key(key);
        out_ << '"';
        for (const char c : value)
        {
            if (c == '"' || c == '\\')
                out_ << '\\' << c;
            else if (uint8_t(c) < 0x20)
            {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\u%04x", unsigned(uint8_t(c)));
                out_ << escaped;
            }
            else
                out_ << c;
        }
        out_ << '"';
        return *this;
    }

private:
    // Runs before each value and each opening bracket. A null key is for array elements and the
    // root object. The key is written without escaping, so it must not contain quotes, backslashes
    // or control characters.
    void Key(const char* key)
    {
        if (!first_)
            out_ << ',';
        // At depth 0 there is no line break, so the text begins directly with the root's bracket.
        if (depth_ > 0)
            Newline();
        first_ = false;
        if (key != nullptr)
            out_ << '"' << key << "\": ";
    }
    void Newline()
    {
        out_ << '\n';
        for (int32_t i = 0; i < depth_; ++i)
            out_ << "  ";
    }

    std::ostringstream out_;
    bool first_ = true;
    int32_t depth_ = 0;
};

// An invalid fit still gets its object with the same fields, so the layout does not change; its
// "seconds" is null, and the other figures are written as they stand.
void WriteFit(Json& json, const char* key, const ZDecayFit& fit)
{
    json.Open(key, '{');
    json.Bool("valid", fit.valid);
    json.Number("seconds", fit.valid ? fit.reverbTimeSeconds : NAN);
    json.Number("fromDb", fit.fromDb).Number("toDb", fit.toDb);
    json.Number("startSeconds", fit.startSeconds).Number("endSeconds", fit.endSeconds);
    json.Number("slopeDbPerSecond", fit.slopeDbPerSecond).Number("interceptDb", fit.interceptDb);
    json.Number("correlation", fit.correlation);
    json.Close('}');
}

// Appends the low 16 bits with the low byte first, as RIFF files want it: 0x1234 becomes 34 12.
// Shifting makes this independent of the host's byte order.
void PutU16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    // Low half first, so that 0x11223344 comes out as 44 33 22 11.
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}
}

// Takes a snapshot: latency and tail are what the plug-in answers at the moment of the call.
ZPluginDescription DescribePlugin(ZHostedPlugin& plugin)
{
    ZPluginDescription d;
    d.format = plugin.GetFormat();
    d.name = plugin.GetName();
    d.vendor = plugin.GetVendor();
    d.uniqueId = plugin.GetUniqueId();
    d.category = plugin.GetCategory();
    d.inputs = plugin.GetInputCount();
    d.outputs = plugin.GetOutputCount();
    d.parameters = plugin.GetParameterCount();
    d.latency = plugin.GetLatency();
    d.tailFrames = plugin.GetTailFrames();
    return d;
}

std::string DescribeTail(int64_t tailFrames)
{
    // The named constants are compared before the sign, so each gets its own word whatever its
    // value. Anything else at or below zero counts as not reported.
    if (tailFrames == ZHostedPlugin::kTailNone)
        return "none";
    if (tailFrames == ZHostedPlugin::kTailEndless)
        return "endless";
    if (tailFrames <= 0)
        return "not reported";
    return std::to_string(tailFrames) + " frames";
}

namespace
{
// The analysis of the rendered output from frame start on.
ZImpulseResponseReport AnalyseFrom(const ZRenderResult& render, double sampleRate, int64_t start)
{
    // The pointers lead into render.output without copying, shifted by start. The frame count
    // comes from the first channel, so the others must be at least as long, and start must lie
    // between 0 and that length.
    std::vector<const float*> channels;
    for (const auto& channel : render.output)
        channels.push_back(channel.data() + start);
    const int64_t frames = render.output.empty() ? 0 : int64_t(render.output[0].size());
    return ZImpulseResponseAnalysis::Analyse(channels.data(), int32_t(channels.size()), frames - start, sampleRate);
}
}  // namespace

ZImpulseResponseReport AnalyseRender(const ZRenderResult& render, double sampleRate)
{
    return AnalyseFrom(render, sampleRate, 0);
}

bool AnalyseLateDecay(const ZRenderResult& render, double sampleRate, const ZImpulseResponseReport& whole,
                      double skipSeconds, ZImpulseResponseReport& report)
{
    const int64_t frames = render.output.empty() ? 0 : int64_t(render.output[0].size());
    // The onset is a frame index into this same render, so whole must come from it at the same
    // rate. With an onset at frame 4800, a skip of 0.08 s and 48000 Hz, start is 4800 + 3840 =
    // 8640.
    const int64_t start = whole.onsetFrame + int64_t(std::llround(skipSeconds * sampleRate));
    // Also covers a render without outputs, where frames is 0, as long as start is not negative.
    if (start >= frames)
        return false;
    try
    {
        // The assignment happens only once the analysis has returned, so an exception leaves the
        // caller's report as it was.
        report = AnalyseFrom(render, sampleRate, start);
    }
    catch (const ZException&)
    {
        return false;  // silent from there on
    }
    return true;
}

std::string FormatReport(const ZPluginDescription& plugin, const ZRenderSettings& settings, const ZRenderResult& render,
                         const ZImpulseResponseReport* analysis, const ZImpulseResponseReport* late)
{
    Json json;
    json.Open(nullptr, '{');
    json.Open("plugin", '{');
    json.String("format", plugin.format).String("name", plugin.name).String("vendor", plugin.vendor);
    json.String("uniqueId", plugin.uniqueId).String("category", plugin.category);
    json.Integer("inputs", plugin.inputs).Integer("outputs", plugin.outputs).Integer("parameters", plugin.parameters);
    json.Integer("latencyFrames", plugin.latency).String("tail", DescribeTail(plugin.tailFrames));
    // Negative tail values are clamped to 0 here; the text in "tail" is what tells the cases
    // apart.
    json.Integer("tailFramesReported", std::max<int64_t>(plugin.tailFrames, 0));
    json.Close('}');

    json.Open("render", '{');
    json.Number("sampleRate", settings.sampleRate);
    json.Integer("blockSize", settings.blockSize);
    // A minBlock below 1 means a fixed block size in RenderThrough, so the smallest size is then
    // the block size itself.
    json.Integer("minBlockSize", settings.minBlock >= 1 ? settings.minBlock : settings.blockSize);
    json.Integer("blocks", render.blocks);
    json.Integer("frames", render.output.empty() ? 0 : int64_t(render.output[0].size()));
    json.Number("seconds", render.audioSeconds).Number("cpuSeconds", render.cpuSeconds);
    json.Number("realTimeFactor", render.realTimeFactor);
    json.Close('}');

    if (analysis != nullptr)
    {
        const ZImpulseResponseReport& r = *analysis;
        json.Open("impulseResponse", '{');
        json.Number("onsetSeconds", double(r.onsetFrame) / r.sampleRate);
        json.Number("peakDb", r.peakDb).Number("noiseFloorDb", r.noiseFloorDb);
        json.Number("decayRangeDb", r.decayRangeDb).Number("truncationSeconds", r.truncationSeconds);
        // A reverberation time that is not positive stands for no result and becomes null, as do
        // the band figures below whose fit is invalid.
        json.Number("rt60Seconds", r.reverbTimeSeconds > 0 ? r.reverbTimeSeconds : NAN);
        WriteFit(json, "edt", r.edt);
        WriteFit(json, "t20", r.t20);
        WriteFit(json, "t30", r.t30);
        json.Number("c50Db", r.c50Db).Number("c80Db", r.c80Db);
        json.Open("dcLevel", '[');
        for (const double dc : r.dcLevel)
            json.Number(nullptr, dc);
        json.Close(']');
        json.Number("tailCrossCorrelation", r.hasCrossCorrelation ? r.tailCrossCorrelation : NAN);
        json.Open("octaveBands", '[');
        for (const ZOctaveBandDecay& band : r.bands)
        {
            json.Open(nullptr, '{');
            json.Number("centreHz", band.centreHz);
            json.Number("rt60Seconds", band.reverbTimeSeconds > 0 ? band.reverbTimeSeconds : NAN);
            json.Number("edtSeconds", band.edt.valid ? band.edt.reverbTimeSeconds : NAN);
            json.Number("t20Seconds", band.t20.valid ? band.t20.reverbTimeSeconds : NAN);
            json.Number("t30Seconds", band.t30.valid ? band.t30.reverbTimeSeconds : NAN);
            json.Close('}');
        }
        json.Close(']');
        // The build-up of the density: where it stands at 50, 100 and 200 ms, when it turned into a smooth tail
        // (the 50 ms mean at 0.9 or more), and the profile every 50 ms.
        json.Open("echoDensityAt", '[');
        for (const double seconds : {0.05, 0.1, 0.2})
        {
            json.Open(nullptr, '{');
            json.Number("seconds", seconds)
                .Number("density", ZImpulseResponseAnalysis::EchoDensityAt(r.echoDensity, seconds));
            json.Close('}');
        }
        json.Close(']');
        // A negative rise time means that the threshold was not reached; 0 is a real result and is
        // kept.
        json.Number("echoDensityRiseSeconds", r.echoDensityRiseSeconds >= 0.0 ? r.echoDensityRiseSeconds : NAN);
        json.Open("echoDensity", '[');
        for (size_t i = 0; i < r.echoDensity.size(); i += 5)
        {
            json.Open(nullptr, '{');
            json.Number("seconds", r.echoDensity[i].timeSeconds).Number("density", r.echoDensity[i].density);
            json.Close('}');
        }
        json.Close(']');
        json.Close('}');
    }
    if (late != nullptr)
    {
        const ZImpulseResponseReport& r = *late;
        json.Open("lateDecay", '{');
        // This is the constant, not a value from the report, so it describes a late report made
        // with kLateDecaySkipSeconds as its skip.
        json.Number("fromSeconds", kLateDecaySkipSeconds);
        json.Number("decayRangeDb", r.decayRangeDb);
        WriteFit(json, "t20", r.t20);
        WriteFit(json, "t30", r.t30);
        json.Open("octaveBands", '[');
        for (const ZOctaveBandDecay& band : r.bands)
        {
            json.Open(nullptr, '{');
            json.Number("centreHz", band.centreHz);
            json.Number("t20Seconds", band.t20.valid ? band.t20.reverbTimeSeconds : NAN);
            json.Number("t30Seconds", band.t30.valid ? band.t30.reverbTimeSeconds : NAN);
            json.Close('}');
        }
        json.Close(']');
        json.Close('}');
    }
    json.Close('}');
    return json.Text() + "\n";
}

void WriteTextFile(const std::string& path, const std::string& text)
{
    // Going through the binary writer keeps line feeds as they are on platforms whose text mode
    // would expand them.
    WriteBinaryFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> ReadBinaryFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        Fail("Cannot read " + path + ".");
    // The stream buffer iterators copy the bytes unformatted, so whitespace is kept; an empty file
    // gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteBinaryFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // If the file could not be opened, the stream is already in a failed state and write does
    // nothing, so this test after the write catches that case too.
    if (!file)
        Fail("Cannot write " + path + ".");
}

ZChannels LoadAudio(const std::string& path, double& sampleRate)
{
    ZSampleBuffer buffer;
    LoadAudioFile(buffer, ZString::FromCString(path.c_str()));
    ZChannels channels(size_t(buffer.GetChannelCount()));
    for (int32_t c = 0; c < buffer.GetChannelCount(); ++c)
    {
        const float* samples = buffer.GetChannel(c);
        // The buffer keeps its gain apart from the samples. It is multiplied in here, because the
        // returned channels have nowhere to carry it.
        const float gain = buffer.GetGain();
        channels[size_t(c)].resize(size_t(buffer.GetLength()));
        for (int32_t i = 0; i < buffer.GetLength(); ++i)
            channels[size_t(c)][size_t(i)] = samples[i] * gain;
    }
    sampleRate = buffer.GetSampleRate();
    return channels;
}

// The first channel sets the length for both formats, so the other channels must hold at least as
// many frames.
void SaveAudio(const std::string& path, const ZChannels& channels, double sampleRate)
{
    const uint32_t count = uint32_t(channels.size());
    const uint32_t frames = channels.empty() ? 0 : uint32_t(channels[0].size());
    // Five characters are just enough for ".flac". A shorter path leaves the string empty and so
    // leads to WAV, while "take.FLAC" matches after the lowering below.
    std::string extension = path.size() >= 5 ? path.substr(path.size() - 5) : std::string();
    // The cast to uint8_t is required: std::tolower is undefined for negative values other than
    // EOF, which a signed char can hold.
    for (char& c : extension)
        c = char(std::tolower(uint8_t(c)));
    const bool flac = extension == ".flac";
    if (flac)
    {
        ZSampleBuffer buffer;
        buffer.Prepare(int32_t(count), sampleRate, int32_t(frames), true);
        buffer.SetBitDepth(24);
        for (uint32_t c = 0; c < count; ++c)
            std::memcpy(buffer.GetChannel(int32_t(c)), channels[c].data(), frames * sizeof(float));
        ZFileStream stream(ZString::FromCString(path.c_str()), ZFileStream::kWrite | ZFileStream::kCreate);
        SaveFLAC(buffer, stream);
        return;
    }
    // RIFF WAVE, format 3 (IEEE float), 32 bits, interleaved; a non-PCM format carries cbSize and a fact chunk.
    const uint32_t dataBytes = frames * count * 4;
    std::vector<uint8_t> bytes;
    // 58 is the size of everything before the samples: 8 bytes for the RIFF tag and its size, then
    // the 50 that the size field below counts.
    bytes.reserve(58 + dataBytes);
    const auto tag = [&bytes](const char* text)
    {
        for (int32_t i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(text[i]));
    };
    tag("RIFF");
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 26 for the fmt chunk (8 + 18), 12
    // for the fact chunk (8 + 4), 8 for the data header, then the samples. A change to any chunk
    // must be carried over here.
    PutU32(bytes, 4 + 26 + 12 + 8 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    PutU32(bytes, 18);
    PutU16(bytes, 3);
    PutU16(bytes, count);
    // Adding 0.5 rounds to the nearest whole rate, so 44099.7 is stored as 44100.
    PutU32(bytes, uint32_t(sampleRate + 0.5));
    // Bytes per second, then bytes per frame: stereo at 48000 Hz gives 384000 and 8.
    PutU32(bytes, uint32_t(sampleRate + 0.5) * count * 4);
    PutU16(bytes, count * 4);
    PutU16(bytes, 32);
    PutU16(bytes, 0);
    tag("fact");
    PutU32(bytes, 4);
    // The fact chunk counts frames per channel, not samples over all channels.
    PutU32(bytes, frames);
    tag("data");
    PutU32(bytes, dataBytes);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < count; ++c)
        {
            uint32_t word;
            // Copies the float's bit pattern rather than converting its value, so that PutU32 can
            // write it with the low byte first.
            std::memcpy(&word, &channels[c][i], 4);
            PutU32(bytes, word);
        }
    WriteBinaryFile(path, bytes);
}
