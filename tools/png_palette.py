#!/usr/bin/env python3
"""Rewrites a screenshot (8-bit RGB or RGBA PNG) as a 256-colour palette PNG, so the pictures of
docs/look stay small. The palette is the most used colours at 5 bits per channel; each pixel
takes the nearest of them. Usage: tools/png_palette.py IN.png OUT.png"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), "only 8-bit RGB or RGBA"
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, channels, rows


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)


def main():
    width, height, channels, rows = read_png(sys.argv[1])
    counts = {}
    for row in rows:
        for x in range(0, width * channels, channels):
            key = (row[x] >> 3, row[x + 1] >> 3, row[x + 2] >> 3)
            counts[key] = counts.get(key, 0) + 1
    palette = [k for k, _ in sorted(counts.items(), key=lambda kv: (-kv[1], kv[0]))[:256]]
    nearest = {}
    for key in counts:
        best, bd = 0, 1 << 30
        for i, p in enumerate(palette):
            d = (key[0] - p[0]) ** 2 + (key[1] - p[1]) ** 2 + (key[2] - p[2]) ** 2
            if d < bd:
                best, bd = i, d
                if d == 0:
                    break
        nearest[key] = best
    out = bytearray()
    for row in rows:
        out.append(0)
        out.extend(nearest[(row[x] >> 3, row[x + 1] >> 3, row[x + 2] >> 3)] for x in range(0, width * channels, channels))
    plte = b"".join(bytes(((p[0] << 3) | (p[0] >> 2), (p[1] << 3) | (p[1] >> 2), (p[2] << 3) | (p[2] >> 2)))
                    for p in palette)
    with open(sys.argv[2], "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)))
        f.write(chunk(b"PLTE", plte))
        f.write(chunk(b"IDAT", zlib.compress(bytes(out), 9)))
        f.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
