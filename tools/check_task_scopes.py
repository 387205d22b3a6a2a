#!/usr/bin/env python3
"""Refuses a bare spawn of a member coroutine in the app's UI.

    tools/check_task_scopes.py [ROOT]

ROOT is the source tree (the folder of this script's parent by default).
Prints one line per offending spawn, "file:line: ...", and exits 1 when there
is any.

An object starts its own coroutines through its TaskScope (its last member,
`tasks_.start(...)`), so they end when it goes and need no check that it still
lives after each await. Under app/ui, `spawn(` is therefore refused when what
it starts is
  * an unqualified call, `spawn(load(...))` or `spawn(this->load(...))`: a
    member coroutine of the object that spawns it (or a free function the
    object hands itself to);
  * a lambda that captures `this`, or everything by reference or by copy
    (`[this]`, `[&]`, `[=]`, `[x, this]`), or one called at once with `this`
    among its arguments (`[](View* self) -> Task<void> {...}(this)`), which
    reaches the object the same way.
Another object's coroutine (`spawn(albums.load())`, `spawn(auth->validate())`,
`spawn(Chrome::of(*this).drag())`) is its owner's business and passes.

Work that must finish even when its owner goes (a write the user would lose
half of, a window action) stays spawned, with the reason on the comment line
directly above the line of the `spawn(` (a longer reason may wrap over the
comment lines that follow it):

    // Runs to its end on its own: the new PIN is written even when the
    // dialog closes.
    spawn(savePin(pin), "The PIN could not be saved");
"""

import os
import re
import sys
from dataclasses import dataclass
from typing import Iterator, List, Optional, Sequence

SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".inc")
CHECKED = "app/ui/"


WAIVER = "Runs to its end on its own:"

# `spawn(` as a call of the free function, not a member named so.
SPAWN = re.compile(r"(?<![\w.>])spawn\s*\(")
# What follows `spawn(` when it is an unqualified call: `name(`,
# `name<T>(`, `this->name(`.
UNQUALIFIED_CALL = re.compile(r"(?:this\s*->\s*)?[A-Za-z_]\w*\s*(?:<[^()<>;]*>)?\s*\(")
# A lambda's capture list right after `spawn(`.
CAPTURES = re.compile(r"\[([^\[\]]*)\]")
WAIVER_LINE = re.compile(r"^\s*//\s*" + re.escape(WAIVER) + r"(.*)$")
COMMENT_LINE = re.compile(r"^\s*//")


@dataclass(frozen=True)
class Finding:
    path: str
    line: int
    what: str

    def __str__(self) -> str:
        return (f"{self.path}:{self.line}: spawn of {self.what}: start it through its owner's TaskScope "
                f"(tasks_.start), or, when it must finish even after its owner goes, put "
                f"\"// {WAIVER} <reason>.\" on the line above")


def source_files(root: str, skip: Sequence[str]) -> Iterator[str]:
    base = os.path.join(root, CHECKED)
    for folder, dirs, files in os.walk(base):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
            if not path.startswith(tuple(skip)):
                yield path


def captures_owner(captures: str) -> bool:
    """Whether a capture list reaches the object whose member spawns it."""
    items = [item.strip() for item in captures.split(",")]
    if items and items[0] in ("&", "="):
        return True
    return any(re.fullmatch(r"(?:&?\w+\s*=\s*)?this", item) for item in items)


def balanced(text: str, start: int) -> int:
    """The index just past the bracket that closes the one at `start`, or -1."""
    pairs = {"(": ")", "{": "}", "[": "]"}
    stack = []
    for i in range(start, len(text)):
        c = text[i]
        if c in pairs:
            stack.append(pairs[c])
        elif stack and c == stack[-1]:
            stack.pop()
            if not stack:
                return i + 1
    return -1


def call_arguments(task: str, after_captures: int) -> str:
    """The arguments of a lambda called where it is written, or ""."""
    body = task.find("{", after_captures)
    end = balanced(task, body) if body >= 0 else -1
    if end < 0:
        return ""
    rest = task[end:]
    stripped = rest.lstrip()
    if not stripped.startswith("("):
        return ""
    open_at = end + len(rest) - len(stripped)
    close = balanced(task, open_at)
    return task[open_at + 1:close - 1] if close > 0 else ""


def refused(task: str) -> Optional[str]:
    """What the task expression `task` (the text after `spawn(`) starts, when
    that is refused; None when it passes."""
    task = task.lstrip()
    if task.startswith("["):
        m = CAPTURES.match(task)
        if not m:
            return None
        if captures_owner(m.group(1)):
            return f"a lambda capturing [{m.group(1).strip()}]"
        if re.search(r"\bthis\b", call_arguments(task, m.end())):
            return "a lambda called with this"
        return None
    m = UNQUALIFIED_CALL.match(task)
    if m:
        name = re.sub(r"\s+", "", m.group(0)[:-1])
        return f"an unqualified call {name}(...)"
    return None


def waived(lines: List[str], index: int) -> bool:
    """Whether the comment lines directly above line `index` (0-based) hold a
    waiver with a reason: its first line, or a line above that the comment
    continues from."""
    above = index - 1
    while above >= 0 and COMMENT_LINE.match(lines[above]):
        m = WAIVER_LINE.match(lines[above])
        if m:
            reason = " ".join([m.group(1)] + [COMMENT_LINE.sub("", text) for text in lines[above + 1:index]])
            return reason.strip().rstrip(".").strip() != ""
        above -= 1
    return False


def check_file(root: str, path: str) -> List[Finding]:
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        text = f.read()
    lines = text.split("\n")
    starts = [0]
    for line in lines:
        starts.append(starts[-1] + len(line) + 1)
    findings = []
    for m in SPAWN.finditer(text):
        index = text.count("\n", 0, m.start())
        if lines[index][:m.start() - starts[index]].lstrip().startswith("//"):
            continue
        what = refused(text[m.end():])
        if what and not waived(lines, index):
            findings.append(Finding(path, index + 1, what))
    return findings


def check(root: str, skip: Sequence[str] = ()) -> List[Finding]:
    findings = []
    for path in source_files(root, skip):
        findings.extend(check_file(root, path))
    return findings


def main(argv: List[str]) -> int:
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    findings = check(root)
    for finding in findings:
        print(finding)
    if findings:
        print(f"{len(findings)} spawn(s) of member coroutines outside a task scope", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
