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
    // Writes the snapshot's value (what processing hears), then fires the effective-changed event.
    void SetEffectiveNormalized(double x) override;
    // The snapshot's value: what processing hears.
    double GetEffectiveNormalized() const override;
    double GetDefaultNormalized() const override { return 0; }
    ZString GetValueText() const override;
    ZString NormalizedToText(double x) const override;
    double TextToNormalized(const ZString& text) const override;

    int32_t GetIndex() const { return index_; }
    // The group's integer tag, copied in when the group creates its parameters.
    int32_t tag = 0;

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

    // ---- A group attached to its envelope (control thread) ----
    // Records owner, envelope and name, listens to the envelope's change event, enters the group in the owner's
    // first provider list when asked, then UpdatePointParameters. acm: every curve's points become parameters
    // (the configuration switch "ACM").
    void Attach(ZAudioPluginBase* owner, ZEnvelope* envelope, const ZString& name, bool enterInOwner, bool acm = false);
    // Four parameters for each of the maximum points while the envelope is assignable (or acm), none otherwise:
    // true when parameters exist or were just deleted, false when there were none and none are wanted.
    bool UpdatePointParameters(bool acm = false);
    // The change event's listener: payload word 0 is the changed point, negative for all. The parameters of
    // the changed points announce their values again; the snapshot is refreshed (unless the envelope keeps
    // none) and the change counter advanced.
    void OnEnvelopeChanged(ZEvent24::PayloadType* payload);
    // While the envelope is assignable: whether the root plug-in modulates any point parameter.
    bool IsAnyPointModulated(ZAudioPluginBase& root);
    void SetTag(int32_t tag) { tag_ = tag; }
    // The parameters of the first offered points are host-visible when set.
    void SetOffer(bool on) { offer_ = on; }
    int32_t GetMaximumPoints() const { return maximumPoints_; }
    int32_t GetOfferedPoints() const { return offeredPoints_; }

    // Marks the envelope as exposed and adds every point parameter under the block's name.
    void RegisterParameters(ZAudioPluginBase& plugin) override;
    // Parameter index a addresses point a / 4, coordinate a mod 4: x = MinX + (MaxX - MinX) v kept 1e-10 inside
    // its neighbours, y = MinY + (MaxY - MinY) v, curvature 2v - 1, both smoothing lengths v. A locked point takes
    // none of them, a point with a fixed x or y not that one. Under the envelope's lock; advances its change
    // counter. Nothing while the block is inactive or the point does not exist.
    void SetNormalized(int32_t index, double value);
    // The write of SetNormalized without the counter, then the snapshot is refreshed and the counter advanced
    // (unless the envelope keeps no snapshot) and the envelope's change event posted. False, and nothing
    // changes, when the point does not exist.
    bool SetNormalizedAndNotify(int32_t index, double value);
    // The same mapping into the snapshot's record of the point (what processing reads), under the lock; advances
    // the change counter. Nothing for a point that does not exist.
    virtual void SetSnapshotNormalized(int32_t index, double value);
    // The percent text of the live value: x and y normalised, the curvature as it is (-1 .. 1), the smoothing
    // length; empty for a point that does not exist.
    ZString GetValueText(int32_t index) const;
    // Texts of a normalised value and back, without the envelope: percent of 2v - 1 for the curvature, of v for
    // the others; a typed number x gives 0.005 x + 0.5 for the curvature, 0.01 x for the others.
    static ZString NormalizedToText(int32_t index, double value);
    static double TextToNormalized(int32_t index, const ZString& text);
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
    // The prefix RegisterParameters files the point parameters under.
    void SetName(const ZString& name) { name_ = name; }
    int32_t GetParameterCount() const { return parameters_.GetCount(); }
    ZShapePointParameter& GetParameter(int32_t index) { return *parameters_.At(index); }

private:
    static double Normalised(const ZEnvelopePointRecord& point, int32_t coordinate, const ZEnvelope& envelope);
    static ZEnvelopePointRecord RecordOf(const ZEnvelopePoint& point);
    // The coordinate value v maps to for point `point` (x limited by the live neighbours); false when the point
    // does not take it (locked, or that coordinate fixed).
    bool MapCoordinate(int32_t point, int32_t coordinate, double v, double& value) const;
    // Writes a mapped coordinate into the live point.
    void WritePoint(int32_t point, int32_t coordinate, double value);
    bool IsActive() const { return pointCount_ > 0 && envelope_ != nullptr; }
    void RefreshSnapshot();

    ZEnvelope* envelope_ = nullptr;
    int32_t pointCount_ = 0;
    ZOwnedPtrArray<ZShapePointParameter> parameters_;
    ZString name_;
    ZAudioPluginBase* owner_ = nullptr;
    int32_t tag_ = 0;
    bool offer_ = false;
    int32_t maximumPoints_ = ZEnvelope::kSnapshotPoints;
    int32_t offeredPoints_ = 5;
};
