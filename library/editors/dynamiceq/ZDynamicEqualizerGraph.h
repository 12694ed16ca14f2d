#pragma once
// ZDynamicEqualizerGraph: the dynamic equaliser's band graph, the equaliser graph item over the equaliser's band
// list. Each band's point drags its frequency and gain, its width bars its Q and its dynamic-gain bars (one bar up
// for a boost, down for a cut, two short ones at 0 dB) its dynamics depth, each edit through the band's parameter
// as a host gesture. While a band is pressed it is the equaliser's current band (what auto-listen plays), and an
// Alt + Shift drag of its point, which steers the width, auditions it. The response under the points is drawn by a
// ZDynamicEqShapeGraphItem beside it. GUI thread only.

#include "library/editors/eq/ZEqualizerGraphItem.h"
#include "library/modules/dynamiceq/ZDynamicEqualizer.h"

class ZDynamicEqualizerGraph : public ZEqualizerGraphItem
{
public:
    explicit ZDynamicEqualizerGraph(ZDynamicEqualizer& equalizer);

    ZDynamicEqualizer& GetEqualizer() const { return equalizer_; }

private:
    ZDynamicEqualizer& equalizer_;
};
