#!/usr/bin/env python3
"""Runs tools/check_layers.py over small trees, each with one include, so the
check itself is known to catch what it should and to pass what it should."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "check_layers.py")
sys.path.insert(0, HERE)
import check_layers  # noqa: E402

# (file, its include line, the rule's words in the report or None when allowed)
CASES = [
    # GTK headers.
    ("app/core/a.cpp", "#include <gtkmm/widget.h>", "include GTK headers"),
    ("app/services/a.hpp", "#include <gtk/gtk.h>", "include GTK headers"),
    ("app/startup/a.hpp", "#include <gdk/gdkx.h>", "include GTK headers"),
    ("app/providers/a.cpp", "#include <gtkmm.h>", "include GTK headers"),
    ("engine/a.cpp", "#include <gtk/gtk.h>", "include GTK headers"),
    ("app/ui/screens/a.cpp", "#include <gtkmm.h>", None),
    ("app/main.cpp", "#include <gtkmm.h>", None),
    ("app/app_process.cpp", "#include <gtkmm/main.h>", None),
    ("engine/view/a.cpp", "#include <gtk/gtk.h>", None),
    ("runner/a.cpp", "#include <gdk/gdkx.h>", None),
    ("app/core/a.cpp", "#include <glib.h>", None),
    ("app/core/a.cpp", "#include <gdk-pixbuf/gdk-pixbuf.h>", None),
    # The app's order.
    ("app/startup/a.hpp", '#include "ui/toolkit/navigator.hpp"', "startup is below ui"),
    ("app/media/a.hpp", '#include "models/album_media_type.hpp"', "media is below models"),
    ("app/core/a.hpp", '#include "media/x.hpp"', "core is below media"),
    ("app/media/a.hpp", '#include "storage/box_store/box.hpp"', "on one rank"),
    ("app/storage/a.hpp", '#include "media/image/image_codec.hpp"', "on one rank"),
    ("app/providers/a.hpp", '#include "screen_logic/home/home_browser.hpp"', "providers is below screen_logic"),
    ("app/startup/a.hpp", '#include "screen_logic/routes/app_routes.hpp"', "startup is below screen_logic"),
    ("app/screen_logic/a.hpp", '#include "providers/settings_provider.hpp"', None),
    ("app/screen_logic/a.hpp", '#include "ui/toolkit/navigator.hpp"', "screen_logic is below ui"),
    ("app/ui/screens/a.hpp", '#include "screen_logic/routes/app_routes.hpp"', None),
    ("app/services/a.cpp", '#include "providers/settings_provider.hpp"', "services is below providers"),
    ("app/l10n/a.cpp", '#include "themes/x.hpp"', "on one rank"),
    ("app/themes/a.cpp", '#include "l10n/x.hpp"', "on one rank"),
    ("app/ui/screens/a.cpp", '#include "app/app_process.hpp"', "ui is below entry"),
    ("app/ui/screens/a.cpp", '#include "startup/app_services.hpp"', None),
    ("app/providers/a.cpp", '#include "services/x.hpp"', None),
    ("app/media/a.cpp", '#include "l10n/app_localizations.hpp"', None),
    ("app/storage/a.cpp", '#include "core/task.hpp"', None),
    ("app/models/a.hpp", '#include "themes/app_theme_variant.hpp"', None),
    ("app/repositories/a.cpp", '#include "models/album.hpp"', None),
    ("app/services/a.cpp", '#include "repositories/tag_repository.hpp"', None),
    ("app/models/a.hpp", '#include "repositories/tag_repository.hpp"', "models is below repositories"),
    ("app/core/a.cpp", '#include "core/task.hpp"', None),
    ("app/main.cpp", '#include "ui/app/lumarex_app.hpp"', None),
    ("app/app_process.cpp", '#include "ui/app/desktop_startup_ui.hpp"', None),
    ("app/startup/a.cpp", '#include "app/app_process.hpp"', "startup is below entry"),
    # The ranks inside app/ui.
    ("app/ui/toolkit/a.cpp", '#include "ui/widgets/base_button.hpp"', "ui/toolkit is below ui/widgets"),
    ("app/ui/widgets/a.cpp", '#include "ui/features/viewer/x.hpp"', "ui/widgets is below ui/features"),
    ("app/ui/features/a/a.cpp", '#include "ui/screens/album/album_view.hpp"', "ui/features is below ui/screens"),
    ("app/ui/screens/a/a.cpp", '#include "ui/routes/app_route_table.hpp"', "ui/screens is below ui/routes"),
    ("app/ui/routes/a.cpp", '#include "ui/app/lumarex_app.hpp"', "ui/routes is below ui/app"),
    ("app/ui/screens/album/a.cpp", '#include "ui/screens/viewer/media_viewer_view.hpp"', None),
    ("app/ui/features/viewer/a.cpp", '#include "ui/features/media_actions/x.hpp"', None),
    ("app/ui/app/a.cpp", '#include "ui/screens/auth/login_view.hpp"', None),
    ("app/ui/screens/a/a.cpp", '#include "ui/toolkit/navigator.hpp"', None),
    # The engine and the runner.
    ("engine/a.cpp", '#include "core/task.hpp"', "the engine includes nothing of the app"),
    ("engine/a.cpp", '#include "runner/x.hpp"', "the engine includes nothing of the runner"),
    ("engine/a.cpp", '#include "engine/view/engine_view.hpp"', "GTK-free part includes its view side"),
    ("engine/view/a.cpp", '#include "engine/value.hpp"', None),
    ("app/services/a.cpp", '#include "engine/method_channel.hpp"', None),
    ("app/ui/screens/a.cpp", '#include "engine/view/engine_view.hpp"', "nothing of the engine's view side"),
    ("app/ui/screens/a.cpp", '#include "runner/x.hpp"', "the app includes nothing of the runner"),
    ("runner/a.cpp", '#include "ui/x.hpp"', "the runner includes nothing of the app"),
    ("runner/a.cpp", '#include "engine/view/engine_view.hpp"', None),
    # Test-only code.
    ("app/services/a.cpp", '#include "core/testing/manual_time.hpp"', "shipped code includes test-only code"),
    ("app/main.cpp", '#include "engine/testing/fake_host.hpp"', "shipped code includes test-only code"),
    ("engine/a.cpp", '#include "engine/testing/fake_host.hpp"', "shipped code includes test-only code"),
    ("engine/testing/a.cpp", '#include "engine/testing/fake_host.hpp"', None),
    ("app/core/testing/a.cpp", '#include "core/testing/manual_time.hpp"', None),
    # Only real include lines count.
    ("app/core/a.cpp", '// #include "ui/x.hpp"', None),
    ("app/core/a.cpp", '  #  include "ui/x.hpp"', "core is below ui"),
]


def run_check(root):
    return subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)


def findings(root):
    return [str(f) for f in check_layers.check(root)]


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


class CheckLayersTest(unittest.TestCase):
    def test_each_case(self):
        for path, line, rule in CASES:
            with self.subTest(path=path, include=line), tempfile.TemporaryDirectory() as root:
                write(root, path, f"// first line\n{line}\n")
                found = findings(root)
                if rule is None:
                    self.assertEqual(found, [])
                else:
                    self.assertEqual(len(found), 1, found)
                    self.assertTrue(found[0].startswith(f"{path}:2: #include "), found[0])
                    self.assertIn(rule, found[0])

    def test_a_folder_without_a_rank_fails(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "app/unranked/a.cpp", '#include "core/task.hpp"\n')
            write(root, "app/ui/app/b.cpp", '#include "unranked/a.hpp"\n')
            self.assertEqual(findings(root),
                             ["app/unranked/a.cpp:1: app/unranked has no place in the layer order"])

    def test_a_ui_folder_without_a_rank_fails(self):
        for path in ("app/ui/a.cpp", "app/ui/components/a.cpp"):
            with self.subTest(path=path), tempfile.TemporaryDirectory() as root:
                write(root, path, '#include "ui/toolkit/navigator.hpp"\n')
                folder = os.path.dirname(path)[len("app/ui/"):]
                self.assertEqual(findings(root), [f"{path}:1: app/ui/{folder} has no place in the ui's order"])

    def test_include_beside_the_file_stays_in_its_folder(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "app/core/a.cpp", '#include "ui.hpp"\n')
            write(root, "app/core/ui.hpp", "#pragma once\n")
            self.assertEqual(findings(root), [])

    def test_a_header_directly_in_app_is_the_entrys(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "app/app_process.hpp", "#pragma once\n")
            write(root, "app/main.cpp", '#include "app_process.hpp"\n')
            write(root, "app/ui/app/a.cpp", '#include "app_process.hpp"\n')
            self.assertEqual(findings(root), ['app/ui/app/a.cpp:1: #include "app_process.hpp": ui is below entry and may '
                                              "not include it"])

    def test_every_offence_is_reported(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "app/core/a.cpp", '#include "ui/x.hpp"\n#include <gtkmm.h>\n')
            write(root, "app/models/b.hpp", '#include "startup/y.hpp"\n')
            result = run_check(root)
            self.assertEqual(result.returncode, 1)
            lines = result.stdout.splitlines()
            self.assertEqual(len(lines), 3, result.stdout)
            self.assertTrue(lines[0].startswith('app/core/a.cpp:1: #include "ui/x.hpp": '), lines[0])
            self.assertTrue(lines[1].startswith("app/core/a.cpp:2: #include <gtkmm.h>: "), lines[1])
            self.assertTrue(lines[2].startswith('app/models/b.hpp:1: #include "startup/y.hpp": '), lines[2])


if __name__ == "__main__":
    unittest.main()
