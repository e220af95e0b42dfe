#!/usr/bin/env python3
"""Draws the 64x64 desktop icon (vessorin.png): a jumping figure over a block row,
on a night sky. Run again after changing it; the PNG is kept in the repository."""
import struct
import sys
import zlib

W = H = 64
SKY_TOP, SKY_BOTTOM = (24, 32, 72), (64, 96, 168)
BLOCK, BLOCK_EDGE = (176, 104, 48), (112, 64, 24)
BODY, FACE = (240, 240, 248), (232, 64, 64)


def pixel(x, y):
    # Rounded corners: transparent outside a radius of 10.
    r = 10
    cx = min(max(x, r), W - 1 - r)
    cy = min(max(y, r), H - 1 - r)
    if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
        return (0, 0, 0, 0)
    if y >= 48:  # a row of blocks, 16 dots each
        edge = y == 48 or (x % 16) == 0 or y == 63
        return (*(BLOCK_EDGE if edge else BLOCK), 255)
    # The jumper: a round head and a body.
    if (x - 34) ** 2 + (y - 16) ** 2 <= 36:
        return (*FACE, 255)
    if 28 <= x <= 40 and 22 <= y <= 34:
        return (*BODY, 255)
    if (24 <= x <= 28 and 32 <= y <= 38) or (40 <= x <= 44 and 32 <= y <= 38):
        return (*BODY, 255)
    t = y / 48
    sky = tuple(int(a + (b - a) * t) for a, b in zip(SKY_TOP, SKY_BOTTOM))
    if (x * 7 + y * 13) % 97 == 0:  # stars
        return (255, 255, 224, 255)
    return (*sky, 255)


def chunk(kind, data):
    c = struct.pack(">I", len(data)) + kind + data
    return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(W)) for y in range(H))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
with open(sys.argv[1] if len(sys.argv) > 1 else "vessorin.png", "wb") as f:
    f.write(png)
