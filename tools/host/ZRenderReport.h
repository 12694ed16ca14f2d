#pragma once
// The render host's results as files: a JSON report of the plug-in, the render and the impulse-response figures,
// the output as WAV (32-bit float) or FLAC (24-bit), and PNG pictures of the response (waveform, energy decay
// with its fitted lines, spectrogram).

#include "library/dsp/analysis/ZImpulseResponseAnalysis.h"
#include "tools/host/ZRenderSession.h"

#include <string>

struct ZPluginDescription
{
    std::string format;
    std::string name;
    std::string vendor;
    std::string uniqueId;
    std::string category;
    int32_t inputs = 0;
    int32_t outputs = 0;
    int32_t parameters = 0;
    int32_t latency = 0;
    int64_t tailFrames = ZHostedPlugin::kTailNotReported;
};

ZPluginDescription DescribePlugin(ZHostedPlugin& plugin);
// "not reported", "none", "endless" or "N frames".
std::string DescribeTail(int64_t tailFrames);

// The analysis of a rendered response (all output channels); throws ZException for a silent one.
ZImpulseResponseReport AnalyseRender(const ZRenderResult& render, double sampleRate);

// The decay of the tail alone: the response analysed again from skipSeconds after the onset of the whole, so that
// a dry signal or strong early reflections at the start do not bend the energy decay curve of the late part.
// False (and report untouched) when nothing is left there to analyse.
constexpr double kLateDecaySkipSeconds = 0.08;
bool AnalyseLateDecay(const ZRenderResult& render, double sampleRate, const ZImpulseResponseReport& whole,
                      double skipSeconds, ZImpulseResponseReport& report);

// The JSON text: "plugin", "render" and, when analysis is given, "impulseResponse"; with late given, its
// "lateDecay" (the tail from kLateDecaySkipSeconds after the onset).
std::string FormatReport(const ZPluginDescription& plugin, const ZRenderSettings& settings, const ZRenderResult& render,
                         const ZImpulseResponseReport* analysis, const ZImpulseResponseReport* late = nullptr);

// Writes bytes to a file; throws ZException "Cannot write <path>." on failure.
void WriteTextFile(const std::string& path, const std::string& text);
std::vector<uint8_t> ReadBinaryFile(const std::string& path);
void WriteBinaryFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Loads a WAV, AIFF, FLAC or MP3 file's channels and rate through the library's readers.
ZChannels LoadAudio(const std::string& path, double& sampleRate);
// ".flac" writes FLAC (24 bits), anything else a 32-bit float WAV.
void SaveAudio(const std::string& path, const ZChannels& channels, double sampleRate);

// The three pictures, named prefix + "-waveform.png", "-decay.png", "-spectrogram.png"; returns their paths.
std::vector<std::string> SavePictures(const std::string& prefix, const ZChannels& output, double sampleRate,
                                      const ZImpulseResponseReport& analysis);
