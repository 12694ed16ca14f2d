#!/usr/bin/env python3
"""Writes library/gui/styles/Neon.zstyle: the style file "Neon" that the textured style falls back on.

A style file is the style library itself (the layout tools/gen_builtin_style.py describes): its index document is
library/gui/styles/Neon.xml without its comments, listing the pictures of library/gui/styles/neon, which follow as
its data area. Usage: gen_neon_style.py [output]
"""
import pathlib
import sys

from gen_builtin_style import ROOT, style_library

SOURCE = ROOT / "library/gui/styles/Neon.xml"
OUTPUT = ROOT / "library/gui/styles/Neon.zstyle"
PICTURES = ROOT / "library/gui/styles/neon"


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else OUTPUT
    out.write_bytes(style_library(SOURCE, PICTURES))
    print(f"{out}: {out.stat().st_size} bytes")


if __name__ == "__main__":
    main()
