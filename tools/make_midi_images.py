#!/usr/bin/env python3
"""Writes the MIDI keyboard window's key pictures into resources/PICT: 8900 a white key with a black
key to its right (C, F), 8901 a white key between two black keys (D, G, A), 8902 a white key with a
black key to its left (E, B), 8903 a black key; 8904 to 8907 the same keys pressed. White keys are
16 x 64 pixels, black keys 12 x 40; the black keys are drawn over the white ones, so the white keys
are whole rectangles whose only difference is the shading beside their black neighbours."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_toolbar_images import png  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "PICT")


def white(kind, pressed):
    w, h, rows = 16, 64, []
    face = (150, 190, 250) if pressed else (250, 250, 246)
    for y in range(h):
        row = []
        for x in range(w):
            if x == 0 or y == h - 1:
                c = (40, 40, 40)
            elif x == w - 1:
                c = (120, 120, 120)
            elif y >= h - 4:
                c = tuple(max(0, v - 40) for v in face)
            else:
                shade = (kind in (0, 1) and x >= w - 3 and y < 42) or (kind in (1, 2) and x <= 2 and y < 42)
                c = tuple(max(0, v - 18) for v in face) if shade else face
            row += [*c, 255]
        rows.append(row)
    return png(w, h, rows)


def black(pressed):
    w, h, rows = 12, 40, []
    face = (30, 60, 150) if pressed else (24, 24, 24)
    for y in range(h):
        row = []
        for x in range(w):
            if x in (0, w - 1) or y == h - 1:
                c = (0, 0, 0)
            elif y >= h - 5:
                c = tuple(min(255, v + 50) for v in face)
            elif x in (2, 3) and y < h - 8:
                c = tuple(min(255, v + 40) for v in face)
            else:
                c = face
            row += [*c, 255]
        rows.append(row)
    return png(w, h, rows)


def main():
    for pressed in (0, 1):
        for kind in range(3):
            with open(os.path.join(OUT, f"{8900 + kind + 4 * pressed}.png"), "wb") as f:
                f.write(white(kind, pressed))
        with open(os.path.join(OUT, f"{8903 + 4 * pressed}.png"), "wb") as f:
            f.write(black(pressed))


if __name__ == "__main__":
    main()
