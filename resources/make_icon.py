#!/usr/bin/env python3
"""Draws the application icon (resources/TarnwickIcon.png): the editor's header logo, a cyan
rounded square with three dark strokes of falling length, on the window ground.

Plain standard library: 4x4 supersampling for smooth edges, then a PNG written by hand.
Run from anywhere: python3 resources/make_icon.py
"""

import os
import struct
import zlib

SIZE = 512
SUPER = 4

GROUND = (0x10, 0x16, 0x1D)
CYAN = (0x70, 0xDE, 0xEC)

# The logo in the editor is 28 px with corner 7 and strokes at y 8, 14, 20 from its top,
# 2 px thick, from x 6 to 20, 16 and 12. Scale it to fill most of the icon.
SCALE = SIZE * 0.86 / 28.0
ORIGIN = (SIZE - 28.0 * SCALE) / 2.0


def inside_rounded_square(x, y):
    """Whether logo coordinates (x, y) lie in the 28 x 28 square with corner radius 7."""
    r = 7.0
    if x < 0.0 or y < 0.0 or x > 28.0 or y > 28.0:
        return False
    cx = min(max(x, r), 28.0 - r)
    cy = min(max(y, r), 28.0 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def on_stroke(x, y):
    """Whether logo coordinates (x, y) lie on one of the three dark strokes."""
    for stroke_y, stroke_end in ((8.0, 20.0), (14.0, 16.0), (20.0, 12.0)):
        if 6.0 <= x <= stroke_end and abs(y - stroke_y) <= 1.0:
            return True
    return False


def pixel(px, py):
    """Colour of one icon pixel, averaged over SUPER x SUPER samples."""
    total = [0.0, 0.0, 0.0]
    for sy in range(SUPER):
        for sx in range(SUPER):
            x = (px + (sx + 0.5) / SUPER - ORIGIN) / SCALE
            y = (py + (sy + 0.5) / SUPER - ORIGIN) / SCALE
            colour = CYAN if inside_rounded_square(x, y) and not on_stroke(x, y) else GROUND
            for i in range(3):
                total[i] += colour[i]
    n = SUPER * SUPER
    return bytes(int(round(c / n)) for c in total)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    rows = bytearray()
    for py in range(SIZE):
        rows.append(0)  # no filter
        for px in range(SIZE):
            rows += pixel(px, py)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")

    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "TarnwickIcon.png")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
