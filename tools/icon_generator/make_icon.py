#!/usr/bin/env python3
"""Draws Lumbrel's icon and writes it as a Windows .ico file.

One picture in three images: 32 x 32 in 2 colours, 32 x 32 and 16 x 16 in
16 colours. A white sheet seen in perspective, a cyan strip along its top
edge, a small grey arrowhead at its lower right corner; the ground is
transparent (set in the AND mask).

    python3 make_icon.py [OUTPUT]   (default: src/resources/lumbrel.ico)

The result is committed, so building the program needs no Python.
"""

import os
import struct
import sys

# The standard 16-colour palette, by index.
PALETTE_16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
PALETTE_2 = [(0, 0, 0), (255, 255, 255)]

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


def draw(size, sheet, strip_part, arrow, mono):
    """The picture as rows of palette indices (CLEAR where transparent)."""
    pixels = [[CLEAR] * size for _ in range(size)]
    top_left, top_right, bottom_right, bottom_left = sheet
    fill(pixels, sheet, WHITE)
    strip = [top_left, top_right, lerp(top_right, bottom_right, strip_part),
             lerp(top_left, bottom_left, strip_part)]
    fill(pixels, strip, BLACK if mono else CYAN)
    outline(pixels, sheet, BLACK)
    if not mono:
        line(pixels, strip[3], strip[2], BLACK)
    fill(pixels, arrow, BLACK if mono else SILVER)
    outline(pixels, arrow, BLACK if mono else DARK_GREY)
    return pixels


def image_bytes(pixels, bits):
    """A BITMAPINFOHEADER, the palette, the colour bits and the AND mask."""
    size = len(pixels)
    palette = PALETTE_2 if bits == 1 else PALETTE_16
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
            elif bits == 1:
                index = 0 if index == BLACK else 1
            shift = 8 - bits - (col % per_byte) * bits
            packed[col // per_byte] |= index << shift
        colour += packed
        mask += bitmask

    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0,
                         len(colour) + len(mask), 0, 0, len(palette), 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    return header + table + bytes(colour) + bytes(mask)


def icon_file(images):
    """images: (size, bits, data) in the order the directory lists them."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bits, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 1 << bits, 0, 1, bits, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, _, data in images)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "..", "src", "resources", "lumbrel.ico")
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.normpath(default)
    images = [
        (32, 1, image_bytes(draw(32, SHEET_32, STRIP_32, ARROW_32, mono=True), 1)),
        (32, 4, image_bytes(draw(32, SHEET_32, STRIP_32, ARROW_32, mono=False), 4)),
        (16, 4, image_bytes(draw(16, SHEET_16, STRIP_16, ARROW_16, mono=False), 4)),
    ]
    with open(target, "wb") as f:
        f.write(icon_file(images))
    print(target)


if __name__ == "__main__":
    main()
