#!/usr/bin/env python3
"""Fails when a file includes a layer above its own or beside it, when a source file lies in a folder the map does not
list, or when code outside platform/ includes a system header.

Layers, lowest first. A folder belongs to the longest prefix listed; layers of equal rank sit beside each
other and may not include one another.
"""
import pathlib
import re
import sys

LAYERS = [
    ("platform/", 0),
    ("library/kernels/", 1),
    ("library/core/", 2),
    ("library/io/", 3),
    ("library/runtime/", 4),
    ("library/dsp/", 5),
    ("library/params/", 6),
    ("library/plugin/", 7),
    ("library/multiparams/", 8),
    ("library/modular/", 9),
    ("library/modules/", 10),
    # The editor's layers, in their own order between the modules and the adapters (see BESIDE and
    # docs/gui-layers.md). Folders that hold nothing yet are listed too: the map stands before they are built.
    ("library/gui/draw/", 10.1),
    ("library/gui/draw/gl/", 10.15),
    ("library/gui/text/", 10.15),
    ("library/gui/images/", 10.17),
    ("library/gui/window/", 10.2),
    ("library/gui/runtime/", 10.3),
    ("library/gui/window/x11/", 10.3),
    ("library/gui/description/", 10.4),
    ("library/gui/styles/", 10.5),
    ("library/gui/controls/", 10.6),
    ("library/gui/binding/", 10.7),
    ("library/gui/graphs/", 10.8),
    ("library/gui/analysers/", 10.8),
    ("library/gui/generators/", 10.85),
    ("library/gui/shell/", 10.9),
    ("library/gui/presets/", 10.95),
    # The editors that need a module and the GUI.
    ("library/editors/", 10.99),
    ("library/adapters/", 11),
    ("product/", 12),
]

# Layers that stand beside each other although their ranks differ: files under the first never include the
# second (the editor's layers use what lies below the modules, never the modules themselves).
BESIDE = [("library/gui/", "library/modules/")]

# Headers of the operating system that only platform/ may include.
SYSTEM_HEADER = re.compile(r"^(unistd|fcntl|dlfcn|dirent|pthread|semaphore|sched|signal|poll|netdb|spawn|"
                           r"windows|winsock2|cpuid|x86intrin|png|jpeglib|jerror|sys/.*|arpa/.*|netinet/.*|X11/.*|GL/.*|ft2build|freetype/.*)\.h$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)


def layer_of(path):
    best = None
    for prefix, rank in LAYERS:
        if path.startswith(prefix) and (best is None or len(prefix) > len(best[0])):
            best = (prefix, rank)
    return best


def check(root):
    problems = []
    for file in sorted(root.rglob("*")):
        if file.suffix not in (".h", ".cpp", ".inc") or not file.is_file():
            continue
        rel = file.relative_to(root).as_posix()
        own = layer_of(rel)
        if own is None:
            if rel.startswith(("library/", "product/")):
                problems.append(f"{rel}: its folder is not in the layer map")
            continue
        for kind, target in INCLUDE.findall(file.read_text(encoding="utf-8", errors="replace")):
            if kind == "<":
                if own[1] != 0 and SYSTEM_HEADER.match(target):
                    problems.append(f"{rel}: system header <{target}> outside platform/")
                continue
            other = layer_of(target)
            if other is None or other[0] == own[0]:
                continue
            if other[1] >= own[1]:
                problems.append(f"{rel}: includes {target}, which is not below {own[0]}")
            elif any(rel.startswith(a) and target.startswith(b) for a, b in BESIDE):
                problems.append(f"{rel}: includes {target}, which stands beside {own[0]}")
    return problems


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) point up or sideways between layers")
        return 1
    print("layers: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
