#pragma once
// The envelope store and shape compiler of the graph editors installed into every owner that keeps envelopes in its
// state (signal generators, modulation links, analysers, transient transformations, dynamic equaliser gain shapes),
// so their curves load with every point type and smoothing instead of as plain lines. Once per process; any thread
// before the first plug-in loads state.
void InstallEnvelopeStores();
