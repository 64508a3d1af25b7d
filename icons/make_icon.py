#!/usr/bin/env python3
"""Draws the program icon and writes icons/icon.ico.

The mark is a white letter K on a blue rounded square; the corners outside the square are a
dark opaque colour, because every pixel of every image is opaque. The icon holds one PNG image
per size, the 32 by 32 one first (it is also the default window icon), each 8-bit RGBA and not
interlaced. Only the standard library is used: zlib and struct for PNG, the ICO directory by hand.

    python3 icons/make_icon.py [output.ico]
"""
import math
import struct
import sys
import zlib
from pathlib import Path

SIZES = (32, 16, 24, 48, 64, 256)

CORNER = (0x14, 0x1A, 0x33)
SQUARE = (0x3D, 0x63, 0xDD)
LETTER = (0xFF, 0xFF, 0xFF)

RADIUS = 0.22  # of the square's side

# The letter, in units of the icon's side: a stem and two arms, each a thick segment.
STEM = ((0.33, 0.22), (0.33, 0.78), 0.070)
UPPER_ARM = ((0.40, 0.53), (0.70, 0.22), 0.066)
LOWER_ARM = ((0.46, 0.46), (0.72, 0.78), 0.066)
TOP, BOTTOM = 0.22, 0.78


def in_square(x, y):
    # Distance from the rounded square's inner rectangle.
    dx = max(RADIUS - x, 0.0, x - (1.0 - RADIUS))
    dy = max(RADIUS - y, 0.0, y - (1.0 - RADIUS))
    return dx * dx + dy * dy <= RADIUS * RADIUS


def near_segment(x, y, segment):
    (ax, ay), (bx, by), half_width = segment
    vx, vy = bx - ax, by - ay
    t = ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)
    t = min(1.0, max(0.0, t))
    px, py = ax + t * vx - x, ay + t * vy - y
    return px * px + py * py <= half_width * half_width


def in_letter(x, y):
    if y < TOP or y > BOTTOM:
        return False
    if abs(x - STEM[0][0]) <= STEM[2]:
        return True
    return near_segment(x, y, UPPER_ARM) or near_segment(x, y, LOWER_ARM)


def colour_at(x, y):
    if not in_square(x, y):
        return CORNER
    return LETTER if in_letter(x, y) else SQUARE


def draw(size):
    """RGBA rows, top to bottom; each pixel averages a grid of samples."""
    grid = 4
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            total = [0, 0, 0]
            for sy in range(grid):
                for sx in range(grid):
                    c = colour_at((px + (sx + 0.5) / grid) / size, (py + (sy + 0.5) / grid) / size)
                    for i in range(3):
                        total[i] += c[i]
            row += bytes(round(t / (grid * grid)) for t in total) + b"\xff"
        rows.append(bytes(row))
    return rows


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(size, rows):
    # Colour type 6 (RGBA), bit depth 8, no interlace; every row with filter 0.
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    # The directory: reserved 0, type 1 (icon), count; then 16 bytes an image.
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, image in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
        data += image
    return out + entries + data


def main():
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("icon.ico")
    images = [(size, png(size, draw(size))) for size in SIZES]
    target.write_bytes(ico(images))


if __name__ == "__main__":
    main()
