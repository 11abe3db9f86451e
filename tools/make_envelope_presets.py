#!/usr/bin/env python3
"""Writes the envelope files Zeph ships into resources/Zeph Envelopes: the shapes the playlist's
crossfade presets load by name, copied into the Preferences folder's "Zeph Envelopes" at start-up
when a file of that name is missing there. Each file is in the 'env2' form: a big-endian 16-bit point
count, then each point's position and level times 100000 as big-endian signed 32-bit integers.

The shapes, as fade-ins (the playlist turns the outgoing side's file over, level to 1 - level):
- "XFade - Block": silent for the first half, full level from the middle on: turned over, the
  outgoing side holds full level and is cut in the middle of the overlap.
- "XFade - Linear Blend" and "Fade In - Linear": a straight line from 0 to full level.
- "Fade In - Fast": 1 - (1 - x)^2 at every tenth, rising quickly and levelling off.
- "Fade In - Slow": x^2 at every tenth, rising late.
Every value is a whole number of hundred-thousandths, so the files hold the shapes exactly."""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "Zeph Envelopes")
SCALE = 100000


def tenths(level):
    """Points at x = 0, 0.1, ..., 1 with the level given in hundredths for each tenth k."""
    return [(k * SCALE // 10, level(k) * SCALE // 100) for k in range(11)]


SHAPES = {
    "XFade - Block": [(0, 0), (SCALE // 2, 0), (SCALE // 2, SCALE), (SCALE, SCALE)],
    "XFade - Linear Blend": [(0, 0), (SCALE, SCALE)],
    "Fade In - Linear": [(0, 0), (SCALE, SCALE)],
    "Fade In - Fast": tenths(lambda k: 100 - (10 - k) * (10 - k)),
    "Fade In - Slow": tenths(lambda k: k * k),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, points in SHAPES.items():
        data = struct.pack(">h", len(points))
        for position, level in points:
            data += struct.pack(">ii", position, level)
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
