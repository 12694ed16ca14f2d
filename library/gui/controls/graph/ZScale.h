#pragma once
// Scales: the tick-label set of one axis. A builder fills the labels once (percent, integer, linear with a unit,
// decibel, logarithmic frequency, time, bars and beats), each at a position from 0 (start of the axis) to 1 (its
// end) with an importance (0 most important; above 3 never shown); `LayoutLabels` then lays them out again at
// every paint, keeping as many as fit without overlapping and preferring the more important ones. A scale knows
// nothing about values: what a position stands for belongs to its owner.
//
// GUI thread only. The scale's lock serialises a layout against a rebuild.

#include "library/core/strings/ZString.h"
#include "library/core/threads/ZLock.h"
#include "library/gui/draw/ZDrawTypes.h"
#include "library/gui/text/ZCaption.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZDrawer;

struct ZScaleLabel
{
    ZScaleLabel() = default;
    ZScaleLabel(double labelPosition, const ZCaption& labelCaption, int8_t labelImportance)
        : caption(labelCaption), position(labelPosition), importance(labelImportance)
    {
    }

    ZCaption caption;
    // After layout: the pixel along the axis (flipped for vertical axes).
    double pixel = 0.0;
    double position = 0.0;
    // After layout: the position within the part of the scale in view.
    double viewPosition = 0.0;
    // After layout: the caption's width (horizontal axis) or height (vertical axis); 0 with labels hidden.
    int32_t extent = 0;
    ZRect rectangle{0, 0, -1, -1};
    int8_t importance = 0;
};

// A tick that lost its text.
struct ZScaleTick
{
    double pixel = 0.0;
    double position = 0.0;
};

// One layout's result, owned by the caller and reused between paints: the caller empties `labels` before each
// layout, which appends to it and replaces `ticks`.
struct ZScaleLayout
{
    std::vector<ZScaleLabel> labels;
    std::vector<ZScaleTick> ticks;
};

struct ZScaleLayoutOptions
{
    // Minimum free pixels between two placed labels.
    int32_t gap = 4;
    // Clear: no caption is measured and every extent is 0.
    bool showLabels = true;
};

enum class ZScaleOrientation : int32_t
{
    Horizontal = 1,
    Vertical = 2,
};

class ZScale
{
public:
    // "No font": the captions keep their own.
    static constexpr int32_t kKeepFont = -1;
    // "No limit" of a time scale.
    static constexpr double kNoTimeLimit = 1.7e308;

    ZScale() = default;
    ZScale(const ZScale&) = delete;
    ZScale& operator=(const ZScale&) = delete;
    virtual ~ZScale() = default;

    // Built scales.
    static std::unique_ptr<ZScale> ZScaleLinear(double min, double max, int32_t period, const ZString& unit);
    static std::unique_ptr<ZScale> CreateDecibelScale(int32_t topDecibels);
    static std::unique_ptr<ZScale> CreateDecibelScaleLinear(int32_t topDecibels);
    static std::unique_ptr<ZScale> CreateFrequencyScale(int32_t minHz, int32_t maxHz);
    static std::unique_ptr<ZScale> CreateBarScale();

    // Rebuilders: each replaces the labels.
    void CreatePercentScale(int32_t min, int32_t max, int32_t period);
    void CreateIntegerScale(int32_t first, int32_t last, int32_t period);
    // Labels from first while below end, then an empty label at the end of the axis.
    void CreateIntegerScaleWithEnd(int32_t first, int32_t end, int32_t period);
    void CreateLinearScale(double min, double max, int32_t period, const ZString& unit);
    void CreateTimeScale(double startSeconds, double endSeconds, double periodSeconds, double limitSeconds);
    void FillDecibelScale(int32_t topDecibels);
    void FillDecibelScaleLinear(int32_t topDecibels);
    void FillFrequencyScale(int32_t minHz, int32_t maxHz);
    void FillBarScale();

    // The divisors a period's labels are ranked by, and the step between labels.
    static void GetStepDivisors(int32_t period, int32_t& divisor1, int32_t& divisor2, int32_t& step);

    void ClearLabels(bool freeStorage);

    // Lays the labels out along the axis for the part of the scale from viewStart to viewEnd (0 and 1 for the
    // whole axis); font is a font slot given to every measured caption, or kKeepFont. Appends the placed labels
    // to layout.labels and replaces layout.ticks. Returns whether the labels are worth drawing (false without
    // labels).
    virtual bool LayoutLabels(ZDrawer& drawer, const ZRect& axis, ZScaleOrientation orientation, ZScaleLayout& layout,
                              const ZScaleLayoutOptions& options, double viewStart, double viewEnd, int32_t font);

    // The labels in builder order (read under no lock: GUI thread only, like every rebuild).
    const std::vector<ZScaleLabel>& GetLabels() const { return labels_; }

private:
    void AddLabel(double position, const ZString& text, int32_t importance);
    void AddRanked(double position, const ZString& text, int32_t value, int32_t period, int32_t divisor1,
                   int32_t divisor2);

    ZLock lock_;
    std::vector<ZScaleLabel> labels_;
    // The labels placed in the running layout, by label index in pixel order (kept between layouts).
    std::vector<int32_t> placed_;
};
