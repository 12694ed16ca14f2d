#pragma once
// What a multiparameter asks of the editor controls that follow it, as small interfaces the standard
// controls implement in the editor layers: the selector whose index follows the value and the order
// control whose items come from the Info text. GUI thread.

#include "library/core/ZColor.h"
#include "library/core/strings/ZString.h"

#include <cstdint>

class ZParameter;

// A selector control linked to a multiparameter.
class ZLinkedSelector
{
public:
    virtual ~ZLinkedSelector() = default;
    virtual int32_t GetSelectedIndex() const = 0;
    // Writes the index without notifying the multiparameter.
    virtual void SetSelectedIndex(int32_t index) = 0;
    // Redraws after an index change.
    virtual void UpdateSelector() = 0;
};

// The order control: a permutation of captioned, coloured items.
class ZOrderControl
{
public:
    virtual ~ZOrderControl() = default;
    // Empties the items and parameter entries; the permutation becomes the identity of count items.
    virtual void SetItemCount(int32_t count) = 0;
    virtual void AddItem(const ZString& caption, ZColor color) = 0;
    // Appends an item parameter entry (null: an empty entry).
    virtual void AddItemParameter(ZParameter* parameter) = 0;
    // Repaints when the parameter's queued value-changed event runs; connecting twice connects once.
    virtual void RepaintOnChange(ZParameter& parameter) = 0;
    virtual void SetHelp(const ZString& help) = 0;
    // Takes the permutation from the control's parameter (index round(x x 479001599)).
    virtual void TakeOrderFromParameter() = 0;
};
