#!/usr/bin/env python3
"""Reads an xwd dump of a 24/32-bit TrueColor X screen (Xvfb's default) and converts it to PNG,
stdlib only."""
import struct
import sys
import zlib


class Image:
    """The dump's pixels as (r, g, b) by x and y."""

    def __init__(self, width, height, rows):
        self.width, self.height, self._rows = width, height, rows  # rows: bytes of r, g, b

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self._rows[at:at + 3])

    def row_bytes(self, y):
        return self._rows[y * self.width * 3:(y + 1) * self.width * 3]


def read(src):
    data = open(src, "rb").read()
    header = struct.unpack(">25I", data[:100])
    header_size, width, height = header[0], header[4], header[5]
    bits_per_pixel, bytes_per_line, ncolors = header[11], header[12], header[19]
    red_mask, green_mask, blue_mask = header[14], header[15], header[16]  # [13] is the visual class
    byte_order = header[7]  # 0: LSBFirst
    if bits_per_pixel not in (24, 32):
        raise SystemExit("xwd2png: only 24 or 32 bits per pixel are read, not %d" % bits_per_pixel)
    step = bits_per_pixel // 8
    pixels = data[header_size + ncolors * 12:]

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    rows = bytearray()
    for y in range(height):
        line = pixels[y * bytes_per_line:(y * bytes_per_line) + width * step]
        for x in range(0, len(line), step):
            v = int.from_bytes(line[x:x + step], "little" if byte_order == 0 else "big")
            rows += bytes(((v & red_mask) >> rs, (v & green_mask) >> gs, (v & blue_mask) >> bs))
    return Image(width, height, bytes(rows))


def convert(src, dst):
    image = read(src)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + image.row_bytes(y) for y in range(image.height))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", image.width, image.height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")
    open(dst, "wb").write(png)


if __name__ == "__main__":
    convert(sys.argv[1], sys.argv[2])
