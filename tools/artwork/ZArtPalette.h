#pragma once
// The colours of the product's artwork: a dark panel, the definition's greys (color0..color3: 666666, CCCCCC,
// 333333, 999999) for texts and lines, and the accents of its control groups (the colours of their value
// texts). One place, so that the images and the background agree.

#include "tools/artwork/ZArtCanvas.h"

namespace artpalette
{
// Surfaces, darkest first.
inline const ZArtColor kPanel = ArtHex(0x171A20);
inline const ZArtColor kPanelEdge = ArtHex(0x23272F);
inline const ZArtColor kEdge = ArtHex(0x2E333B);
// The definition's greys.
inline const ZArtColor kTextStrong = ArtHex(0xCCCCCC);
inline const ZArtColor kText = ArtHex(0x999999);
inline const ZArtColor kTextDim = ArtHex(0x666666);
inline const ZArtColor kLine = ArtHex(0x333333);
// Accents.
inline const ZArtColor kBlue = ArtHex(0x5C99D6);
inline const ZArtColor kOrange = ArtHex(0xD6995C);
inline const ZArtColor kGreen = ArtHex(0x5CD65C);
inline const ZArtColor kPink = ArtHex(0xD65CD6);
inline const ZArtColor kWhite = ArtHex(0xFFFFFF);
inline const ZArtColor kBlack = ArtHex(0x000000);
}  // namespace artpalette
