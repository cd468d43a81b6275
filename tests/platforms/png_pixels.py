#!/usr/bin/env python3
"""Compares two PNG files by their pixels, not their bytes (the zlib streams
of two builds may differ): the same size, and every pixel equal.

Usage: png_pixels.py EXPECTED.png ACTUAL.png
Prints the size, or what differs, and exits 1 when they differ or a file is
not a PNG this reader knows (8 bits a channel, not interlaced)."""
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if zlib.crc32(kind + body) != struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]:
            raise ValueError(f"chunk {kind!r} has a wrong checksum")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    else:
        raise ValueError("no IEND chunk: the file is cut short")
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        raise ValueError(f"depth {depth}, colour type {colour}, interlace {interlace}: not read here")
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
            elif kind != 0:
                raise ValueError(f"row {y}: unknown filter {kind}")
        rows.append(bytes(row))
        previous = row
    return width, height, channels, rows


def main():
    expected_path, actual_path = sys.argv[1:3]
    try:
        expected = read_png(expected_path)
        actual = read_png(actual_path)
    except (OSError, ValueError, zlib.error, struct.error) as error:
        print(f"FAIL: {error}")
        return 1
    if expected[:3] != actual[:3]:
        print(f"FAIL: {actual_path} is {actual[0]}x{actual[1]} with {actual[2]} channels, "
              f"{expected_path} {expected[0]}x{expected[1]} with {expected[2]}")
        return 1
    width, _, channels, _ = expected
    differing, largest = 0, 0
    for row_e, row_a in zip(expected[3], actual[3]):
        if row_e == row_a:
            continue
        for x in range(width):
            pe, pa = row_e[x * channels:(x + 1) * channels], row_a[x * channels:(x + 1) * channels]
            if pe != pa:
                differing += 1
                largest = max(largest, max(abs(a - b) for a, b in zip(pe, pa)))
    if differing:
        print(f"FAIL: {differing} pixels differ, by up to {largest} in a channel")
        return 1
    print(f"{expected[0]}x{expected[1]}, every pixel equal")
    return 0


if __name__ == "__main__":
    sys.exit(main())
