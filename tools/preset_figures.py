#!/usr/bin/env python3
"""Prints the README's table of the factory presets: each preset of tools/presets/ZFactoryPresets.inc rendered as an
impulse through the render host at 48 kHz (its settings set as the table shows them, Dry off), with the figures of
tools/sound_figures.py: T30 mid, C80 of the wet, the time the echo density reaches 0.9, and the tail's treble (its
energy from 4 to 16 kHz against 60 to 300 Hz, from 80 ms after the onset).

Usage: preset_figures.py HOST PLUGIN.so [PRESET ...]
"""
import math
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sound_figures as sf  # noqa: E402

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "presets", "ZFactoryPresets.inc")


def read_table():
    presets = []
    for line in open(TABLE, encoding="utf-8"):
        if line.startswith("//"):
            continue
        start = re.match(r'^\{"([^"]+)", \{', line)
        if start:
            presets.append((start.group(1), []))
        if presets:
            presets[-1][1].extend(re.findall(r'\{"([^"]+)", "([^"]+)"\}', line))
    return presets


def treble(power):
    hz = sf.RATE / sf.FFT_SIZE
    high = sum(power[int(4000 / hz):int(16000 / hz) + 1])
    low = sum(power[int(60 / hz):int(300 / hz) + 1])
    return 10 * math.log10((high + 1e-30) / (low + 1e-30))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    host, plugin, wanted = sys.argv[1], sys.argv[2], sys.argv[3:]
    print("| preset | settings | T30 mid | C80 | echo density 0.9 | treble |")
    print("|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as folder:
        for index, (name, settings) in enumerate(read_table()):
            if wanted and name not in wanted:
                continue
            t30_set = next((float(v.split()[0]) for k, v in settings if k == "Time"), 2.0)
            impulse, report = sf.render(host, plugin, folder, "preset%d" % index, settings + [("Dry", 0)],
                                        tail=max(4, int(t30_set * 1.6) + 2))
            start = sf.onset(impulse)
            d09, _ = sf.echo_density_times(impulse, start)
            power = sf.tail_spectrum(impulse, start + int(sf.TAIL_FROM * sf.RATE))
            print("| %s | %s | %.2f s | %+.1f dB | %s | %+.1f dB |" % (
                name, ", ".join("%s %s" % (k, v) for k, v in settings),
                sf.band_mean(report, "t30Seconds"), report["impulseResponse"]["c80Db"],
                "%.0f ms" % (d09 * 1000) if d09 is not None else "-", treble(power)))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
