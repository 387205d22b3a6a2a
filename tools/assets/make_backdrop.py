#!/usr/bin/env python3
# Writes assets/mainbg.png, the backdrop of the account screens: a dark,
# photo-like night over two ridges and a lake, with a faint grain. Seeded, so
# every run writes the same picture. Run from the source root.
import math, random, struct, zlib
W, H = 540, 720
random.seed(7)
def ridge(x, base, amp, f1, f2, p):
    return base + amp*(0.6*math.sin(x*f1+p) + 0.3*math.sin(x*f2+2*p) + 0.1*math.sin(x*f2*3.1+p))
rows = []
for y in range(H):
    row = bytearray([0])
    t = y / H
    for x in range(W):
        # sky: deep blue to violet-teal near the horizon
        sky = (12 + 40*t, 18 + 38*t, 48 + 60*t)
        glow = math.exp(-((x-W*0.62)**2/(2*120**2) + (y-H*0.50)**2/(2*90**2)))
        r, g, b = sky[0] + 70*glow, sky[1] + 55*glow, sky[2] + 60*glow
        far = ridge(x, H*0.52, 40, 0.011, 0.027, 1.3)
        near = ridge(x, H*0.60, 55, 0.007, 0.019, 4.1)
        if y > far:
            r, g, b = 22, 30, 52
        if y > near:
            r, g, b = 10, 14, 26
        if y > H*0.70:
            # lake: a dim mirror of the glow
            m = math.exp(-((x-W*0.62)**2/(2*120**2))) * max(0.0, 1 - (y-H*0.70)/(H*0.30))
            r, g, b = 12 + 40*m, 18 + 36*m, 34 + 50*m
        n = (random.random() < 0.25) * random.choice((-1, 1))
        row += bytes(max(0, min(255, int(v + n))) for v in (r, g, b))
    rows.append(bytes(row))
raw = b"".join(rows)
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
open("assets/mainbg.png", "wb").write(png)
