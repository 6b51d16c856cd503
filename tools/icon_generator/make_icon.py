#!/usr/bin/env python3
"""Draws Lumbrel's icon and writes it as a Windows .ico file.

One picture in seven images: 16, 32 and 48 pixels in 16 colours (for the
classic displays and XP's 16-colour modes) and in 32-bit colour with an alpha
channel (anti-aliased edges), and 256 pixels as PNG (Vista's large icons).
A white sheet seen in perspective, a cyan strip along its top edge, a small
grey arrowhead at its lower right corner; the ground is transparent (set in
the AND mask, and for the 32-bit images in the alpha channel too).

    python3 make_icon.py [OUTPUT]   (default: src/resources/lumbrel.ico)

The result is committed, so building the program needs no Python. The output
depends on nothing but this file: the same bytes on every run.
"""

import os
import struct
import sys
import zlib

# The standard 16-colour palette, by index.
PALETTE_16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]

BLACK, DARK_GREY, SILVER, CYAN, WHITE = 0, 8, 7, 14, 15
CLEAR = None  # transparent

# The drawing at 32 x 32, in pixel units (x right, y down); the 16 x 16 image
# has a drawing of its own, since halving loses the thin lines.
SHEET_32 = [(8, 3), (24, 3), (30, 28), (2, 28)]  # top-left, top-right, bottom-right, bottom-left
STRIP_32 = 0.2  # part of the side edges that the strip covers
# A pointer's arrowhead over the sheet's lower right corner: tip, down, notch, barb.
ARROW_32 = [(22, 19), (22, 31), (25, 28), (30, 28)]

SHEET_16 = [(4, 1), (12, 1), (15, 14), (1, 14)]
STRIP_16 = 0.24
ARROW_16 = [(11, 9), (11, 16), (12.5, 14.5), (16, 14.5)]


def inside(polygon, x, y):
    """Whether the point lies inside the polygon (even-odd rule)."""
    result = False
    count = len(polygon)
    for i in range(count):
        (x1, y1), (x2, y2) = polygon[i], polygon[(i + 1) % count]
        if (y1 > y) != (y2 > y):
            crossing = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
            if x < crossing:
                result = not result
    return result


def lerp(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)


def line(pixels, a, b, colour):
    """A one-pixel line between two points, end points included."""
    (x0, y0), (x1, y1) = a, b
    steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
    size = len(pixels)
    for i in range(steps + 1):
        x, y = lerp(a, b, i / steps)
        col, row = int(round(x - 0.5)), int(round(y - 0.5))
        if 0 <= row < size and 0 <= col < size:
            pixels[row][col] = colour


def outline(pixels, polygon, colour):
    for i in range(len(polygon)):
        line(pixels, polygon[i], polygon[(i + 1) % len(polygon)], colour)


def fill(pixels, polygon, colour):
    size = len(pixels)
    for row in range(size):
        for col in range(size):
            if inside(polygon, col + 0.5, row + 0.5):
                pixels[row][col] = colour


def draw(size, sheet, strip_part, arrow):
    """The picture as rows of palette indices (CLEAR where transparent)."""
    pixels = [[CLEAR] * size for _ in range(size)]
    top_left, top_right, bottom_right, bottom_left = sheet
    fill(pixels, sheet, WHITE)
    strip = [top_left, top_right, lerp(top_right, bottom_right, strip_part),
             lerp(top_left, bottom_left, strip_part)]
    fill(pixels, strip, CYAN)
    outline(pixels, sheet, BLACK)
    line(pixels, strip[3], strip[2], BLACK)
    fill(pixels, arrow, SILVER)
    outline(pixels, arrow, DARK_GREY)
    return pixels


def image_bytes(pixels, bits):
    """A BITMAPINFOHEADER, the palette, the colour bits and the AND mask."""
    size = len(pixels)
    palette = PALETTE_16
    per_byte = 8 // bits
    xor_row = ((size + per_byte - 1) // per_byte + 3) // 4 * 4
    and_row = ((size + 7) // 8 + 3) // 4 * 4

    colour = bytearray()
    mask = bytearray()
    for row in reversed(pixels):  # bottom-up
        packed = bytearray(xor_row)
        bitmask = bytearray(and_row)
        for col, index in enumerate(row):
            if index is CLEAR:
                bitmask[col // 8] |= 0x80 >> (col % 8)
                index = 0
            shift = 8 - bits - (col % per_byte) * bits
            packed[col // per_byte] |= index << shift
        colour += packed
        mask += bitmask

    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0,
                         len(colour) + len(mask), 0, 0, len(palette), 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    return header + table + bytes(colour) + bytes(mask)


def scaled(points, factor):
    return [(x * factor, y * factor) for x, y in points]


def drawing(size):
    """The sheet, strip part and arrow for an image of this size, and the
    width of its lines: the 16-pixel image has a drawing of its own, the
    larger ones the 32-pixel drawing scaled."""
    if size == 16:
        return SHEET_16, STRIP_16, ARROW_16, 1.0
    factor = size / 32
    return scaled(SHEET_32, factor), STRIP_32, scaled(ARROW_32, factor), factor


def segment_distance(px, py, a, b):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0 if length == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length))
    cx, cy = ax + t * dx, ay + t * dy
    return ((px - cx) ** 2 + (py - cy) ** 2) ** 0.5


def near_outline(polygon, x, y, half_width):
    count = len(polygon)
    return any(segment_distance(x, y, polygon[i], polygon[(i + 1) % count]) <= half_width
               for i in range(count))


def colour_at(size, x, y):
    """The palette index at a point of the drawing (CLEAR off the picture)."""
    sheet, strip_part, arrow, width = drawing(size)
    top_left, top_right, bottom_right, bottom_left = sheet
    strip = [top_left, top_right, lerp(top_right, bottom_right, strip_part),
             lerp(top_left, bottom_left, strip_part)]
    half = width / 2
    if inside(arrow, x, y) or near_outline(arrow, x, y, half):
        return DARK_GREY if near_outline(arrow, x, y, half) else SILVER
    if near_outline(sheet, x, y, half) or segment_distance(x, y, strip[3], strip[2]) <= half:
        return BLACK
    if inside(strip, x, y):
        return CYAN
    if inside(sheet, x, y):
        return WHITE
    return CLEAR


SAMPLES = 4  # per side of a pixel: 16 samples make the edges' partial cover


def rgba_pixels(size):
    """Rows of (r, g, b, a), top row first, each pixel the mean of its samples."""
    rows = []
    for row in range(size):
        line_ = []
        for col in range(size):
            r = g = b = covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    index = colour_at(size, col + (sx + 0.5) / SAMPLES, row + (sy + 0.5) / SAMPLES)
                    if index is CLEAR:
                        continue
                    cr, cg, cb = PALETTE_16[index]
                    r, g, b, covered = r + cr, g + cg, b + cb, covered + 1
            if covered == 0:
                line_.append((0, 0, 0, 0))
            else:
                line_.append((round(r / covered), round(g / covered), round(b / covered),
                              round(255 * covered / (SAMPLES * SAMPLES))))
        rows.append(line_)
    return rows


def true_colour_bytes(rows):
    """A 32-bit BITMAPINFOHEADER image: BGRA bottom-up, then the AND mask."""
    size = len(rows)
    and_row = ((size + 7) // 8 + 3) // 4 * 4
    colour = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        bitmask = bytearray(and_row)
        for col, (r, g, b, a) in enumerate(row):
            colour += bytes((b, g, r, a))
            if a == 0:
                bitmask[col // 8] |= 0x80 >> (col % 8)
        mask += bitmask
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    return header + bytes(colour) + bytes(mask)


def png_bytes(rows):
    """The image as a PNG (8-bit RGBA, no filter), fixed bytes for fixed pixels."""
    size = len(rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    raw = b"".join(b"\0" + b"".join(bytes(pixel) for pixel in row) for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def icon_file(images):
    """images: (size, bits, data) in the order the directory lists them."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bits, data in images:
        colours = 1 << bits if bits < 8 else 0
        out += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, _, data in images)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "..", "src", "resources", "lumbrel.ico")
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.normpath(default)
    images = []
    for size in (16, 32, 48):
        sheet, strip_part, arrow, _ = drawing(size)
        images.append((size, 4, image_bytes(draw(size, sheet, strip_part, arrow), 4)))
    for size in (16, 32, 48):
        images.append((size, 32, true_colour_bytes(rgba_pixels(size))))
    images.append((256, 32, png_bytes(rgba_pixels(256))))
    with open(target, "wb") as f:
        f.write(icon_file(images))
    print(target)


if __name__ == "__main__":
    main()
