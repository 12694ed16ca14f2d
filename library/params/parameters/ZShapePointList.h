#pragma once
// ZShapePointList: the points of one envelope as host parameters, four per point (x, y, curvature,
// smoothing), registered under the block's name. Writers (host automation, the editor) take the
// envelope's lock; processing reads the envelope's snapshot without it.

#include "library/core/containers/ZArray.h"
#include "library/io/envelope/ZEnvelope.h"
#include "library/params/host/ZAudioPluginBase.h"

#include <cstdint>

class ZShapePointList;

// One coordinate of one point, as a parameter. Immediate: a host change writes the envelope at once.
class ZShapePointParameter : public ZParameter
{
public:
    ZShapePointParameter(ZShapePointList& list, int32_t index);

    bool SetNormalized(double x) override;
    double GetNormalized() const override;
    // The snapshot's value: what processing hears.
    double GetEffectiveNormalized() const override;
    double GetDefaultNormalized() const override { return 0; }
    ZString NormalizedToText(double x) const override;

    int32_t GetIndex() const { return index_; }

private:
    ZShapePointList& list_;
    int32_t index_;
};

class ZShapePointList : public ZWatchList, public ZParameterProvider
{
public:
    static constexpr int32_t kCoordinates = 4;

    // An inactive block (no envelope, no points).
    ZShapePointList() = default;
    // Exposes the first pointCount points (at most the snapshot's 32) of envelope, which must outlive the block.
    ZShapePointList(ZEnvelope* envelope, const ZString& name, int32_t pointCount);
    ~ZShapePointList() override;

    // Sets the envelope and creates the point parameters (a block is set up once).
    void Setup(ZEnvelope* envelope, const ZString& name, int32_t pointCount);

    // Marks the envelope as exposed and adds every point parameter under the block's name.
    void RegisterParameters(ZAudioPluginBase& plugin) override;
    // Parameter index a addresses point a / 4, coordinate a mod 4. Under the envelope's lock; advances its
    // change counter. Nothing while the block is inactive or the point does not exist.
    void SetNormalized(int32_t index, double value);
    // SetNormalized, then the snapshot is refreshed (unless the envelope says otherwise) and the envelope's
    // change event posted.
    void SetNormalizedAndNotify(int32_t index, double value);
    // From the snapshot, without a lock: x and y normalised to the ranges, the curvature as 0.5 c + 0.5,
    // the smoothing as stored; 0 beyond the snapshot or while inactive. Audio thread; no allocation.
    double GetSnapshotNormalized(int32_t index) const;
    // The same from the live points, under the envelope's lock.
    double GetNormalized(int32_t index) const;
    // Copies the first min(count, 32) points into the envelope's snapshot (under its lock).
    void TakeSnapshot();

    ZEnvelope* GetEnvelope() const { return envelope_; }
    int32_t GetPointCount() const { return pointCount_; }
    const ZString& GetName() const { return name_; }
    int32_t GetParameterCount() const { return parameters_.GetCount(); }
    ZShapePointParameter& GetParameter(int32_t index) { return *parameters_.At(index); }

private:
    static double Normalised(const ZEnvelopePointRecord& point, int32_t coordinate, const ZEnvelope& envelope);
    static ZEnvelopePointRecord RecordOf(const ZEnvelopePoint& point);
    bool IsActive() const { return pointCount_ > 0 && envelope_ != nullptr; }

    ZEnvelope* envelope_ = nullptr;
    int32_t pointCount_ = 0;
    ZOwnedPtrArray<ZShapePointParameter> parameters_;
    ZString name_;
};
