#pragma once
// The analyser's time-frequency view: the recent history of one curve slot's display spectrum as an image,
// frequency across and time downward, one pixel row per analysis frame coloured through the analyser's colour
// map. Rows are captured when the analysis announces a frame and queued (at most 256 between two paints); the
// paint moves them into a circular history of one row per plot row, renders each new row once into a strip of 64
// rows and copies the strips so that the oldest row is at the top. A change of look (plot size, zoom, tilt, gain,
// smoothing range, level floor, colour map) renders the whole history again.
//
// Threads: OnSpectrum runs on the analysing thread (the editor's tick here) and takes the sonogram's lock; the
// paint takes it only to hand the queued rows over. Everything else is the GUI thread's.

#include "library/core/threads/ZLock.h"
#include "library/dsp/analysis/ZSpectrumSource.h"
#include "library/gui/analysers/ZAnalyzerCurve.h"
#include "library/gui/draw/ZBitmap.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZSonogram : public ZAnalyzerCurve, public ZSpectrumListener
{
public:
    static constexpr int32_t kStripRows = 64;
    static constexpr int32_t kMaxPending = 256;

    ZSonogram();
    ~ZSonogram() override;

    // Forgets the history, the strips and the queued rows: a switched-on sonogram starts empty.
    void Reset();
    // Queues the bound slot's current display spectrum (nothing before the first paint; dropped with 256
    // queued). Analysing thread; grows the row pool up to 256 rows, then allocates nothing.
    void OnSpectrum(ZSpectrumSource& source) override;
    // The slot's display spectrum of the bound source.
    void FetchSpectrum(float* dst) override;
    // Rows are processed when rendered.
    void ProcessCurve(float*) override {}
    void Normalize() override {}
    float Update() override { return 0.0f; }
    // Hands the queued rows over, renders the new ones (all of them after a change of look) and copies them onto
    // the plot, leaving its rightmost column.
    void Paint(ZGraphItemHost& graph, ZDrawer& drawer) override;

    void SetSource(ZSpectrumSource* source, int32_t slot)
    {
        source_ = source;
        slot_ = slot;
    }
    int32_t GetHistoryLength() const { return historyLength_; }
    int32_t GetWriteIndex() const { return writeIndex_; }
    int32_t GetPendingCount() const { return pendingCount_; }
    int32_t GetStripCount() const { return int32_t(strips_.size()); }
    const ZBitmap& GetStrip(int32_t index) const { return *strips_[size_t(index)]; }
    const float* GetHistoryRow(int32_t row) const { return history_[size_t(row)].get(); }
    // How many rows were rendered since construction (a test's window on the re-rendering rule).
    int64_t GetRenderedRows() const { return renderedRows_; }

private:
    struct Look
    {
        double slope = 0, gain = 0, smoothMin = 0, smoothMax = 0, xMin = 0, xMax = 0, floor = 0;
        int32_t width = 0;
        uint32_t stops[5] = {~0u, ~0u, ~0u, ~0u, ~0u};
    };
    void CreateBitmap(int32_t row, const ZRect& plot, double xMin, double xMax);

    std::vector<std::unique_ptr<float[]>> history_;
    std::vector<std::unique_ptr<ZBitmap>> strips_;
    std::atomic<int32_t> historyLength_{0};
    int32_t writeIndex_ = 0;
    int32_t renderIndex_ = 0;
    ZLock lock_;
    std::vector<std::unique_ptr<float[]>> pending_;
    int32_t pendingCount_ = 0;
    Look look_;
    ZSpectrumSource* source_ = nullptr;
    int32_t slot_ = 0;
    int64_t renderedRows_ = 0;
};
