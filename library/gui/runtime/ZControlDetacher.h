#pragma once
// Moves a control out of its parent into a window of its own and back to the same place of the same layout.
// The former parent keeps owning the control while it is out (its destruction destroys it); a record still
// holding a control puts it back when it goes. GUI thread only.
#include "library/core/strings/ZString.h"
#include "library/gui/draw/ZDrawTypes.h"
#include "library/gui/runtime/ZControlKinds.h"

#include <cstdint>

class ZControl;
class ZLayout;

class ZControlDetacher
{
public:
    ZControlDetacher() = default;
    ~ZControlDetacher();
    ZControlDetacher(const ZControlDetacher&) = delete;
    ZControlDetacher& operator=(const ZControlDetacher&) = delete;

    // Opens the control as a window owned by newOwner's window, titled title (empty: its own title), at the
    // rectangle it had when it was last put back (else where it was). A control held already goes back first.
    void Detach(ZControl& control, ZControl* newOwner, const ZString& title);
    // Closes the window and puts the control back; keeps the window's rectangle for the next Detach.
    void Reattach();
    ZControl* GetControl() const { return control_; }

    // A destroyed control leaves the record that holds it.
    static void ForgetControl(ZControl& control);

private:
    ZControl* control_ = nullptr;
    ZControl* parent_ = nullptr;
    ZLayout* layout_ = nullptr;
    int32_t index_ = -1;
    bool wasVisible_ = false;
    ZControlType controlType_ = ZControlType::Empty;
    bool tabStop_ = true;
    bool hasRect_ = false;
    ZRect rect_;  // inclusive, screen pixels
};
