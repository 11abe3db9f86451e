#!/usr/bin/env python3
"""Writes the About box's mask picture into resources/PICT: 14005, the mask the scrolling credits are
seen through, 440 x 100 (the about picture's width, the text window's height). Black lets the credits
through, white keeps the picture beneath, greys blend: the credits fade in over the bottom 24 rows of
the text window and out over its top 24 rows."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_toolbar_images import png  # noqa: E402

WIDTH, HEIGHT, FADE = 440, 100, 24


def mask_level(y):
    # 0 (black, the credits) in the middle; rising to 255 (white, the picture) at both edges.
    edge = min(y, HEIGHT - 1 - y)
    if edge >= FADE:
        return 0
    return round(255 * (FADE - edge) / FADE)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "PICT")
    rows = []
    for y in range(HEIGHT):
        level = mask_level(y)
        rows.append([level, level, level, 255] * WIDTH)
    with open(os.path.join(root, "14005.png"), "wb") as f:
        f.write(png(WIDTH, HEIGHT, rows))


if __name__ == "__main__":
    main()
