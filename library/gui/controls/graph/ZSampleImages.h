#pragma once
// Pictures of a sample buffer: its waveform (lines through the samples, or one minimum-to-maximum span per pixel
// when there are more samples than pixels) and its spectrogram (time against 1024 logarithmic bands from 20 Hz to
// 20 kHz, the level in dB as a colour of a five-stop palette). The graph items of sample editors and analysers draw
// them into their bitmaps, and may wrap one channel in a borrowed buffer to show it alone.
//
//   ZSpectrogramSettings settings;  // one per view: its render tasks are kept
//   settings.floor = -140.0, settings.ceiling = 0.0;
//   RenderSampleSpectrogram(settings, sample, bitmap);
//
// The waveform renders on the calling thread; the spectrogram spreads its lines over the shared worker pool and
// returns when every line is drawn. A settings object serves one caller at a time.
#include "library/core/ZColor.h"
#include "library/gui/draw/ZDrawTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZBitmap;
class ZSampleBuffer;
class ZSpectrogramTask;

// The waveform's value scales.
enum class ZWaveformScale : int32_t
{
    Linear = 0,
    Magnitude = 1,
    Square = 2,
    Log80dB = 3,
    Log120dB = 4,
};

// Samples first .. last (inside the buffer) of every channel over each other, even channels in one colour and odd
// ones in the other. bottom and top are the values at the far and the near edge of the value axis (the bottom row
// and the top row; with vertical, time runs upwards and top is the left column). An empty buffer draws nothing.
// Throws "Bitmap is not initialized." for a bitmap without pixels.
void RenderSampleWaveform(const ZSampleBuffer& sample, ZBitmap& bitmap, bool vertical, int32_t first, int32_t last,
                          double bottom, double top, ZColor evenChannels, ZColor oddChannels, ZWaveformScale scale);

// One anti-aliased line, clipped to the bitmap's clip rectangle, blended as the waveform blends; every pixel's alpha
// is raised to at least the coverage bound times its coverage.
void DrawAntialiasedLine(ZBitmap& bitmap, ZPoint from, ZPoint to, ZColor color, uint8_t coverageBound);

class ZSpectrogramSettings
{
public:
    ZSpectrogramSettings();
    ~ZSpectrogramSettings();
    ZSpectrogramSettings(const ZSpectrogramSettings&) = delete;
    ZSpectrogramSettings& operator=(const ZSpectrogramSettings&) = delete;

    // 0: time along x; otherwise time runs upwards along y.
    int32_t vertical = 0;
    int32_t firstSample = 0;
    int32_t lastSample = 2147483647;
    // The part of the 1024-band axis shown, as fractions.
    double low = 0.0;
    double high = 1.0;
    // The dB shown as the lowest and the highest level.
    double floor = -140.0;
    double ceiling = 0.0;
    // Colours of the levels 0, 0.2, 0.4, 0.6 and 0.8 up (0xAARRGGBB).
    uint32_t palette[5] = {0x00000000u, 0xFF143C78u, 0xFFBE6E00u, 0xFFFFBE00u, 0xFFFFFFFFu};

    // The render tasks, made by the first render (max(1, hardware threads - 1); one below three threads).
    int32_t GetTaskCount() const { return int32_t(tasks_.size()); }
    // The lines of task index among tasks over lines lines (first, end exclusive).
    static void TaskLines(int32_t lines, int32_t tasks, int32_t index, int32_t& first, int32_t& end);
    // How many tasks a machine with that many hardware threads renders with.
    static int32_t TaskCountFor(int32_t hardwareThreads);
    // The FFT size a rate asks for: the power of two nearest to 0.0853 s of samples (4096 at 48 kHz).
    static int32_t FFTSizeFor(double sampleRate);

private:
    friend void RenderSampleSpectrogram(ZSpectrogramSettings& settings, const ZSampleBuffer& sample, ZBitmap& bitmap);
    std::vector<std::unique_ptr<ZSpectrogramTask>> tasks_;
};

// The spectrogram of channel 0 over the whole bitmap: low frequencies at the bottom (or on the left when
// vertical). An empty buffer fills the bitmap with transparent black. Throws "Bitmap is not initialized." for a
// bitmap without pixels.
void RenderSampleSpectrogram(ZSpectrogramSettings& settings, const ZSampleBuffer& sample, ZBitmap& bitmap);
