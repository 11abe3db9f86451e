#!/usr/bin/env python3
"""Writes the Transport window's pictures into resources/PICT and its button images into
resources/toolbar.

Pictures: the digit strips 601 (light) and 602 (on black), 14 glyphs of 13 x 21 pixels each
("0"-"9", ":", "|", "-", and one glyph for "." and "/"); the time box backgrounds 9807 and 9808
(178 x 34); the meter bars, 16 segments of 6 x 8 pixels (lit left 9306, lit right 9309, unlit left
9310, unlit right 9305); the clip lamps (lit 9303 and 9307, unlit 9304 and 9308, 6 x 8); the bevel's
left end 6600, middle 6601 and right end 6602 (28 pixels high).
Buttons: Rewind, Stop, Play, Fast Forward, Record and Use Loop in Playback, five 40 x 40 state
images each, as the document window's buttons."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_toolbar_images import STATES, button, png  # noqa: E402

# Seven-segment digits on a 13 x 21 cell: segments a (top), b, c (right), d (bottom), e, f (left), g.
SEGMENTS = {"0": "abcdef", "1": "bc", "2": "abdeg", "3": "abcdg", "4": "bcfg", "5": "acdfg", "6": "acdefg",
            "7": "abc", "8": "abcdefg", "9": "abcdfg"}


def lit_in_cell(glyph, x, y):
    if glyph in SEGMENTS:
        s = SEGMENTS[glyph]
        horizontal = 3 <= x <= 9
        upper, lower = 3 <= y <= 9, 11 <= y <= 17
        return (("a" in s and horizontal and y in (2, 3)) or ("g" in s and horizontal and y in (10, 11)) or
                ("d" in s and horizontal and y in (17, 18)) or ("f" in s and x in (2, 3) and upper) or
                ("b" in s and x in (9, 10) and upper) or ("e" in s and x in (2, 3) and lower) or
                ("c" in s and x in (9, 10) and lower))
    if glyph == ":":
        return x in (6, 7) and y in (6, 7, 14, 15)
    if glyph == "|":
        return x in (6, 7) and 2 <= y <= 18
    if glyph == "-":
        return 3 <= x <= 9 and y in (10, 11)
    if glyph == ".":
        return x in (6, 7) and y in (17, 18)
    return False


def digit_strip(ink, paper):
    glyphs = "0123456789:|-."
    rows = []
    for y in range(21):
        row = []
        for i, g in enumerate(glyphs):
            for x in range(13):
                row += list(ink if lit_in_cell(g, x, y) else paper) + [255]
        rows.append(row)
    return png(13 * len(glyphs), 21, rows)


def box(width, height, fill, frame):
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            edge = x in (0, width - 1) or y in (0, height - 1)
            row += list(frame if edge else fill) + [255]
        rows.append(row)
    return png(width, height, rows)


def segments(colours):
    """16 segments of 6 x 8: a 5-pixel lamp and a 1-pixel dark gap; colours by segment index."""
    rows = []
    for y in range(8):
        row = []
        for j in range(16):
            for x in range(6):
                gap = x == 5 or y in (0, 7)
                row += list((30, 30, 30) if gap else colours(j)) + [255]
        rows.append(row)
    return png(96, 8, rows)


def bevel(width, left_edge, right_edge):
    rows = []
    for y in range(28):
        row = []
        for x in range(width):
            rim = y in (0, 27) or (left_edge and x == 0) or (right_edge and x == width - 1)
            row += list((90, 90, 90) if rim else (30, 30, 30)) + [255]
        rows.append(row)
    return png(width, 28, rows)


def lit(j):
    return (40, 220, 60) if j < 11 else (240, 210, 40) if j < 14 else (240, 40, 40)


def unlit(j):
    return (20, 70, 25) if j < 11 else (80, 70, 20) if j < 14 else (80, 20, 20)


# Transport button glyphs on the 10 x 10 grid of the document window's buttons.
GLYPHS = {
    "Rewind": ["..........", "....#...#.", "...##..##.", "..###.###.", ".#######..",
               ".#######..", "..###.###.", "...##..##.", "....#...#.", ".........."],
    "Stop": ["..........", "..........", "..######..", "..######..", "..######..",
             "..######..", "..######..", "..######..", "..........", ".........."],
    "Play": ["..........", "..#.......", "..###.....", "..#####...", "..#######.",
             "..#######.", "..#####...", "..###.....", "..#.......", ".........."],
    "Fast Forward": ["..........", ".#...#....", ".##..##...", ".###.###..", "..#######.",
                     "..#######.", ".###.###..", ".##..##...", ".#...#....", ".........."],
    "Record": ["..........", "...####...", "..######..", ".########.", ".########.",
               ".########.", ".########.", "..######..", "...####...", ".........."],
    "Use Loop in Playback": ["..........", "..#####...", ".#.....#..", "#.......#.", "#.......#.",
                             "#.....#.#.", ".#.....###", "..#####.#.", "..........", ".........."],
}


def main(root):
    pict = os.path.join(root, "PICT")
    toolbar = os.path.join(root, "toolbar")
    os.makedirs(pict, exist_ok=True)
    os.makedirs(toolbar, exist_ok=True)
    pictures = {
        601: digit_strip((30, 230, 90), (0, 0, 0)),
        602: digit_strip((255, 255, 255), (0, 0, 0)),
        9807: box(178, 34, (0, 0, 0), (120, 120, 120)),
        9808: box(178, 34, (0, 0, 40), (120, 120, 160)),
        9306: segments(lit),
        9309: segments(lit),
        9310: segments(unlit),
        9305: segments(unlit),
        9303: box(6, 8, (255, 40, 40), (30, 30, 30)),
        9304: box(6, 8, (70, 20, 20), (30, 30, 30)),
        9307: box(6, 8, (255, 140, 0), (30, 30, 30)),
        9308: box(6, 8, (70, 45, 10), (30, 30, 30)),
        6600: bevel(5, True, False),
        6601: bevel(1, False, False),
        6602: bevel(5, False, True),
    }
    for number, data in pictures.items():
        with open(os.path.join(pict, "%d.png" % number), "wb") as out:
            out.write(data)
    for name, glyph in GLYPHS.items():
        for state, (background, ink) in enumerate(STATES):
            with open(os.path.join(toolbar, "%s_%d.png" % (name, state)), "wb") as out:
                out.write(button(glyph, background, ink))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources"))
