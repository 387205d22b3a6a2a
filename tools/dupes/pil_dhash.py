#!/usr/bin/python3
"""The difference hash of JPEG files, computed apart from lumarex with PIL.

    pil_dhash.py FILE...

Prints a line per file: 16 hex digits, or "-" when the file does not decode.
PIL decodes through libjpeg with its defaults (the accurate integer
transform, smooth chroma upsampling) straight to RGB, as lumarex does. The
picture is cut into 9 x 8 cells (cell k of a side of n pixels runs from
floor(k n / 9) to floor((k + 1) n / 9), at least one pixel); a cell's
brightness is the sum of 299 R + 587 G + 114 B over its pixels, and two
cells compare by cross-multiplying sums and pixel counts, so no rounding
enters. Bit 63 - (8 r + c) is set when cell (c, r) is brighter than
(c + 1, r). Run it with /usr/bin/python3 (the Debian python3-pil).
"""

import sys

from PIL import Image


def spans(length, cells):
    out = []
    for i in range(cells):
        start = i * length // cells
        end = (i + 1) * length // cells
        out.append((start, end if end > start else start + 1))
    return out


def dhash(path):
    with Image.open(path) as image:
        if image.format != "JPEG":
            raise ValueError("not a JPEG")
        image.load()
        rgb = image.convert("RGB")
    width, height = rgb.size
    channels = [rgb.getchannel(name).tobytes() for name in "RGB"]
    columns = spans(width, 9)
    rows = spans(height, 8)
    bits = 0
    for r, (top, bottom) in enumerate(rows):
        sums = [0] * 9
        for y in range(top, bottom):
            base = y * width
            for k, (start, end) in enumerate(columns):
                red = sum(channels[0][base + start : base + end])
                green = sum(channels[1][base + start : base + end])
                blue = sum(channels[2][base + start : base + end])
                sums[k] += 299 * red + 587 * green + 114 * blue
        for c in range(8):
            left = sums[c] * (columns[c + 1][1] - columns[c + 1][0])
            right = sums[c + 1] * (columns[c][1] - columns[c][0])
            if left > right:
                bits |= 1 << (63 - (8 * r + c))
    return "%016x" % bits


def main(paths):
    for path in paths:
        try:
            print(dhash(path))
        except Exception:  # noqa: BLE001 - any failure is a file without a hash
            print("-")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
