#!/usr/bin/env python3
"""Prints the tests a test job skipped, once, grouped by reason, from the XML results its shards wrote.

CTest counts a shard that skipped tests as passed, so a skip is otherwise invisible in a passing run.

    tools/test_skips.py RESULTS-FOLDER
"""
import pathlib
import sys
import xml.etree.ElementTree as ElementTree


def reason(text):
    # GoogleTest writes "file:line" and the message on the next line; the message is what a reader needs.
    lines = [line.strip() for line in (text or "").splitlines() if line.strip()]
    lines = [line for line in lines if not line.endswith(":") and "Skipped" != line]
    return lines[-1] if lines else "(no reason given)"


def main(folder):
    by_reason = {}
    files = sorted(pathlib.Path(folder).glob("*.xml"))
    for path in files:
        try:
            root = ElementTree.parse(path).getroot()
        except ElementTree.ParseError as error:
            print(f"test results {path.name} unreadable: {error}")
            continue
        for case in root.iter("testcase"):
            skipped = case.find("skipped")
            if skipped is None and case.get("result") != "skipped":
                continue
            text = skipped.get("message", "") if skipped is not None else ""
            by_reason.setdefault(reason(text), []).append(f"{case.get('classname')}.{case.get('name')}")
    if not files:
        print(f"no test results in {folder}")
        return 0
    count = sum(len(tests) for tests in by_reason.values())
    if count == 0:
        print("skipped tests: none")
        return 0
    print(f"skipped tests: {count}")
    for text, tests in sorted(by_reason.items()):
        print(f"  {text}")
        for test in sorted(set(tests)):
            print(f"    {test}")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
