#!/usr/bin/env python3
"""Checks that the killable worker links no media, UI or network library.

    tools/check_worker_links.py WORKER

The worker starts once per batch of images during a library scan, so every
shared library it names costs each start. It reads metadata with our own
byte readers and needs none of libvips, libheif, LibRaw, libmpv, GTK, GDK,
Cairo, Pango or libcurl. Reads the NEEDED entries of the ELF's dynamic
section (readelf -d), prints them and exits 1 when one is forbidden, or
when none could be read at all.
"""

import re
import subprocess
import sys

FORBIDDEN = re.compile(r"^lib(vips|heif|raw|mpv|gtk|gdk|cairo|pango|curl|avcodec|avformat|MagickCore)")


def needed(path):
    run = subprocess.run(["readelf", "-d", "-W", path], capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stderr.strip(), file=sys.stderr)
        return []
    output = run.stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", output)


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    libraries = needed(argv[1])
    print("NEEDED: " + ", ".join(libraries))
    # The C library is always there: nothing read means the parse broke.
    if not any(name.startswith("libc.so") for name in libraries):
        print("no NEEDED entries read (is this a dynamic ELF?)", file=sys.stderr)
        return 1
    bad = [name for name in libraries if FORBIDDEN.match(name)]
    for name in bad:
        print(f"{argv[1]}: links {name}", file=sys.stderr)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
