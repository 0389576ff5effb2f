#!/usr/bin/env python3
"""Writes the message box's built-in font as a C++ table: the printable
ASCII characters of a fixed-width X11 PCF font (xfonts-base's misc-fixed
6x13, which is in the public domain), one byte per row, the leftmost pixel
in the top bit.

    font_table.py /usr/share/fonts/X11/misc/6x13-ISO8859-1.pcf.gz > platform/linux/wayland/box_font.inc
"""
import gzip
import struct
import sys

METRICS, BITMAPS, ENCODINGS = 1 << 2, 1 << 3, 1 << 5
COMPRESSED_METRICS = 0x100


def tables(data):
    if data[:4] != b"\x01fcp":
        raise SystemExit("not a PCF font")
    count, = struct.unpack_from("<i", data, 4)
    found = {}
    for k in range(count):
        kind, fmt, size, offset = struct.unpack_from("<iiii", data, 8 + 16 * k)
        found[kind] = offset
    return found


def table(data, offset):
    fmt, = struct.unpack_from("<i", data, offset)
    order = ">" if fmt & 4 else "<"
    return fmt, order, offset + 4


def main(path):
    data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    found = tables(data)
    fmt, order, at = table(data, found[METRICS])
    if fmt & COMPRESSED_METRICS:
        count, = struct.unpack_from(order + "h", data, at)
        metrics = [tuple(b - 0x80 for b in data[at + 2 + 5 * k: at + 7 + 5 * k]) for k in range(count)]
    else:
        count, = struct.unpack_from(order + "i", data, at)
        metrics = [struct.unpack_from(order + "hhhhh", data, at + 4 + 12 * k) for k in range(count)]
    fmt, order, at = table(data, found[BITMAPS])
    glyphs, = struct.unpack_from(order + "i", data, at)
    offsets = struct.unpack_from(order + "%di" % glyphs, data, at + 4)
    bitmaps = at + 4 + 4 * glyphs + 16
    pad = 1 << (fmt & 3)
    most_first = bool(fmt & 8)
    efmt, eorder, at = table(data, found[ENCODINGS])
    min2, max2, min1, max1, default = struct.unpack_from(eorder + "hhhhh", data, at)
    indices = struct.unpack_from(eorder + "%dh" % ((max2 - min2 + 1) * (max1 - min1 + 1)), data, at + 10)
    width = metrics[indices[ord("A") - min2]][2]
    rows = metrics[indices[ord("A") - min2]][3] + metrics[indices[ord("A") - min2]][4]
    print("// The message box's font: printable ASCII from %s (misc-fixed %dx%d," % (path.split("/")[-1], width, rows))
    print("// public domain), made by scripts/font_table.py; a row a byte, the leftmost")
    print("// pixel in the top bit.")
    print("constexpr int kGlyphWidth = %d, kGlyphHeight = %d;" % (width, rows))
    print("constexpr uint8_t kGlyphs[95][%d] = {" % rows)
    for c in range(0x20, 0x7F):
        index = indices[c - min2]
        left, right, w, ascent, descent = metrics[index][:5]
        stride = ((right - left + 7) // 8 + pad - 1) // pad * pad
        start = bitmaps + offsets[index]
        glyph = [0] * rows
        top = metrics[indices[ord("A") - min2]][3] - ascent
        for r in range(ascent + descent):
            byte = data[start + r * stride]
            if not most_first:
                byte = int("{:08b}".format(byte)[::-1], 2)
            shifted = (byte >> left) if left >= 0 else (byte << -left)
            if 0 <= top + r < rows:
                glyph[top + r] = shifted & 0xFF
        print("    {%s},  // %r" % (", ".join("0x%02x" % g for g in glyph), chr(c)))
    print("};")


if __name__ == "__main__":
    main(sys.argv[1])
