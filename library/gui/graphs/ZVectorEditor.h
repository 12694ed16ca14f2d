#pragma once
// ZVectorEditor: a small square that edits a direction in the plane: a circle with a line from its centre along
// the value (x, y), which a left drag points at the mouse; the value is kept at length 1 (a drag onto the centre
// gives (0, 0)). With YUpwards a positive y points up the screen, else down. The value is the editor's own or a
// pair stored elsewhere. Every mouse change runs the change event. GUI thread only.

#include "library/gui/runtime/ZControl.h"

#include <cstdint>

class ZVectorEditor : public ZControl
{
public:
    static constexpr uint8_t kYUpwards = 0x01;

    // value: a pair (x, y) stored elsewhere, which must outlive the editor; null: the editor's own, (1, 0).
    ZVectorEditor(ZControl* parent, const ZString& name, double* value = nullptr);
    ~ZVectorEditor() override;

    double GetX() const { return value_[0]; }
    double GetY() const { return value_[1]; }
    // Takes (x, y) normalised to length 1 (not when 0) unless it is within 1e-10 of the value on both axes.
    void SetVector(double x, double y);
    uint8_t Options = 0;

    // The control's attributes, then "value": "x,y" or "x;y".
    void LoadFromXML(const ZXMLNode& node) override;
    void GetPreferredSize(int32_t& widthPx, int32_t& heightPx) override;
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    bool OnInputEvent(const ZInputEvent& event) override;
    void StoreHelp(ZXMLNode& node) const override;
    // "x" and "y" beside the control's own state.
    bool StoreWindowState(ZXMLNode& node) override;
    void LoadWindowState(ZXMLNode& node) override;

private:
    void PointAt(int32_t x, int32_t y);

    double own_[2] = {1.0, 0.0};
    double* value_;
    bool pressed_ = false;
};
