#!/usr/bin/env python3
"""Prints the figures a listener compares reverbs by, for the product at its defaults (through VST 2 and VST 3) and,
where Debian's Dragonfly Hall is installed, for it: decay times and their ratio, clarity, how fast the echoes turn
dense, the tail's colour and narrowest peak, its stereo correlation, the wet level and its DC gain.

Usage: sound_figures.py HOST PLUGIN.so [PEER.so] [--set NAME=VALUE ...]   (HOST is the render host, aurovane-host;
the settings apply to the product, as the render host's --set takes them)
       sound_figures.py --decay REPORT.json   (the decay line of a wet impulse response's report, as make demo
prints it)

The decay of a state is one figure everywhere (here, make demo and the README): "T30 mid", the mean of the 500 Hz
and 1 kHz octave bands' T30 (from -5 to -35 dB of their Schroeder integrals) of the wet impulse response (Dry off) at
48 kHz; beside it EDT mid, the same mean of the early decay time (0 to -10 dB).

Everything is measured on the wet impulse response at 48 kHz, rendered through the render host. The decay figures
come from the host's own report; the others are computed here.
"""
import cmath
import json
import math
import os
import struct
import subprocess
import sys
import tempfile

RATE = 48000
TAIL_FROM = 0.08  # the late tail starts here after the wet's onset
TAIL_LENGTH = 1.0
FFT_SIZE = 4096


def read_wav(path):
    data = open(path, "rb").read()
    at, channels = 12, 0
    while at + 8 <= len(data):
        chunk, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if chunk == b"fmt ":
            channels = struct.unpack("<H", data[at + 10:at + 12])[0]
        elif chunk == b"data":
            values = struct.unpack("<%df" % (size // 4), data[at + 8:at + 8 + size // 4 * 4])
            return [list(values[c::channels]) for c in range(channels)]
        at += 8 + size + (size & 1)
    raise ValueError("no audio in " + path)


def write_wav(path, channels):
    frames = len(channels[0])
    body = struct.pack("<%df" % (frames * len(channels)), *[channels[c][i] for i in range(frames)
                                                            for c in range(len(channels))])
    fmt = struct.pack("<HHIIHH", 3, len(channels), RATE, RATE * 4 * len(channels), 4 * len(channels), 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(body)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(body)) + body)


def render(host, plugin, folder, name, sets, source=None, tail=4):
    wav, report = os.path.join(folder, name + ".wav"), os.path.join(folder, name + ".json")
    command = [host, plugin, "--rate", str(RATE), "--output", wav, "--report", report, "--quiet"]
    command += ["--impulse", "--tail", str(tail)] if source is None else ["--input", source, "--tail", "0"]
    for key, value in sets:
        command += ["--set", "%s=%s" % (key, value)]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return read_wav(wav), json.load(open(report))


def energy(channels, start=0, end=None):
    return sum(v * v for c in channels for v in c[start:end])


def onset(channels):
    power = [sum(c[i] * c[i] for c in channels) for i in range(len(channels[0]))]
    peak = max(power)
    return next(i for i, p in enumerate(power) if p >= 0.01 * peak)


def echo_density_times(channels, start):
    # Abel and Huang: in a 20 ms Hann window, the weighted share of samples beyond the window's standard deviation,
    # over the share for Gaussian noise. The first time (from the onset) the profile reaches 0.9 and 1.0.
    x = [sum(c[i] for c in channels) for i in range(len(channels[0]))]
    half = int(0.01 * RATE)
    window = [0.5 - 0.5 * math.cos(2 * math.pi * (k + 0.5) / (2 * half)) for k in range(2 * half)]
    total = sum(window)
    gauss = math.erfc(1 / math.sqrt(2))
    reached = {0.9: None, 1.0: None}
    for centre in range(start + half, min(len(x) - half, start + int(0.5 * RATE)), RATE // 1000):
        part = x[centre - half:centre + half]
        sigma = math.sqrt(sum(w * v * v for w, v in zip(window, part)) / total)
        if sigma <= 0:
            continue
        density = sum(w for w, v in zip(window, part) if abs(v) > sigma) / total / gauss
        for level in reached:
            if reached[level] is None and density >= level:
                reached[level] = (centre - start) / RATE
        if all(v is not None for v in reached.values()):
            break
    return reached[0.9], reached[1.0]


def fft(values):
    n = len(values)
    a = [complex(v) for v in values]
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            a[i], a[j] = a[j], a[i]
    length = 2
    while length <= n:
        step = cmath.exp(-2j * math.pi / length)
        for s in range(0, n, length):
            w = 1
            for k in range(length // 2):
                u, v = a[s + k], a[s + k + length // 2] * w
                a[s + k], a[s + k + length // 2] = u + v, u - v
                w *= step
        length <<= 1
    return a


def tail_spectrum(channels, start):
    # Welch: Hann windows of FFT_SIZE, half overlapping, over the tail of both channels.
    window = [0.5 - 0.5 * math.cos(2 * math.pi * k / FFT_SIZE) for k in range(FFT_SIZE)]
    power = [0.0] * (FFT_SIZE // 2)
    count = 0
    end = start + int(TAIL_LENGTH * RATE)
    for c in channels:
        for s in range(start, end - FFT_SIZE + 1, FFT_SIZE // 2):
            spectrum = fft([w * v for w, v in zip(window, c[s:s + FFT_SIZE])])
            for k in range(FFT_SIZE // 2):
                power[k] += abs(spectrum[k]) ** 2
            count += 1
    return [p / max(count, 1) for p in power]


def colour(power):
    # The 1/3-octave band levels from 125 Hz to 8 kHz (centres 1 kHz x 2^(i/3), i = -9 .. 9): their spread; and the
    # strongest bin from 125 Hz to 20 kHz over the spectrum smoothed across a third of an octave around it.
    hz = RATE / FFT_SIZE
    bands = []
    for i in range(-9, 10):
        centre = 1000.0 * 2 ** (i / 3)
        lo, hi = int(centre * 2 ** (-1 / 6) / hz), int(centre * 2 ** (1 / 6) / hz) + 1
        bands.append(10 * math.log10(sum(power[lo:hi]) + 1e-30))
    peak = -1e9
    for k in range(int(125 / hz), min(int(20000 / hz), FFT_SIZE // 2 - 1) + 1):
        lo, hi = max(1, int(k * 2 ** (-1 / 6))), int(k * 2 ** (1 / 6)) + 1
        smooth = sum(power[lo:hi]) / (hi - lo)
        peak = max(peak, 10 * math.log10((power[k] + 1e-30) / (smooth + 1e-30)))
    return max(bands) - min(bands), peak


def correlation(a, b, lag):
    if lag >= 0:
        x, y = a[lag:], b[:len(b) - lag]
    else:
        x, y = a[:len(a) + lag], b[-lag:]
    den = math.sqrt(sum(v * v for v in x) * sum(v * v for v in y))
    return sum(p * q for p, q in zip(x, y)) / den if den > 0 else 0.0


def band_mean(report, key):
    values = [b[key] for b in report["impulseResponse"]["octaveBands"] if b["centreHz"] in (500, 1000)]
    values = [v for v in values if v is not None]
    return sum(values) / len(values) if values else float("nan")


def decay_line(report):
    t30, edt = band_mean(report, "t30Seconds"), band_mean(report, "edtSeconds")
    return "T30 mid %.2f s, EDT mid %.2f s (500 Hz and 1 kHz octave bands of the wet impulse response)" % (t30, edt)


def figures(host, plugin, folder, name, wet_only):
    impulse, report = render(host, plugin, folder, name + "-impulse", wet_only)
    start = onset(impulse)
    tail = start + int(TAIL_FROM * RATE)
    d09, d10 = echo_density_times(impulse, start)
    spread, peak = colour(tail_spectrum(impulse, tail))
    left, right = impulse[0][tail:tail + int(TAIL_LENGTH * RATE)], impulse[1][tail:tail + int(TAIL_LENGTH * RATE)]
    lag0 = correlation(left, right, 0)
    iacc = max(abs(correlation(left, right, lag)) for lag in range(-48, 49, 2))
    t30, edt = band_mean(report, "t30Seconds"), band_mean(report, "edtSeconds")
    # A step of 0.5: the steady wet output over its last second (the reverb's level stages are not linear, so the
    # impulse response's sum would not tell).
    step = os.path.join(folder, "step.wav")
    write_wav(step, [[0.5] * (3 * RATE)] * 2)
    held, _ = render(host, plugin, folder, name + "-step", wet_only, step)
    dc = max(abs(sum(c[-RATE:]) / RATE) for c in held) / 0.5
    return {
        "T30 mid (500 Hz + 1 kHz)": "%.2f s" % t30,
        "EDT mid / T30 mid": "%.2f" % (edt / t30),
        "C80 of the wet": "%+.1f dB" % report["impulseResponse"]["c80Db"],
        "echo density: time to 0.9 / 1.0": "%s / %s ms" % tuple("%.0f" % (t * 1000) if t is not None else "-"
                                                                for t in (d09, d10)),
        "tail colour: 1/3-octave spread 125 Hz-8 kHz": "%.1f dB" % spread,
        "strongest narrow peak over the 1/3-octave smooth, 125 Hz-20 kHz": "%.1f dB" % peak,
        "tail L/R correlation at lag 0 / IACC": "%+.2f / %.2f" % (lag0, iacc),
        # per channel, against the unit impulse (the dry at unity)
        "wet energy relative to the dry, defaults": "%+.1f dB" % (10 * math.log10(energy(impulse) / len(impulse))),
        "wet DC gain (a held step)": "%.0f dB" % (20 * math.log10(dc + 1e-15)),
    }


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--decay":
        print(decay_line(json.load(open(sys.argv[2]))))
        return
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    arguments = sys.argv[1:]
    sets = []
    while "--set" in arguments:
        at = arguments.index("--set")
        key, _, value = arguments[at + 1].partition("=")
        sets.append((key, value))
        del arguments[at:at + 2]
    host, plugin = arguments[0], arguments[1]
    peer = arguments[2] if len(arguments) > 2 else ""
    bundle = os.path.splitext(plugin)[0] + ".vst3"
    with tempfile.TemporaryDirectory() as folder:
        wet_only = sets + [("Dry", 0)]
        columns = [("Aurovane VST 2", figures(host, plugin, folder, "vst2", wet_only))]
        if os.path.isdir(bundle):
            columns.append(("Aurovane VST 3", figures(host, bundle, folder, "vst3", wet_only)))
        if peer and os.path.exists(peer):
            columns.append(("Dragonfly Hall", figures(host, peer, folder, "peer", [("Dry Level", 0)])))
    print("| figure | " + " | ".join(name for name, _ in columns) + " |")
    print("|---|" + "---|" * len(columns))
    for key in columns[0][1]:
        print("| " + key + " | " + " | ".join(values[key] for _, values in columns) + " |")


if __name__ == "__main__":
    main()
