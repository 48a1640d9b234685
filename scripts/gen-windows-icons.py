#!/usr/bin/env python3
"""Makes the icon files of the Windows program from the pictures the Qt program draws.

    gen-windows-icons.py SVG OUTPUT_FOLDER

writes into OUTPUT_FOLDER:
  varzelun.ico  the program's icon (16, 32, 48 and 64 pixels) from SVG (desktop/varzelun.svg)
  tray0.ico     image 0 of the tray icon: the same picture at 16 x 16
  tray1.ico     image 1: the same card on the amber tile, as src/shell/TrayImages.cpp draws it
  ok.ico        the glyph of "درست گفتم": the green tick of src/shell/TrayImages.cpp
  cancel.ico    the glyph of "اشتباه گفتم": the red cross of the same file
                (both at 16, 20, 24 and 32 pixels: 96 to 192 dpi)

The SVG is read for its <rect> elements only (x, y, width, height, rx, ry, fill, stroke,
stroke-width) on its 16-unit viewBox, which is all the icon file uses. Every pixel is sampled 8 x 8
times, so edges are smoothed as the Qt program's antialiased painter smooths them.
"""
import math
import struct
import sys
import xml.etree.ElementTree as ElementTree

SAMPLES = 8
# The tile colours of the blinking image (TrayImages.cpp: Blue -> Amber).
AMBER = {"#1f5fa8": "#d06a00", "#0f2f54": "#5a2e00", "#184c86": "#8a4500"}


def colour(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def inside_rounded(px, py, x, y, w, h, r):
    if w <= 0 or h <= 0 or px < x or py < y or px > x + w or py > y + h:
        return False
    r = max(0.0, min(r, w / 2, h / 2))
    cx = min(max(px, x + r), x + w - r)
    cy = min(max(py, y + r), y + h - r)
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r


def rect_shapes(svg_path, recolour):
    """(test, rgb) pairs in painting order: each rect's fill, then its stroke."""
    shapes = []
    for element in ElementTree.parse(svg_path).getroot().iter():
        if not element.tag.endswith("rect"):
            continue
        number = lambda name: float(element.get(name, "0"))
        x, y, w, h = number("x"), number("y"), number("width"), number("height")
        r = float(element.get("rx", element.get("ry", "0")))
        fill = element.get("fill", "#000000")
        stroke = element.get("stroke")
        if fill != "none":
            shapes.append((lambda px, py, a=(x, y, w, h, r): inside_rounded(px, py, *a),
                           colour(recolour.get(fill, fill))))
        if stroke and stroke != "none":
            half = float(element.get("stroke-width", "1")) / 2
            outer = (x - half, y - half, w + 2 * half, h + 2 * half, r + half)
            inner = (x + half, y + half, w - 2 * half, h - 2 * half, r - half)
            shapes.append((lambda px, py, o=outer, i=inner: inside_rounded(px, py, *o)
                           and not inside_rounded(px, py, *i), colour(recolour.get(stroke, stroke))))
    return shapes


def stroke_shape(points, width, rgb):
    """A polyline of segments with round caps and joins, as QPen(..., RoundCap, RoundJoin) draws."""
    half = width / 2

    def near(px, py):
        for (ax, ay), (bx, by) in zip(points, points[1:]):
            if (ax, ay) == (None, None) or (bx, by) == (None, None):
                continue
            dx, dy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
            if (px - ax - t * dx) ** 2 + (py - ay - t * dy) ** 2 <= half * half:
                return True
        return False

    return [(near, rgb)]


def render(shapes, size):
    """Rows of (r, g, b, a), top first; the shapes are drawn on a 16-unit grid scaled to `size`."""
    scale = 16.0 / size
    rows = []
    for row in range(size):
        line = []
        for column in range(size):
            total = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    px = (column + (sx + 0.5) / SAMPLES) * scale
                    py = (row + (sy + 0.5) / SAMPLES) * scale
                    rgb = None
                    for test, shape_rgb in shapes:
                        if test(px, py):
                            rgb = shape_rgb
                    if rgb is not None:
                        total[0] += rgb[0]
                        total[1] += rgb[1]
                        total[2] += rgb[2]
                        total[3] += 1
            covered = total[3]
            if covered == 0:
                line.append((0, 0, 0, 0))
            else:
                line.append(tuple(round(total[i] / covered) for i in range(3)) +
                            (round(255 * covered / (SAMPLES * SAMPLES)),))
        rows.append(line)
    return rows


def icon_image(rows):
    """One image of an .ico file: a 32-bit BITMAPINFOHEADER image, bottom row first, and its mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for line in reversed(rows) for (r, g, b, a) in line)
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for line in reversed(rows):
        bits = bytearray(mask_row)
        for column, (_, _, _, a) in enumerate(line):
            if a == 0:
                bits[column // 8] |= 0x80 >> (column % 8)
        mask += bits
    return header + pixels + bytes(mask)


def write_icon(path, images):
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    data = b""
    for rows in images:
        image = icon_image(rows)
        size = len(rows)
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    with open(path, "wb") as out:
        out.write(directory + entries + data)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: gen-windows-icons.py SVG OUTPUT_FOLDER")
    svg, folder = sys.argv[1], sys.argv[2]
    blue = rect_shapes(svg, {})
    amber = rect_shapes(svg, AMBER)
    write_icon(f"{folder}/varzelun.ico", [render(blue, size) for size in (16, 32, 48, 64)])
    write_icon(f"{folder}/tray0.ico", [render(blue, 16)])
    write_icon(f"{folder}/tray1.ico", [render(amber, 16)])
    tick = stroke_shape([(3, 8.5), (6.5, 12), (13, 4)], 2.5, colour("#1e8c2e"))
    cross = stroke_shape([(4, 4), (12, 12), (None, None), (12, 4), (4, 12)], 2.5, colour("#c41e1e"))
    write_icon(f"{folder}/ok.ico", [render(tick, size) for size in (16, 20, 24, 32)])
    write_icon(f"{folder}/cancel.ico", [render(cross, size) for size in (16, 20, 24, 32)])


if __name__ == "__main__":
    main()
