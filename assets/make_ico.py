#!/usr/bin/env python3
"""Writes a Windows icon group (.ico) from PNG masters, with ImageMagick's help.

  python3 make_ico.py OUT.ico icon_16.png icon_32.png icon_48.png icon_128.png

Each master of 48 px or less gives three images: 4 bits per pixel (the
16-colour Windows palette), 8 bits per pixel (an adaptive palette of 256) and
32 bits per pixel (BGRA); larger masters give the 32-bit image only. Every
image is a DIB with its AND mask (a pixel is transparent where the master's
alpha is below one half). ImageMagick does the colour reduction; this script
only lays out the bytes.
"""

import struct
import subprocess
import sys

VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def rgba(path, *options):
    """The master's pixels as RGBA bytes, after the given ImageMagick options."""
    out = subprocess.run(["convert", path, *options, "-depth", "8", "rgba:-"], check=True, capture_output=True)
    return out.stdout


def size_of(path):
    out = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True, text=True)
    w, h = map(int, out.stdout.split())
    if w != h:
        sys.exit(f"make_ico: {path} is not square")
    return w


def rows_bottom_up(size, row):
    return b"".join(row(y) for y in range(size - 1, -1, -1))


def and_mask(size, alpha):
    stride = ((size + 31) // 32) * 4
    def row(y):
        bits = bytearray(stride)
        for x in range(size):
            if alpha[y * size + x] < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        return bytes(bits)
    return rows_bottom_up(size, row)


def dib(size, bpp, palette, pixel_bytes, alpha):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0, 0, 0, 0, len(palette), 0)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header + colours + pixel_bytes + and_mask(size, alpha)


def indexed(size, bpp, master, palette_options, fixed=None):
    quantised = rgba(master, "-alpha", "off", *palette_options)
    alpha = rgba(master)[3::4]
    pixels = [tuple(quantised[i:i + 3]) for i in range(0, len(quantised), 4)]
    palette = list(fixed) if fixed else sorted(set(pixels))
    if len(palette) > (1 << bpp):
        sys.exit(f"make_ico: {len(palette)} colours do not fit {bpp} bits")
    index = {c: i for i, c in enumerate(palette)}
    stride = ((size * bpp + 31) // 32) * 4
    def row(y):
        out = bytearray(stride)
        for x in range(size):
            i = index[pixels[y * size + x]]
            if bpp == 8:
                out[x] = i
            else:
                out[x // 2] |= i << (4 if x % 2 == 0 else 0)
        return bytes(out)
    palette += [(0, 0, 0)] * ((1 << bpp) - len(palette))
    return dib(size, bpp, palette, rows_bottom_up(size, row), alpha)


def truecolour(size, master):
    data = rgba(master)
    alpha = data[3::4]
    def row(y):
        line = data[y * size * 4:(y + 1) * size * 4]
        return b"".join(bytes((line[i + 2], line[i + 1], line[i], line[i + 3])) for i in range(0, len(line), 4))
    return dib(size, 32, [], rows_bottom_up(size, row), alpha)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    out, masters = sys.argv[1], sys.argv[2:]
    palette16 = "xc:" + " xc:".join("#%02x%02x%02x" % c for c in VGA16)
    remap = subprocess.run(["convert", *palette16.split(), "+append", "png:-"], check=True, capture_output=True).stdout
    with open(out + ".vga16.png", "wb") as f:
        f.write(remap)
    images = []
    try:
        for master in masters:
            size = size_of(master)
            if size <= 48:
                images.append((size, 4, indexed(size, 4, master, ["-remap", out + ".vga16.png"], VGA16)))
                images.append((size, 8, indexed(size, 8, master, ["+dither", "-colors", "256"])))
            images.append((size, 32, truecolour(size, master)))
    finally:
        import os
        os.remove(out + ".vga16.png")
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, bpp, data in images:
        colours = (1 << bpp) if bpp < 8 else 0
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bpp, len(data), offset)
        offset += len(data)
        body += data
    with open(out, "wb") as f:
        f.write(directory + body)


if __name__ == "__main__":
    main()
