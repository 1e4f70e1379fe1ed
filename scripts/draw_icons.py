#!/usr/bin/env python3
"""Draws the product icon: a white letter K on a blue rounded square.

Writes icons/32x32.png, icons/128x128.png, icons/128x128@2x.png and
icons/icon.ico (PNG images inside an ICO container). Standard library only, so
that the icons can be redrawn on any machine: python3 scripts/draw_icons.py
"""

import os
import struct
import sys
import zlib

SUPERSAMPLE = 4  # samples per pixel edge; enough for smooth edges at 16 px

TOP = (0x2F, 0x6F, 0xE4)  # background gradient, top to bottom
BOTTOM = (0x1A, 0x3E, 0x9C)
CORNER = 0.21  # corner radius, as a share of the edge

# The letter, in unit coordinates (y grows downwards).
STEM = (0.29, 0.22, 0.43, 0.78)  # left, top, right, bottom
ARMS = (((0.41, 0.55), (0.73, 0.22)), ((0.50, 0.45), (0.75, 0.78)))
ARM_HALF_WIDTH = 0.073


def in_rounded_square(x, y):
    cx = min(max(x, CORNER), 1 - CORNER)
    cy = min(max(y, CORNER), 1 - CORNER)
    return (x - cx) ** 2 + (y - cy) ** 2 <= CORNER**2


def distance_to_segment(x, y, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
    t = min(max(t, 0.0), 1.0)
    return ((x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2) ** 0.5


def in_letter(x, y):
    left, top, right, bottom = STEM
    if not top <= y <= bottom:
        return False  # flat ends: the arms stop where the stem stops
    if left <= x <= right:
        return True
    return x >= left and any(distance_to_segment(x, y, a, b) <= ARM_HALF_WIDTH for a, b in ARMS)


def draw(size):
    """Returns size*size RGBA pixels, row by row, as bytes."""
    pixels = bytearray()
    n = SUPERSAMPLE
    for py in range(size):
        for px in range(size):
            cover = letter = 0
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) / size
                    y = (py + (sy + 0.5) / n) / size
                    if in_rounded_square(x, y):
                        cover += 1
                        letter += in_letter(x, y)
            if cover == 0:
                pixels += bytes(4)
                continue
            t = py / max(size - 1, 1)
            share = letter / cover
            rgb = [round((TOP[i] + (BOTTOM[i] - TOP[i]) * t) * (1 - share) + 255 * share) for i in range(3)]
            pixels += bytes(rgb + [round(255 * cover / (n * n))])
    return bytes(pixels)


def png(size, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    stride = size * 4
    raw = b"".join(b"\x00" + rgba[row * stride:(row + 1) * stride] for row in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA, no interlace
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(images):
    """An ICO container whose entries are PNG images (sizes up to 256)."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = data = b""
    for size, image in images:
        edge = 0 if size == 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(image), offset)
        data += image
        offset += len(image)
    return header + entries + data


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "icons")
    os.makedirs(root, exist_ok=True)
    images = {size: png(size, draw(size)) for size in (16, 32, 48, 128, 256)}
    outputs = {
        "32x32.png": images[32],
        "128x128.png": images[128],
        "128x128@2x.png": images[256],
        "icon.ico": ico([(size, images[size]) for size in (16, 32, 48, 256)]),
    }
    for name, content in outputs.items():
        with open(os.path.join(root, name), "wb") as file:
            file.write(content)
    return 0


if __name__ == "__main__":
    sys.exit(main())
