#!/usr/bin/env python3
"""Decodes an 8-bit RGBA PNG and writes a .cpp that holds its raw pixels.

Usage: embed_icon_pixels.py <in.png> <out.cpp> <symbol>
The output defines kavrin::embedded::<symbol> (the bytes, row by row) and
<symbol>_width / <symbol>_height. Standard library only.
"""

import struct
import sys
import zlib


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, header, idat = 8, None, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if header is None:
        raise ValueError("PNG without IHDR")
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 6, 0):
        raise ValueError("only 8-bit RGBA PNGs without interlacing are supported")
    raw, stride, bpp = zlib.decompress(idat), width * 4, 4
    pixels, previous = bytearray(), bytearray(stride)
    for row in range(height):
        start = row * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - bpp] if i >= bpp else 0
            up = previous[i]
            upper_left = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                line[i] = (line[i] + paeth(left, up, upper_left)) & 0xFF
            elif kind != 0:
                raise ValueError(f"unknown PNG filter {kind}")
        pixels += line
        previous = line
    return width, height, bytes(pixels)


def main(source, output, symbol):
    with open(source, "rb") as file:
        width, height, pixels = decode(file.read())
    rows = ",\n".join(
        "    " + ", ".join(f"0x{b:02x}" for b in pixels[i:i + 16]) for i in range(0, len(pixels), 16))
    with open(output, "w") as file:
        file.write(
            f"// Generated from {source}; do not edit.\n"
            "#include <cstddef>\n#include <cstdint>\n\n"
            "namespace kavrin::embedded {\n"
            f"extern const std::uint32_t {symbol}_width = {width};\n"
            f"extern const std::uint32_t {symbol}_height = {height};\n"
            f"extern const std::uint8_t {symbol}[{len(pixels)}] = {{\n{rows}}};\n"
            "}  // namespace kavrin::embedded\n")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
