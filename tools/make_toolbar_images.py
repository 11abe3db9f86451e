#!/usr/bin/env python3
"""Writes the document window's and drawer's toolbar button images into resources/toolbar.

Each button has five images, NAME_0.png to NAME_4.png: disabled, off, hover, pressed and on. A glyph
is an 10x10 grid drawn 4 pixels per cell on a 40x40 rounded button."""
import os
import struct
import sys
import zlib

GLYPHS = {
    "Pencil Tool": ["........##", ".......#.#", "......#.#.", ".....#.#..", "....#.#...",
                    "...#.#....", "..#.#.....", ".##.......", ".#........", "##........"],
    "Magnify Tool": ["..####....", ".#....#...", "#......#..", "#......#..", "#......#..",
                     "#......#..", ".#....#...", "..#####...", "......###.", ".......###"],
    "Hand Tool": ["...#.#....", "..##.##.#.", "..##.####.", "..#######.", "#.#######.",
                  "##.######.", ".########.", "..#######.", "...#####..", "...#####.."],
    "Arrow Tool": ["#.........", "##........", "###.......", "####......", "#####.....",
                   "######....", "###.......", "#.##......", "...##.....", "....##...."],
    "Vertical Lock": ["....#.....", "...###....", "..#.#.#...", "....#.....", "..#####...",
                      "..#####...", "....#.....", "..#.#.#...", "...###....", "....#....."],
    "Horizontal Lock": [".........", "...#...#..", "..#.....#.", ".#########", "..#.....#.",
                        "...#...#..", "..........", "..........", "..........", ".........."],
    "Blending": ["#.........", "##........", "#.#.......", "#..#......", "#...#.....",
                 "#....#....", "#.....#...", "#......#..", "#.......#.", "##########"],
    "History": ["..####....", ".#....#...", "#...#..#..", "#...#..#..", "#...###...",
                "#......#..", ".#....#...", "..####....", "..........", ".........."],
    "Loops": ["..######..", ".#......#.", "#........#", "#........#", "#.....#..#",
              ".#....##.#", "..######..", "......#...", "..........", ".........."],
    "Regions": ["#........#", "##......##", "#.######.#", "#.######.#", "#.######.#",
                "#.######.#", "#.######.#", "##......##", "#........#", ".........."],
    "Markers": ["########..", "#......#..", "#......#..", "########..", "#.........",
                "#.........", "#.........", "#.........", "#.........", "#........."],
}

# Background and glyph colours of the five states.
STATES = [((222, 222, 222), (170, 170, 170)), ((236, 236, 236), (40, 40, 40)),
          ((250, 250, 250), (0, 0, 0)), ((150, 150, 150), (0, 0, 0)), ((90, 140, 220), (255, 255, 255))]


def png(width, height, rows):
    raw = b"".join(b"\0" + bytes(row) for row in rows)
    chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(
        ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def button(glyph, background, ink):
    size, rows = 40, []
    for y in range(size):
        row = []
        for x in range(size):
            corner = min(x, size - 1 - x) + min(y, size - 1 - y) < 3
            edge = x in (0, size - 1) or y in (0, size - 1)
            gx, gy = (x - 0) // 4, (y - 0) // 4
            on = 0 <= gx < 10 and 0 <= gy < 10 and gx < len(glyph[gy]) and glyph[gy][gx] == "#"
            if corner:
                row += [0, 0, 0, 0]
            elif edge:
                row += [100, 100, 100, 255]
            elif 2 <= x < 38 and 2 <= y < 38 and on:
                row += list(ink) + [255]
            else:
                row += list(background) + [255]
        rows.append(row)
    return png(size, size, rows)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for name, glyph in GLYPHS.items():
        for state, (background, ink) in enumerate(STATES):
            with open(os.path.join(folder, "%s_%d.png" % (name, state)), "wb") as out:
                out.write(button(glyph, background, ink))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources", "toolbar"))
