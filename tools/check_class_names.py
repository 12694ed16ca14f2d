#!/usr/bin/env python3
"""Fails when two headers define a class of the same name in the same namespace.

A file that includes both would not compile, and two such classes linked into one module break the
one-definition rule without a word from the linker. Only classes at namespace scope count (nested classes are
indented; the code's namespaces are not). Forward declarations and template specialisations do not count.
"""
import pathlib
import re
import sys

ROOTS = ("library/", "platform/", "product/")

# `class Name`, `struct Name` or `union Name` at the start of a line, with optional attributes, up to the `{` of
# its body (over several lines for long base lists); a `;` first makes it a declaration, and `Outer::Inner`
# defines a nested class.
DEFINITION = re.compile(
    r"^(?:template\s*<[^;{]*?>\s*)?(?:class|struct|union)\s+(?:\[\[[^\]]*\]\]\s*)?(?:alignas\s*\([^)]*\)\s*)?"
    r"([A-Za-z_]\w*)\b(?!\s*<)(?!\s*::)(?:\s+final)?\s*(?::[^;{]*)?\{",
    re.M,
)
NAMESPACE_OPEN = re.compile(r"^(?:inline\s+)?namespace\s*([\w:]*)\s*\{", re.M)
NAMESPACE_CLOSE = re.compile(r"^\}\s*//\s*namespace\b", re.M)
LINE_COMMENT = re.compile(r"//[^\n]*")
BLOCK_COMMENT = re.compile(r"/\*.*?\*/", re.S)


def definitions(text):
    """(qualified name, line) of every class defined at namespace scope."""
    code = BLOCK_COMMENT.sub(lambda m: "\n" * m.group(0).count("\n"), text)
    events = [(m.start(), "close", None) for m in NAMESPACE_CLOSE.finditer(code)]
    code = LINE_COMMENT.sub("", code)
    events += [(m.start(), "open", m.group(1) or "(anonymous)") for m in NAMESPACE_OPEN.finditer(code)]
    events += [(m.start(), "class", m.group(1)) for m in DEFINITION.finditer(code)]
    stack = []
    found = []
    for position, kind, name in sorted(events, key=lambda e: e[0]):
        if kind == "open":
            stack.append(name)
        elif kind == "close":
            if stack:
                stack.pop()
        else:
            found.append(("::".join(stack + [name]), code.count("\n", 0, position) + 1))
    return found


def check(root):
    seen = {}
    for prefix in ROOTS:
        for file in sorted((root / prefix).rglob("*.h")):
            rel = file.relative_to(root).as_posix()
            for name, line in definitions(file.read_text(encoding="utf-8", errors="replace")):
                seen.setdefault(name, []).append(f"{rel}:{line}")
    return [f"class {name} is defined in more than one header: {', '.join(places)}"
            for name, places in sorted(seen.items()) if len(places) > 1]


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"check_class_names: {len(problems)} problem(s)")
        return 1
    print("check_class_names: every class name is defined once")
    return 0


if __name__ == "__main__":
    sys.exit(main())
