#pragma once
// The last tempo a host told any plug-in of the process, in beats per minute (120 before any host said one): what
// the editors' note lengths follow. Recorded from the audio thread without waiting, read anywhere.

// Keeps a tempo the host said (0 or more); a tempo not said (below 0, or not a number) leaves the last one.
void RecordHostTempo(double beatsPerMinute);
double GetLastHostTempo();
