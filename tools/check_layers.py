#!/usr/bin/env python3
"""Checks the include edges of the shipped code against the layer order.

    tools/check_layers.py [ROOT]

ROOT is the source tree (the folder of this script's parent by default).
Prints one line per offending include, "file:line: #include ...: rule", and
exits 1 when there is any.

The rules:
  * Only the runner, the engine's view side, the app's UI and the app
    library's entry (main.cpp and its process object) include a GTK, GDK or
    gtkmm header.
  * Within app/, a folder includes only itself and the folders below it:
        core <- l10n, themes <- media, storage <- models <- repositories
             <- services <- providers <- startup <- screen_logic <- ui
             <- the entry (the files directly in app/)
    Folders on one rank (l10n and themes; media and storage) do not include
    each other.
  * Within app/ui/, the same by rank:
        toolkit <- widgets <- features <- screens <- routes <- app
    toolkit holds no domain, widgets are generic, features serve several
    screens, screens are one screen each (with what only it uses).
  * The engine includes nothing of the app or the runner; its GTK-free part
    nothing of its view side. The app includes nothing of the runner or of
    the engine's view side.
  * Test-only code (a testing/ folder) is included only by other test-only
    code, so it never ends up in the app library or the runner.
"""

import os
import re
import sys
from dataclasses import dataclass
from typing import Iterator, List, Optional, Tuple

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp", ".inc")

# Ranks of the app's folders, lowest first. A folder with no rank here fails
# the check, so a new folder is placed on purpose.
APP_RANKS = [
    ["core"],
    ["l10n", "themes"],
    ["media", "storage"],
    ["models"],
    ["repositories"],
    ["services"],
    ["providers"],
    ["startup"],
    # What the screens decide without a display.
    ["screen_logic"],
    ["ui"],
    # The app library's entry and its process (the files directly in app/):
    # they initialise gtkmm and hand the UI's root widget to the host, so they
    # sit above everything else.
    ["entry"],
]
APP_RANK = {name: rank for rank, names in enumerate(APP_RANKS) for name in names}

# Ranks of the folders of app/ui/, lowest first; screens of one rank may
# include each other (a screen opens another).
UI_RANKS = ["toolkit", "widgets", "features", "screens", "routes", "app"]
UI_RANK = {name: rank for rank, name in enumerate(UI_RANKS)}

# Where a GTK header may be included, as path prefixes from the root; and
# the entry, the files directly in app/.
GTK_ALLOWED = ("runner/", "engine/view/", "app/ui/")

GTK_HEADER = re.compile(r"^(gtk|gdk|gtkmm|gdkmm)(/|\.h$)")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


@dataclass(frozen=True)
class Unit:
    """Where a file or an included header belongs."""

    area: str  # "app", "engine", "runner"
    part: str  # app folder; "", "view" or "testing" for the engine
    testing: bool
    ui: str = ""  # the folder of app/ui/ ("" for a file directly in it)


@dataclass(frozen=True)
class Finding:
    path: str
    line: int
    include: str
    rule: str

    def __str__(self) -> str:
        if not self.include:
            return f"{self.path}:{self.line}: {self.rule}"
        return f"{self.path}:{self.line}: #include {self.include}: {self.rule}"


def source_files(root: str) -> Iterator[str]:
    for top in ("app", "engine", "runner"):
        base = os.path.join(root, top)
        for folder, dirs, files in os.walk(base):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def unit_of(path: str) -> Optional[Unit]:
    """The unit of a path from the root ("app/core/task.hpp") or of an include
    written from the app's folder or the root ("core/task.hpp",
    "engine/value.hpp"); None for anything else."""
    parts = path.split("/")
    testing = "testing" in parts[:-1]
    if parts[0] == "app" and len(parts) > 1:
        parts = parts[1:]
        if len(parts) == 1:
            return Unit("app", "entry", testing)
        return Unit("app", parts[0], testing, ui_folder(parts))
    if parts[0] == "engine":
        part = parts[1] if len(parts) > 2 and parts[1] in ("view", "testing") else ""
        return Unit("engine", part, testing)
    if parts[0] == "runner":
        return Unit("runner", "", testing)
    if parts[0] in APP_RANK:
        return Unit("app", parts[0], testing, ui_folder(parts))
    return None


def ui_folder(parts: List[str]) -> str:
    """The folder of app/ui/ of an app path split from its folder on."""
    return parts[1] if parts[0] == "ui" and len(parts) > 2 else ""


def includes(root: str, path: str) -> Iterator[Tuple[int, str, str]]:
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for number, text in enumerate(f, 1):
            m = INCLUDE.match(text)
            if m:
                yield number, m.group(1), m.group(2)


def layer_rule(source: Unit, target: Unit) -> Optional[str]:
    """Why `source` may not include `target`, or None when it may."""
    if target.testing and not source.testing:
        return "shipped code includes test-only code"
    if source.area == "engine":
        if target.area != "engine":
            return f"the engine includes nothing of the {target.area}"
        if source.part == "" and target.part == "view":
            return "the engine's GTK-free part includes its view side"
        return None
    if source.area == "runner":
        if target.area == "app":
            return "the runner includes nothing of the app"
        return None
    # The app.
    if target.area == "runner":
        return "the app includes nothing of the runner"
    if target.area == "engine":
        return "the app includes nothing of the engine's view side" if target.part == "view" else None
    if source.part not in APP_RANK:
        return f"app/{source.part} has no place in the layer order"
    if target.part == source.part:
        return ui_rule(source, target) if source.part == "ui" else None
    if target.part not in APP_RANK:
        return f"app/{target.part} has no place in the layer order"
    if APP_RANK[target.part] < APP_RANK[source.part]:
        return None
    if APP_RANK[target.part] == APP_RANK[source.part]:
        return f"{source.part} and {target.part} are on one rank and include nothing of each other"
    return f"{source.part} is below {target.part} and may not include it"


def ui_rule(source: Unit, target: Unit) -> Optional[str]:
    """Why a file of app/ui/ may not include another one there, or None."""
    if source.ui not in UI_RANK:
        return f"app/ui/{source.ui} has no place in the ui's order"
    if target.ui not in UI_RANK:
        return f"app/ui/{target.ui} has no place in the ui's order"
    if UI_RANK[target.ui] > UI_RANK[source.ui]:
        return f"ui/{source.ui} is below ui/{target.ui} and may not include it"
    return None


def check(root: str) -> List[Finding]:
    findings = []
    for path in source_files(root):
        source = unit_of(path)
        if source is None:
            continue
        if source.area == "app" and source.part not in APP_RANK:
            findings.append(Finding(path, 1, "", f"app/{source.part} has no place in the layer order"))
            continue
        if source.area == "app" and source.part == "ui" and source.ui not in UI_RANK:
            findings.append(Finding(path, 1, "", f"app/ui/{source.ui} has no place in the ui's order"))
            continue
        for line, bracket, header in includes(root, path):
            written = f"<{header}>" if bracket == "<" else f'"{header}"'
            if bracket == "<":
                gtk_allowed = path.startswith(GTK_ALLOWED) or (source.area == "app" and source.part == "entry")
                if GTK_HEADER.match(header) and not gtk_allowed:
                    findings.append(
                        Finding(path, line, written,
                                "only runner/, engine/view/, app/ui/ and the app's entry include GTK headers"))
                continue
            # A quoted include next to the including file stays in its unit.
            # Else one under app/, the app's include folder ("app_process.hpp"
            # is the entry's); else one written from app/ or the root that
            # need not exist yet (generated headers).
            beside = os.path.join(os.path.dirname(path), header)
            if os.path.exists(os.path.join(root, beside)):
                target = unit_of(os.path.normpath(beside).replace(os.sep, "/"))
            elif os.path.exists(os.path.join(root, "app", header)):
                target = unit_of("app/" + os.path.normpath(header).replace(os.sep, "/"))
            else:
                target = unit_of(header)
            if target is None:
                continue
            rule = layer_rule(source, target)
            if rule:
                findings.append(Finding(path, line, written, rule))
    return findings


def main(argv: List[str]) -> int:
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    findings = check(root)
    for finding in findings:
        print(finding)
    if findings:
        print(f"{len(findings)} include(s) break the layer order", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
