#!/usr/bin/env python3
"""Runs tools/check_task_scopes.py over small trees, each with one spawn, so
the check itself is known to refuse what it should and to pass what it
should."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "check_task_scopes.py")
sys.path.insert(0, HERE)
import check_task_scopes  # noqa: E402

WAIVER = "// Runs to its end on its own: the file is written even when the dialog goes."

# (the lines of a member function's body, the line of the finding and what it
# names, or None when the spawn passes)
CASES = [
    # Member coroutines, called unqualified.
    (['spawn(load(path_), "Loading failed");'], (1, "unqualified call load(...)")),
    (['spawn(this->load(path_), "Loading failed");'], (1, "unqualified call this->load(...)")),
    (['spawn(load<Album>(path_));'], (1, "unqualified call load<Album>(...)")),
    (["lumarex::spawn(load());"], (1, "unqualified call load(...)")),
    (['button.signal_clicked().connect([this] { spawn(forget(), "Forgetting failed"); });'],
     (1, "unqualified call forget(...)")),
    (["spawn(", "    checkAndClose(field, check),", '    "The check failed");'], (1, "unqualified call checkAndClose(...)")),
    (["spawn(runAfterFrame(*this, life_.token(), std::move(step)));"], (1, "unqualified call runAfterFrame(...)")),
    # Lambdas that reach the object.
    (["spawn([this]() -> Task<void> { co_await delay(10); redraw(); }());"], (1, "lambda capturing [this]")),
    (["spawn([&]() -> Task<void> { co_await delay(10); }());"], (1, "lambda capturing [&]")),
    (["spawn([=]() -> Task<void> { co_await delay(10); }());"], (1, "lambda capturing [=]")),
    (["spawn([&, id]() -> Task<void> { co_await delay(id); }());"], (1, "lambda capturing [&, id]")),
    (["spawn([id, this]() -> Task<void> { co_await delay(id); }());"], (1, "lambda capturing [id, this]")),
    (["spawn([self = this]() -> Task<void> { co_await self->run(); }());"], (1, "lambda capturing [self = this]")),
    (["spawn([](View* self, LifeToken alive) -> Task<void> {", "  co_await delay(10);", "  if (alive) self->redraw();",
      "}(this, life_.token()));"], (1, "lambda called with this")),
    (["spawn([](View& view) -> Task<void> { co_await view.load(); }(*this));"], (1, "lambda called with this")),
    # Another object's coroutine, or a task built elsewhere.
    (['spawn(albums.load(), "Library load failed");'], None),
    (['spawn(auth->validateToken(), "Checking the session failed");'], None),
    (["spawn(services_.images.thumbnails.prewarm(std::move(requests)));"], None),
    (["spawn(WindowChromeInsets::chromeOf(*this).startDrag());"], None),
    (["spawn(std::move(task));"], None),
    (["spawn(task);"], None),
    (["spawn(", "    content->checkAndClose(field, check),", '    "The check failed");'], None),
    (["spawn([&albums] { return albums.load(); }());"], None),
    (["spawn([](Player& p) -> Task<void> { co_await p.stop(); }(*player_));"], None),
    (["spawn([](Chrome& c, double x) -> Task<void> { co_await c.menu(x); }(", "    chrome, event->x_root));"], None),
    (["spawn([](Album a) -> Task<void> { if (a.id.empty()) { co_return; } co_await a.load(); }(album_),",
      '      "Loading failed");', "spawn(this_is_not(x));"], (3, "unqualified call this_is_not(...)")),
    (["spawn([player = player_]() -> Task<void> { co_await player->stop(); }());"], None),
    # What only looks like a spawn.
    (["// spawn(load());"], None),
    (["tasks_.start(load(), \"Loading failed\");"], None),
    (["pool.spawn(load());"], None),
    (["worker->spawn(load());"], None),
    (["respawn(load());"], None),
    # The waiver.
    ([WAIVER, 'spawn(save(path_), "Saving failed");'], None),
    (["// Runs to its end on its own: the new PIN is written even when the", "// dialog closes.",
      'spawn(save(pin), "Saving failed");'], None),
    ([WAIVER, "spawn([this]() -> Task<void> { co_await save(); }());"], None),
    (["// Runs to its end on its own:", 'spawn(save(path_), "Saving failed");'], (2, "unqualified call save(...)")),
    (["// Runs to its end on its own: .", 'spawn(save(path_), "Saving failed");'], (2, "unqualified call save(...)")),
    ([WAIVER, "", 'spawn(save(path_), "Saving failed");'], (3, "unqualified call save(...)")),
    ([WAIVER, "int n = 0;", 'spawn(save(path_), "Saving failed");'], (3, "unqualified call save(...)")),
    (['spawn(save(path_), "Saving failed");  ' + WAIVER], (1, "unqualified call save(...)")),
    (["// Saves the file.", 'spawn(save(path_), "Saving failed");'], (2, "unqualified call save(...)")),
]


def findings(root, skip=()):
    return [str(f) for f in check_task_scopes.check(root, skip)]


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


class CheckTaskScopesTest(unittest.TestCase):
    def test_each_case(self):
        for body, expected in CASES:
            with self.subTest(body="\n".join(body)), tempfile.TemporaryDirectory() as root:
                path = "app/ui/features/a/a.cpp"
                write(root, path, "void A::go() {\n" + "\n".join(body) + "\n}\n")
                found = findings(root)
                if expected is None:
                    self.assertEqual(found, [])
                else:
                    line, what = expected
                    self.assertEqual(len(found), 1, found)
                    self.assertTrue(found[0].startswith(f"{path}:{line + 1}: spawn of an {what}")
                                    or found[0].startswith(f"{path}:{line + 1}: spawn of a {what}"), found[0])
                    self.assertIn("TaskScope", found[0])

    def test_only_the_ui_is_checked(self):
        with tempfile.TemporaryDirectory() as root:
            for path in ("app/providers/a.cpp", "app/services/a.hpp", "tests/ui/a.cpp", "app/ui/features/a.txt"):
                write(root, path, "spawn(load());\n")
            self.assertEqual(findings(root), [])

    def test_headers_and_every_folder_of_the_ui_are_checked(self):
        with tempfile.TemporaryDirectory() as root:
            for path in ("app/ui/toolkit/a.hpp", "app/ui/screens/b/b.cpp", "app/ui/c.cpp"):
                write(root, path, "spawn(load());\n")
            self.assertEqual([f.split(":")[0] for f in findings(root)],
                             ["app/ui/c.cpp", "app/ui/screens/b/b.cpp", "app/ui/toolkit/a.hpp"])

    def test_skipped_folders_are_left_out(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "app/ui/screens/b/b.cpp", "spawn(load());\n")
            write(root, "app/ui/widgets/c.cpp", "spawn(load());\n")
            self.assertEqual([f.split(":")[0] for f in findings(root, skip=("app/ui/screens/",))],
                             ["app/ui/widgets/c.cpp"])

    def test_every_offence_is_reported_and_fails_the_run(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "app/ui/features/a.cpp", "spawn(load());\nspawn(albums.load());\nspawn([this] {}());\n")
            write(root, "app/ui/widgets/b.cpp", "spawn(this->run());\n")
            result = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
            self.assertEqual(result.returncode, 1)
            lines = result.stdout.splitlines()
            self.assertEqual([line.split(": spawn of")[0] for line in lines],
                             ["app/ui/features/a.cpp:1", "app/ui/features/a.cpp:3", "app/ui/widgets/b.cpp:1"])

    def test_a_clean_tree_passes(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "app/ui/features/a.cpp", "tasks_.start(load());\n")
            result = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
            self.assertEqual((result.returncode, result.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main()
