#pragma once
// A curve compiled into segments: the envelope shapes of the graph editors compile into it, and the dynamics
// gain stage and the curve shapes of processors evaluate it. Segment k serves the inputs x with
// end(k - 1) <= x < end(k); the first segment has no lower limit and the last one serves everything above.

#include <cstdint>
#include <memory>
#include <vector>

class ZCurveSegment
{
public:
    explicit ZCurveSegment(double endX) : endX_(endX), endFloat_(FloatAtOrAbove(endX)) {}
    virtual ~ZCurveSegment() = default;

    double GetEndX() const { return endX_; }
    // The smallest float at or above the end: for every float v, double(v) >= end exactly when v >= it (and
    // double(v) < end exactly when v < it), infinities included, NaN never; so runs are split on the floats.
    float GetEndFloat() const { return endFloat_; }
    static float FloatAtOrAbove(double x);

    // The curve's value at x. Audio thread, no allocation.
    virtual double Evaluate(double x) const = 0;
    // The curve over a run of inputs that all lie in this segment; the default evaluates sample by sample.
    virtual void EvaluateBlock(float* output, const float* input, int32_t count) const;

protected:
    // For a rebuild that overwrites its segments in place.
    void SetEndX(double endX)
    {
        endX_ = endX;
        endFloat_ = FloatAtOrAbove(endX);
    }

private:
    double endX_;
    float endFloat_;
};

// The segments in ascending order of their ends, with the place of the last evaluation. Built off the audio
// thread; evaluation allocates nothing. Not thread-safe: one reader at a time (it moves the cached place).
class ZCompiledCurve
{
public:
    void Clear();
    void Add(std::unique_ptr<ZCurveSegment> segment) { segments_.push_back(std::move(segment)); }
    int32_t GetSegmentCount() const { return int32_t(segments_.size()); }
    const ZCurveSegment& GetSegment(int32_t index) const { return *segments_[size_t(index)]; }

    int32_t GetCurrentSegment() const { return current_; }
    double GetLastX() const { return lastX_; }

    // The segment serving x, searched from the cached place (downwards when x fell below the last x, then
    // upwards); the place and x are remembered. Never beyond the last segment. Needs at least one segment.
    int32_t Locate(double x);

    // The curve at x; 0 without segments.
    double Evaluate(double x);

    // output[i] = curve(input[i]); each run of inputs inside one segment is evaluated in one call. Without
    // segments the output is zero.
    void EvaluateBlock(float* output, const float* input, int32_t count);

protected:
    // For a rebuild that reuses its segments: one to overwrite, the last one taken out (kept by the caller), room
    // for n without growing, and the cached place forgotten (as Clear does).
    ZCurveSegment& SegmentForReuse(int32_t index) { return *segments_[size_t(index)]; }
    std::unique_ptr<ZCurveSegment> PopSegment()
    {
        std::unique_ptr<ZCurveSegment> last = std::move(segments_.back());
        segments_.pop_back();
        return last;
    }
    void ReserveSegments(int32_t n) { segments_.reserve(size_t(n)); }
    int32_t GetSegmentCapacity() const { return int32_t(segments_.capacity()); }
    void ResetPlace()
    {
        lastX_ = 0.0;
        current_ = 0;
    }

private:
    std::vector<std::unique_ptr<ZCurveSegment>> segments_;
    double lastX_ = 0.0;
    int32_t current_ = 0;
};

// Evaluates a run of a compiled curve: the block form of the curve shape kernels' callers.
inline void EvaluateCurveSegments(ZCompiledCurve& curve, float* output, const float* input, int32_t count)
{
    curve.EvaluateBlock(output, input, count);
}
