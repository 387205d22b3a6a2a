#!/usr/bin/env python3
"""Prints where a `make test` run spent its time: each phase from the log
that timed-phase.sh writes, then the slowest CTest tests from the JUnit
files that ctest wrote (--output-junit), then the slowest GoogleTest cases
from the XML files the test programs wrote (GTEST_OUTPUT)."""

import argparse
import glob
import os
import sys
import xml.etree.ElementTree as ET


def minutes(seconds):
    return f"{int(seconds // 60)}:{seconds % 60:04.1f}"


def phases(path):
    rows = []
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                parts = line.rstrip("\n").split("\t")
                if len(parts) == 3:
                    rows.append((parts[0], float(parts[1]), int(parts[2])))
    return rows


def junit_tests(paths):
    tests = []
    for path in paths:
        try:
            root = ET.parse(path).getroot()
        except (ET.ParseError, OSError):
            continue
        tree = os.path.basename(os.path.dirname(os.path.abspath(path)))
        for case in root.iter("testcase"):
            tests.append((float(case.get("time", 0) or 0), f"{tree}: {case.get('name')}"))
    return tests


def gtest_cases(folders):
    cases = []
    for folder in folders:
        tree = os.path.basename(os.path.dirname(os.path.abspath(folder)))
        for path in glob.glob(os.path.join(folder, "*.xml")):
            try:
                root = ET.parse(path).getroot()
            except (ET.ParseError, OSError):
                continue
            for case in root.iter("testcase"):
                name = f"{case.get('classname')}.{case.get('name')}"
                cases.append((float(case.get("time", 0) or 0), f"{tree}: {name}"))
    return cases


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--phases", required=True)
    parser.add_argument("--junit", action="append", default=[])
    parser.add_argument("--gtest-xml", action="append", default=[])
    parser.add_argument("--top", type=int, default=15)
    args = parser.parse_args()

    rows = phases(args.phases)
    print("\n== Time by phase")
    for name, seconds, status in rows:
        mark = "" if status == 0 else f"  (failed, exit {status})"
        print(f"  {name:<20} {minutes(seconds):>9}{mark}")
    print(f"  {'total':<20} {minutes(sum(r[1] for r in rows)):>9}")

    tests = sorted(junit_tests(args.junit), reverse=True)[: args.top]
    if tests:
        print(f"\n== The {len(tests)} slowest CTest tests")
        for seconds, name in tests:
            print(f"  {seconds:8.1f} s  {name}")
    cases = sorted(gtest_cases(args.gtest_xml), reverse=True)[: args.top]
    if cases:
        print(f"\n== The {len(cases)} slowest test cases")
        for seconds, name in cases:
            print(f"  {seconds:8.1f} s  {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
