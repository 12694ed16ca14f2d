#pragma once
// ZZoomScrollBar ("zoomer"): a scroll bar over a floating-point range with zoom-in, zoom-out, default-zoom and
// lock buttons. Its view (position and page size, each in its own storage or an owner's variable) is mapped onto
// the inner bar's integers 0 .. 2^30 - 1; moving the inner bar moves the view, and a zoom step shrinks or grows the
// page about its centre or a point. With external zoom the centre steps ask the listeners instead. Graph editors
// and the piano use one per axis. GUI thread only.

#include "library/core/threads/ZEvent.h"
#include "library/gui/controls/base/ZLinkedValue.h"
#include "library/gui/controls/buttons/ZBoundFlag.h"
#include "library/gui/runtime/ZControl.h"

#include <cstdint>

class ZButton;
class ZScrollBar;

class ZZoomScrollBar : public ZControl
{
public:
    // The inner bar's range: 0 .. kInnerRange - 1.
    static constexpr int32_t kInnerRange = 1 << 30;
    // Button set bits.
    static constexpr int32_t kZoomIn = 1;
    static constexpr int32_t kZoomOut = 2;
    static constexpr int32_t kZoomDefault = 4;
    static constexpr int32_t kZoomLock = 8;
    static constexpr int32_t kAllButtons = 15;

    // A vertical bar unless horizontal; the page covers the whole range at its start.
    ZZoomScrollBar(ZControl* parent, const ZString& name, bool horizontal, double minimum, double maximum,
                   int32_t buttons, double minimumPageSize);
    // The element "zoomer": the inner bar and its buttons come with LoadFromXML.
    static ZZoomScrollBar* CreateForDescription(ZControl& parent);
    ~ZZoomScrollBar() override;

    // The control's attributes, then "vertical", "mmin", "mmax", "minpagesize", "pagesize" and "position", then the
    // inner bar and all four buttons when the bar has none yet.
    void LoadFromXML(const ZXMLNode& node) override;
    void StoreHelp(ZXMLNode& node) const override;
    // "mmin", "mmax", "pos" and "pagesize".
    bool StoreWindowState(ZXMLNode& node) override;
    void LoadWindowState(ZXMLNode& node) override;

    void SetRange(double minimum, double maximum, double position, double pageSize, bool notify);
    // Fits the page and position into the range and maps them onto the inner bar.
    void UpdateScrollBar(bool notify);
    // One zoom step about the page's centre or the point x of the range; nothing while locked unless forced.
    void ZoomIn(bool notify, bool force);
    void ZoomOut(bool notify, bool force);
    void ZoomInAt(double x, bool notify, bool force);
    void ZoomOutAt(double x, bool notify, bool force);
    // Unless locked: the page is the whole range.
    void ZoomDefault(bool notify);
    // |n| arrow steps of the inner bar: forward for negative n.
    void ScrollBySteps(int32_t n, bool notify);
    // The lock in an owner's byte (null: the own one).
    void LinkLock(uint8_t* lock, bool notify);
    // The view in an owner's variables (null: the own ones).
    void LinkView(double* position, double* pageSize);

    double GetMinimum() const { return minimum_; }
    double GetMaximum() const { return maximum_; }
    double GetMinimumPageSize() const { return minimumPageSize_; }
    double GetPosition() const { return position_.Get(); }
    double GetPageSize() const { return pageSize_.Get(); }
    ZLinkedDouble& GetPositionValue() { return position_; }
    ZLinkedDouble& GetPageSizeValue() { return pageSize_; }
    bool IsLocked() const { return lock_.Get() != 0; }
    void SetZoomFactor(double factor) { zoomFactor_ = factor; }
    double GetZoomFactor() const { return zoomFactor_; }
    void SetExternalZoom(bool external) { externalZoom_ = external; }
    ZScrollBar* GetScrollBar() const { return bar_; }
    ZButton* GetZoomInButton() const { return zoomIn_; }
    ZButton* GetZoomOutButton() const { return zoomOut_; }
    ZButton* GetZoomDefaultButton() const { return zoomDefault_; }
    ZButton* GetLockButton() const { return lockButton_; }
    // {dispatcher, zoom bar, 0}: fired instead of the centre steps with external zoom.
    ZEvent24& GetZoomInRequested() { return zoomInRequested_; }
    ZEvent24& GetZoomOutRequested() { return zoomOutRequested_; }

private:
    struct ForDescription
    {
    };
    ZZoomScrollBar(ZControl* parent, ForDescription);
    void BuildChildren(int32_t buttons);
    ZButton* CreateButton(const char* name, int32_t icon, void (ZZoomScrollBar::*handler)(ZEvent32::PayloadType*),
                          bool lock);
    void OnScrolled(ZEvent24::PayloadType*);
    void OnZoomInClicked(ZEvent32::PayloadType*) { ZoomIn(true, false); }
    void OnZoomOutClicked(ZEvent32::PayloadType*) { ZoomOut(true, false); }
    void OnZoomDefaultClicked(ZEvent32::PayloadType*) { ZoomDefault(true); }
    void OnLockClicked(ZEvent32::PayloadType*) { UpdateScrollBar(false); }
    // The external form of a centre step: the listeners choose the page, the centre stays.
    void RequestZoom(ZEvent24& request, bool notify);

    bool horizontal_ = false;
    double minimum_ = 0;
    double maximum_ = 1;
    double minimumPageSize_ = 0.1;
    ZLinkedDouble position_;
    ZLinkedDouble pageSize_;
    ZBoundFlag lock_;
    double zoomFactor_ = 0.8;
    bool externalZoom_ = false;
    ZScrollBar* bar_ = nullptr;
    ZButton* zoomIn_ = nullptr;
    ZButton* zoomOut_ = nullptr;
    ZButton* zoomDefault_ = nullptr;
    ZButton* lockButton_ = nullptr;
    // Declared last: destroyed first.
    ZEvent24 zoomInRequested_;
    ZEvent24 zoomOutRequested_;
};
