#!/usr/bin/python3
"""Draws Marlo's editor images and builds its small pixel font.

Run from anywhere: writes the PNG files and "Zeph 5pt.ttf" next to this script. Needs the Debian
packages python3-cairo and python3-fonttools (tools/bootstrap art). The outputs are committed; run
the script again only to change them.
"""

import math
import os

import cairo
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

HERE = os.path.dirname(os.path.abspath(__file__))

# The bands' colours, one per band; the graph handles and the band chips share them.
BAND_COLOURS = [
    (0.95, 0.35, 0.30), (0.98, 0.75, 0.25), (0.35, 0.80, 0.45), (0.35, 0.65, 0.98),
    (0.75, 0.45, 0.95), (0.95, 0.45, 0.75), (0.40, 0.90, 0.90), (0.85, 0.85, 0.40),
    (0.70, 0.70, 0.70), (0.95, 0.60, 0.45),
]


def surface(width, height):
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, width, height)
    return s, cairo.Context(s)


def save(s, name):
    s.write_to_png(os.path.join(HERE, name))


def text(cr, x, y, words, size, rgb, bold=False, centre=False):
    cr.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL,
                        cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    cr.set_font_size(size)
    if centre:
        ext = cr.text_extents(words)
        x -= ext.x_advance / 2
    cr.set_source_rgb(*rgb)
    cr.move_to(x, y)
    cr.show_text(words)


# The editor window's size and where its strips lie (window coordinates); the numbers are those of
# the window, the views and the rectangles of marlo/resources/numarlo_vst.xml.
WINDOW_W, WINDOW_H = 672, 348
STRIP_TOP, STRIP_H = 230, 110
BAND_STRIP_W, STRIP_STEP = 138, 146
OUTPUT_STRIP_X, OUTPUT_STRIP_W = 596, 64
# The row of the knobs' names, the baseline in window coordinates.
NAME_BASELINE = STRIP_TOP + 82


def strip(cr, x, y, w, h, colour):
    cr.set_source_rgba(0, 0, 0, 0.25)
    rounded(cr, x, y, w, h, 6)
    cr.fill()
    cr.set_source_rgba(1, 1, 1, 0.06)
    rounded(cr, x + 0.5, y + 0.5, w - 1, h - 1, 6)
    cr.set_line_width(1)
    cr.stroke()
    cr.set_source_rgb(*colour)
    cr.rectangle(x + 6, y + 2, w - 12, 2)
    cr.fill()


def background():
    """The editor panel under the title frame: the window's flat blue-grey with the name of the
    programs menu in the title row, one recessed strip per band below the graph, each with its band's
    colour along the top and its knobs' names and units, and the output strip at the right. The panel
    view sits one pixel inside the window, so everything is placed at window position minus one."""
    w, h = WINDOW_W - 2, WINDOW_H - 2
    s, cr = surface(w, h)
    cr.set_source_rgb(46 / 255, 52 / 255, 60 / 255)
    cr.paint()
    name = (0.75, 0.78, 0.82)
    text(cr, 476 - 1, 22 - 1, "PROGRAM", 8, name)
    y = STRIP_TOP - 1
    for band in range(4):
        x = 12 + band * STRIP_STEP - 1
        strip(cr, x, y, BAND_STRIP_W, STRIP_H, BAND_COLOURS[band])
        for i, label in enumerate(("FREQ Hz", "GAIN dB", "Q")):
            text(cr, x + 26 + i * 45, NAME_BASELINE - 1, label, 8, name, centre=True)
    x = OUTPUT_STRIP_X - 1
    strip(cr, x, y, OUTPUT_STRIP_W, STRIP_H, (0.80, 0.82, 0.86))
    text(cr, x + OUTPUT_STRIP_W / 2, STRIP_TOP + 20 - 1, "OUTPUT", 8, name, centre=True)
    text(cr, x + OUTPUT_STRIP_W / 2, NAME_BASELINE - 1, "dB", 8, name, centre=True)
    save(s, "MarloBackground.png")


def rounded(cr, x, y, w, h, r):
    cr.new_sub_path()
    cr.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    cr.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    cr.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    cr.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    cr.close_path()


def logo():
    s, cr = surface(160, 26)
    text(cr, 2, 20, "MARLO", 19, (0.92, 0.93, 0.95), bold=True)
    cr.set_source_rgb(0.35, 0.65, 0.98)
    cr.rectangle(2, 23, 72, 2)
    cr.fill()
    text(cr, 82, 19, "parametric EQ", 9, (0.62, 0.66, 0.72))
    save(s, "MarloLogo.png")


def markers():
    """Ten 15 x 15 graph handles side by side, handle i for band i."""
    s, cr = surface(150, 15)
    for i, (r, g, b) in enumerate(BAND_COLOURS):
        cx, cy = i * 15 + 7.5, 7.5
        cr.arc(cx, cy, 6.5, 0, 2 * math.pi)
        cr.set_source_rgb(0.05, 0.05, 0.05)
        cr.fill_preserve()
        cr.set_source_rgb(1, 1, 1)
        cr.set_line_width(1)
        cr.stroke()
        cr.arc(cx, cy, 4.5, 0, 2 * math.pi)
        cr.set_source_rgb(r, g, b)
        cr.fill()
        text(cr, cx, cy + 3, str((i + 1) % 10), 8, (0, 0, 0), bold=True, centre=True)
    save(s, "MarloMarkers.png")


def labels():
    for name, words in (("Marlo100Label.png", "100"), ("Marlo1kLabel.png", "1k"), ("Marlo10kLabel.png", "10k")):
        s, cr = surface(24, 10)
        text(cr, 12, 8, words, 8, (0.85, 0.87, 0.90), centre=True)
        save(s, name)


def filter_shapes():
    """Six 27 x 10 tiles: thru, peak, low shelf, high shelf, low pass, high pass."""
    s, cr = surface(162, 10)
    shapes = [
        lambda t: 0.5,
        lambda t: 0.5 - 0.4 * math.exp(-((t - 0.5) / 0.12) ** 2),
        lambda t: 0.25 + 0.5 / (1 + math.exp(-(t - 0.5) * 14)),
        lambda t: 0.75 - 0.5 / (1 + math.exp(-(t - 0.5) * 14)),
        lambda t: 0.3 if t < 0.55 else min(0.95, 0.3 + (t - 0.55) * 3),
        lambda t: 0.3 if t > 0.45 else min(0.95, 0.3 + (0.45 - t) * 3),
    ]
    for i, shape in enumerate(shapes):
        x0 = i * 27
        cr.set_source_rgb(0.1, 0.1, 0.1)
        cr.rectangle(x0, 0, 27, 10)
        cr.fill()
        cr.set_source_rgb(0.4, 0.95, 0.5)
        cr.set_line_width(1.2)
        for k in range(25):
            t = k / 24
            x, y = x0 + 1 + k, 0.5 + shape(t) * 9
            if k == 0:
                cr.move_to(x, y)
            else:
                cr.line_to(x, y)
        cr.stroke()
    save(s, "MarloFilterShapes.png")


def knob():
    """A 36 x 36 knob with its pointer straight up, and its soft shadow."""
    s, cr = surface(36, 36)
    g = cairo.RadialGradient(14, 12, 2, 18, 18, 16)
    g.add_color_stop_rgb(0, 0.75, 0.77, 0.80)
    g.add_color_stop_rgb(1, 0.30, 0.32, 0.36)
    cr.arc(18, 18, 14, 0, 2 * math.pi)
    cr.set_source(g)
    cr.fill_preserve()
    cr.set_source_rgb(0.08, 0.08, 0.1)
    cr.set_line_width(1.5)
    cr.stroke()
    cr.set_source_rgb(1, 1, 1)
    cr.rectangle(17, 5, 2, 9)
    cr.fill()
    save(s, "MarloKnob.png")
    s, cr = surface(36, 36)
    g = cairo.RadialGradient(19, 20, 10, 19, 20, 18)
    g.add_color_stop_rgba(0, 0, 0, 0, 0.55)
    g.add_color_stop_rgba(1, 0, 0, 0, 0)
    cr.set_source(g)
    cr.paint()
    save(s, "MarloKnobShadow.png")


def bypass_buttons():
    """The band's on/off light: lit while the band processes, dark while it is bypassed."""
    for name, lit in (("MarloBypassOff.png", True), ("MarloBypassOn.png", False)):
        s, cr = surface(18, 18)
        cr.arc(9, 9, 8, 0, 2 * math.pi)
        cr.set_source_rgb(0.08, 0.08, 0.1)
        cr.fill()
        cr.arc(9, 9, 5.5, 0, 2 * math.pi)
        cr.set_source_rgb(*((0.35, 1.0, 0.45) if lit else (0.18, 0.25, 0.2)))
        cr.fill()
        save(s, name)


def band_chips():
    """The band chips that pop up a band's filter type menu: the band's colour and number."""
    for band in range(4):
        s, cr = surface(34, 16)
        rounded(cr, 0.5, 0.5, 33, 15, 4)
        cr.set_source_rgb(*BAND_COLOURS[band])
        cr.fill()
        text(cr, 12, 12, str(band + 1), 11, (0, 0, 0), bold=True, centre=True)
        cr.set_source_rgb(0, 0, 0)
        cr.move_to(23, 6)
        cr.line_to(31, 6)
        cr.line_to(27, 11)
        cr.close_path()
        cr.fill()
        save(s, "MarloBandChip%d.png" % band)


def pixel_font():
    """"Zeph 5pt": printable ASCII as whole pixels, each glyph thresholded from a 7-pixel rendering."""
    unit = 100
    ascent, descent = 6, 2
    order = [".notdef"]
    cmap = {}
    glyphs = {}
    metrics = {}
    for code in range(32, 127):
        name = "uni%04X" % code
        order.append(name)
        cmap[code] = name
    width, height = 10, ascent + descent
    for code in range(32, 127):
        s = cairo.ImageSurface(cairo.FORMAT_A8, width, height)
        cr = cairo.Context(s)
        options = cairo.FontOptions()
        options.set_antialias(cairo.ANTIALIAS_NONE)
        options.set_hint_style(cairo.HINT_STYLE_FULL)
        cr.set_font_options(options)
        cr.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
        cr.set_font_size(7)
        cr.move_to(0, ascent)
        cr.show_text(chr(code))
        advance = max(2, int(round(cr.text_extents(chr(code)).x_advance)))
        s.flush()
        data, stride = s.get_data(), s.get_stride()
        pen = TTGlyphPen(None)
        for row in range(height):
            for col in range(width):
                if data[row * stride + col] >= 128:
                    x0, y1 = col * unit, (ascent - row) * unit
                    pen.moveTo((x0, y1))
                    pen.lineTo((x0 + unit, y1))
                    pen.lineTo((x0 + unit, y1 - unit))
                    pen.lineTo((x0, y1 - unit))
                    pen.closePath()
        glyphs[cmap[code]] = pen.glyph()
        metrics[cmap[code]] = (advance * unit, 0)
    pen = TTGlyphPen(None)
    glyphs[".notdef"] = pen.glyph()
    metrics[".notdef"] = (3 * unit, 0)
    fb = FontBuilder(unitsPerEm=(ascent + descent) * unit, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ascent * unit, descent=-descent * unit)
    fb.setupNameTable({"familyName": "Zeph 5pt", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=ascent * unit, sTypoDescender=-descent * unit, usWinAscent=ascent * unit,
                usWinDescent=descent * unit)
    fb.setupPost()
    # A fixed date, so that building the font again gives the same file.
    fb.font.recalcTimestamp = False
    fb.font["head"].created = fb.font["head"].modified = 3786825600
    fb.save(os.path.join(HERE, "Zeph 5pt.ttf"))


if __name__ == "__main__":
    background()
    logo()
    markers()
    labels()
    filter_shapes()
    knob()
    bypass_buttons()
    band_chips()
    pixel_font()
