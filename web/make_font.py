#!/usr/bin/env python3
"""Converts a PSF console font in code page 437 order into the page's font: 256 glyphs of 16
rows, one byte a row, the leftmost pixel in the top bit (4096 bytes).

    make_font.py /usr/share/consolefonts/default8x16.psf.gz font.bin

The font's own Unicode table says which character each glyph shows; every glyph from 20h to FFh
is checked against code page 437 (7Fh is the house), so a font in another order is refused
rather than drawn wrong."""
import gzip
import struct
import sys

PSF1_MAGIC = b"\x36\x04"
PSF1_MODE512, PSF1_MODEHASTAB = 0x01, 0x02


def unicode_table(data, glyphs):
    table, current = [], []
    for (value,) in struct.iter_unpack("<H", data):
        if value == 0xFFFF:
            table.append(current)
            current = []
            if len(table) == glyphs:
                break
        else:
            current.append(value)
    return table


def main():
    source, target = sys.argv[1], sys.argv[2]
    data = gzip.open(source).read() if source.endswith(".gz") else open(source, "rb").read()
    if data[:2] != PSF1_MAGIC:
        sys.exit("make_font: %s is not a PSF1 font" % source)
    mode, height = data[2], data[3]
    glyphs = 512 if mode & PSF1_MODE512 else 256
    if height != 16 or not mode & PSF1_MODEHASTAB:
        sys.exit("make_font: %s needs 16 rows and a Unicode table" % source)
    bitmaps = data[4:4 + glyphs * height]
    table = unicode_table(data[4 + glyphs * height:], glyphs)
    for code in range(0x20, 0x100):
        expected = 0x2302 if code == 0x7F else ord(bytes([code]).decode("cp437"))
        if expected not in table[code]:
            sys.exit("make_font: glyph %02Xh of %s is not code page 437's U+%04X" %
                     (code, source, expected))
    with open(target, "wb") as out:
        out.write(bitmaps[:256 * height])


main()
