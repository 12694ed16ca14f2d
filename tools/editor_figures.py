#!/usr/bin/env python3
"""CPU of a plug-in's open editor through the render host's editor mode, idle or following host automation.

Runs `aurovane-host PLUGIN --editor --play --noise ...` on $DISPLAY, while the host's audio thread plays noise and,
with --controls, automates that many parameters with slow sines, one point per block as a DAW plays a lane. The
host's main thread is its GUI thread (it serves the editor: VST 2 effEditIdle, the VST 3 run loop); its CPU time
(its run time in /proc/PID/task/PID/schedstat, else utime + stime of /proc/PID/task/PID/stat) over the measured
seconds is printed as a share of one core. The audio thread and the host's input thread are left out.

    tools/editor_figures.py build/release/tools/host/aurovane-host build/release/product/Aurovane.so \\
        --params Time,Size,Damp,Density --seconds 30 --runs 3
"""

import argparse
import math
import os
import subprocess
import sys
import time


def thread_cpu_seconds(pid):
    # The scheduler's own run time in nanoseconds where the kernel keeps it: utime and stime come in clock ticks
    # (0.03 % of a core over 30 s), too coarse beside figures of a few tenths of a percent.
    try:
        with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    except OSError:
        pass
    with open(f"/proc/{pid}/task/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the line; fields[0] here is field 3 (the state).
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def automation(params, seconds, rate, block):
    args = []
    for k, name in enumerate(params):
        hz = 0.2 + 0.1 * k
        for frame in range(0, int(seconds * rate), block):
            value = 0.5 + 0.4 * math.sin(2 * math.pi * hz * frame / rate + k)
            args += ["--automate", f"{frame}:{name}={value:.4f}"]
    return args


def run(host, plugin, params, seconds, settle, rate, block):
    total = settle + seconds + 1.0
    command = [host, plugin, "--editor", "--play", "--noise", "4", "--rate", str(rate), "--block", str(block),
               "--played", str(int(total * 1000)), "--editor-time", "0"]
    if params:
        command += automation(params, total, rate, block)
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    time.sleep(settle)
    start = thread_cpu_seconds(process.pid)
    time.sleep(seconds)
    used = thread_cpu_seconds(process.pid) - start
    output = process.communicate()[0]
    if process.returncode != 0:
        sys.exit(f"the host failed:\n{output}")
    return 100.0 * used / seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("host")
    parser.add_argument("plugin")
    parser.add_argument("--params", default="", help="parameter names or indices, comma separated")
    parser.add_argument("--seconds", type=float, default=30.0)
    parser.add_argument("--settle", type=float, default=3.0, help="seconds before measuring (load, open)")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--rate", type=int, default=48000)
    parser.add_argument("--block", type=int, default=512)
    a = parser.parse_args()
    params = [p for p in a.params.split(",") if p]
    shares = [run(a.host, a.plugin, params, a.seconds, a.settle, a.rate, a.block) for _ in range(a.runs)]
    what = f"following automation of {len(params)} controls" if params else "idle"
    print(f"{os.path.basename(a.plugin)}: editor thread {what}: " +
          ", ".join(f"{s:.2f}" for s in shares) + " % of a core")


if __name__ == "__main__":
    main()
