#!/usr/bin/env python3
"""Draws the program icon (a quill-blue rounded square with a white envelope) as PNG images of
16, 24, 32, 48, 64, 128 and 256 pixels, 32 bits each, and packs them into quillpost.ico."""
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 128, 256)
BLUE = (0x2B, 0x5C, 0xD6)


def coverage(x, y, n):
    """Alpha of the rounded square at pixel centre (x, y), 4×4 supersampled."""
    radius = n * 0.22
    inside = 0
    for sy in range(4):
        for sx in range(4):
            px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
            cx = min(max(px, radius), n - radius)
            cy = min(max(py, radius), n - radius)
            if (px - cx) ** 2 + (py - cy) ** 2 <= radius ** 2:
                inside += 1
    return inside / 16


def envelope(x, y, n):
    left, right, top, bottom = n * 0.22, n * 0.78, n * 0.32, n * 0.70
    if not (left <= x < right and top <= y < bottom):
        return False
    line = max(1.0, n / 24)
    u = (x - left) / (right - left)
    flap = top + (bottom - top) * 0.55 * (1 - abs(2 * u - 1))
    border = x < left + line or x >= right - line or y < top + line or y >= bottom - line
    return border or abs(y - flap) < line


def png(n):
    rows = bytearray()
    for y in range(n):
        rows.append(0)
        for x in range(n):
            alpha = coverage(x, y, n)
            colour = (255, 255, 255) if envelope(x + 0.5, y + 0.5, n) else BLUE
            rows.extend((*colour, round(alpha * 255)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def main(out):
    images = [png(n) for n in SIZES]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, image in zip(SIZES, images):
        directory += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(out, "wb") as f:
        f.write(directory + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "quillpost.ico")
