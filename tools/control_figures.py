#!/usr/bin/env python3
"""Prints the README's table of controls: for every public control of the product, what it does and what is measured
on its output with the control alone at 0, at its middle (0.5) and at 1, every other control at its default. Each
figure comes from renders through the render host at 48 kHz (the wet alone, Dry at 0, unless a figure says
otherwise); see FIGURES for what each measures.

Usage: control_figures.py HOST PLUGIN [CONTROL ...]   (HOST is the render host, aurovane-host; PLUGIN the VST 2
module or the VST 3 bundle; the controls named, or all of them)

Needs NumPy (Debian's python3-numpy, which scripts/setup sound installs).
"""
import json
import math
import os
import subprocess
import sys
import tempfile

import numpy as np

import sound_figures

RATE = 48000


class Renderer:
    """Renders through the host into a scratch folder, each distinct render once."""

    def __init__(self, host, plugin, folder):
        self.host, self.plugin, self.folder = host, plugin, folder
        self.cache = {}
        self.inputs = {}

    def input(self, name, channels):
        if name not in self.inputs:
            path = os.path.join(self.folder, name + ".wav")
            sound_figures.write_wav(path, [list(map(float, c)) for c in channels])
            self.inputs[name] = path
        return self.inputs[name]

    def render(self, sets, source=None, length=3.0, tail=0.0):
        key = (tuple(sets), source, length, tail)
        if key in self.cache:
            return self.cache[key]
        index = len(self.cache)
        wav, report = (os.path.join(self.folder, "r%d.%s" % (index, e)) for e in ("wav", "json"))
        command = [self.host, self.plugin, "--rate", str(RATE), "--output", wav, "--report", report, "--quiet"]
        if source is None:
            command += ["--impulse", "--length", str(length)]
        else:
            command += ["--input", self.inputs[source], "--tail", str(tail)]
        for name, value in sets:
            command += ["--set", "%s=%s" % (name, value)]
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        result = (np.array(sound_figures.read_wav(wav)), json.load(open(report)))
        self.cache[key] = result
        return result


# ---- stimuli ----

def tone(hz, seconds, level=0.25):
    t = np.arange(int(seconds * RATE)) / RATE
    x = level * np.sin(2 * np.pi * hz * t)
    return [x, x]


def noise_burst(seconds, level_db, total, seed=1):
    # White noise peaking near level_db dBFS for seconds, then silence up to total seconds.
    rng = np.random.default_rng(seed)
    x = np.zeros(int(total * RATE))
    n = int(seconds * RATE)
    x[:n] = rng.uniform(-1, 1, n) * 10 ** (level_db / 20)
    return [x, x.copy()]


def hits(count, spacing, total, seed=2):
    # Drum-like hits: noise bursts that fall by 60 dB over 50 ms.
    rng = np.random.default_rng(seed)
    x = np.zeros(int(total * RATE))
    envelope = 10 ** (-3 * np.arange(int(0.05 * RATE)) / (0.05 * RATE))
    for k in range(count):
        at = int(k * spacing * RATE)
        x[at:at + len(envelope)] += 0.5 * rng.uniform(-1, 1, len(envelope)) * envelope
    return [x, x.copy()]


# ---- measures ----

def db(ratio):
    return 10 * math.log10(max(ratio, 1e-30))


def level(text, ratio):
    # A level change in dB, or "silent".
    return text + (" silent" if ratio < 1e-20 else " %+.1f dB" % db(ratio))


def energy(y, start=0, end=None):
    return float(np.sum(np.asarray(y, dtype=float)[:, start:end] ** 2))


def first_above(y, share=1e-4):
    a = np.max(np.abs(y), axis=0)
    return int(np.argmax(a >= share * a.max()))


def band_energy(x, lo, hi):
    spectrum = np.abs(np.fft.rfft(x)) ** 2
    f = np.fft.rfftfreq(len(x), 1 / RATE)
    return float(np.sum(spectrum[(f >= lo) & (f < hi)]))


def tail(y):
    # The late tail: from 80 ms after the wet's onset, one second.
    start = first_above(y) + int(0.08 * RATE)
    return y[:, start:start + RATE]


def swing(y):
    # The swing of a held 1 kHz tone in the wet: the RMS distance of its spectrum from 1 kHz within 60 Hz of it,
    # times the square root of two (a sine swinging by d has an RMS deviation of d / sqrt(2)); last 4 s.
    x = y[0, -4 * RATE:] * np.hanning(4 * RATE)
    spectrum = np.abs(np.fft.rfft(x)) ** 2
    f = np.fft.rfftfreq(len(x), 1 / RATE)
    near = (f > 940) & (f < 1060)
    return math.sqrt(2 * np.sum(spectrum[near] * (f[near] - 1000) ** 2) / np.sum(spectrum[near]))


def strongest_hz(y):
    x = y[0, -2 * RATE:] * np.hanning(2 * RATE)
    spectrum = np.abs(np.fft.rfft(x))
    return float(np.fft.rfftfreq(len(x), 1 / RATE)[np.argmax(spectrum)])


def lag_ms(y):
    # The lag of the left channel behind the right at their strongest correlation (the first second), within 120 ms.
    n = 1 << 18
    left, right = (np.fft.rfft(c[:RATE], n) for c in y)
    cc = np.fft.irfft(left * np.conj(right), n)
    span = int(0.12 * RATE)
    lags = np.concatenate([np.arange(0, span + 1), np.arange(-span, 0)])
    values = np.concatenate([cc[:span + 1], cc[-span:]])
    return 1000 * lags[np.argmax(values)] / RATE


def side_to_mid(y):
    mid, side = (y[0] + y[1]) / 2, (y[0] - y[1]) / 2
    return math.sqrt(np.sum(side ** 2) / np.sum(mid ** 2))


def correlation(y, within=0.003):
    # The tail's correlation of the channels at the lag within 3 ms where it is largest in size (a channel delayed
    # against the other hides a narrow image from the correlation at lag 0).
    t = tail(y)
    best = 0.0
    span = int(within * RATE)
    for lag in range(-span, span + 1):
        a, b = (t[0, lag:], t[1, :t.shape[1] - lag]) if lag >= 0 else (t[0, :lag], t[1, -lag:])
        c = float(np.sum(a * b) / math.sqrt(np.sum(a ** 2) * np.sum(b ** 2)))
        if abs(c) > abs(best):
            best = c
    return best


def octave_mean(report, key, centres=(500, 1000)):
    values = [b[key] for b in report["impulseResponse"]["octaveBands"] if b["centreHz"] in centres and b[key]]
    return sum(values) / len(values) if values else float("nan")


def density_ms(y):
    # As make sound measures it: from the wet's onset (1% of its peak power).
    channels = [list(map(float, c)) for c in y]
    d09, _ = sound_figures.echo_density_times(channels, sound_figures.onset(channels))
    return d09 * 1000 if d09 is not None else float("nan")


WET = [("Dry", 0)]


class Measures:
    """The figures, each a function of the settings of one control (a list of (name, value)); texts in the table."""

    def __init__(self, renderer):
        self.r = renderer
        self.default_wet = energy(self.r.render(WET)[0])
        self.default_out = energy(self.r.render([])[0])

    def wet(self, sets, length=3.0):
        return self.r.render(WET + sets, length=length)

    def wet_db(self, sets):
        return level("wet", energy(self.wet(sets)[0]) / self.default_wet)

    def out_db(self, sets):
        return level("output", energy(self.r.render(sets)[0]) / self.default_out)

    def dry_db(self, sets):
        # The dry path alone: Wet at 0.
        y, _ = self.r.render([("Wet", 0)] + sets, length=0.2)
        reference, _ = self.r.render([("Wet", 0)], length=0.2)
        return level("dry", energy(y) / energy(reference))

    def t30(self, sets):
        return "T30 %.2f s" % octave_mean(self.wet(sets, 6.0)[1], "t30Seconds")

    def t30_4k(self, sets):
        report = self.wet(sets, 6.0)[1]
        return "T30 4 kHz %.2f s" % octave_mean(report, "t30Seconds", (4000,))

    def edt(self, sets):
        return "EDT %.2f s" % octave_mean(self.wet(sets, 6.0)[1], "edtSeconds")

    def c80(self, sets):
        return "C80 %+.1f dB" % self.wet(sets)[1]["impulseResponse"]["c80Db"]

    def onset(self, sets):
        return "onset %.1f ms" % (1000 * first_above(self.wet(sets)[0]) / RATE)

    def loudest(self, sets):
        # The wet's loudest millisecond within its first 100 ms, from the input.
        e = np.sum(self.wet(sets)[0] ** 2, axis=0)[:RATE // 10]
        return "loudest at %d ms" % int(np.argmax(e.reshape(100, RATE // 1000).sum(axis=1)))

    def late_onset(self, sets):
        # The late stage alone, undelayed: its lines' first echo. The stage also passes its diffused input on at once,
        # which Size leaves alone, so the echo is where the response departs from one whose lines are longer (Size at
        # its top; at the top itself, against Size just below it: within about 1% of the top's own echo).
        late = WET + [("Predelay", 0), ("Early/Late", 1)]
        y, _ = self.r.render(late + sets, length=0.2)
        size = float(dict(sets).get("Size", 0.5))
        longer = [s for s in sets if s[0] != "Size"] + [("Size", 0.99 if size >= 1 else 1)]
        z, _ = self.r.render(late + longer, length=0.2)
        apart = np.max(np.abs(y - z), axis=0)
        return "first late echo %.1f ms" % (1000 * int(np.argmax(apart >= 1e-4 * np.max(np.abs(y)))) / RATE)

    def density(self, sets):
        return "echo density 0.9 at %.0f ms" % density_ms(self.wet(sets)[0])

    def treble(self, sets):
        t = tail(self.wet(sets)[0])
        x = t[0] + t[1]
        return "treble %+.1f dB" % db(band_energy(x, 4000, 16000) / band_energy(x, 60, 300))

    def width(self, sets):
        return "side/mid %.2f" % side_to_mid(self.wet(sets)[0])

    def corr(self, sets):
        return "L/R corr within 3 ms %+.2f" % correlation(self.wet(sets)[0])

    def engine1_balance(self, sets):
        # Engine 1 alone (One on): its right channel against its left.
        y = self.wet([("One", 1)] + sets)[0]
        return "engine 1: R - L %+.1f dB" % db(energy(y[1:]) / energy(y[:1]))

    def engine1_lag(self, sets):
        return "engine 1: L behind R by %.2f ms" % lag_ms(self.wet([("One", 1)] + sets)[0])

    def balance(self, sets):
        y = self.wet(sets)[0]
        return "R - L %+.1f dB" % db(energy(y[1:]) / energy(y[:1]))

    def lag(self, sets):
        return "L behind R by %.2f ms" % lag_ms(self.wet(sets)[0])

    def cpu(self, sets):
        # Noise, so that nothing sleeps: the render's CPU time against the audio's length.
        self.r.input("noise", noise_burst(6.0, -6, 6.0))
        _, report = self.r.render(sets, "noise")
        return "CPU %.1f%%" % (100 * report["render"]["cpuSeconds"] / report["render"]["seconds"])

    def tone_swing(self, sets):
        self.r.input("tone", tone(1000, 6.0))
        y, _ = self.r.render(WET + sets, "tone")
        return "1 kHz swings ±%.1f Hz" % swing(y)

    def tone_pitch(self, sets):
        self.r.input("tone", tone(1000, 6.0))
        y, _ = self.r.render(WET + sets, "tone")
        return "1 kHz heard at %.0f Hz" % strongest_hz(y)

    def octave_share(self, sets):
        self.r.input("tone", tone(1000, 6.0))
        y, _ = self.r.render(WET + sets, "tone")
        x = y[0, -2 * RATE:]
        ratio = band_energy(x, 1900, 2100) / band_energy(x, 950, 1050)
        return "2 kHz: none" if ratio < 1e-10 else "2 kHz %+.1f dB against 1 kHz" % db(ratio)

    def low_tone(self, sets):
        self.r.input("low", tone(100, 3.0))
        y, _ = self.r.render(WET + [("Tilt", 1)] + sets, "low")
        reference, _ = self.r.render(WET + [("Tilt", 1), ("Focus", 0)], "low")
        return "100 Hz wet %+.1f dB" % db(energy(y) / energy(reference))

    def resonance(self, sets):
        t = tail(self.wet([("Filter", 0.5)] + sets)[0])
        x = t[0] + t[1]
        peak = band_energy(x, 2518 * 2 ** (-1 / 6), 2518 * 2 ** (1 / 6)) / (2518 * (2 ** (1 / 6) - 2 ** (-1 / 6)))
        below = band_energy(x, 1259 * 2 ** (-1 / 6), 1259 * 2 ** (1 / 6)) / (1259 * (2 ** (1 / 6) - 2 ** (-1 / 6)))
        return "with Filter at 0.5: 2.5 kHz %+.1f dB over 1.26 kHz" % db(peak / below)

    def follow(self, sets):
        # The wet while a -6 dBFS noise plays (its last 0.5 s) and 0.1 to 0.3 s after it stops, against Follow's
        # middle. The dry keys it, so it plays: the wet is the output less the dry path alone.
        self.r.input("burst", noise_burst(1.5, -6, 3.0))
        dry = self.r.render([("Wet", 0)], "burst")[0]
        y = self.r.render(sets, "burst")[0] - dry
        reference = self.r.render([], "burst")[0] - dry
        stop = int(1.5 * RATE)
        during = db(energy(y, stop - RATE // 2, stop) / energy(reference, stop - RATE // 2, stop))
        after = db(energy(y, stop + RATE // 10, stop + 3 * RATE // 10) /
                   energy(reference, stop + RATE // 10, stop + 3 * RATE // 10))
        return "wet %+.1f dB while the dry plays, %+.1f dB 0.1 s after" % (during, after)

    def loud(self, sets):
        # A noise peaking at +6 dBFS: the wet against the default's.
        self.r.input("loud", noise_burst(1.0, 6, 2.0))
        y, _ = self.r.render(WET + sets, "loud")
        reference, _ = self.r.render(WET, "loud")
        return "wet of a +6 dB noise %+.1f dB" % db(energy(y) / energy(reference))

    def peak(self, sets):
        # The output's peak for a noise peaking at +6 dBFS with Out at +12 dB.
        self.r.input("loud", noise_burst(1.0, 6, 2.0))
        y, _ = self.r.render([("Out", 1)] + sets, "loud")
        return "peak %+.1f dBFS" % (20 * math.log10(np.max(np.abs(y))))

    def agc(self, sets):
        # The wet alone of a noise at -30 dBFS peaks: its level during the noise's last second against the input's.
        self.r.input("quiet", noise_burst(3.0, -30, 3.0))
        y, _ = self.r.render(WET + sets, "quiet")
        x = np.array(self.r.render([("Wet", 0), ("Auto", 0)], "quiet")[0])
        return "wet %+.1f dB against the dry" % db(energy(y, 2 * RATE, 3 * RATE) / energy(x, 2 * RATE, 3 * RATE))

    def attack(self, sets):
        # Drum-like hits: the wet against the default's.
        self.r.input("hits", hits(4, 0.5, 2.5))
        y, _ = self.r.render(WET + sets, "hits")
        reference, _ = self.r.render(WET, "hits")
        return "wet of drum-like hits %+.1f dB" % db(energy(y) / energy(reference))

    def left_balance(self, sets):
        # An impulse on the left channel alone: the wet's right channel against its left.
        impulse = np.zeros((2, 2 * RATE))
        impulse[0, 0] = 1.0
        self.r.input("left", impulse)
        y, _ = self.r.render(WET + sets, "left")
        return "left-only impulse: R - L %+.1f dB" % db(energy(y[1:]) / energy(y[:1]))

    def tilt(self, sets):
        t = tail(self.wet(sets)[0])
        x = t[0] + t[1]
        return "31-63 Hz %+.1f dB against 250 Hz-2 kHz" % db(band_energy(x, 31, 63) / band_energy(x, 250, 2000))

    def linked_dry(self, sets):
        # The dry path with Wet at its top: the direct sound's level.
        y, _ = self.r.render([("Wet", 1)] + sets, length=0.2)
        return level("dry at Wet's top", float(y[0, 0]) ** 2)

    def linked_out(self, sets):
        y, _ = self.r.render([("In", 1)] + sets)
        return "output with In at +12 dB %+.1f dB" % db(energy(y) / self.default_out)


# Control, what it does, its figures (Measures' names) and, where it needs them to be heard, other controls' settings.
CONTROLS = [
    ("Wet", "level of the reverberation: every engine's output volume (silence at 0, 0 dB at its top)", ["wet_db"]),
    ("Link D/W", "switch: while on, the dry falls as Wet rises above its default (silent at Wet's top)",
     ["linked_dry"]),
    ("Dry", "level of the dry signal (silence at 0, unity at its top, the default)", ["dry_db"]),
    ("In", "input level, -12 to +12 dB (0 dB at the middle, the default)", ["out_db"]),
    ("Link I/O", "switch: while on, the output takes off what In adds", ["linked_out"]),
    ("Out", "output level, -12 to +12 dB, after the limiter (0 dB at the middle, the default)", ["out_db"]),
    ("Auto", "switch: automatic gain, the output follows the input's loudness (holding in pauses)", ["agc"]),
    ("One", "switch: one reverb engine (the smallest count switched on wins)", ["wet_db", "cpu"]),
    ("Three", "switch: three engines", ["wet_db", "cpu"]),
    ("Five", "switch: five engines (on by default; with none on, one engine)", ["wet_db", "cpu"]),
    ("Mode", "the early reflections' pattern: Direct, Diffuser, Room (the default), Reverb (0, 1/3, 2/3, 1)",
     ["onset", "loudest", "density", "c80"]),
    ("Pad 1 -> X", "spreads the engines apart from all in the middle (1 and 4 to the left, 2 and 5 to the right), "
     "widening those it pans", ["width", "balance", "engine1_balance"]),
    ("Pad 1 -> Y", "delays one channel of each engine against the other in proportion to its height (at the top "
     "2.5 ms for engine 1 down to 0.5 ms for engine 5)", ["lag", "engine1_lag"]),
    ("Pad 2 -> X", "cross-feed between each engine's input channels (heard on a stereo input)", ["left_balance"]),
    ("Pad 2 -> Y", "width of each engine's late and early reflections", ["width"]),
    ("Time", "decay time of the late reflections (its text: T30 mid)", ["t30"]),
    ("Size", "room size: the late lines' length (its text: against their longest)", ["late_onset", "t30"]),
    ("Damp", "frequency of the treble damping in the late lines", ["t30_4k", "t30"]),
    ("Density", "delay lines per engine (12 at the default)", ["density", "cpu"]),
    ("Early/Late", "equal-power balance of the early and the late reflections", ["c80", "edt"]),
    ("Par/Ser", "switch: the engines' reflection modules in series instead of in parallel (alike while Multiply is 0, "
     "the second late stages silent; measured with Multiply at its top)", ["c80", "edt"], [("Multiply", 1)]),
    ("Predelay", "delay before the reverberation", ["onset"]),
    ("Filter", "low-pass of the late stages and the early reflections, 320 Hz to 20 kHz (off at its top)",
     ["treble"]),
    ("Modulation", "modulation depth of the engines' inputs (at 0.7 Hz), the square of the control", ["tone_swing"]),
    ("Tilt", "tilts the reverb's input: its low band (below Focus, 63 Hz) against its high band", ["tilt"]),
    ("Distance", "moves the sound away: narrower and quieter", ["wet_db", "corr"]),
    ("Width", "stereo width of the reverberation (its text: side-to-mid against the engines' own)", ["width"]),
    ("Multiply", "feeds each engine's output into its second late stage", ["c80", "edt"]),
    ("Space", "span of the early reflections", ["c80", "density"]),
    ("Resonate", "Q of the low-pass at Filter's frequency (needs Filter below its top)", ["resonance"]),
    ("Form", "shape of the late stages' diffusion: their all-passes from a third to three times their length",
     ["density", "c80"]),
    ("Shimmer", "shifts engines 4 and 5 up by as much as an octave and raises them", ["octave_share"]),
    ("Pitch", "shifts engines 1 to 3 by -12 to +12 semitones", ["tone_pitch"]),
    ("Inertia", "how slowly the tail follows the input: it swells in and holds on", ["c80", "edt"]),
    ("Tone", "brightness of the reverberation: darker below the middle, brighter above", ["treble", "t30"]),
    ("Focus", "the limit between the bands Tilt weighs, 20 to 200 Hz (needs Tilt away from its middle)",
     ["low_tone"]),
    ("Follow", "how the wet follows the dry: ducks under it below the middle, takes on its dynamics above",
     ["follow"]),
    ("Transient", "attack emphasis of the reverb's input, up to +24 dB", ["attack"]),
    ("Dynamics", "dynamics of the reverb's input above -6.1 dB: blended out at 0, 4.25 : 1 at the top", ["loud"]),
    ("Limiter", "switch: the output limiter (on by default)", ["peak"]),
    ("Eco", "switch: lighter processing (engines 4 and 5 off, fewer lines)", ["wet_db", "cpu"]),
]


def shown_text(host, plugin, name, value):
    listing = subprocess.run([host, plugin, "--list", "--length", "0.01", "--quiet", "--set", "%s=%s" % (name, value)],
                             check=True, capture_output=True, text=True).stdout
    for line in listing.splitlines():
        number, _, rest = line.strip().partition("  ")
        if number.isdigit() and rest.startswith(name + " = "):
            return rest[len(name) + 3:].rsplit("  (", 1)[0]
    return "?"


def main():
    arguments = sys.argv[1:]
    if len(arguments) < 2:
        sys.exit(__doc__)
    host, plugin, wanted = arguments[0], arguments[1], set(arguments[2:])
    with tempfile.TemporaryDirectory() as folder:
        measures = Measures(Renderer(host, plugin, folder))
        print("| control | what it does | at 0 | at its middle (0.5) | at 1 |")
        print("|---|---|---|---|---|")
        for name, does, figures, *others in CONTROLS:
            if wanted and name not in wanted:
                continue
            cells = []
            for value in (0, 0.5, 1):
                sets = (others[0] if others else []) + [(name, value)]
                shown = shown_text(host, plugin, name, value)
                cells.append("\"%s\": " % shown + "; ".join(getattr(measures, f)(sets) for f in figures))
            print("| %s | %s | %s |" % (name, does, " | ".join(cells)))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
