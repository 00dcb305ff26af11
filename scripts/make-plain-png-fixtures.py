#!/usr/bin/env python3
"""Writes the small PNG fixtures of tests/fixtures/png/: 8-bit RGB and RGBA pictures, not
interlaced, with only IHDR, IDAT and IEND, whose rows cycle through the five filter types, so
that the quick PNG decoder is checked on every filter against the general one.
    scripts/make-plain-png-fixtures.py tests/fixtures/png
"""
import struct
import sys
import zlib
from pathlib import Path


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def filtered(row, prior, kind, step):
    out = bytearray()
    for i, value in enumerate(row):
        left = row[i - step] if i >= step else 0
        above = prior[i]
        above_left = prior[i - step] if i >= step else 0
        predictor = [0, left, above, (left + above) // 2, paeth(left, above, above_left)][kind]
        out.append((value - predictor) & 0xFF)
    return bytes([kind]) + bytes(out)


def picture(width, height, channels, seed, levels=256):
    rows = []
    state = seed
    for y in range(height):
        row = bytearray()
        for x in range(width):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            # A gradient, noise, and a few close levels that make the Paeth predictor's ties.
            pixel = [(x * 37 + y * 11) & 0xFF, (state >> 8) & 0xFF, (state >> 12) % 3 * 2]
            if levels < 256:
                pixel = [(state >> shift) % levels for shift in (4, 9, 14)]
            if channels == 4:
                # Clear, opaque and in-between alphas, to check the premultiplication.
                pixel.append([0, 255, (state >> 16) & 0xFF, 128][(x + y) % 4])
            row += bytes(pixel)
        rows.append(bytes(row))
    return rows


def png(width, height, channels, seed, level, levels=256):
    rows = picture(width, height, channels, seed, levels)
    prior = bytes(width * channels)
    raw = b""
    for y, row in enumerate(rows):
        raw += filtered(row, prior, y % 5, channels)
        prior = row
    color_type = 6 if channels == 4 else 2
    header = struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0)
    data = zlib.compress(raw, level)
    # The image data in two IDAT chunks, as writers that stream do.
    half = len(data) // 2
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data[:half]) +
            chunk(b"IDAT", data[half:]) + chunk(b"IEND", b""))


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else "tests/fixtures/png")
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "plain-rgba-filters.png").write_bytes(png(13, 10, 4, 7, 9))
    (folder / "plain-rgb-filters.png").write_bytes(png(11, 10, 3, 3, 9))
    # Three levels per channel: every kind of tie of the Paeth predictor.
    (folder / "plain-rgb-few-levels.png").write_bytes(png(40, 25, 3, 5, 9, levels=3))
    (folder / "plain-rgba-stored.png").write_bytes(png(5, 5, 4, 11, 0))


if __name__ == "__main__":
    main()
