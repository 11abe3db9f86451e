#!/usr/bin/env python3
"""Writes the About box's pictures into resources/PICT.

132: the about box's (and the splash's) picture, 440 x 340: a blue gradient with a light band across
rows 90 to 139; tall enough for the credits' text window (rows 220 to 320) and the splash's progress
line below it.
14005: the mask the scrolling credits are seen through, 440 x 100 (the picture's width, the text
window's height). Black lets the credits through, white keeps the picture beneath, greys blend: the
credits fade in over the bottom 24 rows of the text window and out over its top 24 rows."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_toolbar_images import png  # noqa: E402

WIDTH, HEIGHT, FADE = 440, 100, 24
PICTURE_HEIGHT = 340
TOP, BOTTOM = (50, 100, 210), (20, 40, 90)
BAND_TOP, BAND_BOTTOM, BAND_ROWS = (161, 202, 214), (156, 192, 194), range(90, 140)


def mix(a, b, t):
    return [round(x + (y - x) * t) for x, y in zip(a, b)]


def picture_row(y):
    if y in BAND_ROWS:
        return mix(BAND_TOP, BAND_BOTTOM, (y - BAND_ROWS.start) / (len(BAND_ROWS) - 1))
    return mix(TOP, BOTTOM, y / (PICTURE_HEIGHT - 1))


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
    picture = [picture_row(y) + [255] for y in range(PICTURE_HEIGHT)]
    with open(os.path.join(root, "132.png"), "wb") as f:
        f.write(png(WIDTH, PICTURE_HEIGHT, [row * WIDTH for row in picture]))


if __name__ == "__main__":
    main()
