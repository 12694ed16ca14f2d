#!/usr/bin/env python3
"""What a block costs beyond its frames, in instructions (callgrind), and where it goes by function.

Renders noise live through the render host under callgrind, counting only inside the format's block entry
(VST 2 processReplacing, VST 3 process): N blocks of 16 frames, 2N blocks of 16 and N blocks of 512. The second
run less the first is N steady blocks of 16 (the first block's one-time work cancels); the third less the first
is N * 496 frames. A block's fixed cost is a steady 16-frame block less 16 frames. The same split per function,
inclusive and self, lists where the fixed cost goes (the inclusive table leaves out what holds the whole block:
the entry, its callers and the recursive calls' doubled figures).

    tools/block_cost.py build/release/tools/host/aurovane-host build/release/product/Aurovane.so
    tools/block_cost.py build/release/tools/host/aurovane-host build/release/product/Aurovane.vst3 --top 40
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

RATE = 48000
SHORT = 16
LONG = 512

ENTRIES = {
    "vst2": "ZAudioPluginVSTAdapter::processReplacing(*",
    "vst3": "ZAudioPluginVST3Adapter::process(*",
}


def render(host, plugin, entry, block, blocks, out):
    seconds = blocks * block / RATE
    command = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", f"--toggle-collect={entry}", host,
               plugin, "--noise", repr(seconds), "--tail", "0", "--block", str(block), "--realtime", "--quiet"]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return out


def costs(profile, inclusive):
    """Instructions per function name (the file and object left out, a function's pieces summed)."""
    text = subprocess.run(["callgrind_annotate", "--threshold=100", f"--inclusive={'yes' if inclusive else 'no'}",
                           profile], check=True, capture_output=True, text=True).stdout
    table = {}
    for line in text.splitlines():
        m = re.match(r"\s*([\d,]+)\s+(?:\([^)]*\)\s+)?(\S.*)$", line)
        if not m or m.group(2).startswith("PROGRAM TOTALS"):
            continue
        name = m.group(2)
        # "file:function [object]": the file up to the first colon that starts the name.
        name = re.sub(r"^(\?\?\?|[./][^:]*):", "", name)
        name = re.sub(r" \[[^\]]*\]$", "", name)
        table[name] = table.get(name, 0) + int(m.group(1).replace(",", ""))
    return table


def total(profile):
    with open(profile) as f:
        for line in f:
            if line.startswith(("summary:", "totals:")):
                return int(line.split()[1])
    raise RuntimeError(f"no totals in {profile}")


def split(one, two, far, blocks):
    """(fixed, steady short block, frame) from the three runs' figures."""
    steady = (two - one) / blocks
    frame = (far - one) / (blocks * (LONG - SHORT))
    return steady - SHORT * frame, steady, frame


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("host", help="the render host (aurovane-host)")
    parser.add_argument("plugin", help="a VST 2 module (.so) or a VST 3 bundle (.vst3)")
    parser.add_argument("--blocks", type=int, default=1000, help="blocks of each run (default 1000)")
    parser.add_argument("--top", type=int, default=30, help="functions listed in each table (default 30)")
    parser.add_argument("--keep", help="a folder to keep the three callgrind profiles in")
    args = parser.parse_args()

    entry = ENTRIES["vst3" if args.plugin.rstrip("/").endswith(".vst3") else "vst2"]
    folder = args.keep or tempfile.mkdtemp(prefix="block-cost-")
    os.makedirs(folder, exist_ok=True)
    runs = [(SHORT, args.blocks, "short"), (SHORT, 2 * args.blocks, "twice"), (LONG, args.blocks, "long")]
    with ThreadPoolExecutor(len(runs)) as pool:
        profiles = list(pool.map(lambda r: render(args.host, args.plugin, entry, r[0], r[1],
                                                  os.path.join(folder, f"callgrind.{r[2]}")), runs))

    fixed, steady, frame = split(*(total(p) for p in profiles), args.blocks)
    print(f"{args.plugin} ({entry.split('(')[0]})")
    print(f"fixed {fixed:.0f} instructions a block; a {SHORT}-frame block {steady:.0f}, a frame {frame:.1f}")
    for inclusive in (True, False):
        tables = [costs(p, inclusive) for p in profiles]
        rows = []
        for name in set().union(*tables):
            f, s, per = split(*(t.get(name, 0) for t in tables), args.blocks)
            # The entry's callers in the host (and recursion's doubled figures) hold the whole block or more.
            if inclusive and s >= steady - 0.5:
                continue
            rows.append((f, s, per, name))
        rows.sort(reverse=True)
        print()
        print(f"{'inclusive' if inclusive else 'self'}: {'fixed':>8} {'block16':>8} {'frame':>7}  function")
        for f, s, per, name in rows[: args.top]:
            print(f"{'':{len('inclusive') if inclusive else len('self')}}  {f:8.0f} {s:8.0f} {per:7.1f}  {name[:150]}")
    if not args.keep:
        for p in profiles:
            os.remove(p)
        os.rmdir(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
