#pragma once
// What every element builder of the control families does with the control it made under the parent: placed in
// the layout the element stands in (null: none), then loaded, so that the description overrides the constructor's
// defaults. GUI thread only.

class ZControl;
class ZLayout;
class ZXMLNode;

void PlaceDescribedControl(ZControl& control, const ZXMLNode& node, ZLayout* layout);
